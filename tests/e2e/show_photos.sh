#!/usr/bin/env bash
# The show of the user's own photos at 1920 x 1080: the folder is chosen in the setup dialog by
# keyboard alone; the show then plays a large JPEG, a portrait turned upright by its EXIF
# orientation and a PNG with alpha, each fitted and centred on black, and never the truncated
# JPEG or the text file named .jpg, with no message box. A folder of 10,000 files starts
# within a few seconds (tools/photo_perf measures it exactly).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
. "$(dirname "$0")/photo_fixtures.sh"
E2E_SCREEN=1920x1080x24
e2e_init "$@"
SHOTS=${PELORIX_SHOTS:-$WORK/shots}
mkdir -p "$SHOTS"
photos_mixed "$WORK/photos"

# The folder chooser, by keyboard: Alt+I, the path typed, Enter; Alt+X leaves the setup.
show_ini False "" 4
e2e_start /C
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
xdotool windowactivate --sync "$SETUP" 2>/dev/null || true
sleep 0.5
xdotool key alt+i
CHOOSER=$(e2e_wait_window Pictures 10)
for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$CHOOSER" ] && break
    sleep 0.1
done
xdotool type --delay 10 "$WORK/photos"
xdotool key Return
for _ in $(seq 50); do show_no_window Pictures && break; sleep 0.1; done
e2e_assert "the chooser has closed" show_no_window Pictures
e2e_shot "$SHOTS/setup.png"
xdotool key alt+x
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the setup ends" [ "$STATUS" = 0 ]
e2e_assert "ImageDir names the chosen folder" grep -qx "ImageDir=$WORK/photos" "$APP/PELORIX.ini"

# The show: three photos, each looked at once it is at rest (its display time has begun).
export PELORIX_SHOW_TRACE=1
: >"$WORK/pelorix.log"
e2e_start
e2e_wait_window "Pelorix ScreenSaver" 10 >/dev/null
declare -A seen=()
for n in 1 2 3; do
    for _ in $(seq 300); do
        [ "$(grep -c '^pelorix: display time starts' "$WORK/pelorix.log")" -ge "$n" ] && break
        sleep 0.05
    done
    name=$(sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$WORK/pelorix.log" | sed -n "${n}p")
    [ -n "$name" ] || e2e_fail "no photo $n"
    shot="$SHOTS/photo$n-$(basename "$name" | tr . _).png"
    e2e_shot "$shot"
    seen[$name]=1
    case $name in
    big.jpg) # 6000 x 4000 fitted: 1620 x 1080 from x 150
        e2e_assert "$name: green above the band" show_lit "$shot" 960 300
        e2e_assert "$name: black beside it" show_black "$shot" 100 540
        e2e_assert "$name: reaches its left edge" show_lit "$shot" 160 300
        band=$(convert "$shot" -format '%[fx:round(255*u.p{960,540}.b)]' info:)
        e2e_assert "$name: the white band across the middle" [ "$band" -gt 200 ] ;;
    trip/portrait.jpg) # upright 800 x 1200 fitted: 720 x 1080 from x 600
        top=$(convert "$shot" -format '%[fx:round(255*u.p{960,200}.r)]' info:)
        bottom=$(convert "$shot" -format '%[fx:round(255*u.p{960,880}.b)]' info:)
        e2e_assert "$name: red on top (upright)" [ "$top" -gt 180 ]
        e2e_assert "$name: blue below" [ "$bottom" -gt 180 ]
        e2e_assert "$name: black beside it" show_black "$shot" 560 540 ;;
    trip/disc.png) # 1080 x 1080 from x 420; transparent corners show the black
        e2e_assert "$name: the disc in the middle" show_lit "$shot" 960 540
        e2e_assert "$name: transparent corner is black" show_black "$shot" 450 30 ;;
    *) e2e_fail "shown: $name" ;;
    esac
done
e2e_assert "every readable photo once in the first three" [ "${#seen[@]}" = 3 ]
e2e_assert "no message box" [ "$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" = 1 ]
xdotool key Escape
show_wait_exit "$PELORIX_PID" 10
e2e_assert "a key ends the show" [ "$STATUS" = 0 ]

# 10,000 files: the first photo's transition starts soon after the start.
photos_many "$WORK/many" 10000
sed -i "s|^ImageDir=.*|ImageDir=$WORK/many|" "$APP/PELORIX.ini"
: >"$WORK/pelorix.log"
START=$(date +%s%3N)
e2e_start
show_wait_moment "first transition frame" 20
FIRST=$(sed -n 's/^pelorix: first transition frame at \([0-9]*\) ms$/\1/p' "$WORK/pelorix.log")
echo "start to the first photo's first frame with 10,000 files: $((FIRST - START)) ms"
e2e_assert "the first photo within 5 s (a shared machine; 1 s is the aim)" \
    [ $((FIRST - START)) -lt 5000 ]
xdotool key Escape
show_wait_exit "$PELORIX_PID" 10
e2e_assert "a key ends it" [ "$STATUS" = 0 ]
