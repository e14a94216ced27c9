#!/usr/bin/env bash
# Screenshots of the photo show going from photo to photo, on the real program under a private
# Xvfb: half way through the transitions of the given effects from a landscape to a portrait
# photo, and the first and last frame of a photo's pan and zoom.
# Usage: tools/photo_perf/shots.sh OUT_FOLDER [WxH [EFFECT...]]   (default 1280x720, 22 98 82)
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
SIZE=${2:-1280x720}
shift $(($# >= 2 ? 2 : 1))
EFFECTS=("$@")
[ $# -gt 0 ] || EFFECTS=(22 98 82)
[ -x "$BUILD/app/pelorix" ] || { echo "no program in $BUILD/app" >&2; exit 2; }
# shellcheck source=tests/shell/pelorix_lib.sh
. "$SOURCE/tests/shell/pelorix_lib.sh"
px_work_folder pelorix-photo-shots
px_copy_app "$BUILD/app"
PX_SHOW_LOG=$WORK/log
PX_TRACE=1
px_start_xvfb "${SIZE}x24" || exit 2

# A landscape with a white grid (the pan shows against it) and a portrait, both full of colour.
mkdir -p "$WORK/photos"
convert -size 3000x2000 gradient:'#2060c0-#e0a020' -stroke white -strokewidth 6 \
    -draw "$(for i in $(seq 0 200 3000); do printf 'line %d,0 %d,2000 ' "$i" "$i"; done)" \
    -draw "$(for i in $(seq 0 200 2000); do printf 'line 0,%d 3000,%d ' "$i" "$i"; done)" \
    -font DejaVu-Sans-Bold -fill white -pointsize 400 -gravity center -annotate 0 LAND \
    -quality 90 "$WORK/photos/landscape.jpg"
convert -size 1400x2100 gradient:'#c02040-#20c080' -font DejaVu-Sans-Bold -fill black \
    -pointsize 300 -gravity center -annotate 0 PORT -quality 90 "$WORK/photos/portrait.jpg"

settings() { # settings EFFECT TMRSPEED EFFSPEED
    px_settings "ImageDir=$WORK/photos/" "TmrSpeed=$2" "EffectNum=$1" "EffSpeed=$3" EffGrain=1 \
        PanZoom=True
}
photo_nth() { sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$PX_SHOW_LOG" | sed -n "$1p"; }
sleep_until() { # sleep_until MS: until that moment (px_now_ms)
    local d=$(($1 - $(px_now_ms)))
    [ "$d" -le 0 ] || sleep "$(awk -v d="$d" 'BEGIN { print d / 1000 }')"
}

for effect in "${EFFECTS[@]}"; do
    # Transitions of 4 s; the portrait comes in second or third.
    settings "$effect" 3 40
    : >"$PX_SHOW_LOG"
    px_start_show
    for n in 2 3; do
        px_wait_moments "photo .*" "$n" 60
        [ "$(photo_nth "$n")" = portrait.jpg ] && break
    done
    px_wait_moments "op [34].visible 1" "$n" 60
    sleep_until $(($(px_moment_nth "op [34].visible 1" "$n") + 2000))
    import -window root "$OUT/effect$effect-half.png"
    echo "effect $effect half way to the portrait: $OUT/effect$effect-half.png"
    px_stop_show
done

# A pan: 6 s of rest after a quick transition; its first frame just after it starts, its last
# just before it ends.
settings 1 7 2
: >"$PX_SHOW_LOG"
px_start_show
px_wait_moment "display time starts" 60
rest=$(px_moment "display time starts")
import -window root "$OUT/pan-first.png"
sleep_until $((rest + 5900))
import -window root "$OUT/pan-last.png"
echo "pan of $(photo_nth 1): $OUT/pan-first.png $OUT/pan-last.png"
px_stop_show
