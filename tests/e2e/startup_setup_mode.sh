#!/usr/bin/env bash
# "/c" (any letter case) opens the setup dialog; a second start meanwhile ends at once;
# leaving the dialog saves the settings.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
px_settings -ImageDir PwdMessage1=a PwdMessage2=b TmrSpeed=6 EffectNum=3

e2e_start /c
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_assert "the setup dialog bears its caption" \
    test "$(xdotool getwindowname "$setup")" = "Pelorix Screensaver"
e2e_assert "no show window" bash -c "! xdotool search --onlyvisible --name '^Pelorix ScreenSaver\$' | grep -vx '$setup' | grep -q ."
e2e_shot "$WORK/setup.png"

# A second start while the setup dialog is open finds it (else an error box would hold it
# open), ends at once and leaves the settings file alone.
setup_pid=$PELORIX_PID
before=$(sha256sum "$ini")
e2e_start
e2e_wait_exit "$PELORIX_PID" 10 >"$WORK/rc2"; rc=$(cat "$WORK/rc2")
e2e_assert "a second start ends at once" test "$rc" = 0
e2e_assert "it leaves the settings file alone" test "$(sha256sum "$ini")" = "$before"
e2e_assert "the setup dialog is still open" kill -0 "$setup_pid"
PELORIX_PID=$setup_pid
# Leaving the dialog: Alt with the marked letter of its Exit button.
e2e_focus "$setup"
xdotool key alt+x
# Not in a command substitution: wait can only see the status of this shell's own child.
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"; rc=$(cat "$WORK/rc")
e2e_assert "the program ends normally" test "$rc" = 0
e2e_assert "the settings are written after the setup" grep -qx 'TmrSpeed=6' "$ini"
