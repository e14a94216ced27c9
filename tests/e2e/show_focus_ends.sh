#!/usr/bin/env bash
# Without protection, another window becoming active ends the show (after the current step)
# and the program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
show_ini False "" 30
export PELORIX_SHOW_TRACE=1
e2e_start
e2e_wait_window "Pelorix ScreenSaver" 10 >/dev/null
show_wait_moment "first transition frame" 10
xev -geometry 200x100+10+10 -name other >/dev/null 2>&1 &
PIDS+=($!)
other=$(e2e_wait_window other 10)
xdotool windowfocus "$other"
show_wait_exit "$PELORIX_PID" 20
e2e_assert "the show ends when another window takes the focus" [ "$STATUS" = 0 ]
