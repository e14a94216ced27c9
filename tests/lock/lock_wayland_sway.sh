#!/usr/bin/env bash
# A protected show under a headless sway 1.7, which offers the wlroots input inhibitor and
# layer shell but not ext-session-lock-v1. Keys typed through a virtual keyboard (wtype) while
# the show runs reach neither the compositor's bindings (a command, a workspace switch, a new
# window) nor another client; the show and its prompt are what the output shows, over a
# window another client maps meanwhile; a killed child leaves the session locked, and only
# the right password ends the show (exit 0) and gives the session back.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/show_lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
for tool in sway swaymsg wtype grim convert openssl; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
wl_init "$@"
show_ini True "$(show_record 'Sesame 42')" 2
chmod 600 "$APP/PELORIX.ini"
[ -n "${AS_USER[*]}" ] && chown "$WL_USER:" "$APP/PELORIX.ini"
MARKER=$SESSION/marker
# A wide output: the stage, fitted to it, leaves black on both sides.
OUTPUT_W=1280
OUTPUT_H=720
wl_start_sway "bindsym F9 exec touch $MARKER
bindsym Mod4+1 workspace 1
bindsym Mod4+2 workspace 2
bindsym Mod4+Return exec $WL_CLIENT $SESSION/spawned.log --title=spawned" ${OUTPUT_W}x$OUTPUT_H
# The prompt sits in the middle of the output at the fitted stage's scale, 1.5 here (the stage
# fills the output's 720 rows): the middle of its red message panel 65 pixels above the
# output's middle, the middle of its Cancel button 111 right of and 105 below it.
PROMPT_X=$((OUTPUT_W / 2))
PROMPT_Y=$((OUTPUT_H / 2 - 65))
CANCEL_X=$((OUTPUT_W / 2 + 111))
CANCEL_Y=$((OUTPUT_H / 2 + 105))

focused_workspace() {
    wl_user swaymsg -r -t get_workspaces |
        awk '/"name":/ { gsub(/[",]/, "", $2); name = $2 } /"focused": true/ { print name }'
}
workspaces() { wl_user swaymsg -r -t get_workspaces | grep -E '"(name|focused|visible)"' | tr -d ' \n'; }
windows() { wl_user swaymsg -r -t get_tree | grep -c '"app_id": "' || true; }
# (Whole outputs into grep: with pipefail a grep -q that stops reading early fails the pipe.)
has_window() { [ "$(wl_user swaymsg -r -t get_tree | grep -c "\"app_id\": \"$1\"")" -gt 0 ]; }
no_window() { ! has_window "$1"; }
key() { wl_user wtype "$@"; }
size_of() { identify -format '%wx%h' "$1"; }

# The seat has no keyboard of its own (WLR_LIBINPUT_NO_DEVICES): one virtual keyboard that
# types nothing stays for the whole test, so that each wtype's keys come while the clients
# already listen to the seat's keyboard (else a wtype that is quick enough types before the
# clients have asked for a keyboard at all, and its keys reach nobody).
wl_spawn "$SESSION/keyboard.out" wtype -s 86400000 -k F24
keyboards() { wl_user swaymsg -r -t get_inputs | grep -c '"type": "keyboard"' || true; }
for _ in $(seq 50); do [ "$(keyboards)" -gt 0 ] && break; sleep 0.1; done
[ "$(keyboards)" -gt 0 ] || e2e_fail "no keyboard on the seat"

# The desktop before the lock: another client's window (magenta) on workspace 2 that gets keys,
# and bindings that work.
wl_user swaymsg workspace 2 >/dev/null
# The clients write their logs themselves (as the session's user).
LOGGER_LOG=$SESSION/logger.log
wl_spawn "$SESSION/logger.out" "$WL_CLIENT" "$LOGGER_LOG" --title=logger
wl_wait_line "$SESSION/logger.out" '^ready' 10 || e2e_fail "the logger window did not come up"
for _ in $(seq 20); do
    key -k F12
    grep -q '^key ' "$LOGGER_LOG" && break
    sleep 0.2
done
e2e_assert "the logger gets keys while nothing is locked" grep -q '^key ' "$LOGGER_LOG"
pointer() { wl_user "$WL_POINTER" ${OUTPUT_W}x$OUTPUT_H "$@"; }
pointer move 500 300 click left
wl_wait_line "$LOGGER_LOG" '^click ' 5 || true
e2e_assert "and clicks" grep -q '^click ' "$LOGGER_LOG"
key -k F9
for _ in $(seq 50); do [ -e "$MARKER" ] && break; sleep 0.1; done
e2e_assert "unlocked, the bound key runs its command" test -e "$MARKER"
rm -f "$MARKER"
key -M logo 1 -m logo
for _ in $(seq 50); do [ "$(focused_workspace)" = 1 ] && break; sleep 0.1; done
e2e_assert "unlocked, Super+1 switches to workspace 1" test "$(focused_workspace)" = 1
key -M logo 2 -m logo
for _ in $(seq 50); do [ "$(focused_workspace)" = 2 ] && break; sleep 0.1; done
e2e_assert "and Super+2 back" test "$(focused_workspace)" = 2
key -M logo -k Return -m logo
for _ in $(seq 50); do has_window spawned && break; sleep 0.1; done
e2e_assert "unlocked, Super+Return opens a window" has_window spawned
wl_user swaymsg '[app_id="spawned"] kill' >/dev/null
for _ in $(seq 50); do has_window spawned || break; sleep 0.1; done
e2e_assert "that window is gone again" no_window spawned
WINDOWS=$(windows)

# The protected show, started as the session's user.
export PELORIX_SHOW_TRACE=1
wl_spawn "$WORK/pelorix.log" env -C "$APP" PELORIX_SHOW_TRACE=1 ./pelorix
PELORIX_PID=$WL_PID
show_wait_moment "first transition frame" 20 || e2e_fail "the show did not start"
e2e_assert "the show runs inside the lock" grep -q "^pelorix: lock child shows 'Pelorix ScreenSaver'" "$WORK/pelorix.log"
LOGGER_BASE=$(wl_count "$LOGGER_LOG" '^key ')
POINTER_BASE=$(wl_count "$LOGGER_LOG" '^(click|motion)')
# fitted_stage WIDTH HEIGHT: where the 640 x 480 stage plays on an output of that size, scaled
# as one piece to the largest size that fits and centred: "W H X Y", then the pixels a design
# pixel takes (the caption strip reaches one design pixel past the title's right edge).
fitted_stage() {
    awk -v W="$1" -v H="$2" 'BEGIN { s = W / 640; if (H / 480 < s) s = H / 480
        w = int(640 * s + 0.5); h = int(480 * s + 0.5); if (w > W) w = W; if (h > H) h = H
        print w, h, int((W - w) / 2), int((H - h) / 2), int(s + 0.999) }'
}
# shown_show SHOT: the output shows the stage, lit, at its fitted place and size, with nothing
# but black around it and no other client's window.
shown_show() {
    local size w h x y px lit
    wl_shot "$1" && [ "$(wl_pixels "$1" '#ff00ff')" = 0 ] || return 1
    size=$(size_of "$1")
    read -r w h x y px < <(fitted_stage "${size%x*}" "${size#*x}")
    # The bounding box of everything not black (a black border first, so that the trim takes
    # black away even where the stage reaches the edge).
    lit=$(convert "$1" -bordercolor black -border 1 -fuzz 2% -trim -format '%w %h %X %Y' info:)
    read -r SHOWN_W SHOWN_H SHOWN_X SHOWN_Y <<<"$lit"
    SHOWN_X=$((SHOWN_X - 1)) SHOWN_Y=$((SHOWN_Y - 1))
    SHOWN_FITTED="${w}x$h+$x+$y"
    [ "$SHOWN_W" -ge "$w" ] && [ "$SHOWN_W" -le $((w + px)) ] && [ "$SHOWN_H" = "$h" ] &&
        [ "$SHOWN_X" = "$x" ] && [ "$SHOWN_Y" = "$y" ] &&
        [ "$(convert "$1" -crop "${w}x$h+$x+$y" -colorspace Gray -format '%[fx:mean>0.05]' info:)" = 1 ]
}
# (A shot between pictures shows less of the stage: the last of the shots decides.)
SHOWN=no SHOWN_FITTED=? SHOWN_W=? SHOWN_H=? SHOWN_X=? SHOWN_Y=?
for _ in $(seq 50); do shown_show "$WORK/show.png" && SHOWN=yes && break; sleep 0.2; done
e2e_assert "grim sees the show on the output at $SHOWN_FITTED (lit ${SHOWN_W}x$SHOWN_H+$SHOWN_X+$SHOWN_Y), black around it, no other window" \
    test $SHOWN = yes

# Keys the compositor would act on: the first ends the show and brings the prompt, none
# reaches a binding or the logger.
key -k F9
key -M logo 1 -m logo
key -M logo -k Return -m logo
key -M logo 2 -m logo
show_wait_prompt_wl() {
    lock_wait_up Password "${1:-10}" || return 1
    for _ in $(seq 50); do
        wl_shot "$WORK/prompt.png" && wl_pixel_is "$WORK/prompt.png" $PROMPT_X $PROMPT_Y 'red|255,0,0' && return 0
        sleep 0.1
    done
    echo "e2e: the prompt is not on the output" >&2
    return 1
}
show_wait_prompt_wl 10 || e2e_fail "no prompt after a key"
sleep 0.5 # time for a binding's command, had it run
e2e_assert "the bound key ran no command" test ! -e "$MARKER"
e2e_assert "Super+1 switched no workspace" test "$(focused_workspace)" = 2
e2e_assert "Super+Return opened no window" test "$(windows)" = "$WINDOWS"
e2e_assert "the logger received no key" test "$(wl_count "$LOGGER_LOG" '^key ')" = "$LOGGER_BASE"
e2e_assert "the prompt is on the output, nothing of the logger" \
    test "$(wl_pixels "$WORK/prompt.png" '#ff00ff')" = 0

# Another client's window, full screen, mapped during the lock, does not show over it.
wl_spawn "$SESSION/intruder.out" "$WL_CLIENT" "$SESSION/intruder.log" --title=intruder \
    --fullscreen --color=00ff00
wl_wait_line "$SESSION/intruder.out" '^ready' 10 || e2e_fail "the intruder did not come up"
for _ in $(seq 50); do has_window intruder && break; sleep 0.1; done
e2e_assert "the compositor has the intruder's window" has_window intruder
sleep 0.5
wl_shot "$WORK/intruder.png"
e2e_assert "the intruder's window is not on the output" test "$(wl_pixels "$WORK/intruder.png" '#00ff00')" = 0
e2e_assert "the prompt is still on the output" wl_pixel_is "$WORK/intruder.png" $PROMPT_X $PROMPT_Y 'red|255,0,0'
key -k F12
sleep 0.3
e2e_assert "the intruder gets neither focus nor keys" bash -c "! grep -q '^\(focus\|key\)' '$SESSION/intruder.log'"

# The pointer reaches the prompt at the place it shows: a click on Cancel closes it, and a
# movement then ends the show again (the first is tolerated); the logger gets none of it.
PROMPTS=$(lock_shown Password)
HIDDEN=$(lock_hidden Password)
pointer move $CANCEL_X $CANCEL_Y click left
for _ in $(seq 50); do [ "$(lock_hidden Password)" -gt "$HIDDEN" ] && break; sleep 0.1; done
e2e_assert "a click on the prompt's Cancel closes it" test "$(lock_hidden Password)" -gt "$HIDDEN"
pointer move 300 300 move 700 500 move 200 600
for _ in $(seq 50); do [ "$(lock_shown Password)" -gt "$PROMPTS" ] && break; sleep 0.1; done
e2e_assert "moving the pointer brings the prompt again" test "$(lock_shown Password)" -gt "$PROMPTS"
show_wait_prompt_wl 10 || e2e_fail "the prompt is not on the output again"
e2e_assert "the logger received no click or motion" \
    test "$(wl_count "$LOGGER_LOG" '^(click|motion)')" = "$POINTER_BASE"
e2e_assert "nor did the intruder" test "$(wl_count "$SESSION/intruder.log" '^(click|motion)')" = 0

# Outputs that come, change and go while it is locked.
shot_of() { wl_user grim -o "$1" - >"$2.tmp" && mv "$2.tmp" "$2"; }
all_black() { [ "$(convert "$1" -format '%[fx:maxima]' info:)" = 0 ]; }
has_output() { [ "$(wl_user swaymsg -r -t get_outputs | grep -c "\"name\": \"$1\"")" -gt 0 ]; }
wl_user swaymsg create_output >/dev/null
for _ in $(seq 50); do has_output HEADLESS-2 && break; sleep 0.1; done
e2e_assert "sway has a second output" has_output HEADLESS-2
covered_black() { shot_of HEADLESS-2 "$WORK/output2.png" && all_black "$WORK/output2.png"; }
for _ in $(seq 50); do covered_black && break; sleep 0.1; done
e2e_assert "the new output is covered in black" covered_black
wl_user swaymsg output HEADLESS-2 resolution 800x600 >/dev/null
resized_black() { covered_black && [ "$(size_of "$WORK/output2.png")" = 800x600 ]; }
for _ in $(seq 50); do resized_black && break; sleep 0.1; done
e2e_assert "it stays covered at its new size" resized_black
# The show's output changes its size: the show follows it. (The headless backend of sway 1.7
# cannot take an output away; the session-lock test does.)
wl_user swaymsg output HEADLESS-1 resolution 800x600 >/dev/null
followed() { shot_of HEADLESS-1 "$WORK/resized.png" && [ "$(size_of "$WORK/resized.png")" = 800x600 ] &&
    ! all_black "$WORK/resized.png" && [ "$(wl_pixels "$WORK/resized.png" '#ff00ff')" = 0 ] &&
    [ "$(wl_pixels "$WORK/resized.png" '#00ff00')" = 0 ]; }
for _ in $(seq 100); do followed && break; sleep 0.1; done
e2e_assert "the show follows its output's new size, no window of the desktop shows" followed
wl_user swaymsg output HEADLESS-1 resolution ${OUTPUT_W}x$OUTPUT_H >/dev/null
back() { shot_of HEADLESS-1 "$WORK/back.png" && [ "$(size_of "$WORK/back.png")" = ${OUTPUT_W}x$OUTPUT_H ] &&
    ! all_black "$WORK/back.png"; }
for _ in $(seq 100); do back && break; sleep 0.1; done
e2e_assert "and back" back

# SIGKILL of the child: the session stays locked, the bindings stay dead, a new child comes.
CHILD=$(pgrep -P "$PELORIX_PID" -x pelorix | head -n1)
[ -n "$CHILD" ] || e2e_fail "no child of the guard"
WORKSPACES=$(workspaces)
STARTS=$(wl_count "$WORK/pelorix.log" '^pelorix: lock child starts at')
FRAMES=$(wl_count "$WORK/pelorix.log" '^pelorix: first transition frame')
kill -KILL "$CHILD"
key -k F9
key -M logo 1 -m logo
key -M logo -k Return -m logo
wl_shot "$WORK/killed.png"
sleep 0.5
e2e_assert "after the kill the bound key ran no command" test ! -e "$MARKER"
e2e_assert "after the kill no workspace switched" test "$(workspaces)" = "$WORKSPACES"
e2e_assert "after the kill no window opened" test "$(windows)" = "$(($WINDOWS + 1))"
e2e_assert "after the kill the logger received no key" test "$(wl_count "$LOGGER_LOG" '^key ')" = "$LOGGER_BASE"
e2e_assert "after the kill nothing of the desktop shows" \
    test "$(wl_pixels "$WORK/killed.png" '#ff00ff')" = 0 -a "$(wl_pixels "$WORK/killed.png" '#00ff00')" = 0
e2e_assert "the guard still runs" kill -0 "$PELORIX_PID"
# The trace's counts (lock_shown, lock_up) are the current child's from here on.
new_child_shows() {
    [ "$(wl_count "$WORK/pelorix.log" '^pelorix: lock child starts at')" -gt "$STARTS" ] &&
        lock_up "Pelorix ScreenSaver"
}
for _ in $(seq 100); do new_child_shows && break; sleep 0.1; done
e2e_assert "a new child plays the show" new_child_shows
NEW_CHILD=$(pgrep -P "$PELORIX_PID" -x pelorix | head -n1)
e2e_assert "it is another process" test -n "$NEW_CHILD" -a "$NEW_CHILD" != "$CHILD"

# The right password ends the show and the lock.
# The keys typed since the kill went to the new child: it either opened its prompt (with some
# of them in its box) or plays on. Cancel such a prompt, then open a fresh one with one key.
new_frames() { [ "$(wl_count "$WORK/pelorix.log" '^pelorix: first transition frame')" -gt "$FRAMES" ]; }
for _ in $(seq 200); do lock_up Password || new_frames && break; sleep 0.1; done
if lock_up Password; then
    key -k Escape
    for _ in $(seq 100); do lock_up Password || break; sleep 0.1; done
fi
e2e_assert "no prompt of the new child is up" lock_down Password
# The key once the show's loop runs again: a key in the moment between a Cancel and the loop's
# start is another case (reported apart), not the lock's.
loop_runs() { [ "$(lock_current | grep -c '^pelorix: step ')" -gt 0 ]; }
for _ in $(seq 100); do loop_runs && break; sleep 0.1; done
key -k space
for _ in $(seq 100); do lock_up Password && break; sleep 0.1; done
e2e_assert "a key brings the new child's prompt" lock_up Password
show_wait_prompt_wl 10 || e2e_fail "the new child's prompt is not on the output"
key 'Sesame 42'
key -k Return
show_wait_exit "$PELORIX_PID" 15
e2e_assert "the right password ends the program with status 0" test "$STATUS" = 0
key -k F9
for _ in $(seq 50); do [ -e "$MARKER" ] && break; sleep 0.1; done
e2e_assert "after the unlock the bindings work again" test -e "$MARKER"
wl_shot "$WORK/after.png"
e2e_assert "after the unlock the desktop shows" test "$(wl_pixels "$WORK/after.png" '#ff00ff')" -gt 0 -o "$(wl_pixels "$WORK/after.png" '#00ff00')" -gt 0
# Another program holds the lock when the guard starts (here a first guard, with a stand-in
# child): the second waits without a child, says so after two seconds, and locks within half
# a second of the first one's end; the bindings stay dead all along.
FAKE_CHILD=$HELPERS/lock_fake_child
rm -f "$MARKER"
wl_spawn "$WORK/first.err" "$APP/pelorix-lock" --record-fd=3 --child="$FAKE_CHILD" -- \
    --log="$SESSION/first.log" --unlock-key=u --color=00ffff 3<<<record=
FIRST=$WL_PID
wl_wait_line "$SESSION/first.log" '^frame ' 10 || e2e_fail "the first lock did not start"
wl_spawn "$WORK/second.err" "$APP/pelorix-lock" --record-fd=3 --child="$FAKE_CHILD" -- \
    --log="$SESSION/second.log" --unlock-key=u --color=ffff00 3<<<record=
SECOND=$WL_PID
wl_wait_line "$WORK/second.err" 'another program holds the session lock' 10 ||
    e2e_fail "the second lock did not say why it waits"
e2e_assert "the second lock runs no child while the first holds the lock" test ! -s "$SESSION/second.log"
e2e_assert "and the first still has the output" test "$(shot_of HEADLESS-1 "$WORK/first.png"; wl_pixels "$WORK/first.png" '#00ffff')" -gt 0
key -k F9
sleep 0.3
e2e_assert "the bindings stay dead meanwhile" test ! -e "$MARKER"
key u
show_wait_exit "$FIRST" 10
e2e_assert "the first lock ends on its child's Unlock" test "$STATUS" = 0
wl_wait_line "$SESSION/second.log" '^frame ' 10 || e2e_fail "the second lock did not take over"
e2e_assert "the second lock takes over (its child's frame on the output)" \
    test "$(shot_of HEADLESS-1 "$WORK/second.png"; wl_pixels "$WORK/second.png" '#ffff00')" -gt 0
key -k F9
sleep 0.3
e2e_assert "the bindings are still dead" test ! -e "$MARKER"
key u
show_wait_exit "$SECOND" 10
e2e_assert "the second lock ends on its child's Unlock" test "$STATUS" = 0
echo "lock_wayland_sway: all passed"
