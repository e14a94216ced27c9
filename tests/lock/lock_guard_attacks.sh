#!/usr/bin/env bash
# The guard against another client on the same display: while it locks, that client's focused
# window gets no key, click or motion, every attack on the cover is undone at once, a new
# override-redirect window stays covered, and nothing but the child's Unlock ends the lock.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

# A client that watches for the cover and asks for the keyboard the moment it sees it.
"$XCLIENT" race >"$WORK/race.log" &
racer=$!
lock_start --unlock-key=u --junk
lock_wait_for "$CHILD_LOG" '^frame ' 10
wait $racer
e2e_assert "a client that sees the cover finds the keyboard already taken" \
    grep -qx 'grab refused' "$WORK/race.log"
e2e_assert "the child has no display and draws off screen" \
    grep -q 'display=none platform=offscreen' "$CHILD_LOG"
e2e_shot "$WORK/locked.png"
e2e_assert "the cover hides the other client's window" lock_covered "$WORK/locked.png"
e2e_assert "the child's frame is on the screen" \
    [ "$(lock_pixels "$WORK/locked.png" '#2060a0')" -gt 100000 ]

e2e_assert "a key reaches the child" lock_key_reaches_child a
# Keys with modifiers, as the prompt's Ctrl and Alt shortcuts need them: keysym, text, bits
# (1 Shift, 2 Control, 4 Alt).
xdotool key shift+a ctrl+o alt+c Return
lock_wait_for "$CHILD_LOG" '^key 65293 ' 5
e2e_assert "Shift+A arrives as A with the Shift bit" grep -q '^key 65 \[A\] 1 press' "$CHILD_LOG"
e2e_assert "Ctrl+O arrives with the Control bit" grep -q '^key 111 \[.*\] 2 press' "$CHILD_LOG"
e2e_assert "Alt+C arrives with the Alt bit" grep -q '^key 99 \[c\] 4 press' "$CHILD_LOG"
xdotool mousemove 300 200 click 1 mousemove 500 400 click 3
lock_wait_for "$CHILD_LOG" '^button 3 release' 5
e2e_assert "clicks reach the child" grep -q '^button 1 press' "$CHILD_LOG"
e2e_assert "junk on the channel did not unlock" kill -0 "$GUARD_PID"

for attack in unmap move resize lower shape reparent destroy unmap-overlay shape-overlay kill; do
    out=$("$XCLIENT" "$attack") || e2e_fail "the cover stays down after '$attack': $out"
    ms=${out#restored_ms }
    echo "# $attack: cover back after $ms ms"
    e2e_assert "'$attack' is undone within 500 ms" awk -v ms="$ms" 'BEGIN { exit !(ms < 500) }'
    e2e_assert "after '$attack' keys still reach the child" lock_key_reaches_child b
done
e2e_shot "$WORK/after-attacks.png"
e2e_assert "after the attacks the cover still hides the other window" \
    lock_covered "$WORK/after-attacks.png"
e2e_assert "after the attacks the frame is back on the new cover" \
    [ "$(lock_pixels "$WORK/after-attacks.png" '#2060a0')" -gt 100000 ]

# An override-redirect newcomer is put under the cover, and gets no input.
"$XCLIENT" override 2 >"$WORK/override.log" &
override=$!
lock_wait_for "$WORK/override.log" '^mapped' 5
e2e_assert "a key with the newcomer up reaches the child" lock_key_reaches_child c
xdotool mousemove 200 200 click 1
e2e_shot "$WORK/override.png"
wait $override
e2e_assert "the override-redirect newcomer is covered" \
    [ "$(lock_pixels "$WORK/override.png" '#ffff00')" = 0 ]
e2e_assert "the newcomer received no input" \
    [ "$(grep -cE '^(key|click|motion)' "$WORK/override.log")" = 0 ]

# A window that raises itself every 2 ms may show, but never gets input.
"$XCLIENT" raise-loop 2 2 >"$WORK/raise.log" &
raiser=$!
lock_wait_for "$WORK/raise.log" '^mapped' 5
e2e_assert "keys reach the child while another window fights to be on top" \
    lock_key_reaches_child d
xdotool mousemove 150 150 click 1
wait $raiser
e2e_assert "the self-raising window received no input" \
    [ "$(grep -cE '^(key|click|motion)' "$WORK/raise.log")" = 0 ]
e2e_assert "the guard is still locked" kill -0 "$GUARD_PID"

# A flood of keys: every one reaches the child, none another client.
before=$(lock_count "$CHILD_LOG" '^key 97 .* press')
head -c 5000 /dev/zero | tr '\0' a >"$WORK/flood.txt"
xdotool type --delay 0 --file "$WORK/flood.txt"
for _ in $(seq 500); do
    [ "$(lock_count "$CHILD_LOG" '^key 97 .* press')" -ge $((before + 5000)) ] && break
    sleep 0.02
done
e2e_assert "all 5000 flooded keys reach the child" \
    [ "$(lock_count "$CHILD_LOG" '^key 97 .* press')" = $((before + 5000)) ]

e2e_assert "the other client's window received nothing during the lock" \
    [ "$(lock_logger_got)" = 0 ]

xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "Unlock from the child ends the guard with 0" [ "$E2E_RC" = 0 ]
e2e_assert "standard error names the one ended connection (the kill), nothing else" \
    [ "$(cat "$WORK/guard.err")" = "pelorix-lock: the covers' display connection ended (xcb error 1); covering again" ]
for _ in $(seq 100); do
    [ "$(lock_logger_got)" -gt 0 ] && break
    xdotool key z
    sleep 0.05
done
e2e_assert "after the unlock the other client gets keys again" [ "$(lock_logger_got)" -gt 0 ]
e2e_shot "$WORK/unlocked.png"
e2e_assert "after the unlock the desktop shows" \
    [ "$(lock_pixels "$WORK/unlocked.png" '#ff00ff')" -gt 100000 ]
