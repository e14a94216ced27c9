#!/usr/bin/env bash
# A key ends an unprotected show and the program; the screen is black around the pictures.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
show_ini False "" 3 False
export PELORIX_SHOW_TRACE=1
e2e_start
win=$(e2e_wait_window "Pelorix ScreenSaver" 10)
e2e_assert "the show covers the screen" \
    bash -c "xwininfo -id $win | grep -q 'Width: 1024' && xwininfo -id $win | grep -q 'Height: 768'"
show_wait_moment "display time starts" 20
e2e_shot "$WORK/running.png"
e2e_assert "black outside the pictures" show_black "$WORK/running.png" 20 20
e2e_assert "black outside the pictures (right)" show_black "$WORK/running.png" 1000 700
e2e_assert "a picture in the middle" show_lit "$WORK/running.png" 512 300
xdotool key x
show_wait_exit "$PELORIX_PID" 5
e2e_assert "the program ends with status 0 after a key" [ "$STATUS" = 0 ]
# Keep the screenshot for a look when asked to.
if [ -n "${SHOW_SHOTS:-}" ]; then cp "$WORK"/*.png "$SHOW_SHOTS"/; fi
