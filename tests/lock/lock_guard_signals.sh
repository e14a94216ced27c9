#!/usr/bin/env bash
# Signals sent to the guard: none but SIGTERM and SIGINT ends the lock. After each of the
# others the screen stays covered, the other client gets nothing, keys still reach the child,
# and the child's Unlock still ends the lock with 0.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
child=$(lock_child_pid)
# (The guard names SIGIO by glibc's other name for it, SIGPOLL.)
signals=(HUP QUIT USR1 USR2 ALRM PIPE TRAP VTALRM PROF XCPU XFSZ SYS TSTP TTIN TTOU IO
    SEGV BUS FPE ILL ABRT RTMIN RTMIN+3 RTMAX)
for sig in "${signals[@]}"; do
    kill -s "$sig" "$GUARD_PID"
    said=${sig/IO/POLL}
    lock_wait_for "$WORK/guard.err" "\\(SIG${said/+/\\+}\\) from pid" 5 ||
        e2e_fail "no word of SIG$sig on standard error"
    e2e_assert "SIG$sig: the guard still locks" kill -0 "$GUARD_PID"
    e2e_assert "SIG$sig: keys reach the same child" lock_key_reaches_child b
    e2e_assert "SIG$sig: it is the same child" [ "$(lock_child_pid)" = "$child" ]
done
e2e_shot "$WORK/signalled.png"
e2e_assert "the screen stays covered" lock_covered "$WORK/signalled.png"
e2e_assert "the other client's window received nothing" [ "$(lock_logger_got)" = 0 ]
e2e_assert "each signal said once" \
    [ "$(grep -c '^pelorix-lock: ignored signal' "$WORK/guard.err")" = ${#signals[@]} ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "the child's Unlock still ends the lock with 0" [ "$E2E_RC" = 0 ]
