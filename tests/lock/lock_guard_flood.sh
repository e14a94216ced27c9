#!/usr/bin/env bash
# A flood of input at the lock (100,000 typed characters, a pointer motion before each) at a
# child that takes 0.1 ms a key event (20 s for them all): the guard keeps it bounded, says once on
# standard error what it dropped, and the child takes a key typed after the flood within a
# second of the flood's end.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

lock_start --unlock-key=u --key-cost-us=100
lock_wait_for "$CHILD_LOG" '^frame ' 10
"$XCLIENT" flood 100000 >"$WORK/flood.out"
ended=$(cut -d' ' -f2 "$WORK/flood.out")
xdotool key b
lock_wait_for "$CHILD_LOG" '^key 98 \[b\] .* press' 10 || e2e_fail "the key after the flood never came"
took=$(($(grep -m1 '^key 98 \[b\] .* press' "$CHILD_LOG" | cut -d' ' -f6) - ended))
presses=$(lock_count "$CHILD_LOG" '^key 97 \[a\] .* press')
echo "# flood of 100000 keys: $presses reached the child; the key after it $took ms after its end"
e2e_assert "the key after the flood reached the child within a second of its end" [ "$took" -lt 1000 ]
e2e_assert "the flood was bounded" [ "$presses" -lt 100000 ]
e2e_assert "what was dropped is said in one line" \
    [ "$(grep -c '^pelorix-lock: input came faster than the show took it; dropped [0-9]* keys' \
        "$WORK/guard.err")" = 1 ]
e2e_assert "the other client's window received nothing" [ "$(lock_logger_got)" = 0 ]
xdotool key u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "the child's Unlock still ends the lock with 0" [ "$E2E_RC" = 0 ]
