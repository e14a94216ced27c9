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
#   8. a table of key -> reaction by phase of the script (title zoom, strip zoom, strip exit,
#      title implode, picture entry and exit, wait), for the usual settings and for the longest
#      transitions (EffSpeed=32767) and the finest grain (EffGrain=0): without a password the
#      show window closed and the process gone, with one (in the lock) the prompt shown
# Usage: tools/show_perf/measure.sh [PROGRAM_FOLDER] [ROUNDS]   (default: build/app, 5)
#   PARTS="7 8" picks the parts (default: all; 1-3 and 4-6 run as groups, so any of 1, 2, 3
#   runs all three);
#   FOURK_EFFECTS="22 82" FOURK_SECONDS=30 set part 7's effects and seconds per effect;
#   SETTINGS="usual speed grain" picks the rows of part 8's table;
#   CPUS=10-13 (the default) runs the servers and the shows on those cores (taskset), away
#   from builds on the others; CPUS= (empty) runs them anywhere.
# The program prints its timing moments on standard error when PELORIX_SHOW_TRACE is set.
set -euo pipefail

APP_SRC=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/app}
set -euo pipefail

APP_SRC=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/app}
ROUNDS=${2:-5}
PARTS=${PARTS:-1 2 3 4 5 6 7 8}
CPUS=${CPUS-10-13}
[ -x "$APP_SRC/pelorix" ] || { echo "no program in $APP_SRC" >&2; exit 2; }
# shellcheck source=tests/shell/pelorix_lib.sh
. "$(cd "$(dirname "$0")/../.." && pwd)/tests/shell/pelorix_lib.sh"
px_pin_cores "$CPUS"
part() { [[ " $PARTS " == *" $1 "* ]]; }
px_work_folder pelorix-perf
px_copy_app "$APP_SRC"
PX_SHOW_LOG=$WORK/log
PX_TRACE=1
# settings PWDENABLED [RECORD [TMRSPEED EFFECT GRAIN [EFFSPEED]]]: a long display time by
# default, so that the wait after step 1 outlasts the measurement.
settings() {
    px_settings "PlayLength=${2:-}" "PwdEnabled=$1" "TmrSpeed=${3:-15}" "EffectNum=${4:-22}" \
        "EffSpeed=${6:-10}" "EffGrain=${5:-10}" FitScreen=True
}

# start_xvfb GEOMETRY: the server of that size, kept while the size stays.
start_xvfb() {
    [ "${XVFB_GEOMETRY:-}" = "$1" ] && return 0
    px_stop_xvfb
    px_start_xvfb "$1" || exit 2
    XVFB_GEOMETRY=$1
}

# cpu_during_wait LABEL: processor time over 10 s of the display wait after step 1, of the
# program and its children that run now (the lock's show).
cpu_during_wait() {
    px_wait_moment "display time starts" 30
    sleep 0.5
    echo "processor during a 10 s wait$1: $(px_cpu_percent 10 px_ticks_family "$PELORIX_PID")"
}
# show_record PASSWORD (a password record as the program stores it) from the end-to-end tests'
# helpers.
# shellcheck source=tests/e2e/show_lib.sh
. "$(cd "$(dirname "$0")/../.." && pwd)/tests/e2e/show_lib.sh"

# --- 1-3. The unprotected show ----------------------------------------------------------------
if part 1 || part 2 || part 3; then
    start_xvfb 1024x768x24
    settings False
    : >"$WORK/log"
    START=$(px_now_ms)
    px_start_show
    px_wait_moment "first transition frame" 10
    FIRST=$(px_moment "first transition frame")
    echo "start to first transition frame: $((FIRST - START)) ms"

    cpu_during_wait ""

    K0=$(px_now_ms)
    xdotool keydown space
    wait "$PELORIX_PID" 2>/dev/null || true
    K1=$(px_now_ms)
    PELORIX_PID=
    xdotool keyup space
    KEY=$(px_moment "key pressed")
    echo "key during the wait to process exit: $((K1 - KEY)) ms from the key's arrival," \
        "$((K1 - K0)) ms from starting xdotool"
fi

# --- 4-6. The protected show, inside the lock ---------------------------------------------------
if part 4 || part 5 || part 6; then
    start_xvfb 1024x768x24
    # The same wait, the lock and the show together.
    settings True "$(show_record x)"
    : >"$WORK/log"
    px_start_show
    cpu_during_wait " (protected, lock and show)"

    # The prompt by a key in a wait, then Escape, ROUNDS times.
    : >"$WORK/key.ms"
    : >"$WORK/death.ms"
    for round in $(seq "$ROUNDS"); do
        waits=$(px_moments "display time starts")
        prompts=$(px_moments "lock child shows 'Password'")
        K0=$(px_now_ms)
        xdotool key shift
        px_wait_moments "lock child shows 'Password'" $((prompts + 1)) 10
        echo $(( $(px_moment_nth "lock child shows 'Password'" $((prompts + 1))) - K0 )) >>"$WORK/key.ms"
        xdotool key Escape
        px_wait_moments "display time starts" $((waits + 1)) 30
    done
    # The show's death in a wait, then a key every 20 ms until the new show's prompt; at most
    # four times, as five deaths within a minute keep the lock black for good.
    DEATHS=$((ROUNDS < 4 ? ROUNDS : 4))
    for round in $(seq "$DEATHS"); do
        signal=KILL; [ $((round % 2)) = 0 ] && signal=SEGV
        prompts=$(px_moments "lock child shows 'Password'")
        D0=$(px_now_ms)
        kill "-$signal" "$(pgrep -P "$PELORIX_PID" -x pelorix)"
        for _ in $(seq 500); do
            xdotool key shift
            [ "$(px_moments "lock child shows 'Password'")" -gt "$prompts" ] && break
            sleep 0.02
        done
        echo $(( $(px_moment_nth "lock child shows 'Password'" $((prompts + 1))) - D0 )) >>"$WORK/death.ms"
        waits=$(px_moments "display time starts")
        xdotool key Escape
        px_wait_moments "display time starts" $((waits + 1)) 30
    done
    echo "in the lock, key during a wait to the prompt: $(px_stats <"$WORK/key.ms")"
    echo "in the lock, the show's death (SIGKILL/SIGSEGV) to its prompt: $(px_stats <"$WORK/death.ms")"
    px_stop_show
fi

# --- 7. The show at 4K ------------------------------------------------------------------------
# Grain 2: every transition has more passes than frames, so each painted frame is a new pass and
# the intervals show the display's pace, not the effect's.
if part 7; then
    start_xvfb 3840x2160x24
    for effect in ${FOURK_EFFECTS:-22 82 113}; do
        settings False "" 2 "$effect" 2
        : >"$WORK/log"
        px_start_show
        peak=0
        end=$(($(px_now_ms) + ${FOURK_SECONDS:-25} * 1000))
        while [ "$(px_now_ms)" -lt "$end" ]; do
            rss=$(awk '/^VmRSS/ {print $2}' "/proc/$PELORIX_PID/status" 2>/dev/null || echo 0)
            [ "${rss:-0}" -gt "$peak" ] && peak=$rss
            sleep 0.05
        done
        hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$PELORIX_PID/status")
        # The show ends its running transition at once when it is told to end; that shortened
        # transition, traced after this line, is no measure of the show.
        traced=$(wc -l <"$WORK/log")
        px_stop_show
        echo "3840x2160, effect $effect, grain 2, length 1 s:"
        python3 - "$WORK/log" "$peak" "$hwm" "$traced" <<'PY'
import itertools, re, statistics, sys
intervals, transitions = [], []
line_re = re.compile(r"transition (\d) passes (\d+) frames (\d+) took ([\d.]+) ms "
                     r"work ([\d.]+) ms effect ([\d.]+) ms intervals ([\d.,]*)")
for line in itertools.islice(open(sys.argv[1]), int(sys.argv[4])):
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
fi

# --- 8. Key to reaction by phase ---------------------------------------------------------------

# The log line (number:text) of the first moment WHAT after line AFTER, if any.
line_after() { # line_after AFTER WHAT
    awk -v after="$1" -v what="$2" \
        'NR > after && index($0, "pelorix: " what " at ") == 1 { print NR ":" $0; exit }' \
        "$WORK/log"
}
ms_of() { sed -n 's/.* at \([0-9]*\) ms$/\1/p' <<<"$1"; }

# phase_settings PWDENABLED EFFSPEED EFFGRAIN: a display time of 2 s, effect 22.
phase_settings() {
    local record=
    [ "$1" = True ] && record=$RECORD
    settings "$1" "$record" 2 22 "$3" "$2"
}

# phase_run PWD SPEED GRAIN STEP WHAT: starts a show, presses a key 100 ms after the moment
# WHAT (an operation or "display time starts") of step STEP and prints one table row.
phase_run() {
    local pwd=$1 speed=$2 grain=$3 step=$4 what=$5 stepline="" at="" key k0 exit_ms
    phase_settings "$pwd" "$speed" "$grain"
    : >"$WORK/log"
    px_start_show
    for _ in $(seq 6000); do
        stepline=$(line_after 0 "step $step")
        [ -n "$stepline" ] && at=$(line_after "${stepline%%:*}" "$what")
        [ -n "$at" ] && break
        sleep 0.01
    done
    if [ -z "$at" ]; then
        echo "no '$what' in step $step within 60 s" >&2
        px_stop_show
        echo "-"
        return
    fi
    sleep 0.1
    k0=$(px_now_ms)
    xdotool key space
    local reacted=""
    local want="show closed"
    [ "$pwd" = True ] && want="lock child shows 'Password'"
    # Up to 30 s: the longest transition lasts 10 s, and a slow reaction is a number too.
    for _ in $(seq 6000); do
        reacted=$(px_moment "$want")
        [ -n "$reacted" ] && break
        sleep 0.005
    done
    key=$(px_moment "key pressed")
    if [ "$pwd" = True ]; then
        px_stop_show
        exit_ms="-"
    else
        wait "$PELORIX_PID" 2>/dev/null || true
        exit_ms=$(($(px_now_ms) - key))
    fi
    PELORIX_PID=
    # Did the phase still run when the key arrived? Any later step moment before the key
    # means it had ended.
    local keyline over=""
    keyline=$(grep -n "^pelorix: key pressed at" "$WORK/log" | head -n1 | cut -d: -f1)
    if awk -v from="${at%%:*}" -v to="$keyline" \
        'NR > from && NR < to && /^pelorix: (op |step |display time starts)/ { found = 1 }
         END { exit !found }' "$WORK/log"; then
        over=" (phase over)"
    fi
    if [ -z "$reacted" ] || [ -z "$key" ]; then
        echo "no reaction within 30 s"
        return
    fi
    echo "$((reacted - key)) ms after arrival, $((reacted - k0)) ms after xdotool, +$((key - $(ms_of "$at"))) ms into the phase, exit $exit_ms ms$over"
}

if part 8; then
    # The password "secret", for the protected rows.
    RECORD=$(show_record secret)
    start_xvfb 1024x768x24
    PHASES=(
        "title zoom|1|op 1.visible 1"
        "strip zoom|1|op 2.visible 1"
        "wait|1|display time starts"
        "strip exit|2|op 2.refresh"
        "title implode|2|op 1.refresh"
        "picture entry|2|op 3.visible 1"
        "picture exit|3|op 3.refresh"
    )
    declare -A SPEED=([usual]=10 [speed]=32767 [grain]=10)
    declare -A GRAIN=([usual]=10 [speed]=10 [grain]=0)
    declare -A LABEL=([usual]="EffSpeed=10 EffGrain=10" [speed]="EffSpeed=32767" [grain]="EffGrain=0")

    echo
    echo "key -> reaction by phase (unprotected: show window closed; protected: prompt shown)"
    for row in ${SETTINGS:-usual speed grain}; do
        for pwd in False True; do
            echo "== ${LABEL[$row]}, protection $pwd"
            for phase in "${PHASES[@]}"; do
                IFS='|' read -r name step what <<<"$phase"
                printf '  %-14s %s\n' "$name" \
                    "$(phase_run "$pwd" "${SPEED[$row]}" "${GRAIN[$row]}" "$step" "$what")"
            done
        done
    done
fi
