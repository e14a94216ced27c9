#!/usr/bin/env bash
# A fresh install into a scratch prefix: the layout, the desktop files, the man page, and a
# show started through the bin link that finds its pictures and saves its settings beside them.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"
BUILD=$(cd "$APP_SRC_DIR/.." && pwd)
P=$WORK/prefix

# cmake --install rewrites the build folder's install manifest; keep the user's own.
MANIFEST=$BUILD/install_manifest.txt
[ -e "$MANIFEST" ] && cp -p "$MANIFEST" "$WORK/manifest.saved"
restore_manifest() {
    if [ -e "$WORK/manifest.saved" ]; then cp -p "$WORK/manifest.saved" "$MANIFEST"
    else rm -f "$MANIFEST"; fi
}
# The PAM service goes to /etc/pam.d whatever the prefix; here into a scratch folder instead.
PELORIX_PAM_DIR=$WORK/pam.d cmake --install "$BUILD" --prefix "$P" >"$WORK/install.log" 2>&1 || { restore_manifest; cat "$WORK/install.log"; e2e_fail "cmake --install"; }
cp "$MANIFEST" "$WORK/manifest.txt"
restore_manifest

e2e_assert "program installed in lib/pelorix" test -x "$P/lib/pelorix/pelorix"
e2e_assert "bin/pelorix links to it" test "$(readlink "$P/bin/pelorix")" = ../lib/pelorix/pelorix
e2e_assert "the lock program beside it" test -x "$P/lib/pelorix/pelorix-lock"
e2e_assert "the lock's PAM service" grep -qx '@include common-auth' "$WORK/pam.d/pelorix"
e2e_assert "bin link resolves" test "$(readlink -f "$P/bin/pelorix")" = "$(readlink -f "$P/lib/pelorix/pelorix")"
e2e_assert "the daemon's hack folder links to it" test "$(readlink "$P/libexec/xscreensaver/pelorix")" = ../../lib/pelorix/pelorix
for f in pelorix.jpg text1.jpg pic2.jpg text16.jpg PELORIX.ini; do
    e2e_assert "$f beside the program" test -s "$P/lib/pelorix/$f"
done
e2e_assert "seventeen pictures" test "$(ls "$P"/lib/pelorix/{pelorix,text*,pic*}.jpg | wc -l)" -eq 17
e2e_assert "man page, compressed" gzip -t "$P/share/man/man1/pelorix.1.gz"
e2e_assert "daemon settings file" grep -q '<screensaver name="pelorix"' "$P/share/xscreensaver/config/pelorix.xml"
SETUP=$P/share/applications/pelorix-setup.desktop
SHOW=$P/share/applications/pelorix.desktop
e2e_assert "setup entry runs /C" grep -qx "Exec=$P/bin/pelorix /C" "$SETUP"
e2e_assert "setup entry in the settings menus" grep -qx 'Categories=Settings;DesktopSettings;' "$SETUP"
e2e_assert "show entry runs the show" grep -qx "Exec=$P/bin/pelorix" "$SHOW"
e2e_assert "the show entry is named Pelorix" grep -qx 'Name=Pelorix' "$SHOW"
e2e_assert "the setup entry says it opens the settings" grep -qx 'Name=Pelorix Settings' "$SETUP"
if command -v desktop-file-validate >/dev/null; then
    e2e_assert "desktop entries validate" desktop-file-validate "$SETUP" "$SHOW"
fi
if [ -e "$SOURCE_DIR/resources/pictures/pelorix.png" ]; then
    e2e_assert "icon" test -s "$P/share/icons/hicolor/256x256/apps/pelorix.png"
    e2e_assert "icon for twice the density" \
        test "$(identify -format %w "$P/share/icons/hicolor/256x256@2/apps/pelorix.png")" = 512
    e2e_assert "icon for any size" test -s "$P/share/icons/hicolor/scalable/apps/pelorix.svg"
fi
e2e_assert "manifest lists the bin link" grep -qx "$P/bin/pelorix" "$WORK/manifest.txt"
e2e_assert "manifest lists the hack link" grep -qx "$P/libexec/xscreensaver/pelorix" "$WORK/manifest.txt"
e2e_assert "manifest lists the desktop entries" test "$(grep -c '\.desktop$' "$WORK/manifest.txt")" -eq 2

# The man page renders without a single warning.
MANWIDTH=80 man --warnings -l "$P/share/man/man1/pelorix.1.gz" >"$WORK/man.txt" 2>"$WORK/man.err"
e2e_assert "man page renders" grep -q 'STARTING ON IDLE' "$WORK/man.txt"
e2e_assert "man page renders without warnings" test ! -s "$WORK/man.err"
e2e_assert "man page names the program folder of the default prefix" \
    bash -c "zcat '$P/share/man/man1/pelorix.1.gz' | grep -q '/usr/local/lib/pelorix/'"
e2e_assert "man page names the folder the daemon reads hack descriptions from" \
    bash -c "zcat '$P/share/man/man1/pelorix.1.gz' | grep -q '/usr/share/xscreensaver/config/'"
e2e_assert "README says where the hack description must go" \
    grep -q 'ln -s /usr/local/share/xscreensaver/config/pelorix.xml /usr/share/xscreensaver/config/' "$SOURCE_DIR/README.md"

# The installed program, started by its link from elsewhere, finds its pictures.
# An old date on the file: the write at the end gives it a new one.
touch -d 2001-01-01 "$P/lib/pelorix/PELORIX.ini"
(cd / && exec env QT_QPA_PLATFORM=xcb "$P/bin/pelorix") >>"$WORK/pelorix.log" 2>&1 &
PELORIX_PID=$!
PIDS+=("$PELORIX_PID")
WIN=$(integ_wait_show)
e2e_assert "the show shows a picture" integ_wait_picture "$WIN" "$WORK/show.png" 25
e2e_key_to "$WIN" space
show_wait_exit "$PELORIX_PID" 15
e2e_assert "a key ends the show with status 0" test "$STATUS" = 0
e2e_assert "settings saved beside the program" grep -q '^TmrSpeed=5' "$P/lib/pelorix/PELORIX.ini"
e2e_assert "settings written at the end" test "$(date -r "$P/lib/pelorix/PELORIX.ini" +%Y)" != 2001

# A system-wide install: the program's folder is not the user's to write, so the settings
# live in the user's configuration folder, seeded from the shipped default.
USER_HOME=$WORK/user-home
mkdir -p "$USER_HOME/run"
chmod 700 "$USER_HOME/run"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$WORK"
    chown -R nobody:nogroup "$USER_HOME"
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    chmod a-w "$P/lib/pelorix"
fi
touch -d 2001-01-01 "$P/lib/pelorix/PELORIX.ini"
(cd / && exec env -u XDG_CONFIG_HOME HOME="$USER_HOME" XDG_RUNTIME_DIR="$USER_HOME/run" \
    QT_QPA_PLATFORM=xcb "${AS_USER[@]}" "$P/bin/pelorix") >>"$WORK/user.log" 2>&1 &
PELORIX_PID=$!
PIDS+=("$PELORIX_PID")
WIN=$(integ_wait_show)
USER_INI=$USER_HOME/.config/pelorix/PELORIX.ini
e2e_assert "the user's settings file is made from the default" cmp -s "$USER_INI" "$SOURCE_DIR/resources/PELORIX.ini"
e2e_assert "the user's settings file is the user's alone" test "$(stat -c %a "$USER_INI")" = 600
e2e_assert "the shipped pictures play" integ_wait_picture "$WIN" "$WORK/user-show.png" 25
touch -d 2001-01-01 "$USER_INI"
e2e_key_to "$WIN" space
show_wait_exit "$PELORIX_PID" 15
e2e_assert "the user's show ends with status 0" test "$STATUS" = 0
e2e_assert "settings saved in the user's folder" test "$(date -r "$USER_INI" +%Y)" != 2001
e2e_assert "the shipped default is left alone" test "$(date -r "$P/lib/pelorix/PELORIX.ini" +%Y)" = 2001
chmod u+w "$P/lib/pelorix"

# Uninstall as the README says.
xargs rm < "$WORK/manifest.txt"
e2e_assert "uninstall leaves no file" test -z "$(find "$P" -type f -o -type l)"
echo "integration_install: all passed"
