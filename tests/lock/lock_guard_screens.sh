#!/usr/bin/env bash
# The guard keeps every monitor covered as RandR changes them: the frame follows the show's
# monitor (the primary, else the first) in place and size, the others stay black, and pointer
# positions reach the child relative to the show's monitor. On an X server that can resize
# (Xorg's dummy driver), a screen that shrinks or grows at run time stays covered whole.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^configure 1024x768' 10
lock_wait_for "$CHILD_LOG" '^frame ' 10

# Two monitors side by side, the right one primary.
xrandr --setmonitor left 512/135x768/203+0+0 none
xrandr --setmonitor '*right' 512/135x768/203+512+0 none
lock_wait_for "$CHILD_LOG" '^configure 512x768' 5
for _ in $(seq 100); do
    e2e_shot "$WORK/two.png"
    convert "$WORK/two.png" -crop 512x768+512+0 +repage "$WORK/two-right.png"
    show_blue=$(lock_pixels "$WORK/two-right.png" '#2060a0')
    [ "$show_blue" -gt 300000 ] && break
    sleep 0.05
done
e2e_assert "the frame is on the primary (right) monitor" [ "$show_blue" -gt 300000 ]
convert "$WORK/two.png" -crop 512x768+0+0 +repage "$WORK/two-left.png"
e2e_assert "the other monitor is black" \
    [ "$(lock_pixels "$WORK/two-left.png" '#000000')" = $((512 * 768)) ]
xdotool mousemove 600 100
lock_wait_for "$CHILD_LOG" '^motion 88 100$' 5
xdotool mousemove 10 20
e2e_assert "a position on the other monitor reaches the child outside its frame" \
    lock_wait_for "$CHILD_LOG" '^motion -502 20$' 5

# The monitors go again (an unplug): the whole screen is the show's monitor.
xrandr --delmonitor left
xrandr --delmonitor right
lock_wait_for "$CHILD_LOG" '^configure 1024x768' 5
e2e_assert "a key reaches the child after the changes" lock_key_reaches_child a
e2e_assert "the other client got nothing" [ "$(lock_logger_got)" = 0 ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]

# A server without shared memory: the frame goes in requests, and the child still hears that
# each frame was copied (its first "frame" line comes only after FrameDone).
px_start_xvfb 1024x768x24 -extension MIT-SHM || e2e_fail "could not start Xvfb without MIT-SHM"
e2e_assert "this server has no MIT-SHM" bash -c "! xdpyinfo | grep -q MIT-SHM"
lock_start --unlock-key=u --animate=30
lock_wait_for "$CHILD_LOG" '^frame ' 10
e2e_shot "$WORK/noshm.png"
e2e_assert "without MIT-SHM the frame is on the screen" \
    [ "$(($(lock_pixels "$WORK/noshm.png" '#2060a0') + $(lock_pixels "$WORK/noshm.png" '#ffffff')))" = $((1024 * 768)) ]
e2e_assert "without MIT-SHM keys reach the child" lock_key_reaches_child a
e2e_assert "without MIT-SHM each animated frame is copied and answered" \
    lock_wait_for "$CHILD_LOG" '^done 30$' 10
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]

# A screen whose size changes at run time: Xorg with the dummy driver.
[ -x /usr/lib/xorg/modules/drivers/dummy_drv.so ] || [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
    e2e_fail "no Xorg dummy driver (scripts/install-deps.sh installs it)"
lock_start_xorg 1024x768
lock_start_logger
lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^configure 1024x768' 10
for size in 800x600 1600x1200 1024x768 1600x1200; do
    xrandr -s "$size"
    lock_wait_for "$CHILD_LOG" "^configure $size\$" 5
    w=${size%x*}
    h=${size#*x}
    for _ in $(seq 100); do
        e2e_shot "$WORK/size-$size.png"
        framed=$(($(lock_pixels "$WORK/size-$size.png" '#2060a0') +
            $(lock_pixels "$WORK/size-$size.png" '#ffffff')))
        [ "$framed" = $((w * h)) ] && break
        sleep 0.05
    done
    echo "# $size: $framed of $((w * h)) pixels show the frame"
    e2e_assert "at $size the frame fills the whole screen" [ "$framed" = $((w * h)) ]
    e2e_assert "at $size keys reach the child" lock_key_reaches_child b
done
e2e_assert "the other client got nothing while the screen changed" [ "$(lock_logger_got)" = 0 ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
