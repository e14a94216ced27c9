#!/usr/bin/env bash
# Measures how fast passwords can be guessed at the lock of a protected show, the real program
# under a private Xvfb: for SECONDS, a wrong password and Return, Escape and a key that opens a
# fresh prompt, again and again, as fast as the show takes them. Counts the guesses the guard
# checked (each refused as wrong) and those it answered without a check, from the child's
# trace (PELORIX_SHOW_TRACE: the verdicts, never the text).
# Usage: tools/lock_measure/guesses.sh [BUILD_FOLDER] [SECONDS]   (default: build, 60)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$SRC/build}" && pwd)
SECONDS_TO_RUN=${2:-60}
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/e2e/show_lib.sh"
e2e_init "$BUILD/app" "$SRC"
export PELORIX_SHOW_TRACE=1
show_ini True "$(show_record 'Sesame 42')" 3
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start"
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
show_wait_prompt 10 || e2e_fail "the prompt is not drawn"

t0=$(date +%s%3N)
end=$((t0 + SECONDS_TO_RUN * 1000))
rounds=0
while [ "$(date +%s%3N)" -lt "$end" ]; do
    xdotool key --delay 5 w r o n g Return Escape shift
    rounds=$((rounds + 1))
done
t1=$(date +%s%3N)
show_alive "$PELORIX_PID" || e2e_fail "the show ended while guessing"
checked=$(grep -c '^pelorix: lock child hears wrong' "$WORK/pelorix.log" || true)
unchecked=$(grep -c '^pelorix: lock child hears too-early' "$WORK/pelorix.log" || true)
prompts=$(grep -c "^pelorix: lock child shows 'Password'" "$WORK/pelorix.log" || true)
elapsed=$((t1 - t0))
echo "protected show under Xvfb, $((elapsed / 1000)) s of guessing with prompts reopened"
echo "rounds of wrong password + Return + Escape + key sent: $rounds ($prompts prompts opened)"
awk -v n="$checked" -v ms="$elapsed" \
    'BEGIN { printf "guesses checked by the guard: %d (%.3f a second)\n", n, n * 1000 / ms }'
echo "guesses answered without a check (fail delay): $unchecked"
echo "delays the guard gave, in ms:" \
    $(grep -o '^pelorix: lock child hears wrong, next try in [0-9]*' "$WORK/pelorix.log" |
        awk '{ print $NF }')
kill "$PELORIX_PID" 2>/dev/null || true
