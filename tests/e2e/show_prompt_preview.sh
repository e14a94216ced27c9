#!/usr/bin/env bash
# The prompt of a protected show that runs on the display itself (the setup's preview): at the
# fitted stage's scale, the pointer shown while it is up and hidden again after, and "Caps Lock
# is on" with the current layout's name, read from the X server, also when Caps Lock was on
# before the prompt opened and after the desktop switched the layout.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
E2E_SCREEN=${E2E_SCREEN:-1280x1024x24} e2e_init "$@"
PROBE=$APP_SRC_DIR/../tests/show/show_cursor_probe
[ -x "$PROBE" ] || e2e_fail "no $PROBE"
GROUP=$APP_SRC_DIR/../tests/show/show_xkb_group
[ -x "$GROUP" ] || e2e_fail "no $GROUP"
show_ini True "$(show_record 'Sesame 42')" 30 True
export PELORIX_SHOW_TRACE=1
setxkbmap -layout us,de

notice_count() { grep -c "^pelorix: prompt notice '$1' at" "$WORK/pelorix.log" || true; }
wait_notice() {
    for _ in $(seq 100); do
        [ "$(notice_count "$1")" -ge "$2" ] && return 0
        sleep 0.05
    done
    echo "e2e: notice '$1' not shown $2 times" >&2
    return 1
}
# pointer_shown / pointer_hidden: whether the display shows a pointer now.
pointer_shown() { [ "$("$PROBE")" -gt 0 ]; }
pointer_hidden() { [ "$("$PROBE")" = 0 ]; }
# wait_for CHECK: until the check holds, for up to 5 s.
wait_for() {
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

e2e_start /C
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_focus "$setup"
xdotool key alt+v
show_wait_moment "first transition frame" 20
e2e_assert "no pointer over the running show" wait_for pointer_hidden

# Caps Lock wakes the show; the prompt opens saying so.
xdotool key Caps_Lock
prompt=$(e2e_wait_window Password 10)
wait_notice "Caps Lock is on (us)" 1 || true
e2e_assert "Caps Lock on before the prompt opened: the notice with the layout" \
    [ "$(notice_count 'Caps Lock is on (us)')" = 1 ]
size=$(xdotool getwindowgeometry "$prompt" | awk '/Geometry:/ {print $2}')
echo "the prompt at 1280x1024, fitted: $size"
e2e_assert "the prompt at the stage's scale ($size)" [ "$size" = 760x370 ]
e2e_assert "the pointer shows while the prompt is up" wait_for pointer_shown
xdotool key Caps_Lock
wait_notice "" 1 || true
e2e_assert "Caps Lock off: the notice goes" [ "$(notice_count '')" = 1 ]
xdotool key Caps_Lock
wait_notice "Caps Lock is on (us)" 2 || true
e2e_assert "Caps Lock on at the prompt: the notice" [ "$(notice_count 'Caps Lock is on (us)')" = 2 ]
e2e_shot "$WORK/caps.png"
# The desktop switches to the second layout; the notice names it from the next key on (Shift,
# key code 50, typed by the tool: xdotool would switch the group for its own key).
"$GROUP" 1 50
wait_notice "Caps Lock is on (de)" 1 || true
e2e_assert "after a layout switch the notice names the new layout" \
    [ "$(notice_count 'Caps Lock is on (de)')" = 1 ]
"$GROUP" 0
xdotool key Caps_Lock
wait_notice "" 2 || true

# Cancel: the show goes on, and the pointer is hidden again.
xdotool key Escape
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Password$' >/dev/null 2>&1 || break
    sleep 0.05
done
e2e_assert "the prompt is gone" show_no_window Password
e2e_assert "no pointer over the show once the prompt is gone" wait_for pointer_hidden

# The right password ends the preview; the setup dialog is still there, and Exit ends it.
xdotool key shift
e2e_wait_window Password 10 >/dev/null
xdotool type --delay 20 'Sesame 42'
xdotool key Return
e2e_assert "the right password ends the preview" show_wait_moment "show closed" 10
e2e_focus "$setup"
xdotool key ctrl+x
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the setup ends" [ "$STATUS" = 0 ]
