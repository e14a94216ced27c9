#!/usr/bin/env bash
# One instance a display, and a protected start always locks: over an open setup dialog and over
# its running preview (which gives the lock the input), never raising the dialog over the lock;
# a second protected start while the lock holds the display ends at once with status 0 and
# changes nothing. A copy on another display is another instance, and the two save without
# losing each other's keys.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"

ini=$APP/PELORIX.ini
alive() { kill -0 "$1" 2>/dev/null; }
# The setup dialog and the show differ in the case of one letter, which xdotool's search
# ignores: the windows so named are counted.
windows() { xdotool search --onlyvisible --name '^Pelorix Screensaver$' 2>/dev/null | wc -l; }
windows_are() { [ "$(windows)" = "$1" ]; }
wait_windows() { px_wait_until 10 windows_are "$1"; }
# unlock PID: the right password at the lock's prompt ends it with status 0.
unlock() {
    xdotool key a
    show_wait_prompt 10 || e2e_fail "the lock's prompt did not open"
    xdotool type --delay 30 'Sesame 42'
    xdotool key Return
    show_wait_exit "$1" 10
    e2e_assert "the right password ends the lock: status 0" test "$STATUS" = 0
}
export PELORIX_SHOW_TRACE=1
frames_drawn() { px_moments "first transition frame"; }
wait_frames_drawn() { px_wait_moments "first transition frame" "$1" 20; }

# 1. A copy on another display runs beside the setup dialog; each saves only what it changed.
show_ini False "" 5
main_display=$DISPLAY
px_start_xvfb 800x600x24 || e2e_fail "no second display"
other=$DISPLAY
export DISPLAY=$main_display
e2e_start /C
setup=$PELORIX_PID
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
DISPLAY=$other e2e_start
show=$PELORIX_PID
DISPLAY=$other e2e_wait_window "Pelorix ScreenSaver" 20 >/dev/null ||
    e2e_fail "no show on the other display"
e2e_assert "the copy on the other display runs" alive "$show"
e2e_focus "$SETUP"
xdotool key Right # the display time: 5 -> 6
xdotool key alt+x
show_wait_exit "$setup" 10
e2e_assert "setup: status 0" test "$STATUS" = 0
e2e_assert "setup: its change is saved" grep -qx 'TmrSpeed=6' "$ini"
DISPLAY=$other xdotool key space
show_wait_exit "$show" 10
e2e_assert "the other display's show: status 0" test "$STATUS" = 0
e2e_assert "the show's save kept the setup's change" grep -qx 'TmrSpeed=6' "$ini"

# 1b. Two setup dialogs, one a display, each changing another key: both changes stay.
e2e_start /C
setup=$PELORIX_PID
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
DISPLAY=$other e2e_start /C
setup2=$PELORIX_PID
SETUP2=$(DISPLAY=$other e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$SETUP"
xdotool key Right # the display time: 6 -> 7
DISPLAY=$other e2e_focus "$SETUP2"
DISPLAY=$other xdotool key --delay 60 Tab Tab Right # the effect speed: 5 -> 6
xdotool key alt+x
show_wait_exit "$setup" 10
e2e_assert "first setup: status 0" test "$STATUS" = 0
DISPLAY=$other xdotool key alt+x
show_wait_exit "$setup2" 10
e2e_assert "second setup: status 0" test "$STATUS" = 0
e2e_assert "the first setup's change stays" grep -qx 'TmrSpeed=7' "$ini"
e2e_assert "the second setup's change is saved" grep -qx 'EffSpeed=6' "$ini"

# 2. The setup dialog open, then a protected start: it locks, and the dialog stays behind.
show_ini True "$(show_record 'Sesame 42')" 5
e2e_start /C
setup=$PELORIX_PID
e2e_wait_window "Pelorix Screensaver" 10 >/dev/null
drawn=$(frames_drawn)
e2e_start /S
lock=$PELORIX_PID
lock_cover 15 >/dev/null || e2e_fail "no lock over the setup dialog"
wait_frames_drawn $((drawn + 1)) || e2e_fail "the lock's show did not play"
e2e_assert "the protected start did not end" alive "$lock"
e2e_assert "the setup dialog still runs" alive "$setup"
before=$(sha256sum "$ini")
started=$(px_now_ms)
e2e_start /S
second=$PELORIX_PID
show_wait_exit "$second" 5
echo "a second protected start ended after $(($(px_now_ms) - started)) ms"
e2e_assert "a second protected start: status 0" test "$STATUS" = 0
e2e_assert "a second protected start changes nothing" test "$(sha256sum "$ini")" = "$before"
e2e_assert "the lock still holds" alive "$lock"
e2e_shot "$WORK/lock-over-setup.png"
unlock "$lock"
e2e_assert "the setup dialog is there after the lock" alive "$setup"

# 3. The setup's protected preview, then a protected start: the preview gives up the display's
#    input, and the lock takes it.
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$SETUP"
drawn=$(frames_drawn)
xdotool key alt+v
wait_windows 2 || e2e_fail "the preview did not start"
wait_frames_drawn $((drawn + 1)) || e2e_fail "the preview did not play"
drawn=$(frames_drawn)
e2e_start /S
lock=$PELORIX_PID
lock_cover 15 >/dev/null || e2e_fail "no lock over the preview"
wait_windows 1 || e2e_fail "the preview kept running under the lock"
wait_frames_drawn $((drawn + 1)) || e2e_fail "the lock's show did not play"
e2e_assert "the protected start did not end" alive "$lock"
unlock "$lock"
e2e_assert "the setup dialog is there after the lock" alive "$setup"
SETUP=$(e2e_wait_window "Pelorix Screensaver" 10)
e2e_focus "$SETUP"
xdotool key alt+x
show_wait_exit "$setup" 10
e2e_assert "setup: status 0" test "$STATUS" = 0
echo "startup_one_lock_per_display: all passed"
