#!/usr/bin/env bash
# Measures the show on the real program under a private Xvfb:
#   1. start -> first painted frame of the first transition (ms)
#   2. processor time used during a 10-second display wait (% of one core)
#   3. key press during a wait -> process gone (ms)
#   4. the same processor figure for a password-protected show (input grab held, the show's
#      windows kept on top)
# Usage: tools/show_perf/measure.sh [PROGRAM_FOLDER]   (default: build/app)
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

APP_SRC=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/app}
[ -x "$APP_SRC/pelorix" ] || { echo "no program in $APP_SRC" >&2; exit 2; }
WORK=$(mktemp -d /tmp/pelorix-perf.XXXXXX)
APP=$WORK/app
cp -a "$APP_SRC" "$APP"
# A long display time, so that the wait after step 1 outlasts the measurement.
settings() { # settings PWDENABLED
cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=
PlayLength=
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

for n in $(seq 120 220); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break 2; sleep 0.1; done
    kill $XVFB 2>/dev/null || true
    XVFB=
done
[ -n "${XVFB:-}" ] || { echo "could not start Xvfb" >&2; exit 2; }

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
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }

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

# The protected show: the same wait with the grab held and the windows kept on top.
settings True
: >"$WORK/log"
start_show
cpu_during_wait " (protected)"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=
