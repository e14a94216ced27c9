#!/usr/bin/env bash
# Measures the show of the user's own photos on the real program under a private Xvfb:
#   1. start -> first painted frame of the first photo's transition, with 10,000 files and
#      with 24-megapixel JPEGs, at 1920 x 1080 (ms)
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
# shellcheck source=tests/shell/pelorix_lib.sh
. "$SOURCE/tests/shell/pelorix_lib.sh"
px_work_folder pelorix-photo-perf
px_copy_app "$BUILD/app"
PX_SHOW_LOG=$WORK/log
PX_TRACE=1

settings() { # settings IMAGEDIR TMRSPEED EFFSPEED EFFGRAIN
    px_settings "ImageDir=$1" "TmrSpeed=$2" "EffSpeed=$3" "EffGrain=$4"
}
start_xvfb() { # start_xvfb WxH
    px_stop_xvfb
    px_start_xvfb "$1x24" || exit 2
}
start_show() { # a show with a trace of its own
    : >"$PX_SHOW_LOG"
    px_start_show
}
photos_in() { px_moments "photo .*"; }
status_kb() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$PELORIX_PID/status"; }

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
    START=$(px_now_ms)
    start_show
    px_wait_moment "first transition frame" 20
    echo "start to the first photo's first frame, 10,000 files, run $run: $(($(px_moment "first transition frame") - START)) ms"
    [ "$run" = 3 ] || px_stop_show
done

# 4. Processor during a display wait (the third show above is in its wait).
px_wait_moment "display time starts" 30
sleep 0.5
echo "processor during a 10 s display wait: $(px_cpu_percent 10 px_ticks "$PELORIX_PID")"
px_stop_show

# 1b. Start time with 24-megapixel photos, whose decoding the first photo waits for.
settings "$WORK/big" 15 10 10
for run in 1 2 3; do
    START=$(px_now_ms)
    start_show
    px_wait_moment "first transition frame" 20
    echo "start to the first photo's first frame, 24-megapixel JPEGs, run $run: $(($(px_moment "first transition frame") - START)) ms"
    px_stop_show
done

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
px_stop_show
