#!/usr/bin/env bash
# With the keyboard option grab:break_actions the server's XF86Ungrab (Ctrl+Alt+KP_Divide)
# ends every grab, and XF86ClearGrab (Ctrl+Alt+KP_Multiply) ends the clients that hold one.
# The guard takes its grab back at once: keys typed in between (even in the same batch as the
# break) reach no other client, a client asking for the keyboard or the pointer afterwards is
# refused, and keys reach the child again.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
setxkbmap -option grab:break_actions
e2e_assert "the server's keymap has the break actions" \
    bash -c "setxkbmap -query | grep -q 'grab:break_actions'"

# An ordinary application's window that had the focus: keys in the same batch as the break
# come before any answer to it, and must find the cover's focus, not this window.
lock_start_logger log-app
first_logger=${PIDS[${#PIDS[@]} - 1]}
lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
retake=()
for round in 1 2 3; do
    out=$("$XCLIENT" break-grab) || e2e_fail "round $round: the grab was not taken back: $out"
    e2e_assert "round $round: the break really ended the grab" grep -qx broken <<<"$out"
    ms=$(sed -n 's/^retaken_ms //p' <<<"$out")
    retake+=("$ms")
    e2e_assert "round $round: the grab is back within 100 ms" \
        awk -v ms="$ms" 'BEGIN { exit !(ms < 100) }'
    e2e_assert "round $round: keys reach the child again" lock_key_reaches_child a
done
echo "# grab taken back after ${retake[*]} ms"
e2e_assert "the keys typed in the break's batch reached no other client" [ "$(lock_logger_got)" = 0 ]
e2e_assert "another client asking for the keyboard after the break is refused" \
    bash -c "! '$XCLIENT' hold-keyboard 0 >/dev/null"
e2e_assert "and one asking for the pointer" "$XCLIENT" probe-grab pointer
e2e_assert "the guard said what happened" grep -q 'the grab was broken; taken back' "$WORK/guard.err"
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
kill "$first_logger" 2>/dev/null || true

# A window that takes the focus back whenever it loses it, and the break typed as a user
# would, then keys after it.
: >"$LOGGER_LOG"
lock_start_logger log
lock_start --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
before=$(lock_count "$CHILD_LOG" '^key 98 .* press')
xdotool key ctrl+alt+KP_Divide
xdotool type --delay 5 bbbbbbbbbbbb
for _ in $(seq 250); do
    [ "$(lock_count "$CHILD_LOG" '^key 98 .* press')" -ge $((before + 12)) ] && break
    sleep 0.02
done
e2e_assert "the 12 keys after the break reach the child" \
    [ "$(lock_count "$CHILD_LOG" '^key 98 .* press')" = $((before + 12)) ]
e2e_assert "and nothing reached the other client" [ "$(lock_logger_got)" = 0 ]

# XF86ClearGrab ends the connection that holds the grab: the guard grabs on a new one.
xdotool key ctrl+alt+KP_Multiply
lock_wait_for "$WORK/guard.err" "the grab's display connection ended" 5
e2e_assert "after a cleared grab keys reach the child" lock_key_reaches_child c
xdotool type --delay 5 dddddd
e2e_assert "after a cleared grab nothing reached the other client" [ "$(lock_logger_got)" = 0 ]
e2e_shot "$WORK/after-clear.png"
e2e_assert "after a cleared grab the screen is still covered" lock_covered "$WORK/after-clear.png"
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
