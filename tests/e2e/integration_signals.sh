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
    # An old date on the file: the write at the end gives it a new one.
    touch -d 2001-01-01 "$APP/PELORIX.ini"
    kill "-$1" "$PELORIX_PID"
    show_wait_exit "$PELORIX_PID" 15
    e2e_assert "$2: status 0" test "$STATUS" = 0
    e2e_assert "$2: settings written at the end" test "$(date -r "$APP/PELORIX.ini" +%Y)" != 2001
    e2e_assert "$2: the protection setting survives" grep -qx "PwdEnabled=$PWD_ENABLED" "$APP/PELORIX.ini"
}

# 1. A protected show (inside the lock, its cover the window on the display), SIGTERM while
#    a picture is up.
PWD_ENABLED=True
show_ini True "$(show_record 'Sesame 42')" 5
export PELORIX_SHOW_TRACE=1
e2e_start
# The cover spans the screen from inside the Composite overlay window, where `import -window`
# cannot look it up: its picture is the root's.
lock_cover 15 >/dev/null
e2e_assert "the protected show plays" integ_wait_picture root "$WORK/protected.png" 25
ends_cleanly TERM "SIGTERM, protected show"

# 2. SIGINT while the password prompt is open: the prompt goes, the program ends.
show_ini True "$(show_record 'Sesame 42')" 5
: >"$WORK/pelorix.log"
e2e_start
lock_cover 15 >/dev/null
integ_wait_picture root "$WORK/before-key.png" 25 || e2e_fail "no picture"
xdotool key space
show_wait_prompt 10 || e2e_fail "the key brought no prompt"
ends_cleanly INT "SIGINT with the prompt open"
unset PELORIX_SHOW_TRACE

# 3. The setup dialog, SIGTERM: the dialog closes and its settings are written.
PWD_ENABLED=False
show_ini False "" 7
e2e_start /C
e2e_wait_window "Pelorix Screensaver" 10 >/dev/null
ends_cleanly TERM "SIGTERM in the setup"
e2e_assert "setup: display time kept" grep -qx 'TmrSpeed=7' "$APP/PELORIX.ini"

# 3b. The setup's preview show, SIGTERM: the show and the dialog under it both end.
show_ini False "" 7
PELORIX_SHOW_TRACE=1 e2e_start /C
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$SETUP"
xdotool key alt+v
show_wait_moment "first transition frame" 20 || e2e_fail "the preview did not start"
ends_cleanly TERM "SIGTERM in the setup's preview"

# 3c. The password-messages dialog open over the setup, SIGINT.
show_ini False "" 7
e2e_start /C
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$SETUP"
xdotool key alt+p # protection on, which the messages button needs
sleep 0.3
xdotool key alt+m
e2e_wait_window "Set Password Message" 10 >/dev/null || e2e_fail "no messages dialog"
PWD_ENABLED=True
ends_cleanly INT "SIGINT in the messages dialog"

# 4. An unprotected show, SIGINT (Ctrl+C in a terminal).
PWD_ENABLED=False
show_ini False "" 5
e2e_start
WIN=$(integ_wait_show)
ends_cleanly INT "SIGINT, plain show"
# 5. SIGTERM while the load-failure box is up (no settings file): the box goes, no show
#    starts, and the settings file is made as at any end.
rm -f "$APP/PELORIX.ini"
e2e_start
e2e_wait_window "Pelorix" 10 >/dev/null || e2e_fail "no load-failure box"
kill -TERM "$PELORIX_PID"
show_wait_exit "$PELORIX_PID" 15
e2e_assert "SIGTERM at the load-failure box: status 0" test "$STATUS" = 0
e2e_assert "SIGTERM at the load-failure box: settings file made" grep -qx 'TmrSpeed=300' "$APP/PELORIX.ini"
# 6. A folder in the way of the settings file: the load fails, and so does the save at the end,
#    each with its box. SIGTERM at the first box ends the program all the same: the second box
#    is not waited for, its line goes to standard error.
rm -f "$APP/PELORIX.ini"
mkdir "$APP/PELORIX.ini"
: >"$WORK/pelorix.log"
e2e_start /C
e2e_wait_window "Pelorix" 10 >/dev/null || e2e_fail "no load-failure box"
kill -TERM "$PELORIX_PID"
show_wait_exit "$PELORIX_PID" 15
e2e_assert "SIGTERM with a folder in the way: status 0" test "$STATUS" = 0
e2e_assert "SIGTERM with a folder in the way: the failed save is said" \
    grep -qF "pelorix: Error ( 75).  Path/File access error.  The settings could not be saved to $APP/PELORIX.ini: Is a directory." "$WORK/pelorix.log"
e2e_assert "SIGTERM with a folder in the way: no setup dialog opened" \
    test -z "$(xdotool search --onlyvisible --name '^Pelorix Screensaver$' 2>/dev/null)"
rmdir "$APP/PELORIX.ini"
echo "integration_signals: all passed"
