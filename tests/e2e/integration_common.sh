# Helpers shared by the integration end-to-end tests; source after lib.sh.

# integ_wait_show [SECONDS]: the id of the show's window once it is up.
integ_wait_show() { e2e_wait_window "Pelorix ScreenSaver" "${1:-15}"; }

# integ_not_black PNG: true when the picture has more than a sliver of non-black pixels.
integ_not_black() {
    local bright
    bright=$(convert "$1" -colorspace Gray -threshold 8% -format '%[fx:mean]' info:)
    awk -v b="$bright" 'BEGIN { exit !(b > 0.02) }'
}

# integ_wait_picture WINDOW PNG [SECONDS]: waits until a screenshot of the window shows a
# picture (the show starts black and brings its first picture in with a transition).
integ_wait_picture() {
    local window=$1 png=$2 limit=${3:-20}
    for _ in $(seq 1 $((limit * 4))); do
        if import -window "$window" "$png" 2>/dev/null && integ_not_black "$png"; then
            return 0
        fi
        sleep 0.25
    done
    return 1
}

# integ_pids_of PATH: the pids of processes running the program file PATH, however started.
integ_pids_of() {
    local p
    for p in $(pgrep -x "$(basename "$1")" || true); do
        [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$(readlink -f "$1")" ] && echo "$p"
    done
    return 0
}

# integ_wait_gone PATH [SECONDS]: waits until no process runs the program file PATH.
integ_wait_gone() {
    local path=$1 limit=${2:-10}
    for _ in $(seq 1 $((limit * 20))); do
        [ -z "$(integ_pids_of "$path")" ] && return 0
        sleep 0.05
    done
    return 1
}
