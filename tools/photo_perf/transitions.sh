#!/usr/bin/env bash
# Measures the photo show going from photo to photo on the real program under a private Xvfb,
# with 24-megapixel JPEGs:
#   1. the intervals between painted frames of photo-to-photo transitions (median, p95, worst)
#      for the given effects (the first photo, which comes in from black, is left out)
#   2. the intervals between the frames of the pans and zooms of the photos at rest, and the
#      processor used while a photo pans, by the program and by the X server (% of one core)
# Usage: tools/photo_perf/transitions.sh [WxH [EFFECT...]]   (default 3840x2160, 84 82 101: the
#        three with the slowest frames in effect-bench at that size)
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
SIZE=${1:-3840x2160}
[ $# -gt 0 ] && shift
EFFECTS=("$@")
[ $# -gt 0 ] || EFFECTS=(84 82 101)
[ -x "$BUILD/app/pelorix" ] || { echo "no program in $BUILD/app" >&2; exit 2; }
WORK=$(mktemp -d /tmp/pelorix-photo-trans.XXXXXX)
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

Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp -noreset 3>"$WORK/display" \
    >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do
    n=$(head -n1 "$WORK/display" 2>/dev/null || true)
    [ -n "$n" ] && export DISPLAY=:$n && xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

echo "making the pictures ..."
mkdir -p "$WORK/big"
convert -size 6000x4000 -seed 7 plasma:fractal -quality 90 "$WORK/big/photo0.jpg"
for i in 1 2 3; do
    convert "$WORK/big/photo0.jpg" -roll +$((i * 577))+$((i * 311)) -quality 90 \
        "$WORK/big/photo$i.jpg"
done

settings() { # settings EFFECT
    cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=$WORK/big/
PlayLength=
PwdEnabled=False
PwdMessage1=
PwdMessage2=
TmrSpeed=7
EffectNum=$1
EffSpeed=20
EffGrain=1
PanZoom=True
INI
}
count() { grep -c "^pelorix: $1" "$WORK/log" || true; }
moments() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log"; }
now_ms() { date +%s%3N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
start_show() {
    : >"$WORK/log"
    (cd "$APP" && exec env PELORIX_SHOW_TRACE=1 QT_QPA_PLATFORM=xcb ./pelorix) 2>"$WORK/log" &
    PID=$!
}
stop_show() { kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; PID=; }
# stats NAME: median, p95 and worst of the numbers on standard input, one a line.
stats() {
    sort -g | awk -v name="$1" '{ v[NR] = $1 }
        END { if (NR == 0) { print name ": no frames"; exit }
              p95 = v[int(0.95 * (NR - 1)) + 1]
              printf "%s: %d intervals, median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                     name, NR, v[int((NR + 1) / 2)], p95, v[NR] }'
}

hz=$(getconf CLK_TCK)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$WORK/pan-intervals"
: >"$WORK/cpu"
for effect in "${EFFECTS[@]}"; do
    settings "$effect"
    start_show
    # Four photos: three photo-to-photo transitions, and a pan on each rest.
    for n in 2 3 4; do
        for _ in $(seq 600); do [ "$(count 'display time starts')" -ge "$n" ] && break; sleep 0.05; done
        [ "$(count 'display time starts')" -ge "$n" ] || { echo "effect $effect: only $(count 'display time starts') photos" >&2; exit 1; }
        # The processor while the photo pans: from 2.5 s into its 6 s rest (the next photo has
        # been decoded by then) for 3 s.
        rest=$(moments "display time starts" | sed -n "${n}p")
        while [ $(($(now_ms) - rest)) -lt 2500 ]; do sleep 0.02; done
        p0=$(ticks "$PID"); x0=$(ticks "$XVFB"); w0=$(now_ms)
        sleep 3
        p1=$(ticks "$PID"); x1=$(ticks "$XVFB"); w1=$(now_ms)
        echo "$((p1 - p0)) $((x1 - x0)) $((w1 - w0))" >>"$WORK/cpu"
    done
    for _ in $(seq 200); do [ "$(count 'pan ')" -ge 2 ] && break; sleep 0.05; done
    stop_show
    # Transitions after the first photo: their intervals, the first (from the start) left out.
    sed -n 's/^pelorix: transition .* intervals \([0-9.,]*\) at [0-9]* ms$/\1/p' "$WORK/log" |
        tail -n +2 | tr ',' '\n' | awk 'NR > 0' >"$WORK/t$effect"
    sed -n 's/^pelorix: transition .* intervals \([0-9.,]*\) at [0-9]* ms$/\1/p' "$WORK/log" |
        tail -n +2 | while read -r line; do echo "$line" | tr ',' '\n' | tail -n +2; done |
        stats "effect $effect photo to photo at $SIZE"
    sed -n 's/^pelorix: pan .* intervals \([0-9.,]*\) at [0-9]* ms$/\1/p' "$WORK/log" |
        while read -r line; do echo "$line" | tr ',' '\n' | tail -n +2; done >>"$WORK/pan-intervals"
    sed -n 's/^pelorix: pan [0-9]* frames \([0-9]*\) work \([0-9.]*\) ms .*/pan frames \1, drawing and painting \2 ms a frame/p' "$WORK/log"
done
stats "pan and zoom at $SIZE" <"$WORK/pan-intervals"
awk -v hz="$hz" '{ p += $1; x += $2; ms += $3 }
    END { printf "processor while a photo pans: program %.1f %%, X server %.1f %% of one core (%d s)\n",
                 100 * p / hz / (ms / 1000), 100 * x / hz / (ms / 1000), ms / 1000 }' "$WORK/cpu"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
