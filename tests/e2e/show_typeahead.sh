#!/usr/bin/env bash
# A protected show woken by a key: what is typed straight after it, before the prompt is on the
# screen, goes into the password box in order, so the password typed at once ends the show;
# no other client sees a key of it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
show_ini True "$(show_record 'Sesame 42')" 3
export PELORIX_SHOW_TRACE=1

# A watcher client with the keyboard focus before the show starts.
xev -geometry 300x200+10+10 -name watcher >"$WORK/xev.log" 2>&1 &
PIDS+=($!)
watcher=$(e2e_wait_window watcher 10)
xdotool windowfocus --sync "$watcher"

# run WHAT MOMENT: a show woken by a key soon after MOMENT, the password and Enter typed at
# once after the waking key, in one stream of key events.
run() {
    : >"$WORK/pelorix.log"
    e2e_start
    show_wait_moment "$2" 30
    xdotool key --delay 15 space type --delay 15 'Sesame 42'
    xdotool key Return
    show_wait_exit "$PELORIX_PID" 10
    e2e_assert "$1: the password typed at once ends the show" [ "$STATUS" = 0 ]
    e2e_assert "$1: the prompt came up" grep -q "^pelorix: prompt shown at" "$WORK/pelorix.log"
}

run "during the first transition" "first transition frame"
run "during the text strip" "op 2.visible 1"
run "during a wait" "display time starts"
run "during a picture's entry" "op 3.visible 1"
e2e_assert "the watcher received no key" bash -c "! grep -q 'Key\(Press\|Release\) event' '$WORK/xev.log'"
