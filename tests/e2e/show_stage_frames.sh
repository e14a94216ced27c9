#!/usr/bin/env bash
# The fitted stage's transitions reach the screen frame by frame: half way through a five-second
# wipe from the left the picture's left part is on the screen and its right part is not yet,
# while the black beside the stage stays black; at the end the whole picture is there.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
E2E_SCREEN=1280x720x24 e2e_init "$@"
px_settings TmrSpeed=2 EffectNum=1 EffSpeed=50 EffGrain=1
export PELORIX_SHOW_TRACE=1
e2e_start
e2e_wait_window "Pelorix ScreenSaver" 10 >/dev/null
show_wait_moment "step 2" 20
# Step 2: the caption strip leaves (1 s), the title leaves (0.1 s), then the picture wipes in
# over 5 s; half way is about 3.6 s after the step begins.
step=$(sed -n 's/^pelorix: step 2 at \([0-9]*\) ms$/\1/p' "$WORK/pelorix.log")
for _ in $(seq 200); do
    [ $(($(date +%s%3N) - step)) -ge 3600 ] && break
    sleep 0.05
done
e2e_shot "$WORK/half.png"
# The stage is 960 x 720 from x 160.
e2e_assert "half way: the picture's left part is there" show_lit "$WORK/half.png" 300 360
e2e_assert "half way: its right part is not yet" show_black "$WORK/half.png" 1000 360
e2e_assert "beside the stage it is black" show_black "$WORK/half.png" 80 360
# The display time after step 2: the second one.
for _ in $(seq 200); do
    [ "$(grep -c '^pelorix: display time starts' "$WORK/pelorix.log")" -ge 2 ] && break
    sleep 0.05
done
e2e_shot "$WORK/end.png"
e2e_assert "at the end the whole picture is there" show_lit "$WORK/end.png" 1000 360
e2e_assert "and beside the stage it is still black" show_black "$WORK/end.png" 1200 360
xdotool key space
show_wait_exit "$PELORIX_PID" 10
e2e_assert "a key ends the show" [ "$STATUS" = 0 ]
