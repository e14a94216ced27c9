#!/usr/bin/env bash
# An option the program does not know ends it with one line naming the option and status 2,
# before any window opens; --setup opens the setup dialog as "/C" does.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
px_settings -ImageDir PwdMessage1=a PwdMessage2=b TmrSpeed=6 EffectNum=3

unknown() { # unknown OPTION [MORE...]: the option as named in the message
    (cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix "$@") >"$WORK/out" 2>"$WORK/err" &
    PELORIX_PID=$!
    PIDS+=("$PELORIX_PID")
    e2e_wait_exit "$PELORIX_PID" 10 >"$WORK/rc"
    e2e_assert "$1: status 2" test "$(cat "$WORK/rc")" = 2
    e2e_assert "$1: one line on standard error" test "$(wc -l <"$WORK/err")" -eq 1
    e2e_assert "$1: the line names it" grep -qF "'$1'" "$WORK/err"
    e2e_assert "$1: nothing on standard output" test ! -s "$WORK/out"
    e2e_assert "$1: no window" bash -c "! xdotool search --onlyvisible --name 'Pelorix' | grep -q ."
    cat "$WORK/err"
}
unknown -v
unknown --window-ld 0x1234
unknown --fullscreen /S

e2e_start --setup
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_assert "--setup opens the setup dialog" test -n "$setup"
e2e_assert "no show window" bash -c "! xdotool search --onlyvisible --name '^Pelorix ScreenSaver\$' | grep -vx '$setup' | grep -q ."
e2e_focus "$setup"
xdotool key alt+x
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"
e2e_assert "leaving the setup ends the program normally" test "$(cat "$WORK/rc")" = 0
echo "startup_command_line: all passed"
