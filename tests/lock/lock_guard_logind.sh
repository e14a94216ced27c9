#!/usr/bin/env bash
# logind's Unlock on a private system bus with a stand-in logind: Unlock for another session
# and an Unlock for ours from a client that is not logind change nothing; logind's Unlock for
# the guard's session ends the lock with 0 (the child hears SIGTERM first, as on the
# session's SIGTERM). Without a bus the lock works as before.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
FAKE_LOGIND=$SOURCE_DIR/tests/lock/fake_logind.py
PY=/usr/bin/python3
"$PY" -c 'import dbus' 2>/dev/null || e2e_fail "python3-dbus is missing"
lock_start_logger

dbus-daemon --session --nofork --nopidfile --address="unix:path=$WORK/system_bus" \
    --print-address=1 >"$WORK/bus.address" 2>"$WORK/bus.err" &
PIDS+=($!)
lock_wait_for "$WORK/bus.address" '^unix:' 5
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/system_bus"
export XDG_SESSION_ID=7

lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
child=$(lock_child_pid)
# In this order on the bus: logind for sessions 8 and 17, then a stranger for ours.
"$PY" "$FAKE_LOGIND" "$DBUS_SYSTEM_BUS_ADDRESS" 8,17 --stranger 7 >"$WORK/logind.out"
lock_wait_for "$WORK/guard.err" 'ignored an Unlock for this session from :[0-9.]+, which is not logind' 5 ||
    e2e_fail "the stranger's Unlock was not heard"
e2e_assert "Unlock for other sessions and from a stranger: the guard still locks" kill -0 "$GUARD_PID"
e2e_assert "keys reach the same child" lock_key_reaches_child b
e2e_assert "it is the same child" [ "$(lock_child_pid)" = "$child" ]
e2e_assert "the child heard no SIGTERM" [ "$(lock_count "$CHILD_LOG" '^term')" = 0 ]

start=$(date +%s%3N)
"$PY" "$FAKE_LOGIND" "$DBUS_SYSTEM_BUS_ADDRESS" 7 >>"$WORK/logind.out"
lock_wait_gone "$GUARD_PID" 10
echo "# logind's Unlock to the guard's end: $(($(date +%s%3N) - start)) ms"
e2e_assert "logind's Unlock for our session ends the lock with 0" [ "$E2E_RC" = 0 ]
e2e_assert "the child heard SIGTERM first" grep -q '^term' "$CHILD_LOG"
e2e_assert "the other client's window received nothing during the lock" \
    [ "$(lock_logger_got)" = 0 ]

# A bus that is not there: the lock works as before.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no_bus"
lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "without a bus the password still ends the lock with 0" [ "$E2E_RC" = 0 ]
