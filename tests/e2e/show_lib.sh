# Helpers of the show's end-to-end tests; source after lib.sh and e2e_init.

# show_ini PWDENABLED RECORD TMRSPEED: a settings file for the show.
show_ini() {
    cat >"$APP/PELORIX.ini" <<INI
[PELORIX]
ImageDir=
PlayLength=$2
PwdEnabled=$1
PwdMessage1=Locked. Type the password.
PwdMessage2=That was not it.
TmrSpeed=$3
EffectNum=22
EffSpeed=5
EffGrain=20
INI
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
    local limit=${2:-10}
    for _ in $(seq $((limit * 20))); do
        grep -q "^pelorix: $1 at" "$WORK/pelorix.log" && return 0
        sleep 0.05
    done
    echo "e2e: no '$1' within ${limit}s" >&2
    return 1
}

# show_alive PID: the process still runs.
show_alive() { kill -0 "$1" 2>/dev/null; }

# show_no_window NAME: no visible window of that name.
show_no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# show_lit FILE X Y: the pixel is not black.
show_lit() { ! show_black "$@"; }

# show_wait_exit PID SECONDS: waits in this shell (a $(...) subshell cannot wait for the
# program) and leaves the exit status in $STATUS.
show_wait_exit() {
    e2e_wait_exit "$1" "$2" >"$WORK/status"
    STATUS=$(cat "$WORK/status")
}

# show_wait_prompt [SECONDS]: waits for the password prompt to be up and to have the focus,
# so that typed keys reach its box; PROMPT is its window id.
show_wait_prompt() {
    PROMPT=$(e2e_wait_window Password "${1:-10}")
    for _ in $(seq 200); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$PROMPT" ] && return 0
        sleep 0.05
    done
    echo "e2e: the prompt did not get the focus" >&2
    return 1
}

# show_wait_prompt_gone: waits up to 5 s for the prompt to close.
show_wait_prompt_gone() {
    for _ in $(seq 50); do
        show_no_window Password && return 0
        sleep 0.1
    done
    return 1
}
