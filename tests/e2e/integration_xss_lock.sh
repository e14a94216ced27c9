#!/usr/bin/env bash
# Started on idle by xss-lock, with the line the man page gives: the X server's own screen
# saver (2 seconds here) tells xss-lock the session is idle, and xss-lock starts the show.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
command -v xss-lock >/dev/null || e2e_fail "xss-lock is not installed (scripts/install-deps.sh)"
e2e_init "$@"
export PATH=$APP:$PATH
# The shipped settings, so the show starts without the load-failure box.
cp "$SOURCE_DIR/resources/PELORIX.ini" "$APP/"

e2e_assert "no show before the idle time" test -z "$(integ_pids_of "$APP/pelorix")"
xset s 2 0
xset s noblank
# Without a login manager (as here) xss-lock warns, starts the locker, then stops on an
# assertion about the login session; the show it started runs on regardless.
(cd / && exec env QT_QPA_PLATFORM=xcb xss-lock -- pelorix) >>"$WORK/xss-lock.log" 2>&1 &
PIDS+=("$!")
WIN=$(integ_wait_show 20) || { cat "$WORK/xss-lock.log" >&2; e2e_fail "xss-lock started no show"; }
echo "ok - xss-lock started the show on idle"
PID=$(integ_pids_of "$APP/pelorix")
e2e_assert "one show runs (pids: $PID)" test "$(echo "$PID" | wc -w)" -eq 1
PIDS+=("$PID")
e2e_key_to "$WIN" space
e2e_assert "a key ends it" integ_wait_gone "$APP/pelorix" 15
echo "integration_xss_lock: all passed"
