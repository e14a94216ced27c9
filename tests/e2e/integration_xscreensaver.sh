#!/usr/bin/env bash
# The real X screen-saver daemon runs the show as one of its display hacks, with the line the
# man page gives for its program list: the daemon blanks the screen, starts "pelorix --root"
# in its own window, and kills it with SIGTERM when it unblanks. The line names the program
# under test by its path: the daemon looks in its own hack folder before PATH, and an
# installed package's link there must not stand in for it.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
for tool in xscreensaver xscreensaver-command; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"
cp "$SOURCE_DIR/resources/PELORIX.ini" "$APP/"

# The daemon runs no display hack for root; as root, the session belongs to the user nobody.
SESSION=$WORK/session
mkdir -p "$SESSION/run"
chmod 700 "$SESSION/run"
cat >"$SESSION/.xscreensaver" <<CONF
mode: one
selected: 0
timeout: 0:10:00
lock: False
splash: False
fade: False
unfade: False
programs: $APP/pelorix --root \n
CONF
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$WORK"
    chown -R nobody:nogroup "$SESSION" "$APP"
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
as_user() {
    "${AS_USER[@]}" env HOME="$SESSION" XDG_RUNTIME_DIR="$SESSION/run" PATH="$APP:$PATH" \
        QT_QPA_PLATFORM=xcb "$@"
}
as_user xscreensaver -no-splash -verbose >"$WORK/xscreensaver.log" 2>&1 &
PIDS+=("$!")
for _ in $(seq 1 50); do
    as_user xscreensaver-command -time >/dev/null 2>&1 && break
    sleep 0.2
done
as_user xscreensaver-command -activate >/dev/null

started=""
for _ in $(seq 1 100); do
    grep -qF "forked \"$APP/pelorix --root\"" "$WORK/xscreensaver.log" && started=1 && break
    sleep 0.1
done
[ -n "$started" ] || { tail -20 "$WORK/xscreensaver.log" >&2; e2e_fail "the daemon started no hack"; }
echo "ok - the daemon started pelorix --root"
e2e_assert "the picture plays in the daemon's window" integ_wait_picture root "$WORK/hack.png" 25
e2e_assert "no window of its own" show_no_window "Pelorix ScreenSaver"

as_user xscreensaver-command -deactivate >/dev/null
e2e_assert "the daemon's SIGTERM ends the hack" integ_wait_gone "$APP/pelorix" 15
e2e_assert "the daemon reports no crash of the hack" \
    bash -c "! grep -E 'pelorix.*(crashed|signal [0-9]|SIGSEGV|SIGABRT)' '$WORK/xscreensaver.log'"
echo "integration_xscreensaver: all passed"
