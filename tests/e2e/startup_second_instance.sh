#!/usr/bin/env bash
# A second start while the first runs ends at once and leaves the first and the file alone;
# a killed instance does not block the next start; of two simultaneous starts one runs.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
px_settings -ImageDir PwdMessage1=a PwdMessage2=b TmrSpeed=5
before=$(sha256sum "$ini")

show_windows() { xdotool search --onlyvisible --name '^Pelorix ScreenSaver$' 2>/dev/null | wc -l; }
alive() { kill -0 "$1" 2>/dev/null; }

e2e_start
first=$PELORIX_PID
e2e_wait_window "Pelorix ScreenSaver" 20 >/dev/null

e2e_start
second=$PELORIX_PID
# Not in a command substitution: wait can only see the status of this shell's own child.
e2e_wait_exit "$second" 10 >"$WORK/rc"; rc=$(cat "$WORK/rc")
e2e_assert "the second start ends at once" test "$rc" = 0
e2e_assert "the first keeps running" alive "$first"
e2e_assert "one show window" test "$(show_windows)" = 1
e2e_assert "the file is untouched" test "$(sha256sum "$ini")" = "$before"

# A killed instance leaves its socket file behind.
kill -9 "$first"
wait "$first" 2>/dev/null || true
e2e_start
third=$PELORIX_PID
e2e_wait_window "Pelorix ScreenSaver" 20 >/dev/null
e2e_assert "a start after a kill runs" alive "$third"
kill -9 "$third"
wait "$third" 2>/dev/null || true

# Two starts at the same moment.
e2e_start
a=$PELORIX_PID
e2e_start
b=$PELORIX_PID
e2e_wait_window "Pelorix ScreenSaver" 20 >/dev/null
for _ in $(seq 1 100); do
    { alive "$a" && alive "$b"; } || break
    sleep 0.1
done
running=0
for p in "$a" "$b"; do alive "$p" && running=$((running + 1)); done
e2e_assert "exactly one of two simultaneous starts runs" test "$running" = 1
e2e_assert "one show window" test "$(show_windows)" = 1
for p in "$a" "$b"; do
    if ! alive "$p"; then
        rc=0; wait "$p" 2>/dev/null || rc=$?
        e2e_assert "the other ended normally" test "$rc" = 0
    fi
done
