# Helpers of the show's end-to-end tests; source after lib.sh and e2e_init.

# show_ini PWDENABLED RECORD TMRSPEED [FITSCREEN]: a settings file for the show; without
# FITSCREEN the file has no such key and the stage fits the screen.
show_ini() {
    local fit=()
    [ -z "${4:-}" ] || fit=("FitScreen=$4")
    px_settings "PlayLength=$2" "PwdEnabled=$1" "PwdMessage1=Locked. Type the password." \
        "PwdMessage2=That was not it." "TmrSpeed=$3" EffSpeed=5 EffGrain=20 "${fit[@]}"
}

# show_record PASSWORD: a password record as the program stores it.
show_record() {
    local salt key
    salt=$(openssl rand -hex 16)
    key=$(openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt "pass:$1" \
        -kdfopt "hexsalt:$salt" -kdfopt iter:100000 PBKDF2 | tr -d ':\n' | tr 'A-F' 'a-f')
    echo "pbkdf2-sha256\$100000\$$salt\$$key"
}

# show_black FILE X Y: the pixel is black.
show_black() {
    local sum
    sum=$(convert "$1" -format "%[fx:round(255*(u.p{$2,$3}.r+u.p{$2,$3}.g+u.p{$2,$3}.b))]" info:)
    [ "$sum" = 0 ]
}

# show_wait_moment WHAT [SECONDS]: waits until the traced program reports the moment.
show_wait_moment() {
    px_wait_until "${2:-10}" grep -q "^pelorix: $1 at" "$WORK/pelorix.log" && return 0
    echo "e2e: no '$1' within ${2:-10}s" >&2
    return 1
}

# show_alive PID: the process still runs.
show_alive() { kill -0 "$1" 2>/dev/null; }

# show_no_window NAME: no visible window of that name.
show_no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# show_lit FILE X Y: the pixel is not black.
show_lit() { ! show_black "$@"; }

# show_shot_black FILE X Y: a screenshot into FILE, whose pixel is black.
show_shot_black() { e2e_shot "$1" && show_black "$@"; }

# show_wait_black FILE X Y [SECONDS]: takes screenshots into FILE until the pixel is black
# (the last one stays for the check that follows).
show_wait_black() { px_wait_until "${4:-10}" show_shot_black "$1" "$2" "$3" || true; }

# show_wait_exit PID SECONDS: waits in this shell (a $(...) subshell cannot wait for the
# program) and leaves the exit status in $STATUS.
show_wait_exit() {
    e2e_wait_exit "$1" "$2" >"$WORK/status"
    STATUS=$(cat "$WORK/status")
}

# A protected show runs inside the lock: the guard's cover ("Pelorix lock") is its only window
# on the display; the show's own windows live off the display in the lock's child, which,
# traced (PELORIX_SHOW_TRACE=1), says when it shows or hides one.

# lock_current: the trace of the current child (a child that died said nothing more).
lock_current() { awk '/^pelorix: lock child starts at/ { n = NR } { line[NR] = $0 }
    END { for (i = n; i <= NR; ++i) if (i > 0) print line[i] }' "$WORK/pelorix.log"; }

# lock_shown TITLE / lock_hidden TITLE: how often the current child showed / hid a window so
# titled; lock_shown_all TITLE: how often any child showed one.
lock_shown() { lock_current | grep -c "^pelorix: lock child shows '$1' at" || true; }
lock_hidden() { lock_current | grep -c "^pelorix: lock child hides '$1' at" || true; }
lock_shown_all() { grep -c "^pelorix: lock child shows '$1' at" "$WORK/pelorix.log" || true; }

# lock_up TITLE: such a window is in the lock now.
lock_up() { [ "$(lock_shown "$1")" -gt "$(lock_hidden "$1")" ]; }
lock_down() { ! lock_up "$1"; }

# lock_wait_up TITLE [SECONDS] / lock_wait_down TITLE [SECONDS]
lock_wait_up() {
    px_wait_until "${2:-10}" lock_up "$1" && return 0
    echo "e2e: no '$1' in the lock within ${2:-10}s" >&2
    return 1
}
lock_wait_down() {
    px_wait_until "${2:-10}" lock_down "$1" && return 0
    echo "e2e: '$1' still in the lock after ${2:-10}s" >&2
    return 1
}

# lock_cover [SECONDS]: the id of the guard's cover once it is mapped. The cover lives in the
# Composite overlay window, which the root's tree (so a search by name) leaves out: the lock
# tests' other client finds it there.
lock_cover() {
    "$APP_SRC_DIR/../tests/lock/lock_x_client" cover "${1:-10}" ||
        { echo "e2e: no cover within ${1:-10}s" >&2; return 1; }
}

# lock_child_of PID: the pid of the guard's current child.
lock_child_of() { pgrep -P "$1" -x pelorix | head -n1; }

# lock_prompt_drawn: the prompt's red message panel shows in the middle of the screen.
lock_prompt_drawn() {
    local size x y
    size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
    x=$(( ${size%x*} / 2 ))
    # The panel's middle lies 43 pixels above the middle of the 185-pixel prompt, and as many
    # times that at the stage's scale: 44 pixels above the middle is in the panel at any.
    y=$(( ${size#*x} / 2 - 44 ))
    import -window root -crop "1x1+$x+$y" "$WORK/probe.png" 2>/dev/null &&
        convert "$WORK/probe.png" -format '%[pixel:p{0,0}]' info: | grep -qi 'red\|255,0,0'
}

# show_wait_prompt [SECONDS]: waits for the password prompt to be up in the lock and drawn on
# the display, so that typed keys reach its box.
show_wait_prompt() {
    local limit=${1:-10}
    lock_wait_up Password "$limit" || return 1
    for _ in $(seq $((limit * 10))); do
        lock_prompt_drawn && return 0
        sleep 0.1
    done
    echo "e2e: the prompt is not on the display" >&2
    return 1
}

# show_wait_prompt_gone: waits up to 5 s for the prompt to close.
show_wait_prompt_gone() { lock_wait_down Password 5; }

# show_logger_start: another client's focused window that logs every key, click and motion it
# receives (the lock tests' client), proven to get keys before the show starts.
show_logger_start() {
    XCLIENT=$APP_SRC_DIR/../tests/lock/lock_x_client
    [ -x "$XCLIENT" ] || e2e_fail "no $XCLIENT"
    LOGGER_LOG=$WORK/logger.txt
    : >"$LOGGER_LOG"
    . "$SOURCE_DIR/tests/lock/lock_lib.sh"
    lock_start_logger
}
# show_logger_got: what the logger received since the show started (must stay 0).
show_logger_got() { lock_logger_got; }

# show_wait_count TITLE COUNT [SECONDS]: waits until the lock's child has shown the window
# COUNT times (a new child shows the show window again).
show_wait_count() {
    px_wait_until "${3:-10}" lock_shown_reach "$1" "$2" && return 0
    echo "e2e: '$1' not shown $2 times within ${3:-10}s" >&2
    return 1
}
lock_shown_reach() { [ "$(lock_shown_all "$1")" -ge "$2" ]; }

# show_wake_to_prompt [SECONDS]: presses Shift (which types nothing) until the prompt is up;
# prints the milliseconds it took.
show_wake_to_prompt() {
    local limit=${1:-10} t0
    t0=$(date +%s%3N)
    for _ in $(seq $((limit * 20))); do
        xdotool key shift
        if lock_up Password; then
            echo $(($(date +%s%3N) - t0))
            return 0
        fi
        sleep 0.05
    done
    echo "e2e: no prompt within ${limit}s" >&2
    return 1
}

# show_wait_next_try [SECONDS]: waits until the lock takes a password again after the wrong
# ones the traced child heard of (the guard's delay doubles with each, up to 30 s).
show_wait_next_try() {
    local limit=${1:-35} until
    until=$(awk '/^pelorix: lock child hears .*, next try in [0-9]+ ms at [0-9]+ ms$/ {
        t = $(NF - 1) + $(NF - 4) } END { printf "%.0f\n", t }' "$WORK/pelorix.log")
    [ $((until - $(date +%s%3N))) -le $((limit * 1000)) ] || return 1
    while [ "$(date +%s%3N)" -lt "$until" ]; do sleep 0.05; done
}

# show_unlock PASSWORD: brings the prompt if needed, types the password, and waits for the
# program to end; STATUS is its exit status. A Return that fell into the prompt's fail delay
# is given again.
show_unlock() {
    lock_up Password || show_wake_to_prompt 10 >/dev/null || return 1
    show_wait_prompt 10 || return 1
    xdotool type --delay 20 "$1"
    xdotool key Return
    for _ in 1 2 3; do
        for _ in $(seq 30); do
            show_alive "$PELORIX_PID" || break 2
            sleep 0.05
        done
        lock_up Password && xdotool key Return
    done
    show_wait_exit "$PELORIX_PID" 10
}
