# Helpers of the lock guard's end-to-end tests. Source after tests/e2e/lib.sh, then
# `lock_init "$@"` (program folder, source folder, helper folder, grab holder).

lock_init() {
    e2e_init "$1" "$2"
    HELPERS=$3
    GRAB_HOLDER=$4
    FAKE_CHILD=$HELPERS/lock_fake_child
    XCLIENT=$HELPERS/lock_x_client
    GUARD=$APP/pelorix-lock
    for f in "$FAKE_CHILD" "$XCLIENT" "$GUARD" "$GRAB_HOLDER"; do
        [ -x "$f" ] || e2e_fail "missing $f"
    done
    LOGGER_LOG=$WORK/logger.txt
    : >"$LOGGER_LOG"
}

# lock_wait_for FILE PATTERN [SECONDS]: waits until a line of FILE matches.
lock_wait_for() { px_wait_line "$@"; }

# lock_count FILE PATTERN: how many lines match.
lock_count() { grep -cE "$2" "$1" 2>/dev/null || true; }

# lock_start_logger [MODE]: another client's focused window over the screen that logs every
# key, click and motion it gets; it proves it works by logging a key before the lock starts.
# MODE log (the default) takes the focus back whenever it loses it, log-app does not.
lock_start_logger() {
    "$XCLIENT" "${1:-log}" "$LOGGER_LOG" >"$WORK/logger.out" &
    PIDS+=($!)
    lock_wait_for "$WORK/logger.out" '^ready' 5
    for _ in $(seq 50); do
        xdotool key F12
        grep -q '^key ' "$LOGGER_LOG" && break
        sleep 0.1
    done
    e2e_assert "the logger gets keys while nothing is locked" grep -q '^key ' "$LOGGER_LOG"
    LOGGER_BASE=$(wc -l <"$LOGGER_LOG")
}

# lock_logger_got: lines the logger received since the lock started.
lock_logger_got() { echo $(($(wc -l <"$LOGGER_LOG") - LOGGER_BASE)); }

# What the guard is handed on its descriptor 3: no password set, so the fake child's Unlock,
# which carries the empty text unless given --password, is the right one.
LOCK_HANDOVER=record=

# lock_start [CHILD ARGS...]: the guard with the fake child; GUARD_PID, CHILD_LOG.
lock_start() {
    CHILD_LOG=$WORK/child.$RANDOM.log
    : >"$CHILD_LOG"
    "$GUARD" --record-fd=3 --child="$FAKE_CHILD" -- --log="$CHILD_LOG" "$@" \
        2>>"$WORK/guard.err" 3<<<"$LOCK_HANDOVER" &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
}

# lock_start_with CHILDPROGRAM: the guard with another child.
lock_start_with() {
    "$GUARD" --record-fd=3 --child="$1" 2>>"$WORK/guard.err" 3<<<"$LOCK_HANDOVER" &
    GUARD_PID=$!
    PIDS+=("$GUARD_PID")
}

# lock_child_pid: the pid of the newest fake child.
lock_child_pid() { grep '^start ' "$CHILD_LOG" | tail -n1 | cut -d' ' -f2; }

# lock_frames: how many children have had a first frame presented.
lock_frames() { lock_count "$CHILD_LOG" '^frame '; }

# lock_key_reaches_child KEY: the key goes to the (current) child and nowhere else.
lock_key_reaches_child() {
    local before
    before=$(lock_count "$CHILD_LOG" "^key .* press")
    xdotool key "$1"
    for _ in $(seq 250); do
        [ "$(lock_count "$CHILD_LOG" "^key .* press")" -gt "$before" ] && return 0
        sleep 0.02
    done
    return 1
}

# lock_pixels SHOT COLOUR: how many pixels of that colour the screenshot has. The matching
# pixels turn transparent and are counted (ImageMagick 6's fx `a` is the transparency), so
# that any colour, black too, is counted right.
lock_pixels() {
    convert "$1" -alpha off -fuzz 3% -transparent "$2" -precision 15 \
        -format '%[fx:mean.a] %w %h' info: | awk '{ printf "%d\n", $1 * $2 * $3 + 0.5 }'
}

# lock_covered SHOT: nothing of the logger's window (magenta) shows.
lock_covered() { [ "$(lock_pixels "$1" '#ff00ff')" = 0 ]; }

lock_wait_gone() {
    e2e_wait_exit "$1" "${2:-10}" >/dev/null
}

# lock_start_xorg WxH: switches to a private Xorg with the dummy driver, whose screen can
# change size at run time (Xvfb's cannot grow past its start size).
lock_start_xorg() {
    px_start_xorg_dummy "$1" || e2e_fail "could not start Xorg with the dummy driver"
    : >"$LOGGER_LOG"
}
