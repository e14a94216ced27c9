#!/usr/bin/env bash
# The prompt in the lock as a user at a large screen meets it: at the stage's scale, with the
# pointer drawn while it is up (and gone again after), "Caps Lock is on" while Caps Lock is on
# (with the layout's name where there are two, and also when Caps Lock was on before the prompt
# opened), and a slow typist, one key every 0.9 s for 25 s, who keeps the prompt and unlocks.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
E2E_SCREEN=${E2E_SCREEN:-1280x1024x24} e2e_init "$@"
show_ini True "$(show_record 'Sesame 42')" 30 True
export PELORIX_SHOW_TRACE=1

# notice_count TEXT: how often the current child's prompt showed that notice.
notice_count() { lock_current | grep -c "^pelorix: prompt notice '$1' at" || true; }
# wait_notice TEXT COUNT: until the prompt has shown the notice COUNT times.
wait_notice() {
    for _ in $(seq 100); do
        [ "$(notice_count "$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    echo "e2e: notice '$1' not shown $2 times" >&2
    return 1
}
# grey_box FILE: the prompt's grey face on the screenshot, as WxH+X+Y.
grey_box() { convert "$1" -fill black +opaque 'rgb(192,192,192)' -format '%@' info:; }
# arrow_in FILE X Y: the drawn pointer (white body, black outline) lies in the 30x28 pixels
# from X, Y, where otherwise only one colour is.
arrow_in() {
    local white black
    white=$(convert "$1" -crop "30x28+$2+$3" +repage -fill black +opaque white -fill white \
        -opaque white -format '%[fx:round(mean*w*h)]' info:)
    black=$(convert "$1" -crop "30x28+$2+$3" +repage -fill white +opaque black -negate \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "$white" -ge 20 ] && [ "$black" -ge 10 ]
}
# all_black FILE X Y: the 30x28 pixels from X, Y are black.
all_black() {
    [ "$(convert "$1" -crop "30x28+$2+$3" +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" = 0 ]
}

e2e_start
lock_cover 10 >/dev/null
show_wait_moment "first transition frame" 20

# 1. Caps Lock before the prompt: the key that turns it on wakes the show, and the prompt
# opens saying so. One layout: no name.
xdotool key Caps_Lock
show_wait_prompt 10
wait_notice "Caps Lock is on" 1
e2e_assert "Caps Lock on before the prompt opened: the notice" [ "$(notice_count 'Caps Lock is on')" = 1 ]
e2e_shot "$WORK/caps.png"
box=$(grey_box "$WORK/caps.png")
echo "prompt's face at 1280x1024, fitted: $box"
e2e_assert "the prompt is drawn at the stage's scale (face $box)" \
    [ "${box%%x*}" -ge 740 ] && [ "${box%%x*}" -le 770 ]
xdotool key Caps_Lock
wait_notice "" 1
e2e_assert "Caps Lock off: the notice goes" [ "$(notice_count '')" = 1 ]

# 2. Two layouts: the notice names the current one.
setxkbmap -layout de,us
sleep 0.5
xdotool key Caps_Lock
wait_notice "Caps Lock is on (de)" 1 || true
e2e_assert "two layouts: the notice names the current one" \
    [ "$(notice_count 'Caps Lock is on (de)')" = 1 ]
e2e_shot "$WORK/caps_de.png"
# The desktop switches to the second layout: the guard's next key (Shift, key code 50) names it.
"$APP_SRC_DIR/../tests/show/show_xkb_group" 1 50
wait_notice "Caps Lock is on (us)" 1 || true
e2e_assert "after a layout switch the notice names the new layout" \
    [ "$(notice_count 'Caps Lock is on (us)')" = 1 ]
"$APP_SRC_DIR/../tests/show/show_xkb_group" 0
xdotool key Caps_Lock
wait_notice "" 2
setxkbmap -layout us

# 3. The pointer: drawn while the prompt is up (here over the black above the stage, which
# begins 32 pixels down), gone
# when the show goes on.
xdotool mousemove 20 2
sleep 0.5
e2e_shot "$WORK/pointer.png"
e2e_assert "the pointer is drawn while the prompt is up" arrow_in "$WORK/pointer.png" 20 2
xdotool key Escape
show_wait_prompt_gone
sleep 0.5
e2e_shot "$WORK/pointer_gone.png"
e2e_assert "no pointer once the prompt is gone" all_black "$WORK/pointer_gone.png" 20 2

# 4. A slow typist: a key every 0.9 s for 25 s (ten letters rubbed out, then the password),
# then Return. The prompt never closes on the way, and the password unlocks.
xdotool key shift
show_wait_prompt 10
hidden=$(lock_hidden Password)
for _ in $(seq 10); do
    xdotool key x
    sleep 0.9
    xdotool key BackSpace
    sleep 0.9
done
for key in S e s a m e space 4 2; do
    xdotool key "$key"
    sleep 0.9
done
e2e_assert "the prompt stayed up through 26 s of slow typing" [ "$(lock_hidden Password)" = "$hidden" ]
xdotool key Return
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the slowly typed password unlocks" [ "$STATUS" = 0 ]
