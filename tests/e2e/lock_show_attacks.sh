#!/usr/bin/env bash
# The protected show against another client on its display and a flood at its keyboard: the
# show's own windows are not on the display to be attacked, unmapping, moving or destroying
# the lock's cover and mapping an override-redirect window change nothing, 20,000 keys at the
# prompt neither hang nor crash the show, a second start leaves it alone, another client's
# window gets no key or click all along, and the right password still ends the program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
. "$(dirname "$0")/integration_common.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
show_logger_start
show_ini True "$(show_record 'Sesame 42')" 3
e2e_start
show_wait_count "Pelorix ScreenSaver" 1 15 || e2e_fail "the show did not start"
show_wait_moment "display time starts" 20

e2e_assert "the show's window is not on the display" show_no_window "Pelorix ScreenSaver"
xdotool search --name 'Pelorix ScreenSaver' windowunmap >/dev/null 2>&1 || true
for attack in unmap move destroy; do
    out=$("$XCLIENT" "$attack") || e2e_fail "the cover stays down after '$attack': $out"
    echo "# $attack: cover back after ${out#restored_ms } ms"
    e2e_shot "$WORK/after-$attack.png"
    e2e_assert "after '$attack' the logger's window stays covered" lock_covered "$WORK/after-$attack.png"
    e2e_assert "after '$attack' the show is still its first process" \
        [ "$(lock_shown_all "Pelorix ScreenSaver")" = 1 ]
done
"$XCLIENT" override 2 >"$WORK/override.log" &
override=$!
lock_wait_for "$WORK/override.log" '^mapped' 5
xdotool mousemove 200 200 click 1
e2e_shot "$WORK/override.png"
wait $override
e2e_assert "an override-redirect newcomer stays covered" \
    [ "$(lock_pixels "$WORK/override.png" '#ffff00')" = 0 ]
e2e_assert "the newcomer received no input" \
    [ "$(grep -cE '^(key|click|motion)' "$WORK/override.log")" = 0 ]
# The show may be between two pictures (all black) at that moment: it draws again within seconds.
e2e_assert "after the attacks the show still draws on the display" \
    integ_wait_picture root "$WORK/after-attacks.png" 10

# A flood at the prompt: letters, Backspace and Return, 20,000 keys as fast as they come.
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt before the flood"
child=$(lock_child_of "$PELORIX_PID")
flood_start=$(date +%s%3N)
xdotool key --delay 0 --repeat 2000 a b c d e f g BackSpace h Return
flood_end=$(date +%s%3N)
echo "# 20000 keys sent in $((flood_end - flood_start)) ms"
e2e_assert "the flood did not end the lock" show_alive "$PELORIX_PID"
e2e_assert "the show survived the flood in its own process" \
    [ "$(lock_child_of "$PELORIX_PID")" = "$child" ]
e2e_assert "the guard never saw the show hang" [ "$(lock_shown_all "Pelorix ScreenSaver")" = 1 ]
# The show answers again: Escape closes whatever prompt the flood left open.
lock_up Password && xdotool key Escape
lock_wait_down Password 20

# A second start hands over to the running show.
(cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix) >>"$WORK/second.log" 2>&1 &
second=$!
show_wait_exit "$second" 10
e2e_assert "a second start ends at once with 0" [ "$STATUS" = 0 ]
e2e_assert "one lock only" [ "$(integ_pids_of "$APP/pelorix-lock" | wc -l)" = 1 ]
e2e_assert "the show still runs after a second start" [ "$(lock_child_of "$PELORIX_PID")" = "$child" ]

# The flood's Returns were wrong passwords: the lock takes the next only after its delay.
show_wait_next_try 35 || e2e_fail "the lock's delay after the flood is longer than 30 s"
show_unlock 'Sesame 42'
e2e_assert "the right password ends the program with 0" [ "$STATUS" = 0 ]
e2e_assert "another client got no key or click all along" [ "$(show_logger_got)" = 0 ]
