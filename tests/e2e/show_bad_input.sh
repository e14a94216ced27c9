#!/usr/bin/env bash
# Bad settings: a picture folder that does not exist, is empty or holds nothing readable, effect
# numbers outside the catalogue, the shortest display time. The show plays the shipped pictures
# without an error box (never a black screen) and still ends on a key.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
mkdir -p "$WORK/empty" "$WORK/unreadable"
echo "not a picture" >"$WORK/unreadable/holiday.jpg"
head -c 3000 "$APP/pic2.jpg" >"$WORK/unreadable/cut.jpg"
run_case() { # run_case IMAGEDIR EFFECT TMRSPEED
    show_ini False "" "$3"
    sed -i "s|^ImageDir=.*|ImageDir=$1|; s|^EffectNum=.*|EffectNum=$2|" "$APP/PELORIX.ini"
    : >"$WORK/pelorix.log"
    e2e_start
    e2e_wait_window "Pelorix ScreenSaver" 10 >/dev/null
    show_wait_moment "display time starts" 10
    sleep 1
    e2e_assert "no other window than the show ($1, effect $2)" \
        [ "$(xdotool search --onlyvisible --name . 2>/dev/null | wc -l)" = 1 ]
    e2e_shot "$WORK/bad.png"
    e2e_assert "the shipped title picture shows ($1)" show_lit "$WORK/bad.png" 512 384
    xdotool key Escape
    show_wait_exit "$PELORIX_PID" 10
    e2e_assert "a key still ends the show ($1, effect $2)" [ "$STATUS" = 0 ]
}
run_case /nonexistent/folder 200 2
run_case "$WORK/empty" -5 1
run_case "$WORK/unreadable" 22 2
