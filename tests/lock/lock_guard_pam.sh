#!/usr/bin/env bash
# The login password at the lock, through PAM in the guard's helper, for a user of the test's
# own with a known password (created here, removed at the end): the right one unlocks, a wrong
# or an empty one costs PAM's delay and then the guard's, an expired account stays locked and
# says why, a slow PAM leaves the guard's loop going, and without the service file the own
# password unlocks instead (with none set the lock does not start). The guard runs as that
# user, as unix_chkpwd checks only the caller's own password.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
if [ "$(id -u)" != 0 ]; then
    echo "# not root: the test creates its own user and PAM service; skipped"
    exit 77
fi
lock_init "$@"
. "$(dirname "$0")/pam_lib.sh"
PASSWORD='Right 1'
pam_test_user pelorix-pam-test "$PASSWORD"
TEST_USER=$PAM_USER
SERVICE=$PAM_SERVICE
mkdir -p "$WORK/user"
chown "$PAM_UID:$PAM_GID" "$WORK/user"

# pam_start HANDOVER CHILD ARGS...: the guard as the test user with the fake child.
pam_start() {
    local handover=$1
    shift
    CHILD_LOG=$WORK/user/child.$RANDOM.log
    GUARD_ERR=$WORK/guard.$RANDOM.err
    pam_exec_as_user "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- --log="$CHILD_LOG" "$@" \
        2>"$GUARD_ERR" 3<<<"$handover" &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
}
LOGIN=$'record=\nlogin-password=yes'
# ms_to_verdict KIND: milliseconds from the last "unlock" to the last verdict of that kind.
ms_to_verdict() {
    awk -v kind="$1" '$1 == "unlock" { t = $2 } $1 == "verdict" && $2 == kind { v = $4 }
        END { print v - t }' "$CHILD_LOG"
}

# The wrong password, then the right one, in one lock.
pam_start "$LOGIN" --unlock-key=w --password=wrong
lock_wait_for "$CHILD_LOG" '^frame ' 10 || { cat "$GUARD_ERR" >&2; e2e_fail "no lock as $TEST_USER"; }
e2e_assert "the child is told the login password of $TEST_USER is asked for" \
    grep -qx "mode login $TEST_USER" "$CHILD_LOG"
xdotool key w
lock_wait_for "$CHILD_LOG" '^verdict wrong ' 15
wrong_ms=$(ms_to_verdict wrong)
echo "# a wrong login password answered after $wrong_ms ms"
# pam_unix asks for 2 s; PAM varies a delay by up to a quarter either way.
e2e_assert "a wrong password costs PAM's delay (2 s, give or take a quarter)" [ "$wrong_ms" -ge 1500 ]
e2e_assert "and then the guard's second" grep -q '^verdict wrong 1000 ' "$CHILD_LOG"
e2e_assert "the lock holds" kill -0 "$GUARD_PID"
kill "$GUARD_PID"
lock_wait_gone "$GUARD_PID"

for typed in "" "$PASSWORD"; do
    pam_start "$LOGIN" --unlock-key=u "--password=$typed"
    lock_wait_for "$CHILD_LOG" '^frame ' 10
    xdotool key u
    if [ -z "$typed" ]; then
        lock_wait_for "$CHILD_LOG" '^verdict wrong ' 15
        e2e_assert "the empty password is wrong" kill -0 "$GUARD_PID"
        kill "$GUARD_PID"
        lock_wait_gone "$GUARD_PID"
    else
        lock_wait_for "$CHILD_LOG" '^verdict accepted ' 15
        echo "# the right login password accepted after $(ms_to_verdict accepted) ms"
        e2e_wait_exit "$GUARD_PID" 10 >"$WORK/status"
        e2e_assert "the right login password ends the lock with 0" [ "$(cat "$WORK/status")" = 0 ]
    fi
done

# An expired account: the right password, refused by pam_acct_mgmt.
chage -E 0 "$TEST_USER"
pam_start "$LOGIN" --unlock-key=u "--password=$PASSWORD"
lock_wait_for "$CHILD_LOG" '^frame ' 10
xdotool key u
lock_wait_for "$CHILD_LOG" '^verdict refused ' 15
e2e_assert "an expired account stays locked" kill -0 "$GUARD_PID"
e2e_assert "and the guard says why" grep -q "PAM refuses the account of $TEST_USER" "$GUARD_ERR"
e2e_assert "without the password" bash -c "! grep -q '$PASSWORD' '$GUARD_ERR'"
kill "$GUARD_PID"
lock_wait_gone "$GUARD_PID"
chage -E -1 "$TEST_USER"

# A slow PAM: keys go on reaching the child while it checks, and the answer comes after it.
cat >"$SERVICE" <<PAM
auth optional pam_exec.so quiet /bin/sleep 3
@include common-auth
@include common-account
PAM
pam_start "$LOGIN" --unlock-key=u "--password=$PASSWORD"
lock_wait_for "$CHILD_LOG" '^frame ' 10
xdotool key u
lock_wait_for "$CHILD_LOG" '^unlock ' 5
e2e_assert "keys reach the child while PAM checks" lock_key_reaches_child k
e2e_assert "no answer before the slow module is done" bash -c "! grep -q '^verdict' '$CHILD_LOG'"
lock_wait_for "$CHILD_LOG" '^verdict accepted ' 15
slow_ms=$(ms_to_verdict accepted)
echo "# a PAM that takes 3 s answered after $slow_ms ms"
e2e_assert "the slow answer came after the module's 3 s" [ "$slow_ms" -ge 2900 ]
e2e_wait_exit "$GUARD_PID" 10 >/dev/null

# No service file: the own password unlocks instead, said on standard error.
rm -f "$SERVICE"
OWN="record=pbkdf2-sha256\$1\$000102030405060708090a0b0c0d0e0f\$2a69675c9b840165c6c039926f2773ebdbebb88aadd627d1cb408c3d95c875be"
pam_start "$OWN"$'\nlogin-password=yes' --unlock-key=u --password=right
lock_wait_for "$CHILD_LOG" '^frame ' 10
e2e_assert "without the service file the guard says so" \
    grep -q 'cannot be checked here (no PAM service file /etc/pam.d/pelorix); the show.s own password unlocks instead' "$GUARD_ERR"
e2e_assert "and the child is told the own password is asked for" grep -qx "mode own " "$CHILD_LOG"
xdotool key u
lock_wait_for "$CHILD_LOG" '^verdict accepted ' 10
e2e_wait_exit "$GUARD_PID" 10 >/dev/null
# Neither: no lock at all, one line, a failure status.
pam_start "$LOGIN" --unlock-key=u
e2e_wait_exit "$GUARD_PID" 10 >"$WORK/status"
e2e_assert "with no own password either the lock does not start" [ "$(cat "$WORK/status")" = 1 ]
e2e_assert "and says why in one line" [ "$(wc -l <"$GUARD_ERR")" = 1 ]
e2e_assert "no child ran" test ! -s "$CHILD_LOG"
