#!/usr/bin/env bash
# The guard when its child dies or hangs: the screen stays covered and the other client gets
# nothing, a new child draws and takes keys within a second; after five deaths in a minute
# it says why on the cover and tries again 10 s later; SIGTERM and SIGINT end the lock with 0,
# also when the child will not end.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/lock_lib.sh"
lock_init "$@"
lock_start_logger

lock_start --segv-key=s --abort-key=a --hang-key=h --exit-key=e --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10

# lock_death HOW: ends the current child that way and checks the new one.
lock_death() {
    local how=$1 frames start
    frames=$(lock_frames)
    start=$(date +%s%3N)
    case $how in
    SIGKILL | SIGSEGV | SIGABRT) kill -s "${how#SIG}" "$(lock_child_pid)" ;;
    segv-key) xdotool key s ;;
    abort-key) xdotool key a ;;
    exit-key) xdotool key e ;;
    hang-key) xdotool key h ;;
    esac
    e2e_shot "$WORK/death-$how.png"
    e2e_assert "$how: the screen stays covered" lock_covered "$WORK/death-$how.png"
    for _ in $(seq 500); do
        [ "$(lock_frames)" -gt "$frames" ] && break
        sleep 0.02
    done
    e2e_assert "$how: a new child draws its frame" [ "$(lock_frames)" -gt "$frames" ]
    echo "# $how: new frame $(($(grep '^frame ' "$CHILD_LOG" | tail -n1 | cut -d' ' -f2) - start)) ms after the death"
    e2e_assert "$how: keys reach the new child" lock_key_reaches_child b
    e2e_assert "$how: the guard still locks" kill -0 "$GUARD_PID"
}

for how in SIGKILL SIGSEGV SIGABRT segv-key; do
    lock_death $how
done
# The fifth death in this minute: no new child for 10 s, and the cover says why and the ways
# back; then a new child, whose keys work.
frames=$(lock_frames)
died=$(date +%s%3N)
xdotool key a
lock_wait_for "$WORK/guard.err" 'within a minute' 5
e2e_assert "after five deaths in a minute the guard says why, in one line" \
    [ "$(grep -c 'ended 5 times within a minute.*tried again in 10 s$' "$WORK/guard.err")" = 1 ]
for _ in $(seq 100); do
    e2e_shot "$WORK/given-up.png"
    [ "$(lock_pixels "$WORK/given-up.png" '#ffffff')" -gt 1000 ] && break
    sleep 0.05
done
e2e_assert "given up, the cover shows the notice in white" \
    [ "$(lock_pixels "$WORK/given-up.png" '#ffffff')" -gt 1000 ]
e2e_assert "given up, the screen stays covered" lock_covered "$WORK/given-up.png"
xdotool key x key u
e2e_assert "given up, it stays locked" kill -0 "$GUARD_PID"
e2e_assert "no new child before the wait" [ "$(lock_frames)" = "$frames" ]
for _ in $(seq 750); do
    [ "$(lock_frames)" -gt "$frames" ] && break
    sleep 0.02
done
e2e_assert "after the wait a new child draws" [ "$(lock_frames)" -gt "$frames" ]
drew=$(grep '^frame ' "$CHILD_LOG" | tail -n1 | cut -d' ' -f2)
e2e_assert "not before 10 s" [ $((drew - died)) -ge 9900 ]
e2e_assert "the new child takes keys" lock_key_reaches_child b
took=$(($(date +%s%3N) - died))
echo "# fifth death to a child that draws: $((drew - died)) ms; to one that has taken a key: $took ms"
kill -TERM "$GUARD_PID"
lock_wait_gone "$GUARD_PID" 5
e2e_assert "SIGTERM ends the guard with 0" [ "$E2E_RC" = 0 ]

: >"$WORK/guard.err"
lock_start --hang-key=h --exit-key=e --unlock-key=u
lock_wait_for "$CHILD_LOG" '^frame ' 10
lock_death exit-key
lock_death hang-key
e2e_assert "the other client's window received nothing during the locks so far" \
    [ "$(lock_logger_got)" = 0 ]
xdotool keydown u
lock_wait_gone "$GUARD_PID" 10
e2e_assert "after a hang, the new child's Unlock ends the guard with 0" [ "$E2E_RC" = 0 ]
# The unlocking key's release reaches the desktop, after the lock: counting starts afresh.
xdotool keyup u
lock_wait_for "$LOGGER_LOG" '^keyup' 5
LOGGER_BASE=$(wc -l <"$LOGGER_LOG")

# SIGTERM reaches the child (which saves and ends), then the guard ends with 0.
lock_start
lock_wait_for "$CHILD_LOG" '^frame ' 10
kill -TERM "$GUARD_PID"
lock_wait_gone "$GUARD_PID" 10
e2e_assert "SIGTERM ends the guard with 0" [ "$E2E_RC" = 0 ]
e2e_assert "the child heard SIGTERM first" grep -q '^term' "$CHILD_LOG"

# A child that will not end on SIGTERM is killed after 5 s; SIGINT works like SIGTERM.
lock_start --ignore-term
lock_wait_for "$CHILD_LOG" '^frame ' 10
child=$(lock_child_pid)
start=$(date +%s%3N)
kill -INT "$GUARD_PID"
lock_wait_gone "$GUARD_PID" 10
took=$(($(date +%s%3N) - start))
echo "# SIGINT with a child that ignores SIGTERM: guard gone after $took ms"
e2e_assert "SIGINT ends the guard with 0" [ "$E2E_RC" = 0 ]
e2e_assert "the guard waited for the child, up to 5 s" [ "$took" -ge 4500 ] && [ "$took" -lt 9000 ]
e2e_assert "the stubborn child is gone" bash -c "! kill -0 $child 2>/dev/null"

e2e_assert "the other client's window received nothing during any lock" \
    [ "$(lock_logger_got)" = 0 ]
e2e_assert "each of the two deaths said once on standard error, and nothing else" \
    [ "$(grep -c "^pelorix-lock: the show's program ended (.*); starting it again$" "$WORK/guard.err")" = 2 ] &&
    [ "$(wc -l <"$WORK/guard.err")" = 2 ]
e2e_assert "the hang is named as such" grep -q "ended (it stopped answering" "$WORK/guard.err"
