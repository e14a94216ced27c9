#!/usr/bin/env bash
# Another client holds the keyboard when the guard starts: the screen is covered at once, no
# child starts, after 2 s the cover says why, and within 0.5 s of the release the lock is
# complete (the child starts and gets the keys).
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

# The holder's lines, each with the time it was read.
("$GRAB_HOLDER" 3.5 | while read -r line; do echo "$line $(date +%s%3N)"; done) \
    >"$WORK/holder.log" &
PIDS+=($!)
lock_wait_for "$WORK/holder.log" '^held' 5
started=$(date +%s%3N)
lock_start --unlock-key=u
sleep 0.3 # nothing to wait for: the point is that nothing happens
e2e_shot "$WORK/held-early.png"
e2e_assert "while the other grab holds, the screen is covered" lock_covered "$WORK/held-early.png"
e2e_assert "no notice before 2 s" [ "$(lock_pixels "$WORK/held-early.png" '#ffffff')" = 0 ]
xdotool mousemove 100 100 click 1

noticed=
for _ in $(seq 150); do
    e2e_shot "$WORK/notice.png"
    if [ "$(lock_pixels "$WORK/notice.png" '#ffffff')" -gt 100 ]; then
        noticed=$(date +%s%3N)
        break
    fi
    sleep 0.05
done
[ -n "$noticed" ] || e2e_fail "no notice on the cover"
echo "# notice shown $((noticed - started)) ms after the start"
e2e_assert "the notice comes after about 2 s" [ $((noticed - started)) -ge 1800 ]
e2e_assert "no child while the other grab holds" bash -c "! grep -q '^start' '$CHILD_LOG'"
e2e_assert "the notice is on a covered screen" lock_covered "$WORK/notice.png"

lock_wait_for "$WORK/holder.log" '^released' 10
lock_wait_for "$CHILD_LOG" '^start' 5
released=$(grep '^released' "$WORK/holder.log" | cut -d' ' -f2)
child=$(grep '^start' "$CHILD_LOG" | cut -d' ' -f3)
echo "# the lock completed $((child - released)) ms after the other grab ended"
e2e_assert "the lock completes within 0.5 s of the release" [ $((child - released)) -lt 500 ]
lock_wait_for "$CHILD_LOG" '^frame ' 5
e2e_shot "$WORK/after-release.png"
e2e_assert "the notice is gone, the frame is up" \
    [ "$(lock_pixels "$WORK/after-release.png" '#2060a0')" -gt 100000 ]
e2e_assert "keys now reach the child" lock_key_reaches_child k
e2e_assert "the other client's window received nothing" [ "$(lock_logger_got)" = 0 ]

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
