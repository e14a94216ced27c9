#!/usr/bin/env bash
# A damaged password record can be replaced from the setup dialog: Set Password says the stored
# one cannot be read and takes a new one without the old; the file then holds the new record,
# the rest of the file as it was, and the protected show that follows opens with it.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"

ini=$APP/PELORIX.ini
show_ini True "xyz" 3
e2e_start /C
box=$(e2e_wait_window Pelorix 10) || e2e_fail "no load-error box for the damaged record"
e2e_focus "$box"
xdotool key Return
setup=$(e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$setup"
xdotool key alt+s
e2e_wait_window "Set Password" 10 >/dev/null || e2e_fail "no Set Password dialog"
box=$(e2e_wait_window Pelorix 10) || e2e_fail "no word about the damaged record"
e2e_shot "$WORK/damaged.png"
e2e_focus "$box"
xdotool key Return
dialog=$(e2e_wait_window "Set Password" 10)
e2e_focus "$dialog"
# The focus is in the new-password box: the old one is not asked for.
xdotool type --delay 30 'N3w pass'
xdotool key Tab
xdotool type --delay 30 'N3w pass'
xdotool key Return
for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name '^Set Password$' 2>/dev/null)" ] && break
    sleep 0.1
done
e2e_assert "the new password was taken" \
    test -z "$(xdotool search --onlyvisible --name '^Set Password$' 2>/dev/null)"
e2e_focus "$setup"
xdotool key alt+x
show_wait_exit "$PELORIX_PID" 10
e2e_assert "setup: status 0" test "$STATUS" = 0
e2e_assert "the file holds a new hashed record" \
    grep -qE '^PlayLength=pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64}$' "$ini"
e2e_assert "the display time the failed load left unread is kept" grep -qx 'TmrSpeed=3' "$ini"
e2e_assert "the effect is kept" grep -qx 'EffectNum=22' "$ini"

# The protected show opens with the new password.
: >"$WORK/pelorix.log"
export PELORIX_SHOW_TRACE=1
e2e_start
lock_cover 15 >/dev/null || e2e_fail "no lock"
show_wait_moment "first transition frame" 20 || e2e_fail "the show did not play"
xdotool key a
show_wait_prompt 10 || e2e_fail "no prompt"
xdotool type --delay 30 'N3w pass'
xdotool key Return
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the new password ends the lock: status 0" test "$STATUS" = 0
echo "setup_damaged_password: all passed"
