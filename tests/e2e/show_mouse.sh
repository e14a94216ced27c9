#!/usr/bin/env bash
# Mouse movements: the parked corner and the last column and row never count; the first
# counted movement is tolerated, the second ends the show.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
show_ini False "" 30
export PELORIX_SHOW_TRACE=1
e2e_start
e2e_wait_window "Pelorix ScreenSaver" 10 >/dev/null
show_wait_moment "display time starts" 20
eval "$(xdotool getmouselocation --shell)"
e2e_assert "the pointer is parked in the corner" [ "$X,$Y" = "1023,767" ]
# Along the last column and row, and back to the corner.
for pos in "1023 700" "1023 300" "1023 767" "900 767" "10 767" "1023 767"; do
    xdotool mousemove $pos
    sleep 0.2
done
sleep 1
e2e_assert "movement at the parked corner and edges does not count" show_alive "$PELORIX_PID"
xdotool mousemove 40 40
sleep 1.5
e2e_assert "the first counted movement is tolerated" show_alive "$PELORIX_PID"
xdotool mousemove 60 75
show_wait_exit "$PELORIX_PID" 5
e2e_assert "the second counted movement ends the show" [ "$STATUS" = 0 ]
