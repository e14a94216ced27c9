# Shared helpers for the end-to-end tests: a private Xvfb, the real program, xdotool.
# Source it: . "$(dirname "$0")/lib.sh"; then `e2e_init "$@"` (program folder, source folder).
set -euo pipefail

# The e2e_ names are the tests' own for the functions of tests/shell/pelorix_lib.sh.
. "$(dirname "${BASH_SOURCE[0]}")/../shell/pelorix_lib.sh"

e2e_init() {
    APP_SRC_DIR=$1
    SOURCE_DIR=$2
    PX_KEEP_FAILED=e2e
    px_work_folder pelorix-e2e
    # A private copy of the program folder, so each test has its own settings file.
    px_copy_app "$APP_SRC_DIR"
    e2e_start_xvfb "${E2E_SCREEN:-1024x768x24}"
}

e2e_cleanup() { px_cleanup; }

e2e_start_xvfb() {
    px_start_xvfb "$1" && return 0
    echo "e2e: could not start Xvfb" >&2
    return 1
}

# e2e_start ARGS...: starts the program in the background; PELORIX_PID is its pid.
e2e_start() { px_start_show "$@"; }

# e2e_wait_window NAME [SECONDS]: prints the id of the first visible window with that name.
e2e_wait_window() { px_wait_window "$@"; }

# e2e_wait_exit PID [SECONDS]: waits for the process to end; prints its exit status and
# leaves it in E2E_RC. Call it in this shell (`e2e_wait_exit $pid >file` or plain), never
# inside $(...): a subshell is not the program's parent and cannot learn its status.
e2e_wait_exit() {
    px_wait_exit "$@" || return 1
    E2E_RC=$PX_RC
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
