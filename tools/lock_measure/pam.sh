#!/usr/bin/env bash
# Measures the login password at the lock (pelorix-lock with the tests' fake child under a
# private Xvfb, PAM's pam_unix through the service pelorix), for a user of its own with a
# known password, created here and removed at the end (so: as root):
#   1. the key that sends the right password -> the lock gone (ms), ROUNDS times
#   2. the key that sends a wrong one -> the guard's answer (PAM's delay), and that answer's
#      own delay before the next check: together what each wrong guess costs (ms)
# Usage: tools/lock_measure/pam.sh [BUILD_FOLDER] [ROUNDS]   (default: build, 10)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$SRC/build}" && pwd)
ROUNDS=${2:-10}
[ "$(id -u)" = 0 ] || { echo "run as root: it makes a user and the PAM service" >&2; exit 2; }
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/lock/lock_lib.sh"
lock_init "$BUILD/app" "$SRC" "$BUILD/tests/lock" "$BUILD/tests/show/show_grab_holder"
. "$SRC/tests/lock/pam_lib.sh"
pam_test_user pelorix-pam-measure 'Right 1'
mkdir -p "$WORK/user"
chown "$PAM_UID:$PAM_GID" "$WORK/user"

run_guard() { # PASSWORD
    CHILD_LOG=$WORK/user/child.$RANDOM.log
    pam_exec_as_user "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- --log="$CHILD_LOG" --unlock-key=u \
        "--password=$1" 2>>"$WORK/guard.err" 3<<<$'record=\nlogin-password=yes' &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
    lock_wait_for "$CHILD_LOG" '^frame ' 10
}
stats() { # label values...
    local label=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v label="$label" '
        { v[NR] = $1 } END { printf "%-58s min %6d  median %6d  max %6d  (n=%d)\n",
          label, v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}

right=()
for _ in $(seq "$ROUNDS"); do
    run_guard 'Right 1'
    t0=$(date +%s%3N)
    xdotool key u
    e2e_wait_exit "$GUARD_PID" 20 >/dev/null
    right+=($(($(date +%s%3N) - t0)))
done
answer=()
cost=()
for _ in $(seq "$ROUNDS"); do
    run_guard 'wrong'
    xdotool key u
    lock_wait_for "$CHILD_LOG" '^verdict wrong ' 20
    read -r asked told retry < <(awk '$1 == "unlock" { a = $2 } $1 == "verdict" { t = $4; r = $3 }
        END { print a, t, r }' "$CHILD_LOG")
    answer+=($((told - asked)))
    cost+=($((told - asked + retry)))
    kill "$GUARD_PID"
    e2e_wait_exit "$GUARD_PID" 10 >/dev/null
done
echo "pelorix-lock under Xvfb, fake child, PAM service pelorix (pam_unix), $ROUNDS rounds"
stats "right login password: key -> lock gone (ms)" "${right[@]}"
stats "wrong login password: key -> answer, PAM's delay (ms)" "${answer[@]}"
stats "wrong login password: answer + the guard's delay (ms)" "${cost[@]}"
