#!/usr/bin/env bash
# SIGTERM and SIGINT end the program through its normal end: the settings file is written,
# the exit status is 0, and a protected show ends without its password prompt (the one way it
# does, as the man page says).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"

# ends_cleanly SIGNAL WHAT: sends the signal to the running program and checks its end.
ends_cleanly() {
    local inode
    inode=$(stat -c %i "$APP/PELORIX.ini")
    kill "-$1" "$PELORIX_PID"
    show_wait_exit "$PELORIX_PID" 15
    e2e_assert "$2: status 0" test "$STATUS" = 0
    e2e_assert "$2: settings written at the end" test "$(stat -c %i "$APP/PELORIX.ini")" != "$inode"
    e2e_assert "$2: the protection setting survives" grep -qx "PwdEnabled=$PWD_ENABLED" "$APP/PELORIX.ini"
}

# 1. A protected show, SIGTERM while a picture is up.
PWD_ENABLED=True
show_ini True "$(show_record 'Sesame 42')" 5
e2e_start
WIN=$(integ_wait_show)
e2e_assert "the protected show plays" integ_wait_picture "$WIN" "$WORK/protected.png" 25
ends_cleanly TERM "SIGTERM, protected show"

# 2. SIGINT while the password prompt is open: the prompt goes, the program ends.
show_ini True "$(show_record 'Sesame 42')" 5
e2e_start
WIN=$(integ_wait_show)
integ_wait_picture "$WIN" "$WORK/before-key.png" 25 || e2e_fail "no picture"
xdotool key space
e2e_wait_window "Password" 10 >/dev/null || e2e_fail "the key brought no prompt"
ends_cleanly INT "SIGINT with the prompt open"

# 3. The setup dialog, SIGTERM: the dialog closes and its settings are written.
PWD_ENABLED=False
show_ini False "" 7
e2e_start /C
e2e_wait_window "Pelorix Screensaver" 10 >/dev/null
ends_cleanly TERM "SIGTERM in the setup"
e2e_assert "setup: display time kept" grep -qx 'TmrSpeed=7' "$APP/PELORIX.ini"

# 4. An unprotected show, SIGINT (Ctrl+C in a terminal).
show_ini False "" 5
e2e_start
WIN=$(integ_wait_show)
ends_cleanly INT "SIGINT, plain show"
echo "integration_signals: all passed"
