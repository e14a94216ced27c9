#!/usr/bin/env bash
# The longest transitions (EffSpeed=32767, EffGrain=0) do not hold up the show's end: a key in
# the middle of one closes the show, or brings up the prompt, at once, and the program ends
# within 100 ms of its last window (PELORIX_E2E_END_MS: another limit, for the sanitizer build).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
END_MS=${PELORIX_E2E_END_MS:-100}
export PELORIX_SHOW_TRACE=1
moment() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/pelorix.log" | head -n1; }
slowest() { # slowest PWDENABLED RECORD
    show_ini "$1" "$2" 2
    sed -i 's/^EffSpeed=.*/EffSpeed=32767/; s/^EffGrain=.*/EffGrain=0/' "$APP/PELORIX.ini"
    : >"$WORK/pelorix.log"
}

# run PHASE WHAT: an unprotected show, a key as soon as the phase's transition starts.
run() {
    slowest False ""
    e2e_start
    show_wait_moment "$2" 60
    xdotool key x
    wait "$PELORIX_PID" || true
    local ended
    ended=$(date +%s%3N)
    local key closed
    key=$(moment "key pressed")
    closed=$(moment "show closed")
    echo "$1: closed $((closed - key)) ms after the key, ended $((ended - closed)) ms after"
    e2e_assert "$1: the show closes at once" test $((closed - key)) -lt 1000
    e2e_assert "$1: the program ends within $END_MS ms of its window" test $((ended - closed)) -lt "$END_MS"
}
run "text strip" "op 2.visible 1"
run "picture entry" "op 3.visible 1"

# Protected: the prompt comes at once; the right password ends the program as quickly.
slowest True "$(show_record 'Sesame 42')"
e2e_start
show_wait_moment "op 3.visible 1" 60
xdotool key x
show_wait_moment "prompt shown" 10
prompted=$(( $(moment "prompt shown") - $(moment "key pressed") ))
echo "protected: prompt $prompted ms after the key"
e2e_assert "protected: the prompt comes at once" test "$prompted" -lt 1000
show_wait_prompt
xdotool type --delay 20 'Sesame 42'
xdotool key Return
wait "$PELORIX_PID" || true
ended=$(date +%s%3N)
closed=$(moment "show closed")
echo "protected: ended $((ended - closed)) ms after the show closed"
e2e_assert "protected: the program ends within $END_MS ms of its window" test $((ended - closed)) -lt "$END_MS"
echo "show_quick_end: all passed"
