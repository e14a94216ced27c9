#!/usr/bin/env bash
# The real program with Use Login Pwd, run by a user of the test's own with a known password
# (created here, removed at the end): the prompt inside the lock asks for that user's password,
# a wrong one is refused after PAM's delay, and the login password ends the program with 0.
# As root only (it makes the user and the PAM service); skipped otherwise.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
if [ "$(id -u)" != 0 ]; then
    echo "# not root: the test creates its own user and PAM service; skipped"
    exit 77
fi
e2e_init "$@"
. "$SOURCE_DIR/tests/lock/pam_lib.sh"
PASSWORD='Login 2'
pam_test_user pelorix-login-test "$PASSWORD"
TEST_USER=$PAM_USER

# The show's own password is another: only the login password may end the lock.
show_ini True "$(show_record 'Own 3')" 3
echo "LoginPassword=True" >>"$APP/PELORIX.ini"
chown -R "$TEST_USER:$TEST_USER" "$APP" "$HOME" "$XDG_RUNTIME_DIR"
export PELORIX_SHOW_TRACE=1
(cd "$APP" && pam_exec_as_user env QT_QPA_PLATFORM=xcb ./pelorix) >>"$WORK/pelorix.log" 2>&1 &
PELORIX_PID=$!
PIDS+=("$PELORIX_PID")
show_wait_count "Pelorix ScreenSaver" 1 20 || e2e_fail "the show did not start"
e2e_assert "the lock runs as the user" [ "$(stat -c %U "/proc/$PELORIX_PID")" = "$TEST_USER" ]
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
show_wait_prompt 10 || e2e_fail "the prompt is not drawn"
e2e_shot "$WORK/prompt.png"

heard() { grep -c "^pelorix: lock child hears $1" "$WORK/pelorix.log" || true; }
xdotool type --delay 20 'Own 3'
t0=$(date +%s%3N)
xdotool key Return
for _ in $(seq 100); do [ "$(heard wrong)" -ge 1 ] && break; sleep 0.05; done
t1=$(grep -m1 '^pelorix: lock child hears wrong' "$WORK/pelorix.log" | awk '{ print $(NF - 1) }')
echo "# the show's own password refused after $((t1 - t0)) ms"
e2e_assert "the show's own password does not end a login-password lock" [ "$(heard wrong)" = 1 ]
e2e_assert "it cost PAM's delay" [ $((t1 - t0)) -ge 1500 ]
e2e_assert "the show goes on" show_alive "$PELORIX_PID"
# After the guard's second, the login password.
for _ in $(seq 40); do
    [ $(($(date +%s%3N) - t1)) -gt 1100 ] && break
    sleep 0.05
done
show_unlock "$PASSWORD"
e2e_assert "the login password ends the program with 0" [ "$STATUS" = 0 ]
e2e_assert "the guard accepted it" [ "$(heard accepted)" = 1 ]
e2e_assert "nothing typed reached the output" bash -c "! grep -qi 'login 2\|own 3' '$WORK/pelorix.log'"
if [ -n "${SHOW_SHOTS:-}" ]; then cp "$WORK"/*.png "$SHOW_SHOTS"/; fi
