#!/usr/bin/env bash
# The show as a display hack of the X screen-saver daemon: a stand-in client makes the
# daemon's window, the program plays inside it (full size, and scaled down into a preview),
# opens no window of its own, and ends on SIGTERM or when the window goes away. Bad window
# ids end with one line on standard error and status 1.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"
show_ini False "" 3
FOREIGN=$APP_SRC_DIR/../test-helpers/foreign_window
[ -x "$FOREIGN" ] || e2e_fail "test helper $FOREIGN not built"

# foreign_window SIZE: starts the stand-in daemon window; FOREIGN_PID and FOREIGN_ID.
foreign_window() {
    QT_QPA_PLATFORM=xcb "$FOREIGN" "$1" "daemon window" >"$WORK/foreign.out" 2>>"$WORK/foreign.log" &
    FOREIGN_PID=$!
    PIDS+=("$FOREIGN_PID")
    for _ in $(seq 1 100); do
        FOREIGN_ID=$(head -n1 "$WORK/foreign.out" 2>/dev/null || true)
        [ -n "$FOREIGN_ID" ] && e2e_wait_window "daemon window" 10 >/dev/null && return 0
        sleep 0.1
    done
    e2e_fail "no stand-in window"
}

# hack ARGS...: the program as the daemon starts it; PELORIX_PID.
hack() {
    (cd "$APP" && exec env QT_QPA_PLATFORM=xcb ./pelorix "$@") >"$WORK/hack.out" 2>"$WORK/hack.err" &
    PELORIX_PID=$!
    PIDS+=("$PELORIX_PID")
}

# 1. Full size, named by --window-id; SIGTERM ends it with status 0.
foreign_window 800x600
hack --window-id "$FOREIGN_ID"
e2e_assert "a picture in the daemon's window" integ_wait_picture "$FOREIGN_ID" "$WORK/full.png" 25
e2e_assert "no window of its own" show_no_window "Pelorix ScreenSaver"
e2e_assert "no password prompt" show_no_window "Password"
kill -TERM "$PELORIX_PID"
show_wait_exit "$PELORIX_PID" 10
e2e_assert "SIGTERM ends the hack with status 0" test "$STATUS" = 0
e2e_assert "nothing on standard error" test ! -s "$WORK/hack.err"
kill "$FOREIGN_PID"; wait "$FOREIGN_PID" 2>/dev/null || true

# 2. The settings preview: a small window named in XSCREENSAVER_WINDOW, started with --root
#    as the daemon's program list says; the whole title picture is scaled into it.
foreign_window 320x240
XSCREENSAVER_WINDOW=$FOREIGN_ID hack --root --delay 1 --effect 0
e2e_assert "a picture in the preview" integ_wait_picture "$FOREIGN_ID" "$WORK/preview.png" 25
# Scaled, not cut: the title picture's edges fall inside the preview, with black around.
preview_lit() { import -window "$FOREIGN_ID" "$WORK/preview.png" && show_lit "$WORK/preview.png" 160 120; }
px_wait_until 10 preview_lit || true
e2e_assert "the preview is 320x240" test "$(identify -format %wx%h "$WORK/preview.png")" = 320x240
e2e_assert "a picture in the middle of the preview" show_lit "$WORK/preview.png" 160 120

# 3. The daemon's window goes away: the hack ends cleanly.
kill "$FOREIGN_PID"
show_wait_exit "$PELORIX_PID" 10
e2e_assert "the hack ends with its window, status 0" test "$STATUS" = 0
e2e_assert "the settings file keeps its own values" grep -qx 'TmrSpeed=3' "$APP/PELORIX.ini"
e2e_assert "the settings file keeps its effect" grep -qx 'EffectNum=22' "$APP/PELORIX.ini"

# 4. Bad input: one line on standard error, status 1, no window.
bad() {
    local what=$1
    shift
    hack "$@"
    show_wait_exit "$PELORIX_PID" 10
    e2e_assert "$what: status 1" test "$STATUS" = 1
    e2e_assert "$what: one line on standard error" test "$(wc -l <"$WORK/hack.err")" -eq 1
    e2e_assert "$what: the line names the problem" grep -q '^pelorix: ' "$WORK/hack.err"
    cat "$WORK/hack.err"
}
bad "a window id that names no window" --window-id 0x7fffff0
bad "a window id that is not a number" --window-id junk
bad "a missing window id" --window-id
XSCREENSAVER_WINDOW=junk bad "junk in XSCREENSAVER_WINDOW" --root
bad "an effect out of range" --root --effect 200

# 5. --help and --version need no display.
(cd "$APP" && env -u DISPLAY ./pelorix --help) >"$WORK/help.out" 2>&1
e2e_assert "--help prints the usage" grep -q '^Usage: pelorix' "$WORK/help.out"
(cd "$APP" && env -u DISPLAY ./pelorix --version) >"$WORK/version.out" 2>&1
e2e_assert "--version prints the version" grep -qx 'pelorix [0-9.]*' "$WORK/version.out"
echo "integration_embed: all passed"
