#!/usr/bin/env bash
# Measures the lock's guard (pelorix-lock) under a private Xvfb, with the test's fake child:
#   1. child death (SIGKILL / SIGSEGV) -> the new child's first frame on the screen (ms)
#   2. child death -> the first key that reaches the new child (ms; keys sent every 20 ms)
#   3. attacks on the cover (unmap, move, lower, shape, reparent, destroy, kill, and the
#      Composite overlay it lives in unmapped or shaped) -> cover
#      whole and on top again (ms)
#   4. keys, clicks and motions another client's focused window received during all of it
#      (must be 0)
#   5. the guard's processor time while the child waits (20 s), and while it animates at 30
#      frames a second (10 s), in % of one core
#   6. the guard's size: lines of lock/ (without tests), and lines that are code
# Usage: tools/lock_measure/measure.sh [BUILD_FOLDER] [ROUNDS]   (default: build, 5)
set -euo pipefail

SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$SRC/build}" && pwd)
ROUNDS=${2:-5}
GUARD=$BUILD/app/pelorix-lock
CHILD=$BUILD/tests/lock/lock_fake_child
XCLIENT=$BUILD/tests/lock/lock_x_client
for f in "$GUARD" "$CHILD" "$XCLIENT"; do
    [ -x "$f" ] || { echo "missing $f (build the project first)" >&2; exit 2; }
done

# shellcheck source=tests/shell/pelorix_lib.sh
. "$SRC/tests/shell/pelorix_lib.sh"
px_work_folder pelorix-lock-measure
px_start_xvfb 1024x768x24 || exit 2

count() { grep -cE "$2" "$1" || true; } # FILE PATTERN
cpu_percent() { # PID SECONDS: the share of one core, without the text around it
    px_cpu_percent "$2" px_ticks "$1" | cut -d' ' -f1
}
stats() { # label values...: min / median / max
    local label=$1
    shift
    printf '%s\n' "$@" | sort -n | awk -v label="$label" '
        { v[NR] = $1 } END { printf "%-52s min %7.1f  median %7.1f  max %7.1f  (n=%d)\n",
          label, v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}

"$XCLIENT" log "$WORK/logger.txt" >"$WORK/logger.out" &
PIDS+=($!)
px_wait_line "$WORK/logger.out" '^ready' 5
LOGGER_BASE=0

start_guard() { # LOG ARGS...
    local log=$1
    shift
    : >"$log"
    "$GUARD" --record-fd=3 --child="$CHILD" -- --log="$log" "$@" 2>>"$WORK/guard.err" \
        3<<<record= &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
    px_wait_line "$log" '^frame ' 10
}
stop_guard() {
    kill -TERM "$GUARD_PID"
    wait "$GUARD_PID" || echo "guard ended with $?" >&2
}

# 1 and 2: deaths. A guard takes four deaths in a minute and gives up at the fifth, so each
# guard here sees two.
frame_ms=()
key_ms=()
for round in $(seq "$ROUNDS"); do
    log=$WORK/child.$round.log
    start_guard "$log"
    for how in KILL SEGV; do
        frames=$(count "$log" '^frame ')
        keys=$(count "$log" '^key ')
        pid=$(grep '^start ' "$log" | tail -n1 | cut -d' ' -f2)
        death=$(px_now_ms)
        kill -s "$how" "$pid"
        # Keys until one reaches the new child (its start line is its own).
        for _ in $(seq 200); do
            if [ "$(grep '^start ' "$log" | tail -n1 | cut -d' ' -f2)" != "$pid" ] &&
                [ "$(count "$log" '^key ')" -gt "$keys" ]; then
                break
            fi
            xdotool key --delay 0 x
            sleep 0.02
        done
        px_wait_line "$log" "^frame " 5
        while [ "$(count "$log" '^frame ')" -le "$frames" ]; do sleep 0.01; done
        frame_ms+=($(($(grep '^frame ' "$log" | tail -n1 | cut -d' ' -f2) - death)))
        key_ms+=($(($(awk -v pid="$pid" '$1 == "start" { s = ($2 != pid) }
            s && $1 == "key" { print $NF; exit }' "$log") - death)))
    done
    stop_guard
done

# 3: attacks.
start_guard "$WORK/child.attacks.log"
declare -A attack_ms
for attack in unmap move lower shape reparent destroy unmap-overlay shape-overlay kill; do
    for _ in $(seq "$ROUNDS"); do
        out=$("$XCLIENT" "$attack")
        attack_ms[$attack]+="${out#restored_ms } "
    done
done

# 5: processor time, waiting (the fake child draws once and then only answers pings).
sleep 1
idle_cpu=$(cpu_percent "$GUARD_PID" 20)
stop_guard
start_guard "$WORK/child.animate.log" --animate=30
sleep 1
anim_cpu=$(cpu_percent "$GUARD_PID" 10)
stop_guard

got=$(($(wc -l <"$WORK/logger.txt") - LOGGER_BASE))
files=$(ls "$SRC"/lock/*.cpp "$SRC"/lock/*.h)
lines=$(cat $files | wc -l)
code=$(cat $files | awk '!/^[[:space:]]*$/ && !/^[[:space:]]*\/\//' | wc -l)
channel=$(cat "$SRC"/lock/channel.* "$SRC"/lock/unique_fd.h |
    awk '!/^[[:space:]]*$/ && !/^[[:space:]]*\/\//' | wc -l)

echo "pelorix-lock under Xvfb 1024x768, fake child, $ROUNDS rounds"
stats "child death -> new child's first frame presented (ms)" "${frame_ms[@]}"
stats "child death -> first key reaching the new child (ms)" "${key_ms[@]}"
for attack in unmap move lower shape reparent destroy unmap-overlay shape-overlay kill; do
    # shellcheck disable=SC2086
    stats "attack '$attack' -> cover whole and on top (ms)" ${attack_ms[$attack]}
done
echo "keys/clicks/motions another client received:          $got"
echo "guard CPU, child waiting (20 s; 1 tick = 0.05 %):      $idle_cpu % of a core"
echo "guard CPU, child animating 1024x768 at 30 fps (10 s):  $anim_cpu % of a core"
echo "guard size, lock/*.cpp lock/*.h:                       $lines lines, $code of code ($channel of them the channel)"
if [ -s "$WORK/guard.err" ]; then
    echo "guard's standard error:"
    cat "$WORK/guard.err"
fi
