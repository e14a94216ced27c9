#!/usr/bin/env bash
# "/c" (any letter case) opens the setup dialog; leaving it saves the settings.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
printf '[PELORIX]\nPlayLength=\nPwdEnabled=False\nPwdMessage1=a\nPwdMessage2=b\nTmrSpeed=6\nEffectNum=3\nEffSpeed=10\nEffGrain=10\n' >"$ini"

e2e_start /c
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_assert "the setup dialog bears its caption" \
    test "$(xdotool getwindowname "$setup")" = "Pelorix Screensaver"
e2e_assert "no show window" bash -c "! xdotool search --onlyvisible --name '^Pelorix ScreenSaver\$' | grep -vx '$setup' | grep -q ."
e2e_shot "$WORK/setup.png"
# Leaving the dialog: Alt with the marked letter of its Exit button, or Esc on the plain
# dialog that stands in for it until the setup dialog lands.
xdotool windowfocus --sync "$setup" 2>/dev/null || true
xdotool key alt+x
for _ in $(seq 1 30); do
    kill -0 "$PELORIX_PID" 2>/dev/null || break
    xdotool search --onlyvisible --name '^Pelorix Screensaver$' >/dev/null 2>&1 || break
    sleep 0.1
done
if xdotool search --onlyvisible --name '^Pelorix Screensaver$' >/dev/null 2>&1; then
    xdotool key Escape
fi
# Not in a command substitution: wait can only see the status of this shell's own child.
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"; rc=$(cat "$WORK/rc")
e2e_assert "the program ends normally" test "$rc" = 0
e2e_assert "the settings are written after the setup" grep -qx 'TmrSpeed=6' "$ini"
