# Shared helpers for the end-to-end tests: a private Xvfb, the real program, xdotool.
# Source it: . "$(dirname "$0")/lib.sh"; then `e2e_init "$@"` (program folder, source folder).
set -euo pipefail

e2e_init() {
    APP_SRC_DIR=$1
    SOURCE_DIR=$2
    WORK=$(mktemp -d /tmp/pelorix-e2e.XXXXXX)
    # A private copy of the program folder, so each test has its own settings file.
    APP=$WORK/app
    cp -a "$APP_SRC_DIR" "$APP"
    rm -f "$APP/PELORIX.ini"
    export XDG_RUNTIME_DIR=$WORK/run
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export HOME=$WORK/home
    mkdir -p "$HOME"
    unset XSCREENSAVER_WINDOW || true
    PIDS=()
    trap e2e_cleanup EXIT
    e2e_start_xvfb "${E2E_SCREEN:-1024x768x24}"
}

e2e_cleanup() {
    local rc=$?
    for p in "${PIDS[@]:-}"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ $rc -ne 0 ] && [ -n "${WORK:-}" ]; then
        echo "e2e: failed; work folder kept at $WORK" >&2
    elif [ -n "${WORK:-}" ]; then
        rm -rf "$WORK"
    fi
    exit $rc
}

e2e_start_xvfb() {
    local geometry=$1 n
    # The server picks a free display itself (-displayfd): tests running side by side never
    # share one, as they could when each probed for a free number and raced to take it.
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset \
        3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
        n=$(head -n1 "$WORK/display" 2>/dev/null || true)
        if [ -n "$n" ]; then
            export DISPLAY=:$n
            xdpyinfo >/dev/null 2>&1 && return 0
        fi
        kill -0 $XVFB_PID 2>/dev/null || break
        sleep 0.1
    done
    kill $XVFB_PID 2>/dev/null || true
    echo "e2e: could not start Xvfb" >&2
    return 1
}

# e2e_start ARGS...: starts the program in the background; PELORIX_PID is its pid.
e2e_start() {
    (cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix "$@") >>"$WORK/pelorix.log" 2>&1 &
    PELORIX_PID=$!
    PIDS+=("$PELORIX_PID")
}

# e2e_wait_window NAME [SECONDS]: prints the id of the first visible window with that name.
e2e_wait_window() {
    local name=$1 limit=${2:-10} id
    local tries=$((limit * 10))
    for _ in $(seq 1 $tries); do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    echo "e2e: no window named '$name' within ${limit}s" >&2
    return 1
}

# e2e_wait_exit PID [SECONDS]: waits for the process to end; prints its exit status and
# leaves it in E2E_RC. Call it in this shell (`e2e_wait_exit $pid >file` or plain), never
# inside $(...): a subshell is not the program's parent and cannot learn its status.
e2e_wait_exit() {
    local pid=$1 limit=${2:-10}
    for _ in $(seq 1 $((limit * 20))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            local rc=0
            wait "$pid" 2>/dev/null || rc=$?
            E2E_RC=$rc
            echo "$rc"
            return 0
        fi
        sleep 0.05
    done
    echo "e2e: process $pid still running after ${limit}s" >&2
    return 1
}

# e2e_focus WINDOW [SECONDS]: gives the window the keyboard focus and waits until it has it,
# so that the keys typed next reach it.
e2e_focus() {
    local window=$1 limit=${2:-10}
    for _ in $(seq $((limit * 20))); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        xdotool windowfocus "$window" 2>/dev/null || true
        sleep 0.05
    done
    echo "e2e: window $window did not get the focus within ${limit}s" >&2
    return 1
}

# e2e_key_to WINDOW KEY: a key for the window. A show closes on the press, and the release
# then finds no window; the key is let go on the keyboard itself as well, or it would stay down
# and repeat into whatever runs next.
e2e_key_to() {
    xdotool key --window "$1" "$2" 2>/dev/null || true
    xdotool keyup "$2" 2>/dev/null || true
}

e2e_shot() { import -window root "$1"; }

e2e_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

e2e_assert() {
    local what=$1
    shift
    if "$@"; then echo "ok - $what"; else e2e_fail "$what"; fi
}
