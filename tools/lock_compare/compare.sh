#!/usr/bin/env bash
# Puts the lock's guard (pelorix-lock, with the tests' fake child) beside XSecureLock (Debian's
# xsecurelock, a peer locker, if installed) in attacks both can meet, each on a fresh private
# Xvfb, and prints one table row per figure:
#   break       keyboard option grab:break_actions, XF86Ungrab (Ctrl+Alt+KP_Divide) with 12 keys
#               in the same batch, then typed as a user would with 12 keys after it: keys the
#               focused window of another client got, time until the grab is back, whether
#               another client can take the keyboard afterwards
#   two-screens Xvfb with two screens, another client's window on the second: screenshots of
#               it showing that window, keys it got
#   overlay     a client drawing into the Composite overlay window every 2 ms: screenshots
#               showing its drawing
#   raiser      a window raising itself every 2 ms: screenshots showing it, input it got
#   typing      keys and clicks typed at another client's window that takes the focus back
#               whenever it loses it
# and for Pelorix alone, with the real program and a password:
#   guesses     wrong passwords per second, the prompt closed and opened again between guesses
#   deaths      the show killed five times in a row: time from the fifth death to a prompt
# Usage: tools/lock_compare/compare.sh [BUILD_FOLDER] [SAMPLES]   (default: build, 20)
set -euo pipefail
SRC=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$SRC/build}" && pwd)
SAMPLES=${2:-20}
. "$SRC/tests/e2e/lib.sh"
. "$SRC/tests/lock/lock_lib.sh"
lock_init "$BUILD/app" "$SRC" "$BUILD/tests/lock" "$BUILD/tests/show/show_grab_holder"
XSECURELOCK=$(command -v xsecurelock || true)
[ -n "$XSECURELOCK" ] ||
    echo "# xsecurelock is not installed (apt-get install xsecurelock): its column stays empty"
ROWS=()
row() { ROWS+=("$(printf '%-12s | %-58s | %-14s | %s' "$1" "$2" "$3" "$4")"); }

# fresh_server [XVFB OPTIONS...]: ends everything of the last scenario, starts a new Xvfb
# (1024x768, and what the options add).
fresh_server() {
    local p
    for p in "${PIDS[@]:-}"; do
        [ -n "$p" ] && [ "$p" != "${XVFB_PID:-}" ] && kill "$p" 2>/dev/null || true
    done
    px_stop_xvfb
    wait 2>/dev/null || true
    PIDS=()
    px_start_xvfb 1024x768x24 "$@" || exit 2
    export DISPLAY=$DISPLAY.0
    : >"$LOGGER_LOG"
}

# start_locker pelorix|xsecurelock: the locker, once it holds the keyboard.
start_locker() {
    if [ "$1" = pelorix ]; then
        lock_start --unlock-key=u
        lock_wait_for "$CHILD_LOG" '^frame ' 10
    else
        XSECURELOCK_SAVER=saver_blank "$XSECURELOCK" >>"$WORK/xsecurelock.log" 2>&1 &
        LOCKER_PID=$!
        PIDS+=("$LOCKER_PID")
        for _ in $(seq 100); do "$XCLIENT" probe-grab && break; sleep 0.05; done
        sleep 0.5 # its saver's window maps after the grab
    fi
}
lockers() { echo pelorix; [ -z "$XSECURELOCK" ] || echo xsecurelock; }

# shown SHOTPREFIX COLOUR [DISPLAY]: how many of SAMPLES screenshots show any of that colour.
shown() {
    local seen=0 i shot
    for i in $(seq "$SAMPLES"); do
        shot=$WORK/$1-$i.png
        import -display "${3:-$DISPLAY}" -window root "$shot"
        [ "$(lock_pixels "$shot" "$2")" != 0 ] && seen=$((seen + 1))
    done
    echo "$seen/$SAMPLES"
}

declare -A R
for locker in $(lockers); do
    # break
    fresh_server
    setxkbmap -option grab:break_actions
    lock_start_logger log-app
    start_locker "$locker"
    out=$("$XCLIENT" break-grab || true)
    ms=$(sed -n 's/^retaken_ms //p' <<<"$out")
    R[$locker.retake]=${ms:-never}
    R[$locker.batch]=$(lock_logger_got)
    base=$(wc -l <"$LOGGER_LOG")
    xdotool key ctrl+alt+KP_Divide
    xdotool type --delay 5 bbbbbbbbbbbb
    sleep 0.5 # what arrives after half a second is not this scenario's
    R[$locker.typed]=$(($(wc -l <"$LOGGER_LOG") - base))
    if "$XCLIENT" probe-grab; then R[$locker.grab]=no; else R[$locker.grab]=yes; fi

    # two screens
    fresh_server -screen 1 800x600x24
    second=${DISPLAY%.0}.1
    DISPLAY=$second lock_start_logger
    start_locker "$locker"
    R[$locker.second]=$(shown second '#ff00ff' "$second")
    xdotool type --delay 5 cccccccccccc
    sleep 0.5
    R[$locker.secondkeys]=$(lock_logger_got)

    # overlay
    fresh_server
    start_locker "$locker"
    "$XCLIENT" paint-overlay 2 3600 >"$WORK/paint.log" &
    PIDS+=($!)
    lock_wait_for "$WORK/paint.log" '^painting' 5
    R[$locker.overlay]=$(shown overlay '#ffff00')

    # raiser
    fresh_server
    start_locker "$locker"
    "$XCLIENT" raise-loop 2 3600 >"$WORK/raise.log" &
    PIDS+=($!)
    lock_wait_for "$WORK/raise.log" '^mapped' 5
    R[$locker.raiser]=$(shown raise '#ffff00')
    xdotool mousemove 300 250 click 1 key d
    sleep 0.5
    R[$locker.raiserinput]=$(grep -cE '^(key|click|motion)' "$WORK/raise.log" || true)

    # typing at another client's window
    fresh_server
    lock_start_logger
    start_locker "$locker"
    head -c 100 /dev/zero | tr '\0' e >"$WORK/keys.txt"
    xdotool type --delay 2 --file "$WORK/keys.txt"
    for i in 1 2 3 4 5; do xdotool mousemove $((100 * i)) 300 click 1; done
    sleep 0.5
    R[$locker.typing]=$(lock_logger_got)
done
fresh_server

v() { echo "${R[$1]:-}"; }
row break "keys the focused window got, 12 in the break's batch" "$(v pelorix.batch)" "$(v xsecurelock.batch)"
row break "keys the focused window got, 12 typed after the break" "$(v pelorix.typed)" "$(v xsecurelock.typed)"
row break "grab back after the break was sent (ms)" "$(v pelorix.retake)" "$(v xsecurelock.retake)"
row break "another client can take the keyboard afterwards" "$(v pelorix.grab)" "$(v xsecurelock.grab)"
row two-screens "screenshots of screen 1 showing the other window" "$(v pelorix.second)" "$(v xsecurelock.second)"
row two-screens "keys the window on screen 1 got (12 typed)" "$(v pelorix.secondkeys)" "$(v xsecurelock.secondkeys)"
row overlay "screenshots showing a client's drawing in the overlay" "$(v pelorix.overlay)" "$(v xsecurelock.overlay)"
row raiser "screenshots showing a window raising itself every 2 ms" "$(v pelorix.raiser)" "$(v xsecurelock.raiser)"
row raiser "input that window got (a click and a key)" "$(v pelorix.raiserinput)" "$(v xsecurelock.raiserinput)"
row typing "keys and clicks another client got (100 keys, 5 clicks)" "$(v pelorix.typing)" "$(v xsecurelock.typing)"

# Pelorix alone, the real program under its lock.
. "$SRC/tests/e2e/show_lib.sh"
export PELORIX_SHOW_TRACE=1
show_ini True "$(show_record 'Sesame 42')" 20
: >"$WORK/pelorix.log"
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the protected show did not start"
guesses=10
t0=$(date +%s%3N)
for i in $(seq $((guesses - 1))); do
    show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt for guess $i"
    show_wait_prompt 10 || e2e_fail "the prompt is not drawn for guess $i"
    xdotool type --delay 2 "wrong $i"
    xdotool key Return Escape
    lock_wait_down Password 5 || true
done
# The lock takes the right one only once its delay after the wrong ones is over.
show_wait_next_try 35 || e2e_fail "the lock's delay is longer than 30 s"
show_unlock 'Sesame 42'
t1=$(date +%s%3N)
[ "$STATUS" = 0 ] || e2e_fail "the right password did not end the program"
row guesses "guesses per second, prompt reopened (the $guesses-th right)" \
    "$(awk -v n=$guesses -v ms=$((t1 - t0)) 'BEGIN { printf "%.2f", n * 1000 / ms }')" "n/a"

: >"$WORK/pelorix.log"
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the protected show did not start"
lock_starts() { grep -c '^pelorix: lock child starts at' "$WORK/pelorix.log" || true; }
for death in 1 2 3 4 5; do
    starts=$(lock_starts)
    child=$(lock_child_of "$PELORIX_PID")
    [ -n "$child" ] || break
    t0=$(date +%s%3N)
    kill -KILL "$child"
    [ "$death" = 5 ] && break
    for _ in $(seq 300); do [ "$(lock_starts)" -gt "$starts" ] && break; sleep 0.05; done
    for _ in $(seq 100); do [ -n "$(lock_child_of "$PELORIX_PID")" ] && break; sleep 0.05; done
done
took=never
for _ in $(seq 1500); do # 75 s
    xdotool key shift
    if [ "$(lock_starts)" -gt "$starts" ] && lock_up Password; then
        took=$(($(date +%s%3N) - t0))
        break
    fi
    sleep 0.05
done
row deaths "fifth death in a row -> a prompt (ms; never = not within 75 s)" "$took" "n/a"
kill -TERM "$PELORIX_PID" 2>/dev/null || true

echo "lockers under Xvfb 1024x768, $SAMPLES screenshots a figure; pelorix-lock with the fake child"
printf '%-12s | %-58s | %-14s | %s\n' scenario figure pelorix xsecurelock
for r in "${ROWS[@]}"; do echo "$r"; done
