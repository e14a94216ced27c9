#!/usr/bin/env bash
# The shell library itself: the settings file it writes, its waits' limits, and two servers
# started one after the other each made current with its own display.
. "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$@"

# The settings writer: TEST|ARGUMENTS|THE FILE, lines split by \n.
while IFS='|' read -r what args expected; do
    eval "px_settings $args"
    e2e_assert "settings: $what" test "$(cat "$APP/PELORIX.ini")" = "$(printf '%b' "$expected")"
done <<'CASES'
the defaults||[PELORIX]\nImageDir=\nPlayLength=\nPwdEnabled=False\nPwdMessage1=\nPwdMessage2=\nTmrSpeed=15\nEffectNum=22\nEffSpeed=10\nEffGrain=10
values replaced in place|EffGrain=1 TmrSpeed=2 "PwdMessage1=Locked. Go away."|[PELORIX]\nImageDir=\nPlayLength=\nPwdEnabled=False\nPwdMessage1=Locked. Go away.\nPwdMessage2=\nTmrSpeed=2\nEffectNum=22\nEffSpeed=10\nEffGrain=1
other keys after, in their order|Zeta=1 FitScreen=True|[PELORIX]\nImageDir=\nPlayLength=\nPwdEnabled=False\nPwdMessage1=\nPwdMessage2=\nTmrSpeed=15\nEffectNum=22\nEffSpeed=10\nEffGrain=10\nZeta=1\nFitScreen=True
a key left out, a value with = and $|-ImageDir -EffGrain 'PlayLength=a=b$c'|[PELORIX]\nPlayLength=a=b$c\nPwdEnabled=False\nPwdMessage1=\nPwdMessage2=\nTmrSpeed=15\nEffectNum=22\nEffSpeed=10
the last of two values|TmrSpeed=3 TmrSpeed=4|[PELORIX]\nImageDir=\nPlayLength=\nPwdEnabled=False\nPwdMessage1=\nPwdMessage2=\nTmrSpeed=4\nEffectNum=22\nEffSpeed=10\nEffGrain=10
CASES

# A wait gives up after its time, and ends as soon as its condition holds.
fails() { ! "$@"; }
t0=$(px_now_ms)
e2e_assert "a wait for what never comes fails" fails px_wait_until 0.3 false
waited=$(($(px_now_ms) - t0))
e2e_assert "after its time at least ($waited ms)" [ "$waited" -ge 300 ]
t0=$(px_now_ms)
(sleep 0.2; touch "$WORK/later") &
e2e_assert "a wait ends once its condition holds" px_wait_until 10 test -e "$WORK/later"
waited=$(($(px_now_ms) - t0))
e2e_assert "well before its limit ($waited ms)" [ "$waited" -lt 5000 ]
echo "the line" >"$WORK/lines"
e2e_assert "a line that is there is found" px_wait_line "$WORK/lines" '^the l' 1
e2e_assert "a line that is not there is not" fails px_wait_line "$WORK/lines" '^other' 0.2

# A second server while the first runs: its own display, and the current one.
first=$DISPLAY
first_pid=$XVFB_PID
px_start_xvfb 640x480x24 || e2e_fail "no second server"
e2e_assert "the second server has a display of its own ($first, $DISPLAY)" [ "$DISPLAY" != "$first" ]
e2e_assert "the current display is the second server's" \
    bash -c "xdpyinfo | grep -q 'dimensions: *640x480'"
e2e_assert "the first server still runs" kill -0 "$first_pid"
second_pid=$XVFB_PID
px_stop_xvfb
# Its process, not its display: a server that another test starts meanwhile may take the
# display number at once.
e2e_assert "px_stop_xvfb ends the current server" fails kill -0 "$second_pid"
