#!/usr/bin/env bash
# Screenshots of the photo show going from photo to photo, on the real program under a private
# Xvfb: half way through the transitions of the given effects between a landscape and a
# portrait photo, and the first and last frame of a photo's pan and zoom.
# Usage: tools/photo_perf/shots.sh OUT_FOLDER [WxH [EFFECT...]]   (default 1280x720, 22 98 82)
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
SIZE=${2:-1280x720}
shift $(($# >= 2 ? 2 : 1))
EFFECTS=("${@:-22 98 82}")
[ $# -gt 0 ] || EFFECTS=(22 98 82)
[ -x "$BUILD/app/pelorix" ] || { echo "no program in $BUILD/app" >&2; exit 2; }
WORK=$(mktemp -d /tmp/pelorix-photo-shots.XXXXXX)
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

# A landscape with a white grid (the pan shows against it) and a portrait, both full of colour.
mkdir -p "$WORK/photos"
convert -size 3000x2000 gradient:'#2060c0-#e0a020' -stroke white -strokewidth 6 \
    -draw "$(for i in $(seq 0 200 3000); do printf 'line %d,0 %d,2000 ' "$i" "$i"; done)" \
    -draw "$(for i in $(seq 0 200 2000); do printf 'line 0,%d 3000,%d ' "$i" "$i"; done)" \
    -font DejaVu-Sans-Bold -fill white -pointsize 400 -gravity center -annotate 0 LAND -quality 90 \
    "$WORK/photos/landscape.jpg"
convert -size 1400x2100 gradient:"#c02040-#20c080" -font DejaVu-Sans-Bold -fill black -pointsize 300 \
    -gravity center -annotate 0 PORT -quality 90 "$WORK/photos/portrait.jpg"

settings() { # settings EFFECT TMRSPEED EFFSPEED
    cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=$WORK/photos/
PlayLength=
PwdEnabled=False
PwdMessage1=
PwdMessage2=
TmrSpeed=$2
EffectNum=$1
EffSpeed=$3
EffGrain=1
PanZoom=True
INI
}
moments() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log"; }
now_ms() { date +%s%3N; }
# wait_nth WHAT N SECONDS: the moment of the Nth WHAT.
wait_nth() {
    for _ in $(seq $(($3 * 100))); do
        local m
        m=$(moments "$1" | sed -n "$2p")
        [ -n "$m" ] && { echo "$m"; return 0; }
        sleep 0.01
    done
    echo "no $2. '$1' within $3 s" >&2
    return 1
}
sleep_until() { local d=$(($1 - $(now_ms))); [ "$d" -gt 0 ] && sleep "$(awk -v d="$d" 'BEGIN{print d/1000}')"; return 0; }
start_show() {
    : >"$WORK/log"
    (cd "$APP" && exec env PELORIX_SHOW_TRACE=1 QT_QPA_PLATFORM=xcb ./pelorix) 2>"$WORK/log" &
    PID=$!
}
stop_show() { kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; PID=; }

for effect in "${EFFECTS[@]}"; do
    # Transitions of 4 s; the portrait comes in second or third.
    settings "$effect" 3 40
    start_show
    for n in 2 3; do
        name=$(sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$WORK/log" | sed -n "${n}p")
        while [ -z "$name" ]; do
            sleep 0.05
            name=$(sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$WORK/log" | sed -n "${n}p")
        done
        [ "$name" = portrait.jpg ] && break
        wait_nth "display time starts" "$n" 30 >/dev/null
    done
    start=$(wait_nth "op [34].visible 1" "$n" 30)
    sleep_until $((start + 2000))
    import -window root "$OUT/effect$effect-half.png"
    echo "effect $effect half way to the portrait: $OUT/effect$effect-half.png"
    stop_show
done

# A pan: 6 s of rest after a quick transition; first frame just after it starts, last just
# before it ends.
settings 1 7 2
start_show
rest=$(wait_nth "display time starts" 1 30)
import -window root "$OUT/pan-first.png"
sleep_until $((rest + 5900))
import -window root "$OUT/pan-last.png"
echo "pan: $OUT/pan-first.png $OUT/pan-last.png ($(sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$WORK/log" | head -n1))"
stop_show
