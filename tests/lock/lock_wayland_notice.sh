#!/usr/bin/env bash
# The given-up notice on Wayland, on a 4K output of a headless sway: after five deaths of the
# show within a minute the cover shows why and the ways back, in letters that grow with the
# output; SIGTERM still ends the lock with 0.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/show_lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
for tool in sway swaymsg grim convert; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
wl_init "$@"
wl_start_sway "" 3840x2160
wl_spawn "$WORK/guard.err" "$APP/pelorix-lock" --record-fd=3 --child=/bin/false 3<<<record=
GUARD_PID=$WL_PID
wl_wait_line "$WORK/guard.err" 'ended 5 times within a minute' 10 || e2e_fail "the guard did not give up"
for _ in $(seq 100); do
    wl_shot "$WORK/notice.png"
    [ "$(wl_pixels "$WORK/notice.png" '#ffffff')" -gt 1000 ] && break
    sleep 0.05
done
e2e_assert "the notice shows in white on the output" [ "$(wl_pixels "$WORK/notice.png" '#ffffff')" -gt 1000 ]
rows=$(convert "$WORK/notice.png" -colorspace gray -threshold 50% -scale 1x\! -threshold 0 \
    -format '%[fx:mean*h]' info:)
echo "# rows with text on the 2160-line output: ${rows%.*}"
e2e_assert "three lines of text at least 40 pixels tall each" [ "${rows%.*}" -ge 120 ]
kill -TERM "$GUARD_PID"
show_wait_exit "$GUARD_PID" 10
e2e_assert "SIGTERM ends the given-up lock with 0" [ "$STATUS" = 0 ]
