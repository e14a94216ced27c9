#!/usr/bin/env bash
# The Debian package, end to end on this machine: cpack builds it from this build, lintian finds
# no error in it, apt installs it, the program runs from PATH, the X screen-saver daemon's files
# are where the daemon looks, a user's show (and root's) keeps its settings in ~/.config/pelorix/
# and leaves the shipped files as installed, and removing the package leaves none of its files
# but the users' settings.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: integration_package installs the package into this machine and needs root"
    exit 77
fi
for tool in cpack dpkg-shlibdeps lintian apt-get desktop-file-validate; do
    command -v $tool >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh test)"
done
# The package is installed into the machine itself: one such test at a time, also across build
# trees, and never over a pelorix package someone installed.
exec 9>/run/lock/pelorix-package-test.lock
flock -w 900 9 || e2e_fail "another package test held the lock for 15 minutes"
# The package puts the lock's PAM service into /etc/pam.d, which the login password tests
# replace and put back meanwhile: not while one of them runs.
exec 8>/run/lock/pelorix-pam-test.lock
flock -w 900 8 || e2e_fail "a login password test held the PAM service for 15 minutes"
if dpkg-query -W -f='${Status}' pelorix 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: a pelorix package is installed on this machine, and this test would replace and" \
        "remove it; remove it first (apt-get purge pelorix)"
    exit 77
fi
e2e_init "$@"
. "$(dirname "$0")/show_lib.sh"
BUILD=$(cd "$APP_SRC_DIR/.." && pwd)
# A plain PATH, so that no other copy of the program (build trees, /usr/local) answers.
SYSTEM_PATH=/usr/bin:/bin

# The package goes away again however the test ends.
INSTALLED=""
package_cleanup() {
    local rc=$?
    set +e
    if [ -n "$INSTALLED" ]; then
        for p in "${PIDS[@]:-}"; do
            [ -n "$p" ] && kill "$p" 2>/dev/null || true
        done
        pkg_apt purge pelorix >>"$WORK/cleanup.log" 2>&1 ||
            dpkg --purge pelorix >>"$WORK/cleanup.log" 2>&1 || true
    fi
    (exit $rc)
    e2e_cleanup
}
trap package_cleanup EXIT
trap 'exit 143' TERM INT HUP

# pkg_apt ARGS...: apt-get, waiting while another apt or dpkg run holds the package locks.
pkg_apt() {
    local out=$WORK/apt.out
    for _ in $(seq 1 60); do
        if DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=60 "$@" >"$out" 2>&1; then
            cat "$out"
            return 0
        fi
        grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$out" || break
        sleep 5
    done
    cat "$out"
    return 1
}

# The package, built by cpack into a scratch folder.
VERSION=$(env -u DISPLAY "$APP/pelorix" --version | awk '{print $2}')
ARCH=$(dpkg --print-architecture)
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; e2e_fail "cpack"; }
DEB=$WORK/pkg/pelorix_${VERSION}_${ARCH}.deb
e2e_assert "cpack made pelorix_${VERSION}_${ARCH}.deb" test -s "$DEB"
field() { dpkg-deb -f "$DEB" "$1"; }
e2e_assert "package name" test "$(field Package)" = pelorix
e2e_assert "section" test "$(field Section)" = x11
named_address() { [[ "$1" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]]; }
e2e_assert "a maintainer with an address" named_address "$(field Maintainer)"
e2e_assert "a summary" test -n "$(field Description | head -n1)"
e2e_assert "dependencies computed from the program" bash -c "dpkg-deb -f '$DEB' Depends | grep -q 'libqt6widgets6'"
e2e_assert "no homepage field" test -z "$(field Homepage)"
# Nothing of the build machine's folders, only the system's: /usr, and the lock's PAM service
# where PAM reads it, a conffile.
e2e_assert "every file under /usr but the PAM service" test -z "$(dpkg-deb -c "$DEB" | awk '{print $6}' |
    grep -v '^\./usr/' | grep -vxE '\./|\./etc/|\./etc/pam\.d/|\./etc/pam\.d/pelorix')"
e2e_assert "the PAM service is a conffile" bash -c "dpkg-deb -I '$DEB' conffiles | grep -qx /etc/pam.d/pelorix"

lintian --fail-on error --display-info "$DEB" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log"; e2e_fail "lintian reports errors"; }
echo "ok - lintian reports no errors"
grep -E '^[WE]: ' "$WORK/lintian.log" || true
# The hardening this build was configured with (see cmake/Hardening.cmake).
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
if [ "$(cache PELORIX_HARDEN)" != OFF ]; then
    e2e_assert "lintian: the programs are bound at start, relocations read-only" \
        bash -c "! grep -E 'hardening-no-(bindnow|relro)' '$WORK/lintian.log'"
    build_type=$(cache CMAKE_BUILD_TYPE)
    case ${build_type:-Release} in # the project's default
    Release | RelWithDebInfo | MinSizeRel)
        [ -n "$(cache PELORIX_SANITIZE)" ] ||
            e2e_assert "lintian: the programs use the checked string and memory functions" \
                bash -c "! grep -E 'hardening-no-fortify-functions' '$WORK/lintian.log'"
        ;;
    esac
fi

INSTALLED=1
pkg_apt install --no-install-recommends "$DEB" >"$WORK/install.log" ||
    { cat "$WORK/install.log"; e2e_fail "apt-get install"; }
dpkg -L pelorix >"$WORK/installed.list"
e2e_assert "the package is installed" test "$(dpkg-query -W -f='${Status}' pelorix)" = "install ok installed"
e2e_assert "pelorix on PATH is the package's" test "$(PATH=$SYSTEM_PATH command -v pelorix)" = /usr/bin/pelorix
e2e_assert "it links to the program folder" test "$(readlink -f /usr/bin/pelorix)" = /usr/lib/pelorix/pelorix
e2e_assert "pelorix --version from PATH" test "$(env -u DISPLAY PATH=$SYSTEM_PATH pelorix --version)" = "pelorix $VERSION"
e2e_assert "the daemon's description" grep -q '<screensaver name="pelorix" _label="Pelorix">' /usr/share/xscreensaver/config/pelorix.xml
e2e_assert "the daemon's hack folder runs the program" test "$(readlink -f /usr/libexec/xscreensaver/pelorix)" = /usr/lib/pelorix/pelorix
e2e_assert "man pelorix finds the compressed page" test "$(man -w pelorix)" = /usr/share/man/man1/pelorix.1.gz
e2e_assert "desktop entries validate" desktop-file-validate /usr/share/applications/pelorix.desktop /usr/share/applications/pelorix-setup.desktop
e2e_assert "the show entry runs the installed program" grep -qx 'Exec=/usr/bin/pelorix' /usr/share/applications/pelorix.desktop
e2e_assert "copyright file" test -s /usr/share/doc/pelorix/copyright
e2e_assert "icon" test -s /usr/share/icons/hicolor/256x256/apps/pelorix.png
e2e_assert "the installed files are as packed" test -z "$(dpkg --verify pelorix)"

# show_from_path HOME [AS_USER...]: plays the installed program from PATH with that home until
# its first picture shows, ends it with a key and leaves its exit status in STATUS.
show_from_path() {
    local home=$1
    shift
    mkdir -p "$home/run"
    chmod 700 "$home/run"
    if [ $# -gt 0 ]; then chown -R nobody:nogroup "$home"; fi
    (cd / && exec env -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        PATH=$SYSTEM_PATH QT_QPA_PLATFORM=xcb "$@" pelorix) >>"$WORK/show.log" 2>&1 &
    PELORIX_PID=$!
    PIDS+=("$PELORIX_PID")
    WIN=$(integ_wait_show)
    e2e_assert "the installed show plays its pictures" integ_wait_picture "$WIN" "$WORK/show-$(basename "$home").png" 25
        e2e_key_to "$WIN" space
    show_wait_exit "$PELORIX_PID" 15
}

# A user's show: the settings file is made in the user's folder from the shipped default.
chmod 755 "$WORK"
USER_HOME=$WORK/user-home
show_from_path "$USER_HOME" setpriv --reuid=nobody --regid=nogroup --clear-groups
USER_INI=$USER_HOME/.config/pelorix/PELORIX.ini
e2e_assert "the user's show ends with status 0" test "$STATUS" = 0
e2e_assert "the user's settings file is in ~/.config/pelorix" grep -q '^TmrSpeed=5' "$USER_INI"
e2e_assert "the user's settings file is the user's" test "$(stat -c '%U %a' "$USER_INI")" = "nobody 600"

# Root may write the program folder, yet its settings go to its own home as well.
ROOT_HOME=$WORK/root-home
show_from_path "$ROOT_HOME"
e2e_assert "root's show ends with status 0" test "$STATUS" = 0
e2e_assert "root's settings file is in ~/.config/pelorix" grep -q '^TmrSpeed=5' "$ROOT_HOME/.config/pelorix/PELORIX.ini"
e2e_assert "the shows left the installed files as packed" test -z "$(dpkg --verify pelorix)"
e2e_assert "no file of the shows in the program folder" \
    test "$(find /usr/lib/pelorix -newer "$WORK/installed.list" | wc -l)" -eq 0

# Removing the package removes each of its files; a folder stays only while another package
# still owns it. The users' settings stay.
cp -p "$USER_INI" "$WORK/user.ini"
pkg_apt remove pelorix >"$WORK/remove.log" || { cat "$WORK/remove.log"; e2e_fail "apt-get remove"; }
left=()
while IFS= read -r path; do
    [ "$path" = /. ] && continue
    # Debian keeps a conffile (the lock's PAM service) until the package is purged.
    [ "$path" = /etc/pam.d/pelorix ] && continue
    if [ -L "$path" ] || [ -f "$path" ]; then
        left+=("$path")
    elif [ -d "$path" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
        left+=("$path/")
    fi
done <"$WORK/installed.list"
[ ${#left[@]} -eq 0 ] || printf '  left: %s\n' "${left[@]}"
e2e_assert "removal leaves no file or folder of the package" test ${#left[@]} -eq 0
e2e_assert "the PAM service stays until the purge" test -f /etc/pam.d/pelorix
pkg_apt purge pelorix >"$WORK/purge.log" || { cat "$WORK/purge.log"; e2e_fail "apt-get purge"; }
INSTALLED=""
e2e_assert "the purge takes the PAM service" test ! -e /etc/pam.d/pelorix
e2e_assert "no trace of it in dpkg" bash -c "! dpkg-query -W -f='\${Status}' pelorix 2>/dev/null | grep -q installed"
e2e_assert "the user's settings are left alone" cmp -s "$USER_INI" "$WORK/user.ini"
echo "integration_package: all passed"
