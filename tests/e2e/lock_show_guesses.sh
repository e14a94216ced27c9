#!/usr/bin/env bash
# Guessing at the lock is slow whatever the prompt does: a wrong password, Escape, a key that
# brings a fresh prompt and the right password, all within 300 ms, leave the show locked (the
# guard keeps the fail delay, not the prompt: the fresh prompt learns it from the guard's
# answer); once the delay is over the right password ends the program with 0. And the right
# password with Escape at once after Return, before the guard's answer: the lock ends all the
# same, and so does the show, saving its settings, well within the guard's grace.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
show_ini True "$(show_record 'Sesame 42')" 3
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start"
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
show_wait_prompt 10 || e2e_fail "the prompt is not drawn"

heard() { lock_current | grep -c "^pelorix: lock child hears $1" || true; }
t0=$(date +%s%3N)
xdotool key --delay 8 n o p e Return Escape shift shift+s e s a m e space 4 2 Return
t1=$(date +%s%3N)
echo "# wrong, Escape, a key and the right password sent in $((t1 - t0)) ms"
[ $((t1 - t0)) -lt 300 ] || e2e_fail "the keys took $((t1 - t0)) ms, not within 300 ms"
# The wrong password is checked and refused with the guard's delay.
for _ in $(seq 100); do [ "$(heard wrong)" -ge 1 ] && break; sleep 0.05; done
e2e_assert "the guard refused the wrong password" [ "$(heard wrong)" -ge 1 ]
e2e_assert "and gave a delay of a second" \
    bash -c "grep -q '^pelorix: lock child hears wrong, next try in 1000 ms' '$WORK/pelorix.log'"
# The right one, typed within that second, opened nothing: watch until the delay is long over.
deadline=$(($(date +%s%3N) + 1500))
while [ "$(date +%s%3N)" -lt "$deadline" ] && show_alive "$PELORIX_PID"; do sleep 0.05; done
e2e_assert "the right password within the delay does not unlock" show_alive "$PELORIX_PID"
e2e_assert "nothing was accepted" [ "$(heard accepted)" = 0 ]

# After the delay the right password always works: the one typed within it waits in the box
# for the next Return.
lock_up Password || e2e_fail "the prompt closed"
xdotool key Return
show_wait_exit "$PELORIX_PID" 10
e2e_assert "after the delay the right password ends the program with 0" [ "$STATUS" = 0 ]
e2e_assert "the guard accepted it" \
    bash -c "grep -q '^pelorix: lock child hears accepted' '$WORK/pelorix.log'"

# The right password, then Escape before the answer can come.
show_ini True "$(show_record 'Sesame 42')" 3
: >"$WORK/pelorix.log"
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start again"
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
show_wait_prompt 10 || e2e_fail "the prompt is not drawn"
xdotool type --delay 20 'Sesame 42'
touch "$WORK/before-return"
t0=$(date +%s%3N)
xdotool key --delay 5 Return Escape
show_wait_exit "$PELORIX_PID" 10
echo "# right password, Return and Escape: the program ended $(($(date +%s%3N) - t0)) ms later"
e2e_assert "the right password with Escape after Return ends the program with 0" [ "$STATUS" = 0 ]
e2e_assert "before the guard's 5 s grace" [ $(($(date +%s%3N) - t0)) -lt 4000 ]
e2e_assert "having saved its settings" \
    test -n "$(find "$APP/PELORIX.ini" -newer "$WORK/before-return")"
