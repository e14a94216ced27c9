# The one shell library of the end-to-end tests and the measuring tools: a work folder and its
# cleanup, a private X server, the settings file, waits with a time limit, the show's start and
# stop and its trace. Source it; nothing runs until a function is called. The functions and
# variables it defines begin with px_ / PX_, and it keeps the state the callers read in WORK,
# APP, PIDS, DISPLAY, XVFB_PID and PELORIX_PID.
#
# PX_PIN, an array, is a command prefix for the servers and the show (the measuring tools run
# them on cores of their own with taskset); empty by default.
if [ -z "${PX_PIN+set}" ]; then PX_PIN=(); fi

# px_pin_cores CPUS: PX_PIN runs the servers and the show on those cores (a taskset list), or on
# any core, said once, where this machine has no such cores; empty CPUS leaves them anywhere.
px_pin_cores() {
    PX_PIN=()
    [ -n "$1" ] || return 0
    if taskset -c "$1" true 2>/dev/null; then
        PX_PIN=(taskset -c "$1")
    else
        echo "cores $1 not available here; the server and the show run on any core" >&2
    fi
}

# px_work_folder PREFIX: a fresh folder WORK under /tmp with a private XDG_RUNTIME_DIR (each
# run of the program needs its own, or it finds another run as a running instance) and HOME,
# and the cleanup on exit. PIDS collects the processes the cleanup ends.
px_work_folder() {
    WORK=$(mktemp -d "/tmp/$1.XXXXXX")
    export XDG_RUNTIME_DIR=$WORK/run
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export HOME=$WORK/home
    mkdir -p "$HOME"
    unset XSCREENSAVER_WINDOW || true
    PIDS=()
    trap px_cleanup EXIT
}

# px_cleanup: ends every process in PIDS and the shows, removes WORK. With PX_KEEP_FAILED set
# a failed run keeps WORK and says where; the script's exit status stays its own.
px_cleanup() {
    local rc=$?
    local p
    for p in "${PIDS[@]:-}" "${PELORIX_PID:-}"; do
        [ -n "$p" ] && kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if [ $rc -ne 0 ] && [ -n "${PX_KEEP_FAILED:-}" ] && [ -n "${WORK:-}" ]; then
        echo "${PX_KEEP_FAILED}: failed; work folder kept at $WORK" >&2
    elif [ -n "${WORK:-}" ]; then
        rm -rf "$WORK"
    fi
    exit $rc
}

# px_copy_app FOLDER: a private copy APP of the program folder, without a settings file, so
# that each run has its own.
px_copy_app() {
    APP=$WORK/app
    cp -a "$1" "$APP"
    rm -f "$APP/PELORIX.ini"
}

# px_wait_until SECONDS COMMAND [ARGS...]: runs the command every 20 ms until it succeeds;
# fails, saying nothing, once it has tried for SECONDS (decimals allowed) of sleeps, so that a
# slow command under load stretches the wait instead of cutting it short.
px_wait_until() {
    local tries
    tries=$(awk -v s="$1" 'BEGIN { printf "%d", s * 50 + 1 }')
    shift
    while :; do
        "$@" && return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.02
    done
}

px_now_ms() { date +%s%3N; }

# px_display_up FILE: the server that writes its display number into FILE answers.
px_display_up() {
    local n
    n=$(head -n1 "$1" 2>/dev/null || true)
    [ -n "$n" ] && DISPLAY=:$n xdpyinfo >/dev/null 2>&1
}

# px_start_xvfb GEOMETRY [XVFB OPTIONS...]: a server of our own, made current (DISPLAY,
# XVFB_PID); its display number goes to WORK/display, its messages to WORK/xvfb.log. It picks a
# free display itself (-displayfd): runs side by side never share one, as they could when each
# probed for a free number and raced to take it. A server started before keeps running until
# the cleanup or px_stop_xvfb.
px_start_xvfb() {
    local geometry=$1
    shift
    # Emptied here, not by the server's redirection, which could come after the first look and
    # leave it the number of a server started before.
    : >"$WORK/display"
    "${PX_PIN[@]}" Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset "$@" \
        3>>"$WORK/display" >>"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    PIDS+=("$XVFB_PID")
    if px_wait_until 10 px_server_starts "$WORK/display" "$XVFB_PID" &&
        px_display_up "$WORK/display"; then
        export DISPLAY=:$(head -n1 "$WORK/display")
        return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    echo "could not start Xvfb $geometry (log: $WORK/xvfb.log)" >&2
    return 1
}

# px_server_starts FILE PID: the server answers, or has died (then waiting longer is useless).
px_server_starts() { px_display_up "$1" || ! kill -0 "$2" 2>/dev/null; }

# px_stop_xvfb: ends the current server.
px_stop_xvfb() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    px_forget "$XVFB_PID"
    XVFB_PID=
}

# px_forget PID: a process that has ended leaves PIDS, so that the cleanup cannot hit another
# that has since been given its number.
px_forget() {
    local kept=() p
    for p in "${PIDS[@]:-}"; do
        [ -z "$p" ] || [ "$p" = "$1" ] || kept+=("$p")
    done
    PIDS=("${kept[@]}")
}

# px_start_xorg_dummy MODE: a private Xorg with the dummy driver, made current, whose screen
# can change size at run time (Xvfb's cannot grow past its start size); MODE (WxH) first.
px_start_xorg_dummy() {
    mkdir -p "$WORK/xorg.d"
    cat >"$WORK/xorg.conf" <<CONF
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 64000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 1600 1200
        Modes "$1" "800x600" "1024x768" "1600x1200"
    EndSubSection
EndSection
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AllowEmptyInput" "true"
EndSection
CONF
    : >"$WORK/xorg.display"
    Xorg -displayfd 3 -config "$WORK/xorg.conf" -configdir "$WORK/xorg.d" -noreset \
        -nolisten tcp -logfile "$WORK/xorg.log" 3>>"$WORK/xorg.display" >/dev/null 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    if px_wait_until 10 px_server_starts "$WORK/xorg.display" "$pid" &&
        px_display_up "$WORK/xorg.display"; then
        export DISPLAY=:$(head -n1 "$WORK/xorg.display")
        return 0
    fi
    echo "could not start Xorg with the dummy driver (log: $WORK/xorg.log)" >&2
    return 1
}

# The settings a show starts with unless told otherwise: no photos, no password, a 15-second
# display time, effect 22.
PX_SETTINGS_DEFAULT=(ImageDir= PlayLength= PwdEnabled=False PwdMessage1= PwdMessage2=
    TmrSpeed=15 EffectNum=22 EffSpeed=10 EffGrain=10)

# px_settings [KEY=VALUE | -KEY]...: writes the settings file APP/PELORIX.ini: the [PELORIX]
# section with the default keys in their order, each KEY=VALUE replacing a default's value or,
# for another key, added after them in the order given; -KEY leaves a default key out.
px_settings() {
    local -a keys=() values=()
    local entry key i
    for entry in "${PX_SETTINGS_DEFAULT[@]}" "$@"; do
        if [[ $entry == -* ]]; then
            for i in "${!keys[@]}"; do
                [ "${keys[$i]}" = "${entry#-}" ] && unset "keys[$i]" "values[$i]"
            done
            continue
        fi
        key=${entry%%=*}
        for i in "${!keys[@]}"; do
            if [ "${keys[$i]}" = "$key" ]; then
                values[$i]=${entry#*=}
                continue 2
            fi
        done
        keys+=("$key")
        values+=("${entry#*=}")
    done
    {
        echo "[PELORIX]"
        for i in "${!keys[@]}"; do
            echo "${keys[$i]}=${values[$i]}"
        done
    } >"${PX_SETTINGS_FILE:-$APP/PELORIX.ini}"
}

# px_start_show [ARGS...]: the program in APP, in the background, on the current display;
# PELORIX_PID is its pid. Its output goes to PX_SHOW_LOG (WORK/pelorix.log unless set), added to
# what is there. With PX_TRACE set it prints its timing moments (PELORIX_SHOW_TRACE).
px_start_show() {
    local log=${PX_SHOW_LOG:-$WORK/pelorix.log}
    local -a trace=()
    [ -z "${PX_TRACE:-}" ] || trace=(PELORIX_SHOW_TRACE=1)
    (cd "$APP" && exec env QT_QPA_PLATFORM=xcb "${trace[@]}" "${PX_PIN[@]}" ./pelorix "$@") \
        >>"$log" 2>&1 &
    PELORIX_PID=$!
    PIDS+=("$PELORIX_PID")
}

# px_stop_show: ends the show started last (its SIGTERM also ends a lock it runs in) and waits
# for it.
px_stop_show() {
    [ -n "${PELORIX_PID:-}" ] || return 0
    kill "$PELORIX_PID" 2>/dev/null || true
    wait "$PELORIX_PID" 2>/dev/null || true
    px_forget "$PELORIX_PID"
    PELORIX_PID=
}

# px_wait_exit PID [SECONDS]: waits for the process to end; prints its exit status and leaves
# it in PX_RC. Call it in this shell, never inside $(...): a subshell is not the program's
# parent and cannot learn its status.
px_wait_exit() {
    local pid=$1 limit=${2:-10}
    if px_wait_until "$limit" px_gone "$pid"; then
        PX_RC=0
        wait "$pid" 2>/dev/null || PX_RC=$?
        px_forget "$pid"
        echo "$PX_RC"
        return 0
    fi
    echo "process $pid still running after ${limit}s" >&2
    return 1
}
px_gone() { ! kill -0 "$1" 2>/dev/null; }

# px_window NAME: the id of the first visible window with exactly that name, if any.
px_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }

# px_wait_window NAME [SECONDS]: prints the id of the first visible window with that name.
px_wait_window() {
    local name=$1 limit=${2:-10}
    if px_wait_until "$limit" px_has_window "$name"; then
        px_window "$name"
        return 0
    fi
    echo "no window named '$name' within ${limit}s" >&2
    return 1
}
px_has_window() { [ -n "$(px_window "$1")" ]; }

# px_wait_line FILE PATTERN [SECONDS]: waits until a line of FILE matches the extended regular
# expression.
px_wait_line() {
    local file=$1 pattern=$2 limit=${3:-10}
    px_wait_until "$limit" grep -qE "$pattern" "$file" 2>/dev/null && return 0
    echo "no '$pattern' in $file within ${limit}s" >&2
    return 1
}

# The show's trace: lines "pelorix: WHAT at N ms" in PX_SHOW_LOG.

# px_moment WHAT: N of the first such line, if any.
px_moment() {
    sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "${PX_SHOW_LOG:-$WORK/pelorix.log}" | head -n1
}
# px_moment_nth WHAT N: N of the Nth such line.
px_moment_nth() {
    sed -n "s/^pelorix: $1 at \([0-9]*\) ms$/\1/p" "${PX_SHOW_LOG:-$WORK/pelorix.log}" |
        sed -n "$2p"
}
# px_moments WHAT: how many such lines there are.
px_moments() { grep -c "^pelorix: $1 at" "${PX_SHOW_LOG:-$WORK/pelorix.log}" || true; }

# px_wait_moment WHAT [SECONDS] / px_wait_moments WHAT COUNT [SECONDS]: until the trace has
# said WHAT at least once / COUNT times.
px_wait_moment() { px_wait_moments "$1" 1 "${2:-10}"; }
px_wait_moments() {
    local limit=${3:-10}
    px_wait_until "$limit" px_moments_reach "$1" "$2" && return 0
    echo "no $2 x '$1' within ${limit}s; the trace ends:" >&2
    grep -v 'plugin does not' "${PX_SHOW_LOG:-$WORK/pelorix.log}" | tail -n 12 >&2
    return 1
}
px_moments_reach() { [ "$(px_moments "$1")" -ge "$2" ]; }

# px_ticks PID...: the processor time (user and system, in clock ticks) the processes have
# used.
px_ticks() {
    local sum=0 p
    for p in "$@"; do
        sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)))
    done
    echo "$sum"
}

# px_ticks_family PID: the same for the process and its children that run now (the show in a
# lock).
px_ticks_family() {
    # shellcheck disable=SC2046
    px_ticks "$1" $(pgrep -P "$1" || true)
}

# px_cpu_percent SECONDS COMMAND [ARGS...]: the share of one core over SECONDS, from the ticks
# the command (px_ticks or px_ticks_family and their pids) prints before and after.
px_cpu_percent() {
    local seconds=$1
    shift
    local t0 t1 w0 w1
    t0=$("$@")
    w0=$(px_now_ms)
    sleep "$seconds"
    t1=$("$@")
    w1=$(px_now_ms)
    awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v ms=$((w1 - w0)) \
        'BEGIN { printf "%.2f %% of one core (%d ticks of 1/%d s in %d ms)\n", 100 * t / hz / (ms / 1000), t, hz, ms }'
}

# px_stats: min, median and max of the numbers on standard input, one a line.
px_stats() {
    sort -n | awk '{ v[NR] = $1 } END { printf "min %d, median %d, max %d ms (%d rounds)\n", v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}
