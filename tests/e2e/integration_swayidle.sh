#!/usr/bin/env bash
# Started on idle by swayidle, with the line the man page gives, inside a headless sway
# (Wayland) session: swayidle runs from the compositor's own start-up, as a user's config
# would start it, and the (unprotected) show comes up through Xwayland after one idle second:
# the program prefers Xwayland where the session has it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
for tool in sway swayidle swaymsg Xwayland; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
E2E_SCREEN=640x480x24 e2e_init "$@"
cp "$SOURCE_DIR/resources/PELORIX.ini" "$APP/"

# sway refuses to run as root; as root, the session belongs to the unprivileged user nobody.
SESSION=$WORK/session
mkdir -p "$SESSION/run"
chmod 700 "$SESSION/run"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$WORK"
    chown -R nobody:nogroup "$SESSION" "$APP"
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
cat >"$SESSION/config" <<CONF
xwayland enable
output HEADLESS-1 resolution 1024x768
exec swayidle timeout 1 pelorix
CONF
(cd "$SESSION" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$SESSION" XDG_RUNTIME_DIR="$SESSION/run" \
    PATH="$APP:$PATH" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${AS_USER[@]}" sway -c "$SESSION/config") >"$WORK/sway.log" 2>&1 &
SWAY_PID=$!
PIDS+=("$SWAY_PID")

# The show's window, as the compositor lists it.
show_view() {
    local sock
    sock=$(ls "$SESSION"/run/sway-ipc.*.sock 2>/dev/null | head -n1) || return 1
    [ -n "$sock" ] && SWAYSOCK=$sock swaymsg -t get_tree 2>/dev/null >"$WORK/tree.json" &&
        grep -q '"name": "Pelorix ScreenSaver"' "$WORK/tree.json"
}
for _ in $(seq 1 150); do
    show_view && break
    kill -0 "$SWAY_PID" 2>/dev/null || { cat "$WORK/sway.log" >&2; e2e_fail "sway ended"; }
    sleep 0.1
done
show_view || { tail -20 "$WORK/sway.log" >&2; e2e_fail "swayidle started no show within 15 s"; }
through_xwayland() {
    [ "$(grep -A40 '"name": "Pelorix ScreenSaver"' "$WORK/tree.json" | grep -c '"shell": "xwayland"')" -gt 0 ]
}
e2e_assert "swayidle started the show on idle, through Xwayland" through_xwayland
PID=$(integ_pids_of "$APP/pelorix")
e2e_assert "one show runs" test "$(echo "$PID" | wc -w)" -eq 1
PIDS+=("$PID")
kill -TERM "$PID"
e2e_assert "SIGTERM ends it" integ_wait_gone "$APP/pelorix" 15
kill "$SWAY_PID" 2>/dev/null || true
echo "integration_swayidle: all passed"
