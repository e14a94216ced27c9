#!/usr/bin/env bash
# Measures the photo show going from photo to photo on the real program under a private Xvfb,
# with 24-megapixel JPEGs:
#   1. the intervals between painted frames of photo-to-photo transitions (median, p95, worst)
#      for the given effects (the first photo, which comes in from black, is left out)
#   2. the intervals between the frames of the pans and zooms of the photos at rest, and the
#      processor used while a photo pans, by the program and by the X server (% of one core)
# Usage: tools/photo_perf/transitions.sh [WxH [EFFECT...]]   (default 3840x2160, 82 83 113: the
#        three with the slowest photo frames in effect-bench --photo at that size)
#   CPUS=10-13 (the default) runs the server and the show on those cores (taskset), away from
#   builds on the others; CPUS= (empty) runs them anywhere.
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
SIZE=${1:-3840x2160}
[ $# -gt 0 ] && shift
EFFECTS=("$@")
[ $# -gt 0 ] || EFFECTS=(82 83 113)
[ -x "$BUILD/app/pelorix" ] || { echo "no program in $BUILD/app" >&2; exit 2; }
# shellcheck source=tests/shell/pelorix_lib.sh
. "$SOURCE/tests/shell/pelorix_lib.sh"
CPUS=${CPUS-10-13}
px_pin_cores "$CPUS"
px_work_folder pelorix-photo-trans
px_copy_app "$BUILD/app"
PX_SHOW_LOG=$WORK/log
PX_TRACE=1
px_start_xvfb "${SIZE}x24" || exit 2

echo "making the pictures ..."
mkdir -p "$WORK/big"
convert -size 6000x4000 -seed 7 plasma:fractal -quality 90 "$WORK/big/photo0.jpg"
for i in 1 2 3; do
    convert "$WORK/big/photo0.jpg" -roll +$((i * 577))+$((i * 311)) -quality 90 \
        "$WORK/big/photo$i.jpg"
done

# intervals WHAT: the frame intervals of each traced WHAT (transition or pan), one a line, the
# first of each (from its start) left out.
intervals() {
    sed -n "s/^pelorix: $1 .* intervals \([0-9.,]*\) at [0-9]* ms$/\1/p" "$PX_SHOW_LOG" |
        while read -r line; do tr ',' '\n' <<<"$line" | tail -n +2; done
}
# stats NAME: median, p95 and worst of the numbers on standard input, one a line.
stats() {
    sort -g | awk -v name="$1" '{ v[NR] = $1 }
        END { if (NR == 0) { print name ": no frames"; exit }
              printf "%s: %d intervals, median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                     name, NR, v[int((NR + 1) / 2)], v[int(0.95 * (NR - 1)) + 1], v[NR] }'
}

hz=$(getconf CLK_TCK)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); cores: ${CPUS:-any}"
: >"$WORK/pan-intervals"
: >"$WORK/cpu"
for effect in "${EFFECTS[@]}"; do
    # Transitions of 2 s, rests of 6 s.
    px_settings "ImageDir=$WORK/big/" TmrSpeed=7 "EffectNum=$effect" EffSpeed=20 EffGrain=1 \
        PanZoom=True
    : >"$PX_SHOW_LOG"
    px_start_show
    # Four photos: three photo-to-photo transitions, and a pan on each rest.
    for n in 2 3 4; do
        px_wait_moments "display time starts" "$n" 60
        # The processor while the photo pans: from 2.5 s into its rest (the next photo has been
        # decoded by then) for 3 s.
        rest=$(px_moment_nth "display time starts" "$n")
        while [ $(($(px_now_ms) - rest)) -lt 2500 ]; do sleep 0.02; done
        p0=$(px_ticks "$PELORIX_PID"); x0=$(px_ticks "$XVFB_PID"); w0=$(px_now_ms)
        sleep 3
        p1=$(px_ticks "$PELORIX_PID"); x1=$(px_ticks "$XVFB_PID"); w1=$(px_now_ms)
        echo "$((p1 - p0)) $((x1 - x0)) $((w1 - w0))" >>"$WORK/cpu"
    done
    px_wait_moments "pan .*" 2 20
    px_stop_show
    # The first transition brings the first photo in from black.
    sed -n 's/^pelorix: \(transition .*\) at [0-9]* ms$/\1/p' "$PX_SHOW_LOG" | tail -n +2 |
        sed 's/^.* intervals //' | while read -r line; do tr ',' '\n' <<<"$line" | tail -n +2; done |
        stats "effect $effect photo to photo at $SIZE"
    intervals pan >>"$WORK/pan-intervals"
    sed -n 's/^pelorix: pan [0-9]* frames \([0-9]*\) work \([0-9.]*\) ms .*/  pan of \1 frames: drawing and painting \2 ms a frame/p' "$PX_SHOW_LOG"
done
stats "pan and zoom at $SIZE" <"$WORK/pan-intervals"
awk -v hz="$hz" '{ p += $1; x += $2; ms += $3 }
    END { printf "processor while a photo pans: program %.1f %%, X server %.1f %% of one core (%d s)\n",
                 100 * p / hz / (ms / 1000), 100 * x / hz / (ms / 1000), ms / 1000 }' "$WORK/cpu"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
