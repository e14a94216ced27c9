#!/usr/bin/env bash
# The protected show's process dies (SIGSEGV, SIGABRT, SIGKILL) during a display wait, during a
# transition and with the prompt open: the lock stays, the screen stays covered, another
# client gets no key or click, the prompt can be reached with a key within a second, and the
# right password still ends the program with status 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
show_logger_start
RECORD=$(show_record 'Sesame 42')
WORST=0

lock_starts() { grep -c '^pelorix: lock child starts at' "$WORK/pelorix.log" || true; }

# one_death MOMENT SIGNAL
one_death() {
    local moment=$1 signal=$2 child shows starts t0 took
    : >"$WORK/pelorix.log"
    # Display time 1 s gives no wait: the show is always in a transition.
    if [ "$moment" = transition ]; then show_ini True "$RECORD" 1; else show_ini True "$RECORD" 20; fi
    e2e_start
    show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "$moment/$signal: the show did not start"
    case $moment in
    wait) show_wait_moment "display time starts" 20 ;;
    transition) show_wait_moment "step 2" 20 ;;
    prompt)
        show_wake_to_prompt 10 >/dev/null || e2e_fail "prompt: no prompt"
        xdotool type --delay 20 'Sesa'
        ;;
    esac
    child=$(lock_child_of "$PELORIX_PID")
    [ -n "$child" ] || e2e_fail "$moment/$signal: no child"
    shows=$(lock_shown_all "Pelorix ScreenSaver")
    starts=$(lock_starts)
    t0=$(date +%s%3N)
    kill "-$signal" "$child"
    # Keys go from the moment of the death, as show_wake_to_prompt sends them, but until the new
    # child says it starts, the trace is the dead child's, whose prompt may look up: only the
    # new child's prompt counts.
    took=
    for _ in $(seq 200); do
        xdotool key shift
        if [ "$(lock_starts)" -gt "$starts" ] && lock_up Password; then
            took=$(($(date +%s%3N) - t0))
            break
        fi
        sleep 0.05
    done
    [ -n "$took" ] || e2e_fail "$moment/$signal: no prompt after the death"
    echo "$moment/$signal: death to prompt $took ms"
    [ "$took" -gt "$WORST" ] && WORST=$took
    e2e_assert "$moment/$signal: a new show runs in the lock" \
        [ "$(lock_shown_all "Pelorix ScreenSaver")" -gt "$shows" ]
    e2e_assert "$moment/$signal: the old process is gone" bash -c "! kill -0 $child 2>/dev/null"
    e2e_shot "$WORK/after-$moment-$signal.png"
    e2e_assert "$moment/$signal: the logger's window stays covered" lock_covered "$WORK/after-$moment-$signal.png"
    e2e_assert "$moment/$signal: the prompt is reachable within a second" [ "$took" -lt 1000 ]
    show_unlock 'Sesame 42'
    e2e_assert "$moment/$signal: the right password ends the program with 0" [ "$STATUS" = 0 ]
    e2e_assert "$moment/$signal: another client got no key or click" [ "$(show_logger_got)" = 0 ]
}

for moment in wait transition prompt; do
    for signal in SEGV ABRT KILL; do
        one_death "$moment" "$signal"
    done
done
echo "lock_show_deaths: worst death to prompt $WORST ms"
