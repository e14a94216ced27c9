#!/usr/bin/env bash
# A compositor that offers no lock protocol (a headless weston): the guard's probe says no, a
# protected show does not start (one line on standard error, exit status 1, the settings file
# untouched), the setup's preview of a protected show shows the refusal in a box and runs no
# show, and an unprotected show still runs.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/show_lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
for tool in weston Xvfb xdotool convert openssl; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
wl_init "$@"
RECORD=$(show_record 'Sesame 42')
settings() {
    show_ini "$1" "$RECORD" 2
    chmod 600 "$APP/PELORIX.ini"
    [ -z "${AS_USER[*]}" ] || chown "$WL_USER:" "$APP/PELORIX.ini"
}
settings True
wl_start_weston

status=0
wl_user "$APP/pelorix-lock" --probe 2>"$WORK/probe.err" || status=$?
e2e_assert "the probe says no (status 1)" test "$status" = 1
e2e_assert "and why, in one line" test "$(wc -l <"$WORK/probe.err")" = 1
e2e_assert "the line names the refusal" grep -q 'does not let programs lock it' "$WORK/probe.err"

# The protected show, as the idle daemon would start it.
cp "$APP/PELORIX.ini" "$WORK/before.ini"
status=0
timeout 30 env HOME="$SESSION" XDG_RUNTIME_DIR="$SESSION/run" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
    "${AS_USER[@]}" env -C "$APP" ./pelorix >"$WORK/show.out" 2>"$WORK/show.err" || status=$?
cat "$WORK/show.err"
e2e_assert "the protected show does not start: exit status 1" test "$status" = 1
e2e_assert "one line on standard error" test "$(wc -l <"$WORK/show.err")" = 1
e2e_assert "saying the desktop does not let programs lock it" \
    grep -q '^pelorix-lock: this desktop does not let programs lock it' "$WORK/show.err"
e2e_assert "the settings file is untouched" cmp -s "$WORK/before.ini" "$APP/PELORIX.ini"

# The setup's preview, its windows on an X server beside the compositor (as through Xwayland).
e2e_start_xvfb 1024x768x24
[ -z "${AS_USER[*]}" ] || chmod 644 "$WORK/display"
wl_spawn "$WORK/setup.log" env -C "$APP" DISPLAY="$DISPLAY" PELORIX_SHOW_TRACE=1 ./pelorix /c
SETUP_PID=$WL_PID
setup=$(e2e_wait_window "Pelorix Screensaver" 20) || e2e_fail "no setup dialog"
xdotool windowfocus --sync "$setup" 2>/dev/null || true
# Alt+V again only if the dialog missed it (the probe takes its time).
box=
for _ in $(seq 10); do
    xdotool key alt+v
    for _ in $(seq 20); do
        box=$(xdotool search --onlyvisible --name '^Pelorix$' 2>/dev/null | head -n1 || true)
        [ -n "$box" ] && break 2
        sleep 0.1
    done
done
[ -n "$box" ] || e2e_fail "no box after Preview"
e2e_assert "the preview shows a box titled Pelorix" test "$(xdotool getwindowname "$box")" = Pelorix
e2e_shot "$WORK/refusal.png"
e2e_assert "no show runs" bash -c "! grep -q '^pelorix: step ' '$WORK/setup.log'"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
for _ in $(seq 50); do show_no_window Pelorix && break; sleep 0.1; done
e2e_assert "OK closes the box" show_no_window Pelorix
e2e_assert "the setup dialog is still open" kill -0 "$SETUP_PID"
xdotool windowfocus --sync "$setup" 2>/dev/null || true
xdotool key alt+x
show_wait_exit "$SETUP_PID" 15
e2e_assert "Exit ends the setup with status 0" test "$STATUS" = 0

# An unprotected show runs on weston as before.
settings False
wl_spawn "$WORK/pelorix.log" env -C "$APP" PELORIX_SHOW_TRACE=1 ./pelorix
SHOW_PID=$WL_PID
show_wait_moment "first transition frame" 20 || e2e_fail "the unprotected show did not run"
e2e_assert "the unprotected show runs" kill -0 "$SHOW_PID"
kill -TERM "$SHOW_PID"
show_wait_exit "$SHOW_PID" 15
e2e_assert "SIGTERM ends it with status 0" test "$STATUS" = 0
echo "lock_wayland_weston: all passed"
