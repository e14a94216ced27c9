#!/usr/bin/env bash
# Another client holding the keyboard grab when a protected show starts delays the show's
# protection (and its first picture) but never defeats it: the lock covers the screen at once,
# and once that grab ends, the show takes all input.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
holder_bin=$APP_SRC_DIR/../tests/show/show_grab_holder
[ -x "$holder_bin" ] || e2e_fail "no grab holder at $holder_bin"
show_ini True "$(show_record 'Sesame 42')" 3
export PELORIX_SHOW_TRACE=1

"$holder_bin" 3 >"$WORK/holder.log" &
PIDS+=($!)
for _ in $(seq 100); do grep -q held "$WORK/holder.log" && break; sleep 0.05; done
e2e_assert "the other client holds the keyboard" grep -q held "$WORK/holder.log"
e2e_start
lock_cover 10 >/dev/null
sleep 1.5
e2e_assert "no picture while another client holds the keyboard" \
    bash -c "! grep -q 'first transition frame' '$WORK/pelorix.log'"
e2e_assert "the other grab is still on" bash -c "! grep -q released '$WORK/holder.log'"
show_wait_moment "first transition frame" 10
e2e_assert "the show starts once the other grab has ended" grep -q released "$WORK/holder.log"
xdotool key a
show_wait_prompt 10
e2e_assert "keys reach the protected show: the prompt is up" show_alive "$PELORIX_PID"
xdotool type --delay 30 'Sesame 42'
xdotool key Return
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the right password ends the program" [ "$STATUS" = 0 ]
