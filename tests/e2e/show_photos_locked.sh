#!/usr/bin/env bash
# A protected photo show, which runs inside the lock and draws off the screen into the lock's
# frame: a transition's frames are on the display while it runs, not only black until it ends,
# and a photo at rest pans and zooms there too.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
E2E_SCREEN=1280x720x24
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
RECORD=$(show_record 'Sesame 42')
# Two photos with white lines across a gradient: lit from edge to edge.
mkdir -p "$WORK/photos"
convert -size 3000x2000 gradient:'#2060c0-#e0a020' -stroke white -strokewidth 6 \
    -draw "$(for i in $(seq 0 200 3000); do printf 'line %d,0 %d,2000 ' "$i" "$i"; done)" \
    -quality 90 "$WORK/photos/a.jpg"
convert "$WORK/photos/a.jpg" -flop "$WORK/photos/b.jpg"
# Left to right in 4 s, then 6 s of rest.
show_ini True "$RECORD" 7
px_settings "PlayLength=$RECORD" PwdEnabled=True TmrSpeed=7 EffectNum=1 EffSpeed=40 EffGrain=1 \
    "ImageDir=$WORK/photos/" PanZoom=True
: >"$WORK/pelorix.log"
e2e_start
lock_wait_up "Pelorix ScreenSaver" 15 || e2e_fail "no show in the lock"
show_wait_moment "first transition frame" 20 || e2e_fail "no transition"
# The photo's place is 1080 x 720 from x 100; a quarter of the way its left part is in.
lit=
for _ in $(seq 60); do
    e2e_shot "$WORK/entering.png"
    show_lit "$WORK/entering.png" 150 360 && { lit=yes; break; }
    sleep 0.05
done
e2e_assert "the transition's frames reach the lock's display" [ -n "$lit" ]
e2e_assert "... while it runs (its right part not yet in)" show_black "$WORK/entering.png" 1150 360
e2e_assert "... before it has ended" [ "$(grep -c '^pelorix: display time starts' "$WORK/pelorix.log")" = 0 ]
show_wait_moment "display time starts" 20 || e2e_fail "no rest"
sleep 1
e2e_shot "$WORK/rest1.png"
sleep 2
e2e_shot "$WORK/rest2.png"
e2e_assert "the photo at rest is on the display" show_lit "$WORK/rest1.png" 640 360
e2e_assert "it pans and zooms there" \
    [ "$(compare -metric AE "$WORK/rest1.png" "$WORK/rest2.png" null: 2>&1 | cut -d' ' -f1)" -gt 10000 ]
kill -TERM "$PELORIX_PID"
show_wait_exit "$PELORIX_PID" 15
e2e_assert "SIGTERM ends it with status 0" [ "$STATUS" = 0 ]
echo "show_photos_locked: all passed"
