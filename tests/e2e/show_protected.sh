#!/usr/bin/env bash
# A password-protected show, inside the lock: no other client sees a key, the screen stays
# black around the pictures and the prompt, a wrong password and a second start leave the show
# running, focusing another window gives that window nothing, and only the right password ends
# the program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
phase() { echo "phase $1 at $(date +%s%3N)" >>"$WORK/phases.log"; }
show_ini True "$(show_record 'Sesame 42')" 2 False
export PELORIX_SHOW_TRACE=1

# A watcher client with the keyboard focus before the show starts.
xev -geometry 300x200+10+10 -name watcher >"$WORK/xev.log" 2>&1 &
PIDS+=($!)
watcher=$(e2e_wait_window watcher 10)
xdotool windowfocus --sync "$watcher"

e2e_start
lock_cover 10 >/dev/null
lock_wait_up "Pelorix ScreenSaver" 10
# The first transition starts only once the show holds all input.
show_wait_moment "first transition frame" 20
e2e_shot "$WORK/running.png"
e2e_assert "the watcher's window is covered" show_black "$WORK/running.png" 150 100
e2e_assert "black around the pictures" show_black "$WORK/running.png" 1010 750
no_core() {
    [ "$(prlimit --pid "$1" --core --output SOFT,HARD --noheadings | awk '{print $1, $2}')" = "0 0" ]
}
e2e_assert "the show, where the password is typed, leaves no core dump" \
    no_core "$(lock_child_of "$PELORIX_PID")"

# A window that another client maps over the show is covered again.
xev -geometry 300x100+600+20 -name intruder >/dev/null 2>&1 &
PIDS+=($!)
e2e_wait_window intruder 10 >/dev/null
show_wait_black "$WORK/intruder.png" 750 70 5
e2e_assert "a window mapped over the show is covered again" show_black "$WORK/intruder.png" 750 70

# A second start hands over to the running show and leaves it alone.
(cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix) >>"$WORK/second.log" 2>&1 &
second=$!
show_wait_exit "$second" 10
e2e_assert "the second start ends at once" [ "$STATUS" = 0 ]
sleep 1 # nothing to wait for: the point is that the show neither ends nor prompts
e2e_assert "the show still runs after a second start" show_alive "$PELORIX_PID"
e2e_assert "no prompt after a second start" [ "$(lock_shown Password)" = 0 ]

# Keys a desktop would act on: the first ends the show and brings the prompt.
for key in alt+Tab alt+F4 Menu shift+F10 Super_L; do
    xdotool key "$key"
    sleep 0.2
done
show_wait_prompt 10
e2e_assert "the watcher received no key" bash -c "! grep -q 'Key\(Press\|Release\) event' '$WORK/xev.log'"
e2e_assert "the show still runs with the prompt up" show_alive "$PELORIX_PID"
e2e_shot "$WORK/prompt.png"
e2e_assert "black outside the pictures and the prompt" show_black "$WORK/prompt.png" 20 20
e2e_assert "black outside the pictures and the prompt (corner)" show_black "$WORK/prompt.png" 1010 750
e2e_assert "the prompt shows its red message panel" \
    bash -c "convert '$WORK/prompt.png' -format '%[pixel:p{512,340}]' info: | grep -qi 'red\|255,0,0'"

# A wrong password: the prompt stays, then Cancel lets the show go on.
phase wrong
steps_before=$(grep -c '^pelorix: step ' "$WORK/pelorix.log" || true)
last_step=$(grep -o '^pelorix: step [0-9]*' "$WORK/pelorix.log" | tail -n1 | awk '{print $3}')
xdotool type --delay 30 'Sesame 43'
e2e_shot "$WORK/typed.png"
xdotool key Return
sleep 0.3
e2e_shot "$WORK/wrong.png"
sleep 0.5 # nothing to wait for: the point is that the prompt stays
e2e_assert "a wrong password keeps the prompt" lock_up Password
xdotool key Escape
show_wait_prompt_gone || true
e2e_assert "Cancel closes the prompt" lock_down Password
for _ in $(seq 100); do
    [ "$(grep -c '^pelorix: step ' "$WORK/pelorix.log")" -gt "$steps_before" ] && break
    sleep 0.05
done
next_step=$(grep -o '^pelorix: step [0-9]*' "$WORK/pelorix.log" | sed -n "$((steps_before + 1))p" | awk '{print $3}')
e2e_assert "the show goes on with the step after the one shown last ($last_step, then $next_step)" \
    [ "$next_step" = "$((last_step % 16 + 1))" ]
sleep 1 # nothing to wait for: the point is that the show does not end
e2e_assert "the show goes on after a wrong password" show_alive "$PELORIX_PID"
phase typed
xdotool type --delay 20 'typed at the show'
show_wait_prompt 10
xdotool key Escape
show_wait_prompt_gone || true

# Another client giving its window the focus gains nothing: the keys still reach the lock.
phase focus
xdotool windowfocus "$watcher" || true
xdotool key a
show_wait_prompt 20
e2e_assert "after another window took the focus, a key still brings the prompt" lock_up Password
e2e_assert "the watcher still received no key" bash -c "! grep -q 'Key\(Press\|Release\) event' '$WORK/xev.log'"

# The right password ends the show and the program.
xdotool type --delay 30 'Sesame 42'
xdotool key Return
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the right password ends the program" [ "$STATUS" = 0 ]
e2e_assert "nothing typed reached the program's output" bash -c "! grep -qi 'sesame' '$WORK/pelorix.log'"
# Keep the screenshots for a look when asked to.
if [ -n "${SHOW_SHOTS:-}" ]; then cp "$WORK"/*.png "$SHOW_SHOTS"/; fi
