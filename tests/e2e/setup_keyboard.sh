#!/usr/bin/env bash
# The setup dialog driven by the keyboard alone: a new display time, effect and effect speed,
# protection ticked and a password set; Exit saves them, and the next show asks for that
# password.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
px_settings PwdMessage1=Locked. "PwdMessage2=Not that one." TmrSpeed=5 EffectNum=3

# wait_help WINDOW [SECONDS]: waits until the help line at the dialog's bottom shows text, which
# it does once the dialog has been activated and HScroll1 has the focus.
wait_help() {
    local id=$1 limit=${2:-10} dark
    for _ in $(seq $((limit * 10))); do
        dark=$(import -window "$id" png:- 2>/dev/null |
            convert - -crop 300x12+12+241 +repage -format '%[fx:minima.intensity]' info: 2>/dev/null ||
            echo 1)
        if awk -v d="$dark" 'BEGIN { exit !(d < 0.5) }'; then return 0; fi
        sleep 0.1
    done
    echo "e2e: the help line of $id stayed empty" >&2
    return 1
}

# wait_gone NAME [SECONDS]: waits until no visible window has that name.
wait_gone() {
    local limit=${2:-10}
    for _ in $(seq $((limit * 10))); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "e2e: window '$1' still there after ${limit}s" >&2
    return 1
}

e2e_start /C
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_focus "$setup"
wait_help "$setup" 20
e2e_shot "$WORK/setup-open.png"

# Focus starts on the display time: three steps right, 5 -> 8 seconds.
xdotool key --delay 60 Right Right Right
# Tab to the effect list: two entries down, 3 -> 5 ("Horz Wipe In").
xdotool key --delay 60 Tab Down Down
# Tab to the effect speed: one step right, 10 -> 11.
xdotool key --delay 60 Tab Right
# Alt+P ticks protection; Ctrl+S (acting on the release of S) opens "Set Password".
xdotool key alt+p
xdotool keydown ctrl key s keyup ctrl
pwd=$(e2e_wait_window "Set Password" 10)
e2e_focus "$pwd"
xdotool type --delay 40 'Open Sesame 7'
xdotool key Tab
xdotool type --delay 40 'Open Sesame 7'
e2e_shot "$WORK/setpwd.png"
xdotool key Return
wait_gone "Set Password" 10
e2e_assert "the password dialog closed on Enter" true

e2e_focus "$setup"
wait_help "$setup" 10
e2e_shot "$WORK/setup-changed.png"
e2e_assert "nothing is written while the dialog is open" grep -qx 'TmrSpeed=5' "$ini"
xdotool key alt+x
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"
e2e_assert "the program ends normally after Exit" test "$(cat "$WORK/rc")" = 0

e2e_assert "display time saved" grep -qx 'TmrSpeed=8' "$ini"
e2e_assert "effect saved" grep -qx 'EffectNum=5' "$ini"
e2e_assert "effect speed saved" grep -qx 'EffSpeed=11' "$ini"
e2e_assert "grain unchanged" grep -qx 'EffGrain=10' "$ini"
e2e_assert "protection saved" grep -qx 'PwdEnabled=True' "$ini"
e2e_assert "the password is stored as a salted hash" \
    grep -Eqx 'PlayLength=pbkdf2-sha256\$[0-9]+\$[0-9a-f]{32}\$[0-9a-f]{64}' "$ini"
e2e_assert "the password is not stored in clear" bash -c "! grep -q 'Sesame' '$ini'"

# The next show asks for that password (inside the lock): a key brings the prompt, the right
# answer ends it.
export PELORIX_SHOW_TRACE=1
e2e_start
lock_wait_up "Pelorix ScreenSaver" 20
# Once the show runs (and holds the keyboard), a key ends it.
for _ in $(seq 200); do
    grep -q '^pelorix: first transition frame at' "$WORK/pelorix.log" && break
    sleep 0.05
done
xdotool key space
e2e_assert "a key brings the password prompt" show_wait_prompt 15
e2e_shot "$WORK/prompt.png"
xdotool type --delay 40 'Open Sesame 7'
xdotool key Return
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc2"
e2e_assert "the new password ends the show" test "$(cat "$WORK/rc2")" = 0
if [ -n "${SETUP_SHOTS:-}" ]; then cp "$WORK"/*.png "$SETUP_SHOTS"/; fi
