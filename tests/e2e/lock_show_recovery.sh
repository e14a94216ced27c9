#!/usr/bin/env bash
# The protected show's ways back into its prompt, measured with the real program:
# - a flood of 100,000 typed characters (a pointer motion before each) at the prompt: the
#   prompt answers Esc within a second of the flood's end, and the right password still opens;
# - five deaths of the show within a minute: the cover says why, a new show is tried 10 s
#   later, and a key then brings a prompt that takes the password.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
show_logger_start
RECORD=$(show_record 'Sesame 42')
lock_starts() { grep -c '^pelorix: lock child starts at' "$WORK/pelorix.log" || true; }

show_ini True "$RECORD" 20
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start"
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
show_wait_prompt 10 || e2e_fail "the prompt is not drawn"
"$XCLIENT" flood 100000 >"$WORK/flood.out"
ended=$(date +%s%3N)
xdotool key Escape
lock_wait_down Password 30 || e2e_fail "the prompt never answered after the flood"
took=$(($(date +%s%3N) - ended))
echo "# flood of 100000 keys at the prompt: it closed on Esc $took ms after the flood's end"
e2e_assert "the prompt answers within a second of a flood's end" [ "$took" -lt 1000 ]
grep "^pelorix-lock: input came faster" "$WORK/pelorix.log" | sed "s/^/# /" || echo "# the show kept up: nothing dropped"
e2e_assert "the flood's drops are said in one line at most" \
    [ "$(grep -c '^pelorix-lock: input came faster than the show took it' "$WORK/pelorix.log")" -le 1 ]
show_unlock 'Sesame 42'
e2e_assert "after the flood the right password ends the program with 0" [ "$STATUS" = 0 ]

: >"$WORK/pelorix.log"
show_ini True "$RECORD" 20
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start"
for death in 1 2 3 4 5; do
    starts=$(lock_starts)
    child=$(lock_child_of "$PELORIX_PID")
    [ -n "$child" ] || e2e_fail "death $death: no child"
    [ "$death" = 5 ] && died=$(date +%s%3N)
    kill -SEGV "$child"
    [ "$death" = 5 ] && break
    for _ in $(seq 500); do
        [ "$(lock_starts)" -gt "$starts" ] && lock_child_of "$PELORIX_PID" >/dev/null && break
        sleep 0.02
    done
    show_wait_count "Pelorix ScreenSaver" $((death + 1)) 15 || e2e_fail "death $death: no new show"
done
lock_wait_for "$WORK/pelorix.log" 'ended 5 times within a minute' 5
e2e_shot "$WORK/given-up.png"
e2e_assert "given up, the notice shows in white" [ "$(lock_pixels "$WORK/given-up.png" '#ffffff')" -gt 1000 ]
e2e_assert "given up, the logger's window stays covered" lock_covered "$WORK/given-up.png"
took=
for _ in $(seq 400); do
    xdotool key shift
    if lock_up Password; then
        took=$(($(date +%s%3N) - died))
        break
    fi
    sleep 0.05
done
[ -n "$took" ] || e2e_fail "no prompt within 20 s of the fifth death"
echo "# fifth death in a minute to a prompt: $took ms"
e2e_assert "no prompt before the 10 s wait" [ "$took" -ge 10000 ]
e2e_assert "a prompt within 12 s of the fifth death" [ "$took" -lt 12000 ]
show_unlock 'Sesame 42'
e2e_assert "the retried show's prompt ends the program with 0" [ "$STATUS" = 0 ]
e2e_assert "another client got no key or click" [ "$(show_logger_got)" = 0 ]
