#!/usr/bin/env bash
# The cover lives in the Composite overlay window: a client drawing into that overlay and a
# window raising itself every 2 ms never show over the lock (every screenshot shows only the
# lock), the frames still show, and a compositor's empty input shape on the overlay is left
# to it again after the unlock (clicks go through to the windows under it). On a server without
# Composite the cover is a top-level window kept on top, and the attacks on it are undone.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
e2e_assert "the server has Composite" bash -c "xdpyinfo | grep -q Composite"
lock_start_logger
# Like a compositor: the overlay held, with an empty input shape.
"$XCLIENT" compositor 3600 >"$WORK/compositor.log" &
PIDS+=($!)
lock_wait_for "$WORK/compositor.log" '^ready' 5
xdotool mousemove 200 200 click 1
e2e_assert "before the lock a click goes through the overlay to the window under it" \
    lock_wait_for "$LOGGER_LOG" '^click 1' 5

lock_start --unlock-key=u --animate=30
lock_wait_for "$CHILD_LOG" '^frame ' 10
LOGGER_BASE=$(wc -l <"$LOGGER_LOG")

# samples NAME COUNT: screenshots, and how many show any pixel of the intruder (yellow) or
# of the logger (magenta).
samples() {
    local seen=0 i
    for i in $(seq "$2"); do
        e2e_shot "$WORK/$1-$i.png"
        if [ "$(lock_pixels "$WORK/$1-$i.png" '#ffff00')" != 0 ] || ! lock_covered "$WORK/$1-$i.png"; then
            seen=$((seen + 1))
        fi
    done
    echo "$seen"
}

"$XCLIENT" paint-overlay 2 4 >"$WORK/paint.log" &
painter=$!
lock_wait_for "$WORK/paint.log" '^painting' 5
seen=$(samples paint 20)
echo "# drawing into the overlay: $seen of 20 screenshots show it"
e2e_assert "a client drawing into the overlay never shows over the lock" [ "$seen" = 0 ]
kill "$painter" 2>/dev/null || true

"$XCLIENT" raise-loop 2 4 >"$WORK/raise.log" &
raiser=$!
lock_wait_for "$WORK/raise.log" '^mapped' 5
seen=$(samples raise 20)
echo "# a window raising itself every 2 ms: $seen of 20 screenshots show it"
e2e_assert "a self-raising window never shows over the lock" [ "$seen" = 0 ]
kill "$raiser" 2>/dev/null || true

e2e_shot "$WORK/frame.png"
e2e_assert "the child's frames show in the overlay" \
    [ "$(($(lock_pixels "$WORK/frame.png" '#2060a0') + $(lock_pixels "$WORK/frame.png" '#ffffff')))" = $((1024 * 768)) ]
e2e_assert "clicks reach the child" bash -c "
    before=\$(grep -c '^button 1 press' '$CHILD_LOG' || true)
    xdotool mousemove 300 300 click 1
    for _ in \$(seq 250); do
        [ \"\$(grep -c '^button 1 press' '$CHILD_LOG' || true)\" -gt \"\$before\" ] && exit 0
        sleep 0.02
    done
    exit 1"
e2e_assert "a key reaches the child" lock_key_reaches_child a
e2e_assert "the other client got nothing" [ "$(lock_logger_got)" = 0 ]

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
base=$(wc -l <"$LOGGER_LOG")
xdotool mousemove 250 250 click 1
e2e_assert "after the unlock a click goes through the overlay again" \
    bash -c "for _ in \$(seq 250); do tail -n +$((base + 1)) '$LOGGER_LOG' | grep -q '^click 1' && exit 0; sleep 0.02; done; exit 1"

# A server without Composite: the cover among the root's windows.
for p in "${PIDS[@]}"; do
    [ "$p" = "$XVFB_PID" ] && continue
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
    px_forget "$p"
done
px_stop_xvfb
px_start_xvfb 1024x768x24 -extension Composite || e2e_fail "could not start Xvfb without Composite"
e2e_assert "this server has no Composite" bash -c "! xdpyinfo | grep -q Composite"
: >"$LOGGER_LOG"
lock_start_logger
lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
for attack in unmap lower reparent destroy; do
    out=$("$XCLIENT" "$attack") || e2e_fail "without Composite the cover stays down after '$attack': $out"
    echo "# without Composite, $attack: cover back after ${out#restored_ms } ms"
done
e2e_shot "$WORK/plain.png"
e2e_assert "without Composite the frame is on the screen" \
    [ "$(lock_pixels "$WORK/plain.png" '#2060a0')" -gt 100000 ]
e2e_assert "without Composite the other window is covered" lock_covered "$WORK/plain.png"
e2e_assert "without Composite keys reach the child" lock_key_reaches_child a
e2e_assert "without Composite the other client got nothing" [ "$(lock_logger_got)" = 0 ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
