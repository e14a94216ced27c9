#!/usr/bin/env bash
# A child that draws all the time, and another client that destroys the cover again and again:
# after each destroy the new cover shows the frames and the child hears that each was copied,
# also when the destroyed cover was still being drawn on (that copy never completes).
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"

lock_start --unlock-key=u --animate=250
lock_wait_for "$CHILD_LOG" '^frame ' 10
for i in $(seq 40); do
    out=$("$XCLIENT" destroy) || e2e_fail "destroy $i: the cover stays down: $out"
    before=$(lock_count "$CHILD_LOG" '^done ')
    copied=
    for _ in $(seq 100); do
        [ "$(lock_count "$CHILD_LOG" '^done ')" -gt "$before" ] && { copied=yes; break; }
        sleep 0.02
    done
    [ -n "$copied" ] || e2e_fail "destroy $i: no frame copied after it (the child waits for ever)"
done
echo "ok - 40 destroys, the frames went on after each"
e2e_shot "$WORK/after.png"
e2e_assert "the frame is on the last new cover" [ "$(lock_pixels "$WORK/after.png" '#2060a0')" -gt 100000 ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
