#!/usr/bin/env bash
# The guard's ext-session-lock-v1 path, against a compositor of the tests' own (no compositor
# in Debian 12 offers that protocol), which holds the guard to the protocol's rules: the lock
# and a lock surface of the right size on every output, outputs that come, go and change
# scale, the child's frame on the first output and black on the others, keys and the pointer
# to the child, a killed child that leaves the session locked, a lock refused for a while (the
# notice), the unlock on the child's word only, a guard killed while locked that leaves the
# compositor locked, and a lock the compositor ends after granting it, which ends the guard.
. "$(dirname "$0")/../e2e/lib.sh"
APP=$1
HELPERS=$3
COMPOSITOR=$HELPERS/lock_session_lock_compositor
FAKE_CHILD=$HELPERS/lock_fake_child
GUARD=$APP/pelorix-lock
for f in "$COMPOSITOR" "$FAKE_CHILD" "$GUARD"; do
    [ -x "$f" ] || e2e_fail "missing $f"
done
WORK=$(mktemp -d /tmp/pelorix-sl.XXXXXX)
PIDS=()
cleanup() {
    local rc=$?
    exec 7>&- 2>/dev/null || true
    for p in "${PIDS[@]:-}"; do
        [ -n "$p" ] && kill -KILL "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if [ $rc -ne 0 ]; then
        echo "e2e: work folder kept at $WORK" >&2
    else
        rm -rf "$WORK"
    fi
    exit $rc
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$WORK/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=pelorix-session-lock
unset DISPLAY

OUT=$WORK/compositor.log
# start_compositor [REFUSALS]: the compositor with outputs 1 (1024x768) and 2 (800x600).
start_compositor() {
    exec 7>&- 2>/dev/null || true
    rm -f "$WORK/in" "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.lock"
    mkfifo "$WORK/in"
    : >"$OUT"
    "$COMPOSITOR" "$WAYLAND_DISPLAY" 1024x768 800x600 <"$WORK/in" >"$OUT" 2>&1 &
    COMPOSITOR_PID=$!
    PIDS+=("$COMPOSITOR_PID")
    exec 7>"$WORK/in"
    wait_line '^ready' 5 || e2e_fail "the compositor did not start"
    [ -z "${1:-}" ] || say "refuse $1"
}
say() {
    local before
    before=$(count '^(done|error) ')
    echo "$1" >&7
    for _ in $(seq 100); do
        [ "$(count '^(done|error) ')" -gt "$before" ] && return 0
        sleep 0.02
    done
    e2e_fail "the compositor did not take '$1'"
}
count() { grep -cE "$1" "${2:-$OUT}" 2>/dev/null || true; }
wait_line() {
    local pattern=$1 limit=${2:-10} file=${3:-$OUT} min=${4:-1}
    for _ in $(seq $((limit * 50))); do
        [ "$(count "$pattern" "$file")" -ge "$min" ] && return 0
        sleep 0.02
    done
    echo "e2e: no '$pattern' in $file within ${limit}s" >&2
    return 1
}
start_guard() {
    CHILD_LOG=$WORK/child.$RANDOM.log
    : >"$CHILD_LOG"
    GUARD_ERR=$WORK/guard.$RANDOM.err
    "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- --log="$CHILD_LOG" --unlock-key=u \
        2>"$GUARD_ERR" 3<<<record= &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
}
no_protocol_error() { [ "$(count '^error ')" = 0 ]; }

# --- Locking, one lock surface per output, the frame on the first ------------------------
start_compositor
start_guard
wait_line '^locked 1$' 5 || e2e_fail "no lock"
wait_line '^commit 1 1024x768 scale 1 centre 2060a0$' 10 || e2e_fail "the child's frame is not on output 1"
e2e_assert "the guard locked the session" grep -qx 'locked 1' "$OUT"
e2e_assert "a lock surface on output 1, its size" grep -qx 'lock-surface 1 1024x768' "$OUT"
e2e_assert "a lock surface on output 2, its size" grep -qx 'lock-surface 2 800x600' "$OUT"
e2e_assert "output 2 shows black" grep -qx 'commit 2 800x600 scale 1 centre 000000' "$OUT"
e2e_assert "output 2 never shows the frame" test "$(count '^commit 2 .* centre 2060a0')" = 0
e2e_assert "the child's frame is the first output's size" grep -qx 'configure 1024x768' "$CHILD_LOG"

# --- Outputs that come, go, and change scale ----------------------------------------------
say "add-output 640 480"
wait_line '^commit 3 640x480 scale 1 centre 000000$' 5 || e2e_fail "no cover on the new output"
e2e_assert "the new output gets a lock surface" grep -qx 'lock-surface 3 640x480' "$OUT"
say "remove-output 2"
wait_line '^lock-surface-gone 2$' 5 || e2e_fail "the lock surface of the removed output stays"
e2e_assert "the removed output's lock surface goes" grep -qx 'lock-surface-gone 2' "$OUT"
say "scale 1 2"
wait_line '^configure 2048x1536$' 5 "$CHILD_LOG" || e2e_fail "the child's frame did not follow the scale"
wait_line '^commit 1 2048x1536 scale 2 centre 2060a0$' 10 || e2e_fail "no frame at scale 2"
e2e_assert "at scale 2 the frame fills a buffer of twice the size" \
    grep -qx 'commit 1 2048x1536 scale 2 centre 2060a0' "$OUT"

# --- Input ---------------------------------------------------------------------------------
say "key 30"
wait_line '^key 97 \[a\] 0 press' 5 "$CHILD_LOG" || e2e_fail "the key did not reach the child"
e2e_assert "a key reaches the child with its keysym and text" grep -q '^key 97 \[a\] 0 press' "$CHILD_LOG"
e2e_assert "and its release" grep -q '^key 97 \[a\] 0 release' "$CHILD_LOG"
say "motion 100 50"
wait_line '^motion 200 100$' 5 "$CHILD_LOG" || e2e_fail "no motion in frame pixels"
e2e_assert "pointer positions come in the frame's pixels (scale 2)" grep -qx 'motion 200 100' "$CHILD_LOG"
say "click"
wait_line '^button 1 press' 5 "$CHILD_LOG" || e2e_fail "no click"
e2e_assert "a click reaches the child as button 1" grep -q '^button 1 release' "$CHILD_LOG"

# --- A killed child: still locked, a new child ---------------------------------------------
CHILD=$(grep '^start ' "$CHILD_LOG" | tail -n1 | cut -d' ' -f2)
COMMITS=$(count '^commit 1 .* centre 2060a0$')
kill -KILL "$CHILD"
wait_line '^start ' 10 "$CHILD_LOG" 2 || e2e_fail "no new child"
e2e_assert "a killed child does not unlock" test "$(count '^unlocked ')" = 0
e2e_assert "the lock surfaces stay" test "$(count '^lock-surface-gone 1$')" = 0
wait_line '^commit 1 .* centre 2060a0$' 10 "$OUT" $((COMMITS + 1)) || e2e_fail "the new child's frame is not on output 1"
e2e_assert "black between the two children" grep -qx 'commit 1 2048x1536 scale 2 centre 000000' "$OUT"
say "key 30"
wait_line '^key 97 \[a\] 0 press' 5 "$CHILD_LOG" 2 || e2e_fail "the key did not reach the new child"
e2e_assert "the new child gets the keys" test "$(count '^key 97 \[a\] 0 press' "$CHILD_LOG")" = 2

# --- The show's output goes: the show moves to the one left, at its size ------------------
say "remove-output 1"
wait_line '^configure 640x480$' 5 "$CHILD_LOG" || e2e_fail "the child's frame did not move to output 3"
wait_line '^commit 3 640x480 scale 1 centre 2060a0$' 10 || e2e_fail "the frame is not on output 3"
e2e_assert "the show moves to the output left, at its size" grep -qx 'commit 3 640x480 scale 1 centre 2060a0' "$OUT"

# --- The child's Unlock ends it ------------------------------------------------------------
say "key 22"
e2e_wait_exit "$GUARD_PID" 10 >"$WORK/status"
e2e_assert "the child's Unlock ends the guard with status 0" test "$(cat "$WORK/status")" = 0
e2e_assert "it unlocked the session before it went" \
    bash -c "grep -n '' '$OUT' | grep -E 'unlocked 1|client-gone' | head -n1 | grep -q 'unlocked 1'"
e2e_assert "and the compositor saw it go unlocked" grep -qx 'client-gone unlocked' "$OUT"
e2e_assert "no protocol error all along" no_protocol_error

# --- Refused for a while (another locker holds the session) --------------------------------
start_compositor 40
start_guard
wait_line '^finished 20$' 10 || e2e_fail "the guard stopped asking for the lock"
e2e_assert "no child runs while the lock is refused" test "$(count '^start ' "$CHILD_LOG")" = 0
wait_line '^locked 41$' 15 || e2e_fail "the guard never got the lock"
e2e_assert "each refused lock was destroyed, not left" test "$(count '^lock-destroyed ')" = 40
e2e_assert "after two seconds the guard said why it waits" grep -q 'another program holds the session lock' "$GUARD_ERR"
wait_line '^commit 1 1024x768 scale 1 centre 2060a0$' 10 || e2e_fail "no frame once locked"

# --- A guard killed while locked leaves the session locked ---------------------------------
kill -KILL "$GUARD_PID"
wait_line '^client-gone ' 5 || e2e_fail "the compositor did not see the guard go"
e2e_assert "a guard killed while locked leaves the compositor locked" grep -qx 'client-gone locked' "$OUT"
e2e_assert "no protocol error all along" no_protocol_error

# --- The compositor ends the lock it granted: the guard ends, and asks for no new lock ------
start_compositor
start_guard
wait_line '^locked 1$' 5 || e2e_fail "no lock"
wait_line '^commit 1 1024x768 scale 1 centre 2060a0$' 10 || e2e_fail "no frame once locked"
CHILD=$(grep '^start ' "$CHILD_LOG" | tail -n1 | cut -d' ' -f2)
say "finish"
e2e_wait_exit "$GUARD_PID" 10 >"$WORK/status"
e2e_assert "a lock the compositor ends ends the guard with status 1" test "$(cat "$WORK/status")" = 1
e2e_assert "the guard says why" grep -q 'the compositor ended the session lock; ending' "$GUARD_ERR"
e2e_assert "it asked for no new lock" test "$(count '^lock ')" = 1
e2e_assert "the ended lock is given back as the protocol asks (unlock_and_destroy)" grep -qx 'unlocked 1' "$OUT"
e2e_assert "the child is gone too" bash -c "! kill -0 $CHILD 2>/dev/null"
e2e_assert "no protocol error all along" no_protocol_error
echo "lock_wayland_session_lock: all passed"
