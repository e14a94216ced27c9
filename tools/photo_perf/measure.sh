#!/usr/bin/env bash
# Measures the show of the user's own photos on the real program under a private Xvfb:
#   1. start -> first painted frame of the first photo's transition, with 10,000 files (ms)
#   2. decoding time of a 24-megapixel JPEG fitted to 1920 x 1080 and 3840 x 2160
#   3. resident memory of the program after 50 photos at 3840 x 2160 (now and at its peak)
#   4. processor time used during a 10-second display wait (% of one core)
# Usage: tools/photo_perf/measure.sh [BUILD_FOLDER]   (default: build)
#        PHOTO_PERF_ONLY=memory tools/photo_perf/measure.sh   measures the memory alone
# Needs ImageMagick and exiftool (scripts/install-deps.sh test). The program prints its timing
# moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$SOURCE/build}
[ -x "$BUILD/app/pelorix" ] || { echo "no program in $BUILD/app" >&2; exit 2; }
[ -x "$BUILD/photo-decode-bench" ] || { echo "no $BUILD/photo-decode-bench" >&2; exit 2; }
. "$SOURCE/tests/e2e/photo_fixtures.sh"
WORK=$(mktemp -d /tmp/pelorix-photo-perf.XXXXXX)
APP=$WORK/app
cp -a "$BUILD/app" "$APP"
export XDG_RUNTIME_DIR=$WORK/run HOME=$WORK/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null || true
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

settings() { # settings IMAGEDIR TMRSPEED EFFSPEED EFFGRAIN
cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=$1
PlayLength=
PwdEnabled=False
PwdMessage1=
PwdMessage2=
TmrSpeed=$2
EffectNum=22
EffSpeed=$3
EffGrain=$4
INI
}

start_xvfb() { # start_xvfb WxH
    [ -n "${XVFB:-}" ] && { kill "$XVFB"; wait "$XVFB" 2>/dev/null || true; }
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$WORK/display" \
        >/dev/null 2>&1 &
    XVFB=$!
    for _ in $(seq 100); do
        local n
        n=$(head -n1 "$WORK/display" 2>/dev/null || true)
        if [ -n "$n" ]; then
            export DISPLAY=:$n
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    echo "could not start Xvfb" >&2
    exit 2
}

now_ms() { date +%s%3N; }
moment() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log" | head -n1; }
photos_in() { grep -c "^pelorix: photo .* at [0-9]* ms$" "$WORK/log" || true; }
wait_for() { # wait_for WHAT SECONDS
    for _ in $(seq $(($2 * 100))); do
        [ -n "$(moment "$1")" ] && return 0
        sleep 0.01
    done
    echo "no '$1' within $2 s" >&2
    return 1
}
start_show() {
    : >"$WORK/log"
    (cd "$APP" && exec env PELORIX_SHOW_TRACE=1 QT_QPA_PLATFORM=xcb ./pelorix) 2>"$WORK/log" &
    PID=$!
}
stop_show() {
    kill "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
    PID=
}
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$PID/status"; }

ONLY=${PHOTO_PERF_ONLY:-}
echo "making the pictures ..."
[ -n "$ONLY" ] || photos_many "$WORK/many" 10000
mkdir -p "$WORK/big"
convert -size 6000x4000 -seed 7 plasma:fractal -quality 90 "$WORK/big/photo0.jpg"
for i in $(seq 1 9); do
    convert "$WORK/big/photo0.jpg" -roll +$((i * 577))+$((i * 311)) -quality 90 \
        "$WORK/big/photo$i.jpg"
done

if [ -z "$ONLY" ]; then
# 1. Start time with 10,000 files (three starts).
start_xvfb 1920x1080
settings "$WORK/many" 15 10 10
for run in 1 2 3; do
    START=$(now_ms)
    start_show
    wait_for "first transition frame" 20
    echo "start to the first photo's first frame, 10,000 files, run $run: $(($(moment "first transition frame") - START)) ms"
    [ "$run" = 3 ] || stop_show
done

# 4. Processor during a display wait (the third show above is in its wait).
wait_for "display time starts" 30
sleep 0.5
hz=$(getconf CLK_TCK)
t0=$(ticks); w0=$(now_ms)
sleep 10
t1=$(ticks); w1=$(now_ms)
awk -v t=$((t1 - t0)) -v hz="$hz" -v ms=$((w1 - w0)) \
    'BEGIN { printf "processor during a 10 s display wait: %.2f %% of one core (%d ticks of 1/%d s in %d ms)\n", 100 * t / hz / (ms / 1000), t, hz, ms }'
stop_show

# 2. Decoding a 24-megapixel JPEG.
"$BUILD/photo-decode-bench" "$WORK/big/photo0.jpg" 1920x1080 3840x2160
fi

# 3. Memory after 50 photos of 24 megapixels at 3840 x 2160.
start_xvfb 3840x2160
# A coarse grain: Xvfb copies every 3240 x 2160 frame in software.
settings "$WORK/big" 2 2 50
start_show
for _ in $(seq 3000); do
    [ "$(photos_in)" -ge 50 ] && break
    sleep 0.1
done
[ "$(photos_in)" -ge 50 ] || { echo "only $(photos_in) photos in 300 s" >&2; exit 1; }
echo "after $(photos_in) photos of 6000x4000 at 3840x2160: resident $(( $(status_kb VmRSS) / 1024 )) MB, peak $(( $(status_kb VmHWM) / 1024 )) MB"
stop_show
