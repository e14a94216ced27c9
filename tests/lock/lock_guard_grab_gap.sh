#!/usr/bin/env bash
# Another client holds the keyboard when the guard starts, and keys are typed the moment it
# lets go, before the guard's next try takes the grab: they reach neither the focused window
# of another client nor the child. Once the lock ends, that window has the focus again.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
# An ordinary application's window: it does not take the focus back from the lock's cover.
lock_start_logger log-app

"$XCLIENT" hold-keyboard 1.5 >"$WORK/holder.log" &
PIDS+=($!)
lock_wait_for "$WORK/holder.log" '^held' 5
lock_start --unlock-key=u
# The cover lives in the Composite overlay window, which the root's tree (and so a search)
# leaves out: the focus window is known by its name.
focused=
for _ in $(seq 250); do
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ -n "$focus" ] && [ "$(xdotool getwindowname "$focus" 2>/dev/null)" = "Pelorix lock" ] &&
        { focused=yes; break; }
    sleep 0.02
done

lock_wait_for "$WORK/holder.log" '^released' 10
lock_wait_for "$CHILD_LOG" '^start' 5
e2e_assert "keys reach the child once the lock is complete" lock_key_reaches_child k
e2e_assert "the child got only that key" [ "$(lock_count "$CHILD_LOG" '^key .* press')" = 1 ]
e2e_assert "the keys typed in the gap reached no other client" [ "$(lock_logger_got)" = 0 ]
e2e_assert "while the other grab held, the cover had the focus" [ -n "$focused" ]

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
back=
for _ in $(seq 50); do
    xdotool key F12
    if grep -q '^key ' <(tail -n +$((LOGGER_BASE + 1)) "$LOGGER_LOG"); then back=yes; break; fi
    sleep 0.1
done
e2e_assert "after the lock, the window that had the focus gets keys again" [ -n "$back" ]
