#!/usr/bin/env bash
# The setup dialog's children: after the preview, the about box and the messages dialog the
# focus is back on the display time; the messages typed there are saved at Exit.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
px_settings "PwdMessage1=Old first." "PwdMessage2=Old second." TmrSpeed=5

# The show's window, told from the setup dialog's (xdotool compares names without case).
show_window() {
    xdotool search --onlyvisible --name '^Pelorix ScreenSaver$' 2>/dev/null | grep -vx "$setup"
}
wait_show() {
    local want=$1
    for _ in $(seq 200); do
        if show_window >/dev/null; then [ "$want" = up ] && return 0
        else [ "$want" = gone ] && return 0; fi
        sleep 0.1
    done
    echo "e2e: the show window is not $want after 20s" >&2
    return 1
}

# about_window: the visible window without a title that has the about box's size.
about_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^$' 2>/dev/null); do
        if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 474x424'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

about_open() { about_window >/dev/null; }
about_closed() { ! about_window >/dev/null; }

wait_gone() {
    local limit=${2:-10}
    for _ in $(seq $((limit * 10))); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "e2e: window '$1' still there after ${limit}s" >&2
    return 1
}

export PELORIX_SHOW_TRACE=1
e2e_start /C
setup=$(e2e_wait_window "Pelorix Screensaver" 20)
e2e_focus "$setup"

# The preview: a show over the dialog, ended by a key.
xdotool key alt+v
wait_show up
for _ in $(seq 200); do
    grep -q '^pelorix: first transition frame at' "$WORK/pelorix.log" && break
    sleep 0.05
done
xdotool key space
wait_show gone
e2e_assert "the preview ends on a key and the dialog stays" \
    bash -c "xdotool search --onlyvisible --name '^Pelorix Screensaver\$' >/dev/null"
e2e_focus "$setup"
xdotool key Right # the display time has the focus again: 5 -> 6

# The about box closes on any key; the focus is back on the display time.
xdotool key alt+a
for _ in $(seq 100); do about_window >/dev/null && break; sleep 0.1; done
e2e_assert "Alt+A opens the about box" about_open
e2e_shot "$WORK/about.png"
xdotool key Tab
for _ in $(seq 100); do about_window >/dev/null || break; sleep 0.1; done
e2e_assert "a key closes the about box" about_closed

e2e_focus "$setup"
xdotool key Right # 6 -> 7

# The messages: protection on, then Alt+M; new texts; Enter is OK.
xdotool key alt+p
sleep 0.3
xdotool key alt+m
msg=$(e2e_wait_window "Set Password Message" 10)
e2e_focus "$msg"
xdotool key ctrl+a
xdotool type --delay 30 'Hands off, please.'
xdotool key Tab ctrl+a
xdotool type --delay 30 'Nope.'
e2e_shot "$WORK/messages.png"
xdotool key Return
wait_gone "Set Password Message" 10
e2e_focus "$setup"
xdotool key Right # 7 -> 8
xdotool key alt+x
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"
e2e_assert "the program ends normally" test "$(cat "$WORK/rc")" = 0
e2e_assert "the focus came back to the display time after each child" grep -qx 'TmrSpeed=8' "$ini"
e2e_assert "message 1 saved" grep -qx 'PwdMessage1=Hands off, please.' "$ini"
e2e_assert "message 2 saved" grep -qx 'PwdMessage2=Nope.' "$ini"
e2e_assert "protection saved" grep -qx 'PwdEnabled=True' "$ini"
if [ -n "${SETUP_SHOTS:-}" ]; then cp "$WORK"/*.png "$SETUP_SHOTS"/; fi
