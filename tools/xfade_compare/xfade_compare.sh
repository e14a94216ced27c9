#!/bin/bash
# Per-frame cost of our transitions next to their counterparts in ffmpeg's xfade filter, in
# the same run: 640 x 480, one thread, ffmpeg in planar RGB (gbrp), ours in premultiplied ARGB.
#
# Usage: tools/xfade_compare/xfade_compare.sh [BUILD_DIR] [FRAMES]
#   BUILD_DIR holds effect-bench (default: build beside the sources); FRAMES per transition
#   (default 500). Installs Debian's ffmpeg with apt-get when it is missing (a measuring tool,
#   not a build or test dependency).
#
# ffmpeg's share: CPU time (user) of a run with xfade minus that of the same run without it
# (both inputs generated, converted to gbrp and read the same way), divided by the frames; the
# quickest of three runs each. Ours: the mean over the transition's frames of effect-bench.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
frames=${2:-500}
bench="$build/effect-bench"
[[ -x $bench ]] || { echo "no $bench: build the project first" >&2; exit 1; }

if ! command -v ffmpeg >/dev/null; then
    echo "ffmpeg is missing; installing Debian's package" >&2
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ffmpeg >&2
fi

rate=25
seconds=$(awk -v f="$frames" -v r="$rate" 'BEGIN { printf "%.3f", f / r }')
# The transition spans every frame but the last.
fade=$(awk -v f="$frames" -v r="$rate" 'BEGIN { printf "%.3f", (f - 1) / r }')

# CPU seconds (user) of one ffmpeg run with the given filter graph; quickest of three.
ffmpeg_cpu() {
    local graph=$1 best="" t
    for _ in 1 2 3; do
        t=$(ffmpeg -hide_banner -nostats -threads 1 -filter_threads 1 -filter_complex_threads 1 \
            -benchmark \
            -f lavfi -i "color=c=0x3060a0:s=640x480:r=$rate:d=$seconds,format=gbrp" \
            -f lavfi -i "testsrc2=s=640x480:r=$rate:d=$seconds,format=gbrp" \
            -filter_complex "$graph" -f null - 2>&1 |
            sed -n 's/.*bench: utime=\([0-9.]*\)s.*/\1/p')
        [[ -n $t ]] || { echo "ffmpeg gave no timing for: $graph" >&2; exit 1; }
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

baseline=$(ffmpeg_cpu "[1]nullsink;[0]null")

# ours (effect number) : xfade transition
pairs=("1:wipeleft" "52:slideleft" "22:circleopen" "39:dissolve" "64:dissolve" "68:radial"
       "25:zoomin" "34:hlslice")
effects=()
for pair in "${pairs[@]}"; do effects+=("${pair%%:*}"); done
ours=$("$bench" --mean "$frames" "${effects[@]}")

printf '%-16s %-11s %12s %12s %8s\n' "ours" "xfade" "ours ms" "xfade ms" "ratio"
status=0
for pair in "${pairs[@]}"; do
    effect=${pair%%:*}
    transition=${pair#*:}
    row=$(awk -F, -v e="$effect" '$1 == e' <<<"$ours")
    name=$(cut -d, -f2 <<<"$row")
    mine=$(cut -d, -f3 <<<"$row")
    cpu=$(ffmpeg_cpu "[0][1]xfade=transition=$transition:duration=$fade:offset=0")
    theirs=$(awk -v c="$cpu" -v b="$baseline" -v f="$frames" 'BEGIN { printf "%.4f", (c - b) * 1000 / f }')
    ratio=$(awk -v a="$theirs" -v b="$mine" 'BEGIN { printf "%.1f", a / b }')
    printf '%-16s %-11s %12s %12s %7sx\n' "$name" "$transition" "$mine" "$theirs" "$ratio"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 5) }' || status=1
done
echo "frames per transition: $frames; ffmpeg baseline (sources, conversion, no xfade): $baseline s"
[[ $status -eq 0 ]] && echo "every counterpart at least 5x faster" || echo "SOME COUNTERPART LESS THAN 5x FASTER"
exit $status
