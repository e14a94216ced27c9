#!/usr/bin/env bash
# First start without a settings file: the load-failure box, answered; the show; a key ends
# the program, which leaves a settings file with its eight keys, readable by its owner only.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

e2e_start
box=$(e2e_wait_window Pelorix 20)
e2e_shot "$WORK/box.png"
e2e_assert "the load-failure box appears, titled Pelorix" \
    test "$(xdotool getwindowname "$box")" = "Pelorix"
e2e_focus "$box"
xdotool key Return

show=$(e2e_wait_window "Pelorix ScreenSaver" 20)
e2e_assert "the show window bears its caption" \
    test "$(xdotool getwindowname "$show")" = "Pelorix ScreenSaver"
e2e_assert "no settings file while the show runs" test ! -e "$APP/PELORIX.ini"
e2e_shot "$WORK/show.png"
e2e_focus "$show"
xdotool key space
# Not in a command substitution: wait can only see the status of this shell's own child.
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"; rc=$(cat "$WORK/rc")
e2e_assert "the program ends normally" test "$rc" = 0

ini=$APP/PELORIX.ini
e2e_assert "the settings file exists" test -f "$ini"
e2e_assert "it is for its owner only" test "$(stat -c %a "$ini")" = 600
expected=$'[PELORIX]\nPlayLength=\nPwdEnabled=\nPwdMessage1=\nPwdMessage2=\nTmrSpeed=300\nEffectNum=0\nEffGrain=10\nEffSpeed=10'
e2e_assert "it holds the eight keys with the default values" test "$(cat "$ini")" = "$expected"
