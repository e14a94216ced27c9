#!/usr/bin/env bash
# A display with two X screens: each has its own cover for the whole lock (the frame on the
# one $DISPLAY names, black on the other), attacks on the second screen's cover are undone,
# the pointer on the second screen reaches the child outside its frame, and another client's
# window on the second screen gets nothing and shows again after the unlock.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"

px_stop_xvfb
px_start_xvfb 1024x768x24 -screen 1 800x600x24 || e2e_fail "could not start Xvfb with two screens"
export DISPLAY=$DISPLAY.0
SECOND=${DISPLAY%.0}.1
e2e_assert "the display has two screens" [ "$(xdpyinfo | sed -n 's/^number of screens: *//p')" = 2 ]
# second_shot FILE: the second screen's picture.
second_shot() { import -display "$SECOND" -window root "$1"; }

DISPLAY=$SECOND lock_start_logger
second_shot "$WORK/before.png"
e2e_assert "before the lock the other client's window shows on the second screen" \
    [ "$(lock_pixels "$WORK/before.png" '#ff00ff')" = $((800 * 600)) ]

lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
e2e_assert "the frame has the first screen's size" grep -q '^configure 1024x768' "$CHILD_LOG"
for _ in $(seq 100); do
    second_shot "$WORK/second.png"
    [ "$(lock_pixels "$WORK/second.png" '#000000')" = $((800 * 600)) ] && break
    sleep 0.05
done
e2e_assert "the second screen is black all over" \
    [ "$(lock_pixels "$WORK/second.png" '#000000')" = $((800 * 600)) ]
e2e_shot "$WORK/first.png"
e2e_assert "the first screen shows the frame" \
    [ "$(lock_pixels "$WORK/first.png" '#2060a0')" -gt 100000 ]

for attack in unmap move destroy kill; do
    out=$(DISPLAY=$SECOND "$XCLIENT" "$attack") ||
        e2e_fail "the second screen's cover stays down after '$attack': $out"
    echo "# second screen, $attack: cover back after ${out#restored_ms } ms"
done
second_shot "$WORK/second-after.png"
e2e_assert "after the attacks the second screen is still black" \
    [ "$(lock_pixels "$WORK/second-after.png" '#000000')" = $((800 * 600)) ]

xdotool mousemove --screen 1 300 200
e2e_assert "the pointer on the second screen reaches the child outside its frame" \
    lock_wait_for "$CHILD_LOG" '^motion -301 -201$' 5
xdotool click 1
lock_wait_for "$CHILD_LOG" '^button 1 release' 5
xdotool mousemove --screen 0 100 100
e2e_assert "keys reach the child" lock_key_reaches_child a
xdotool type --delay 5 abcdefghijkl
e2e_assert "the other client's window on the second screen got nothing" \
    [ "$(lock_logger_got)" = 0 ]

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
for _ in $(seq 100); do
    second_shot "$WORK/after.png"
    [ "$(lock_pixels "$WORK/after.png" '#ff00ff')" = $((800 * 600)) ] && break
    sleep 0.05
done
e2e_assert "after the unlock the second screen shows the window again" \
    [ "$(lock_pixels "$WORK/after.png" '#ff00ff')" = $((800 * 600)) ]
