#!/usr/bin/env bash
# How a protected show starts: never without its lock (a missing lock program ends the start
# with status 1 and one line on standard error), a load-error box shows inside the lock, a
# damaged password record keeps the show locked until the session ends it, a grab another
# client holds at the start delays the lock but gives nothing away, and a second start at
# the same moment only hands over. Another client's window gets no key or click, and the right
# password ends each show with status 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
. "$(dirname "$0")/integration_common.sh"
e2e_init "$@"
export PELORIX_SHOW_TRACE=1
show_logger_start
RECORD=$(show_record 'Sesame 42')
fresh_log() { : >"$WORK/pelorix.log"; }

# 1. Without its lock program a protected show does not start at all.
for broken in missing not-executable; do
    show_ini True "$RECORD" 3
    cp "$APP/PELORIX.ini" "$WORK/before.ini"
    if [ $broken = missing ]; then rm "$APP/pelorix-lock"; else chmod a-x "$APP/pelorix-lock"; fi
    fresh_log
    e2e_start
    show_wait_exit "$PELORIX_PID" 10
    e2e_assert "$broken lock: the start ends with 1" [ "$STATUS" = 1 ]
    e2e_assert "$broken lock: one line on standard error, naming the lock" \
        bash -c "[ \$(wc -l <'$WORK/pelorix.log') = 1 ] && grep -q 'pelorix-lock' '$WORK/pelorix.log'"
    e2e_assert "$broken lock: no show appeared" [ "$(lock_shown_all "Pelorix ScreenSaver")" = 0 ]
    e2e_assert "$broken lock: the settings file is untouched" cmp -s "$WORK/before.ini" "$APP/PELORIX.ini"
    rm -f "$APP/pelorix-lock"
    cp -a "$APP_SRC_DIR/pelorix-lock" "$APP/pelorix-lock"
done

# 2. A load-error box at the start appears inside the lock.
show_ini True "$RECORD" 99999999999999999999
fresh_log
e2e_start
lock_wait_up Pelorix 15 || e2e_fail "no load-error box in the lock"
lock_cover 5 >/dev/null
for _ in $(seq 50); do
    e2e_shot "$WORK/load-error.png"
    [ "$(lock_pixels "$WORK/load-error.png" '#000080')" -gt 1000 ] && break
    sleep 0.1
done
e2e_assert "the load-error box is on the display, with its title bar" \
    [ "$(lock_pixels "$WORK/load-error.png" '#000080')" -gt 1000 ]
e2e_assert "around the box the screen is locked and black" lock_covered "$WORK/load-error.png"
xdotool mousemove 100 100 click 1
xdotool key Return
lock_wait_up "Pelorix ScreenSaver" 10 || e2e_fail "no show after the box"
show_unlock 'Sesame 42'
e2e_assert "after the load-error box the right password ends the show with 0" [ "$STATUS" = 0 ]
e2e_assert "the bad display time is replaced by its default" grep -qx 'TmrSpeed=300' "$APP/PELORIX.ini"
e2e_assert "the keys after it keep their values" grep -qx 'EffSpeed=5' "$APP/PELORIX.ini"

# 3. A damaged record: protected all the same, no typed text unlocks, SIGTERM ends it, and
#    the file keeps the record and the messages.
show_ini True "xyz" 3
fresh_log
e2e_start
lock_wait_up Pelorix 15 || e2e_fail "no load-error box for the damaged record"
xdotool key Return
lock_wait_up "Pelorix ScreenSaver" 10 || e2e_fail "no show after the box"
show_wake_to_prompt 10 >/dev/null || e2e_fail "no prompt"
for typed in "" xyz 'Sesame 42'; do
    lock_up Password || show_wake_to_prompt 10 >/dev/null
    show_wait_prompt 10
    [ -n "$typed" ] && xdotool type --delay 20 "$typed"
    xdotool key Return
    sleep 1.2 # the prompt's fail delay, so the next try is checked
    e2e_assert "damaged record: '$typed' does not unlock" show_alive "$PELORIX_PID"
done
kill -TERM "$PELORIX_PID"
show_wait_exit "$PELORIX_PID" 10
e2e_assert "damaged record: SIGTERM from the session ends the lock with 0" [ "$STATUS" = 0 ]
e2e_assert "damaged record: the record is still in the file" grep -qx 'PlayLength=xyz' "$APP/PELORIX.ini"
e2e_assert "damaged record: protection is still on" grep -qx 'PwdEnabled=True' "$APP/PELORIX.ini"
e2e_assert "damaged record: the messages are still there" \
    grep -qx 'PwdMessage2=That was not it.' "$APP/PELORIX.ini"

# 4. Another client holds the keyboard when the show starts.
holder_bin=$APP_SRC_DIR/../tests/show/show_grab_holder
[ -x "$holder_bin" ] || e2e_fail "no grab holder at $holder_bin"
show_ini True "$RECORD" 3
fresh_log
"$holder_bin" 3 >"$WORK/holder.log" &
PIDS+=($!)
lock_wait_for "$WORK/holder.log" held 5
e2e_start
lock_cover 10 >/dev/null
lock_wait_for "$WORK/holder.log" released 10
# The show starts once the lock holds the keyboard; keys typed before that, in the moment
# between the other grab's end and the lock's, would go to the focused window.
lock_wait_up "Pelorix ScreenSaver" 10 || e2e_fail "no show after the other grab ended"
show_unlock 'Sesame 42'
e2e_assert "after a held grab the right password ends the show with 0" [ "$STATUS" = 0 ]

# 5. Two starts at the same moment: one lock; the other start, whichever it is, hands over at
#    once.
show_ini True "$RECORD" 3
fresh_log
e2e_start
first=$PELORIX_PID
(cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix) >>"$WORK/pelorix.log" 2>&1 &
second=$!
PIDS+=("$second")
handed=
for _ in $(seq 300); do
    if ! show_alive "$first"; then handed=$first; PELORIX_PID=$second; break; fi
    if ! show_alive "$second"; then handed=$second; break; fi
    sleep 0.05
done
[ -n "$handed" ] || e2e_fail "neither of two starts handed over"
show_wait_exit "$handed" 5
e2e_assert "the other of two starts ends with 0" [ "$STATUS" = 0 ]
lock_wait_up "Pelorix ScreenSaver" 10 || e2e_fail "the lock shows nothing"
e2e_assert "one lock only" [ "$(integ_pids_of "$APP/pelorix-lock" | wc -l)" = 1 ]
show_unlock 'Sesame 42'
e2e_assert "the right password ends the lock's start with 0" [ "$STATUS" = 0 ]

e2e_assert "another client got no key or click all along" [ "$(show_logger_got)" = 0 ]
