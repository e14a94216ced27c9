#!/usr/bin/env bash
# Measures the show on the real program under a private Xvfb:
#   1. start -> first painted frame of the first transition (ms)
#   2. processor time used during a 10-second display wait (% of one core)
#   3. key press during a wait -> process gone (ms)
#   4. the same processor figure for a password-protected show, inside the lock: the lock
#      program and the show it runs together
#   5. in the lock, a key during a wait -> the password prompt shown (ms), ROUNDS times
#   6. in the lock, the show's death (SIGKILL, SIGSEGV) during a wait -> the prompt shown by
#      the new show after a key (Shift pressed every 20 ms from the death on), ROUNDS times but
#      at most 4 (a fifth death within a minute leaves the lock black for good)
#   7. on a 3840 x 2160 screen (the stage fitted to 2880 x 2160), for a few effects with more
#      passes than the display has frames: the interval between painted passes (median, 95th
#      percentile, worst), the time a pass spends drawing the effect and painting, how long
#      the title's and the pictures' transitions take, and the most memory resident
# Usage: tools/show_perf/measure.sh [PROGRAM_FOLDER] [ROUNDS]   (default: build/app, 5)
#        FOURK_EFFECTS="22 82" FOURK_SECONDS=30 tools/show_perf/measure.sh   (part 7's choice)
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

APP_SRC=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/app}
ROUNDS=${2:-5}
[ -x "$APP_SRC/pelorix" ] || { echo "no program in $APP_SRC" >&2; exit 2; }
WORK=$(mktemp -d /tmp/pelorix-perf.XXXXXX)
APP=$WORK/app
cp -a "$APP_SRC" "$APP"
# settings PWDENABLED [RECORD [TMRSPEED EFFECT GRAIN]]: a long display time by default, so that
# the wait after step 1 outlasts the measurement.
settings() {
cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=
PlayLength=${2:-}
PwdEnabled=$1
PwdMessage1=
PwdMessage2=
TmrSpeed=${3:-15}
EffectNum=${4:-22}
EffSpeed=10
EffGrain=${5:-10}
FitScreen=True
INI
}
settings False
export XDG_RUNTIME_DIR=$WORK/run HOME=$WORK/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

cleanup() {
    [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null || true
    [ -n "${XVFB:-}" ] && kill "$XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# start_xvfb GEOMETRY: a server of our own; it picks a free display itself (-displayfd).
start_xvfb() {
    [ -n "${XVFB:-}" ] && { kill "$XVFB" 2>/dev/null || true; wait "$XVFB" 2>/dev/null || true; }
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
    XVFB=$!
    local n
    for _ in $(seq 100); do
        n=$(head -n1 "$WORK/display" 2>/dev/null || true)
        if [ -n "$n" ]; then
            export DISPLAY=:$n
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        sleep 0.1
    done
    echo "could not start Xvfb" >&2
    exit 2
}

now_ms() { date +%s%3N; }
moment() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log" | head -n1; }
wait_for() { # wait_for WHAT SECONDS
    for _ in $(seq $(($2 * 100))); do
        [ -n "$(moment "$1")" ] && return 0
        sleep 0.01
    done
    echo "no '$1' within $2 s" >&2
    return 1
}

start_show() {
    (cd "$APP" && exec env PELORIX_SHOW_TRACE=1 QT_QPA_PLATFORM=xcb ./pelorix) 2>"$WORK/log" &
    PID=$!
}
# cpu_during_wait LABEL: processor time over 10 s of the display wait after step 1.
cpu_during_wait() {
    wait_for "display time starts" 30
    sleep 0.5
    local t0 t1 w0 w1 hz
    hz=$(getconf CLK_TCK)
    t0=$(ticks); w0=$(now_ms)
    sleep 10
    t1=$(ticks); w1=$(now_ms)
    awk -v t=$((t1 - t0)) -v hz="$hz" -v ms=$((w1 - w0)) -v what="$1" \
        'BEGIN { printf "processor during a 10 s wait%s: %.2f %% of one core (%d ticks of 1/%d s in %d ms)\n", what, 100 * t / hz / (ms / 1000), t, hz, ms }'
}
# ticks: processor time of the program and its children that run now (the lock's show).
ticks() {
    local sum=0 p
    for p in "$PID" $(pgrep -P "$PID" || true); do
        sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat")))
    done
    echo "$sum"
}

start_xvfb 1024x768x24
START=$(now_ms)
start_show
wait_for "first transition frame" 10
FIRST=$(moment "first transition frame")
echo "start to first transition frame: $((FIRST - START)) ms"

cpu_during_wait ""

K0=$(now_ms)
xdotool keydown space
wait "$PID" 2>/dev/null || true
K1=$(now_ms)
PID=
xdotool keyup space
KEY=$(moment "key pressed")
echo "key during the wait to process exit: $((K1 - KEY)) ms from the key's arrival," \
    "$((K1 - K0)) ms from starting xdotool"

# The protected show, inside the lock: the same wait, the lock and the show together.
salt=$(openssl rand -hex 16)
key=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:x" -kdfopt "hexsalt:$salt" \
    -kdfopt iter:100000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
settings True "pbkdf2-sha256\$100000\$$salt\$$key"
: >"$WORK/log"
start_show
cpu_during_wait " (protected, lock and show)"

count() { grep -c "^pelorix: $1 at" "$WORK/log" || true; }
# wait_count WHAT N SECONDS: until the trace has said WHAT N times.
wait_count() {
    for _ in $(seq $(($3 * 200))); do
        [ "$(count "$1")" -ge "$2" ] && return 0
        sleep 0.005
    done
    echo "no $2 x '$1' within $3 s; the trace ends:" >&2
    grep -v 'plugin does not' "$WORK/log" | tail -n 12 >&2
    return 1
}
at_nth() { sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "$WORK/log" | sed -n "$2p"; }
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "min %d, median %d, max %d ms (%d rounds)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'; }

# The prompt by a key in a wait, then Escape, ROUNDS times.
: >"$WORK/key.ms"
: >"$WORK/death.ms"
for round in $(seq "$ROUNDS"); do
    waits=$(count "display time starts")
    prompts=$(count "lock child shows 'Password'")
    K0=$(now_ms)
    xdotool key shift
    wait_count "lock child shows 'Password'" $((prompts + 1)) 10
    echo $(( $(at_nth "lock child shows 'Password'" $((prompts + 1))) - K0 )) >>"$WORK/key.ms"
    xdotool key Escape
    wait_count "display time starts" $((waits + 1)) 30
done
# The show's death in a wait, then a key every 20 ms until the new show's prompt; at most four
# times, as five deaths within a minute keep the lock black for good.
DEATHS=$((ROUNDS < 4 ? ROUNDS : 4))
for round in $(seq "$DEATHS"); do
    signal=KILL; [ $((round % 2)) = 0 ] && signal=SEGV
    prompts=$(count "lock child shows 'Password'")
    D0=$(now_ms)
    kill "-$signal" "$(pgrep -P "$PID" -x pelorix)"
    for _ in $(seq 500); do
        xdotool key shift
        [ "$(count "lock child shows 'Password'")" -gt "$prompts" ] && break
        sleep 0.02
    done
    echo $(( $(at_nth "lock child shows 'Password'" $((prompts + 1))) - D0 )) >>"$WORK/death.ms"
    waits=$(count "display time starts")
    xdotool key Escape
    wait_count "display time starts" $((waits + 1)) 30
done
echo "in the lock, key during a wait to the prompt: $(stats <"$WORK/key.ms")"
echo "in the lock, the show's death (SIGKILL/SIGSEGV) to its prompt: $(stats <"$WORK/death.ms")"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=

# 7. The show at 4K. Grain 2: every transition has more passes than frames, so each painted
# frame is a new pass and the intervals show the display's pace, not the effect's.
start_xvfb 3840x2160x24
for effect in ${FOURK_EFFECTS:-22 82 113}; do
    settings False "" 2 "$effect" 2
    : >"$WORK/log"
    start_show
    peak=0
    end=$(($(now_ms) + ${FOURK_SECONDS:-25} * 1000))
    while [ "$(now_ms)" -lt "$end" ]; do
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$PID/status" 2>/dev/null || echo 0)
        [ "${rss:-0}" -gt "$peak" ] && peak=$rss
        sleep 0.05
    done
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$PID/status")
    kill "$PID"
    wait "$PID" 2>/dev/null || true
    PID=
    echo "3840x2160, effect $effect, grain 2, length 1 s:"
    python3 - "$WORK/log" "$peak" "$hwm" <<'PY'
import re, statistics, sys
intervals, transitions = [], []
line_re = re.compile(r"transition (\d) passes (\d+) frames (\d+) took ([\d.]+) ms "
                     r"work ([\d.]+) ms effect ([\d.]+) ms intervals ([\d.,]*)")
for line in open(sys.argv[1]):
    m = line_re.search(line)
    if not m:
        continue
    image, passes, frames = int(m[1]), int(m[2]), int(m[3])
    took, work, effect = float(m[4]), float(m[5]), float(m[6])
    values = [float(v) for v in m[7].split(",") if v]
    transitions.append((image, passes, frames, took, work, effect))
    # The first interval runs from the transition's start, not from a pass.
    intervals += values[1:]
if not intervals:
    sys.exit("  no transitions traced")
intervals.sort()
def at(p):
    return intervals[min(len(intervals) - 1, int(p * len(intervals)))]
print(f"  pass interval over {len(intervals)} passes: median {at(0.5):.2f} ms, "
      f"95th percentile {at(0.95):.2f} ms, worst {intervals[-1]:.2f} ms")
many = [t for t in transitions if t[2] > 1]
print(f"  per pass: effect {statistics.median(t[5] for t in many):.2f} ms, painting "
      f"{statistics.median(t[4] - t[5] for t in many):.2f} ms (medians over "
      f"{len(many)} transitions; worst means {max(t[5] for t in many):.2f} and "
      f"{max(t[4] - t[5] for t in many):.2f} ms)")
names = {1: "title", 2: "caption strip", 3: "picture", 4: "picture"}
seen = {}
for image, passes, frames, took, work, effect in transitions:
    seen.setdefault(names[image], []).append(took)
print("  transitions (ms): " + "; ".join(
    f"{name} {min(v):.0f} to {max(v):.0f}" for name, v in seen.items()))
print(f"  resident memory: most {int(sys.argv[2]) / 1024:.1f} MB sampled, "
      f"{int(sys.argv[3]) / 1024:.1f} MB high-water mark")
PY
done
