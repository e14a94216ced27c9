#!/usr/bin/env bash
# Key to reaction by phase of the script (part 7 below) runs alone by default; PHASES_ONLY=
# (empty) runs the older parts 1-6 too. measure.sh beside it has the current parts 1-7.
PHASES_ONLY=${PHASES_ONLY-1}
# Measures the show on the real program under a private Xvfb:
#   1. start -> first painted frame of the first transition (ms)
#   2. processor time used during a 10-second display wait (% of one core)
#   3. key press during a wait -> process gone (ms)
#   4. the same processor figure for a password-protected show, inside the lock: the lock
#      program and the show it runs together
#   5. in the lock, a key during a wait -> the password prompt shown (ms), ROUNDS times
#   6. in the lock, the show's death (SIGKILL, SIGSEGV) during a wait -> the prompt shown by
#      the new show after a key (Shift pressed every 20 ms from the death on), ROUNDS times but
#      at most 4 (a fifth death within a minute leaves the lock black for good)
#   7. a table of key -> reaction by phase of the script (title zoom, strip zoom, strip exit,
#      title implode, picture entry and exit, wait), for the usual settings and for the longest
#      transitions (EffSpeed=32767) and the finest grain (EffGrain=0): without a password the
#      show window closed and the process gone, with one (in the lock) the prompt shown
# Usage: tools/show_perf/measure.sh [PROGRAM_FOLDER] [ROUNDS]   (default: build/app, 5)
#   PHASES_ONLY=1 measures 7 alone; SETTINGS="usual speed grain" picks the rows of its table.
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

APP_SRC=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/app}
ROUNDS=${2:-5}
[ -x "$APP_SRC/pelorix" ] || { echo "no program in $APP_SRC" >&2; exit 2; }
WORK=$(mktemp -d /tmp/pelorix-perf.XXXXXX)
APP=$WORK/app
cp -a "$APP_SRC" "$APP"
# A long display time, so that the wait after step 1 outlasts the measurement.
settings() { # settings PWDENABLED [RECORD]
cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=
PlayLength=${2:-}
PwdEnabled=$1
PwdMessage1=
PwdMessage2=
TmrSpeed=15
EffectNum=22
EffSpeed=10
EffGrain=10
INI
}
settings False
export XDG_RUNTIME_DIR=$WORK/run HOME=$WORK/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null || true
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The server picks a free display itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" \
    >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do
    n=$(head -n1 "$WORK/display" 2>/dev/null || true)
    if [ -n "$n" ]; then export DISPLAY=:$n; xdpyinfo >/dev/null 2>&1 && break; fi
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "could not start Xvfb" >&2; exit 2; }

now_ms() { date +%s%3N; }
moment() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log" | head -n1; }
wait_for() { # wait_for WHAT SECONDS
    for _ in $(seq $(($2 * 100))); do
        [ -n "$(moment "$1")" ] && return 0
        sleep 0.01
    done
    echo "no '$1' within $2 s" >&2
    return 1
}

start_show() {
    (cd "$APP" && exec env PELORIX_SHOW_TRACE=1 QT_QPA_PLATFORM=xcb ./pelorix) 2>"$WORK/log" &
    PID=$!
}
# cpu_during_wait LABEL: processor time over 10 s of the display wait after step 1.
cpu_during_wait() {
    wait_for "display time starts" 30
    sleep 0.5
    local t0 t1 w0 w1 hz
    hz=$(getconf CLK_TCK)
    t0=$(ticks); w0=$(now_ms)
    sleep 10
    t1=$(ticks); w1=$(now_ms)
    awk -v t=$((t1 - t0)) -v hz="$hz" -v ms=$((w1 - w0)) -v what="$1" \
        'BEGIN { printf "processor during a 10 s wait%s: %.2f %% of one core (%d ticks of 1/%d s in %d ms)\n", what, 100 * t / hz / (ms / 1000), t, hz, ms }'
}
# ticks: processor time of the program and its children that run now (the lock's show).
ticks() {
    local sum=0 p
    for p in "$PID" $(pgrep -P "$PID" || true); do
        sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat")))
    done
    echo "$sum"
}

if [ -z "${PHASES_ONLY:-}" ]; then
    START=$(now_ms)
    start_show
    wait_for "first transition frame" 10
    FIRST=$(moment "first transition frame")
    echo "start to first transition frame: $((FIRST - START)) ms"

    cpu_during_wait ""

    K0=$(now_ms)
    xdotool keydown space
    wait "$PID" 2>/dev/null || true
    K1=$(now_ms)
    PID=
    xdotool keyup space
    KEY=$(moment "key pressed")
    echo "key during the wait to process exit: $((K1 - KEY)) ms from the key's arrival," \
        "$((K1 - K0)) ms from starting xdotool"

    # The protected show, inside the lock: the same wait, the lock and the show together.
    salt=$(openssl rand -hex 16)
    key=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:x" -kdfopt "hexsalt:$salt" \
        -kdfopt iter:100000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
    settings True "pbkdf2-sha256\$100000\$$salt\$$key"
    : >"$WORK/log"
    start_show
    cpu_during_wait " (protected, lock and show)"

    count() { grep -c "^pelorix: $1 at" "$WORK/log" || true; }
    # wait_count WHAT N SECONDS: until the trace has said WHAT N times.
    wait_count() {
        for _ in $(seq $(($3 * 200))); do
            [ "$(count "$1")" -ge "$2" ] && return 0
            sleep 0.005
        done
        echo "no $2 x '$1' within $3 s; the trace ends:" >&2
        grep -v 'plugin does not' "$WORK/log" | tail -n 12 >&2
        return 1
    }
    at_nth() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log" | sed -n "$2p"; }
    stats() { sort -n | awk '{ v[NR] = $1 } END { printf "min %d, median %d, max %d ms (%d rounds)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'; }

    # The prompt by a key in a wait, then Escape, ROUNDS times.
    : >"$WORK/key.ms"
    : >"$WORK/death.ms"
    for round in $(seq "$ROUNDS"); do
        waits=$(count "display time starts")
        prompts=$(count "lock child shows 'Password'")
        K0=$(now_ms)
        xdotool key shift
        wait_count "lock child shows 'Password'" $((prompts + 1)) 10
        echo $(( $(at_nth "lock child shows 'Password'" $((prompts + 1))) - K0 )) >>"$WORK/key.ms"
        xdotool key Escape
        wait_count "display time starts" $((waits + 1)) 30
    done
    # The show's death in a wait, then a key every 20 ms until the new show's prompt; at most four
    # times, as five deaths within a minute keep the lock black for good.
    DEATHS=$((ROUNDS < 4 ? ROUNDS : 4))
    for round in $(seq "$DEATHS"); do
        signal=KILL; [ $((round % 2)) = 0 ] && signal=SEGV
        prompts=$(count "lock child shows 'Password'")
        D0=$(now_ms)
        kill "-$signal" "$(pgrep -P "$PID" -x pelorix)"
        for _ in $(seq 500); do
            xdotool key shift
            [ "$(count "lock child shows 'Password'")" -gt "$prompts" ] && break
            sleep 0.02
        done
        echo $(( $(at_nth "lock child shows 'Password'" $((prompts + 1))) - D0 )) >>"$WORK/death.ms"
        waits=$(count "display time starts")
        xdotool key Escape
        wait_count "display time starts" $((waits + 1)) 30
    done
    echo "in the lock, key during a wait to the prompt: $(stats <"$WORK/key.ms")"
    echo "in the lock, the show's death (SIGKILL/SIGSEGV) to its prompt: $(stats <"$WORK/death.ms")"
    kill "$PID"
    wait "$PID" 2>/dev/null || true
    PID=
fi

# --- 7. Key to reaction by phase -----------------------------------------------------------

# The log line (number:text) of the first moment WHAT after line AFTER, if any.
line_after() { # line_after AFTER WHAT
    awk -v after="$1" -v what="$2" \
        'NR > after && index($0, "pelorix: " what " at ") == 1 { print NR ":" $0; exit }' \
        "$WORK/log"
}
ms_of() { sed -n 's/.* at \([0-9]*\) ms$/\1/p' <<<"$1"; }

# A password record of "secret", for the protected rows.
RECORD=$(
    salt=$(openssl rand -hex 16)
    key=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:secret \
        -kdfopt "hexsalt:$salt" -kdfopt iter:100000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
    echo "pbkdf2-sha256\$100000\$$salt\$$key"
)
phase_settings() { # phase_settings PWDENABLED EFFSPEED EFFGRAIN
    local record=
    [ "$1" = True ] && record=$RECORD
    cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=
PlayLength=$record
PwdEnabled=$1
PwdMessage1=
PwdMessage2=
TmrSpeed=2
EffectNum=22
EffSpeed=$2
EffGrain=$3
INI
}

# phase_run PWD SPEED GRAIN STEP WHAT: starts a show, presses a key 100 ms after the moment
# WHAT (an operation or "display time starts") of step STEP and prints one table row.
phase_run() {
    local pwd=$1 speed=$2 grain=$3 step=$4 what=$5 stepline="" at="" key k0 reaction exit_ms
    phase_settings "$pwd" "$speed" "$grain"
    : >"$WORK/log"
    start_show
    for _ in $(seq 6000); do
        stepline=$(line_after 0 "step $step")
        [ -n "$stepline" ] && at=$(line_after "${stepline%%:*}" "$what")
        [ -n "$at" ] && break
        sleep 0.01
    done
    if [ -z "$at" ]; then
        echo "no '$what' in step $step within 60 s" >&2
        kill "$PID" 2>/dev/null || true
        wait "$PID" 2>/dev/null || true
        PID=
        echo "-"
        return
    fi
    sleep 0.1
    k0=$(now_ms)
    xdotool key space
    local reacted=""
    local want="show closed"
    [ "$pwd" = True ] && want="lock child shows 'Password'"
    # Up to 30 s: the longest transition lasts 10 s, and a slow reaction is a number too.
    for _ in $(seq 6000); do
        reacted=$(moment "$want")
        [ -n "$reacted" ] && break
        sleep 0.005
    done
    key=$(moment "key pressed")
    if [ "$pwd" = True ]; then
        kill "$PID" 2>/dev/null || true # the session's SIGTERM ends the lock
        wait "$PID" 2>/dev/null || true
        exit_ms="-"
    else
        wait "$PID" 2>/dev/null || true
        exit_ms=$(($(now_ms) - key))
    fi
    PID=
    # Did the phase still run when the key arrived? Any later step moment before the key
    # means it had ended.
    local keyline over=""
    keyline=$(grep -n "^pelorix: key pressed at" "$WORK/log" | head -n1 | cut -d: -f1)
    if awk -v from="${at%%:*}" -v to="$keyline" \
        'NR > from && NR < to && /^pelorix: (op |step |display time starts)/ { found = 1 }
         END { exit !found }' "$WORK/log"; then
        over=" (phase over)"
    fi
    if [ -z "$reacted" ] || [ -z "$key" ]; then
        echo "no reaction within 30 s"
        return
    fi
    echo "$((reacted - key)) ms after arrival, $((reacted - k0)) ms after xdotool, +$((key - $(ms_of "$at"))) ms into the phase, exit $exit_ms ms$over"
}

PHASES=(
    "title zoom|1|op 1.visible 1"
    "strip zoom|1|op 2.visible 1"
    "wait|1|display time starts"
    "strip exit|2|op 2.refresh"
    "title implode|2|op 1.refresh"
    "picture entry|2|op 3.visible 1"
    "picture exit|3|op 3.refresh"
)
declare -A SPEED=([usual]=10 [speed]=32767 [grain]=10)
declare -A GRAIN=([usual]=10 [speed]=10 [grain]=0)
declare -A LABEL=([usual]="EffSpeed=10 EffGrain=10" [speed]="EffSpeed=32767" [grain]="EffGrain=0")

echo
echo "key -> reaction by phase (unprotected: show window closed; protected: prompt shown)"
for row in ${SETTINGS:-usual speed grain}; do
    for pwd in False True; do
        echo "== ${LABEL[$row]}, protection $pwd"
        for phase in "${PHASES[@]}"; do
            IFS='|' read -r name step what <<<"$phase"
            printf '  %-14s %s\n' "$name" \
                "$(phase_run "$pwd" "${SPEED[$row]}" "${GRAIN[$row]}" "$step" "$what")"
        done
    done
done
