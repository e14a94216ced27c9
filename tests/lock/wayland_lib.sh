# Helpers of the lock's Wayland end-to-end tests: a private headless compositor (sway or
# weston) run by an unprivileged user (sway refuses root), clients of that user, screenshots.
# Source after tests/e2e/lib.sh, then `wl_init "$@"` (program folder, source folder, helper
# folder). Every process the test starts runs in its own process group and is ended at exit,
# with the session's files, even when the test fails.

WL_SKIP=77
# The unprivileged user of the compositors when the tests run as root.
WL_USER=pelorix-e2e

wl_skip() {
    echo "SKIP: $*" >&2
    exit $WL_SKIP
}

wl_init() {
    APP_SRC_DIR=$1
    SOURCE_DIR=$2
    HELPERS=$3
    WL_CLIENT=$HELPERS/lock_wl_client
    WL_POINTER=$HELPERS/lock_wl_pointer
    for f in "$WL_CLIENT" "$WL_POINTER"; do
        [ -x "$f" ] || e2e_fail "missing $f"
    done
    [ -x "$APP_SRC_DIR/pelorix-lock" ] || e2e_fail "missing $APP_SRC_DIR/pelorix-lock"
    WL_GROUPS=()
    PIDS=()
    trap wl_cleanup EXIT
    WORK=$(mktemp -d /tmp/pelorix-wl.XXXXXX)
    APP=$WORK/app
    cp -a "$APP_SRC_DIR" "$APP"
    rm -f "$APP/PELORIX.ini"
    SESSION=$WORK/session
    mkdir -p "$SESSION/run"
    chmod 700 "$SESSION/run"
    AS_USER=()
    if [ "$(id -u)" -eq 0 ]; then
        if ! id -u "$WL_USER" >/dev/null 2>&1; then
            # scripts/install-deps.sh test makes the user; a machine without it gets it here.
            useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$WL_USER" \
                2>/dev/null || true
            id -u "$WL_USER" >/dev/null 2>&1 || wl_skip "cannot make the unprivileged user $WL_USER"
        fi
        chmod 755 "$WORK"
        chown -R "$WL_USER:" "$SESSION" "$APP"
        AS_USER=(setpriv --reuid="$WL_USER" --regid="$WL_USER" --clear-groups)
    fi
    # Under the sanitizers (tools/sanitize/run.sh) the programs write their reports into a
    # folder that the session's user may not write to: they write them into the session's
    # folder instead, and at the end the reports go where the run looks for them.
    WL_REPORTS=
    if [ -n "${AS_USER[*]}" ] && [[ "${ASAN_OPTIONS:-}" =~ (^|:)log_path=([^:]*) ]]; then
        WL_REPORTS=${BASH_REMATCH[2]}
        mkdir -p "$SESSION/sanitizer"
        chown "$WL_USER:" "$SESSION/sanitizer"
        ASAN_OPTIONS=${ASAN_OPTIONS/log_path=$WL_REPORTS/log_path=$SESSION/sanitizer/${WL_REPORTS##*/}}
        export ASAN_OPTIONS
    fi
    export HOME=$SESSION
    export XDG_RUNTIME_DIR=$SESSION/run
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
}

wl_cleanup() {
    local rc=$?
    local p g
    for p in "${PIDS[@]:-}"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    # Everything the compositors started (clients of their bindings included) is in their group.
    for g in "${WL_GROUPS[@]:-}"; do
        [ -n "$g" ] && kill -TERM -- "-$g" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        local alive=0
        for g in "${WL_GROUPS[@]:-}"; do
            [ -n "$g" ] && kill -0 -- "-$g" 2>/dev/null && alive=1
        done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    for g in "${WL_GROUPS[@]:-}"; do
        [ -n "$g" ] && kill -KILL -- "-$g" 2>/dev/null || true
    done
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ -n "${WL_REPORTS:-}" ] && [ -n "$(ls -A "$SESSION/sanitizer" 2>/dev/null)" ]; then
        cp "$SESSION"/sanitizer/* "${WL_REPORTS%/*}/" || true
    fi
    if [ -n "${WORK:-}" ] && { [ -n "${E2E_KEEP:-}" ] || { [ $rc -ne 0 ] && [ $rc -ne $WL_SKIP ]; }; }; then
        echo "e2e: work folder kept at $WORK (status $rc)" >&2
    elif [ -n "${WORK:-}" ]; then
        rm -rf "$WORK"
    fi
    exit $rc
}

# wl_user CMD...: runs CMD as the session's user in the session's environment.
wl_user() {
    env HOME="$SESSION" XDG_RUNTIME_DIR="$SESSION/run" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
        ${SWAYSOCK:+SWAYSOCK="$SWAYSOCK"} "${AS_USER[@]}" "$@"
}

# wl_spawn LOG CMD...: starts CMD as the user in the background, in a process group of its
# own; WL_PID is its pid.
wl_spawn() {
    local log=$1
    shift
    setsid env HOME="$SESSION" XDG_RUNTIME_DIR="$SESSION/run" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
        "${AS_USER[@]}" "$@" >>"$log" 2>&1 &
    WL_PID=$!
    PIDS+=("$WL_PID")
    WL_GROUPS+=("$WL_PID")
}

# wl_wait_socket NAME SECONDS PID: waits for the compositor's socket.
wl_wait_socket() {
    for _ in $(seq $(($2 * 10))); do
        [ -S "$SESSION/run/$1" ] && return 0
        kill -0 "$3" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# wl_start_sway CONFIG [SIZE]: a headless sway with one output of SIZE (1024x768 unless told)
# and no Xwayland (so no X display number to share with the X servers of the tests beside it).
wl_start_sway() {
    command -v sway >/dev/null || e2e_fail "sway is not installed (scripts/install-deps.sh)"
    cat >"$SESSION/config" <<CONF
xwayland disable
output HEADLESS-1 resolution ${2:-1024x768}
default_border none
$1
CONF
    [ -n "${AS_USER[*]}" ] && chown "$WL_USER:" "$SESSION/config"
    (cd "$SESSION" && exec setsid env -i PATH="$PATH" HOME="$SESSION" \
        XDG_RUNTIME_DIR="$SESSION/run" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${AS_USER[@]}" sway -c "$SESSION/config") >"$SESSION/sway.log" 2>&1 &
    COMPOSITOR_PID=$!
    WL_GROUPS+=("$COMPOSITOR_PID")
    # sway names its socket itself (wayland-N) in the session's own runtime folder.
    local sock=""
    for _ in $(seq 150); do
        sock=$(cd "$SESSION/run" && ls wayland-* 2>/dev/null | grep -v lock | head -n1 || true)
        SWAYSOCK=$(ls "$SESSION"/run/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
        [ -n "$sock" ] && [ -n "$SWAYSOCK" ] && break
        kill -0 "$COMPOSITOR_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$sock" ] || [ -z "$SWAYSOCK" ]; then
        tail -20 "$SESSION/sway.log" >&2
        kill -0 "$COMPOSITOR_PID" 2>/dev/null || wl_skip "headless sway does not run here"
        e2e_fail "sway made no socket within 15 s"
    fi
    export WAYLAND_DISPLAY=$sock SWAYSOCK
    for _ in $(seq 50); do
        [ "$(wl_user swaymsg -t get_outputs 2>/dev/null | grep -c HEADLESS-1)" -gt 0 ] && return 0
        sleep 0.1
    done
    e2e_fail "sway has no output"
}

# wl_start_weston: a headless weston (no lock protocol of any kind).
wl_start_weston() {
    command -v weston >/dev/null || e2e_fail "weston is not installed (scripts/install-deps.sh)"
    export WAYLAND_DISPLAY=wayland-pelorix
    (cd "$SESSION" && exec setsid env -i PATH="$PATH" HOME="$SESSION" \
        XDG_RUNTIME_DIR="$SESSION/run" "${AS_USER[@]}" \
        weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --no-config \
        --idle-time=0) >"$SESSION/weston.log" 2>&1 &
    COMPOSITOR_PID=$!
    WL_GROUPS+=("$COMPOSITOR_PID")
    if ! wl_wait_socket "$WAYLAND_DISPLAY" 15 "$COMPOSITOR_PID"; then
        tail -20 "$SESSION/weston.log" >&2
        kill -0 "$COMPOSITOR_PID" 2>/dev/null || wl_skip "headless weston does not run here"
        e2e_fail "weston made no socket within 15 s"
    fi
}

# wl_shot FILE: what the output shows now.
wl_shot() {
    wl_user grim - >"$1.tmp" && mv "$1.tmp" "$1"
}

# wl_pixels SHOT COLOUR: how many pixels of that colour the screenshot has (counted as
# lock_pixels does, right for black too).
wl_pixels() {
    convert "$1" -alpha off -fuzz 3% -transparent "$2" -precision 15 \
        -format '%[fx:mean.a] %w %h' info: | awk '{ printf "%d\n", $1 * $2 * $3 + 0.5 }'
}

# wl_pixel_is SHOT X Y PATTERN: the pixel's colour name matches.
wl_pixel_is() {
    local colour
    colour=$(convert "$1" -format "%[pixel:p{$2,$3}]" info:)
    grep -qiE "$4" <<<"$colour"
}

# wl_wait_line FILE PATTERN [SECONDS]
wl_wait_line() {
    local limit=${3:-10}
    for _ in $(seq $((limit * 20))); do
        grep -qE "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "e2e: no '$2' in $1 within ${limit}s" >&2
    return 1
}

wl_count() {
    local n
    n=$(grep -cE "$2" "$1" 2>/dev/null || true)
    echo "${n:-0}"
}
