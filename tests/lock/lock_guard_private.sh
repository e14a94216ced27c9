#!/usr/bin/env bash
# The guard keeps its memory (the child's frames, every typed key) to itself: it allows itself
# no core file, its child inherits that, a SIGABRT from outside does not end it, and another process of the same user
# can neither trace it nor read its memory, while an ordinary process of that user can be
# traced the same way.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
PROBE=$HELPERS/lock_ptrace_probe
[ -x "$PROBE" ] || e2e_fail "missing $PROBE"

# core_limit PID: the soft and hard core file size limits of the process.
core_limit() { awk '/^Max core file size/ { print $5, $6 }' "/proc/$1/limits"; }
# cores_in DIR: how many core files the folder holds.
cores_in() { find "$1" -maxdepth 1 -type f -name 'core*' | wc -l; }

# Cores allowed by the shell that started it.
mkdir -p "$WORK/cores"
CHILD_LOG=$WORK/child.log
: >"$CHILD_LOG"
(cd "$WORK/cores" && ulimit -c unlimited &&
    exec "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- --log="$CHILD_LOG" --unlock-key=u) \
    2>>"$WORK/guard.err" 3<<<"$LOCK_HANDOVER" &
GUARD_PID=$!
PIDS+=("$GUARD_PID")
lock_wait_for "$CHILD_LOG" '^frame ' 10
child=$(lock_child_pid)
e2e_assert "the guard allows itself no core file" [ "$(core_limit "$GUARD_PID")" = "0 0" ]
e2e_assert "its child inherits that" [ "$(core_limit "$child")" = "0 0" ]

# A SIGABRT from another process is no crash: the guard holds and writes nothing. (A fault of
# its own can no longer be caused from outside; the limits above keep its core file away.)
kill -ABRT "$GUARD_PID"
e2e_assert "a SIGABRT from another process leaves the guard locking" lock_key_reaches_child b
e2e_assert "and the child it had" [ "$(lock_child_pid)" = "$child" ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "the password still ends it with 0" [ "$E2E_RC" = 0 ]
e2e_assert "no core file" [ "$(cores_in "$WORK/cores")" = 0 ]

# Tracing needs another user than root, whom CAP_SYS_PTRACE lets trace anything; only root can
# start the guard and its neighbour as that user.
if [ "$(id -u)" -ne 0 ]; then
    echo "# not root: the tracing checks need to run the guard as another user; skipped"
    exit 0
fi
USER_ID=65534
as_user() { setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups "$@"; }
chmod 755 "$WORK"
mkdir -p "$WORK/user"
chown $USER_ID:$USER_ID "$WORK/user"
CHILD_LOG=$WORK/user/child.log
as_user touch "$CHILD_LOG"
setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- \
    --log="$CHILD_LOG" --unlock-key=u 2>>"$WORK/guard.err" 3<<<"$LOCK_HANDOVER" &
GUARD_PID=$!
PIDS+=("$GUARD_PID")
lock_wait_for "$CHILD_LOG" '^frame ' 10 || { cat "$WORK/guard.err" >&2; e2e_fail "no child as user $USER_ID"; }
child=$(lock_child_pid)
e2e_assert "the guard's process is the user's" \
    [ "$(awk '/^Uid:/ { print $2 }' "/proc/$GUARD_PID/status")" = $USER_ID ]
e2e_assert "another process of the user can trace an ordinary one (the child)" \
    [ "$(as_user "$PROBE" "$child")" = attached ]
e2e_assert "but not the guard" [ "$(as_user "$PROBE" "$GUARD_PID")" = "refused EPERM" ]
e2e_assert "it can open the child's memory" as_user bash -c "exec 3</proc/$child/mem"
e2e_assert "but not the guard's" bash -c \
    "! setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups bash -c 'exec 3</proc/$GUARD_PID/mem' 2>/dev/null"

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "the lock still ends with 0" [ "$E2E_RC" = 0 ]
