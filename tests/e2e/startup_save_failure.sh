#!/usr/bin/env bash
# Settings that cannot be saved are never lost without a word: after a change in the setup
# dialog, Exit shows one box naming the file and the reason, standard error has the same line,
# the file is as it was, and the program still ends with status 0. As another user with a
# settings file owned by root (and no home to fall back on), and on a full disk. Both need root
# (another user, a tmpfs mount); without it the test says so and passes nothing off as checked.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

if [ "$(id -u)" -ne 0 ] || ! id -u pelorix-e2e >/dev/null 2>&1; then
    echo "SKIP: needs root and the pelorix-e2e user (scripts/install-deps.sh test)"
    exit 0
fi

settings() { printf '[PELORIX]\nPlayLength=\nPwdEnabled=False\nPwdMessage1=a\nPwdMessage2=b\nTmrSpeed=3\nEffectNum=22\nEffSpeed=10\nEffGrain=10\n'; }

# change_and_exit PID OUT WHAT: moves the display time in the setup dialog, leaves it, and
# checks the box that says the save failed with REASON for the file FILE.
change_and_exit() {
    local pid=$1 file=$2 reason=$3 what=$4 setup box
    setup=$(e2e_wait_window "Pelorix Screensaver" 20)
    e2e_focus "$setup"
    xdotool key Right
    xdotool key alt+x
    box=$(e2e_wait_window Pelorix 10) || e2e_fail "$what: no box"
    e2e_shot "$WORK/$what.png"
    line="pelorix: Error ( 75).  Path/File access error.  The settings could not be saved to $file: $reason."
    for _ in $(seq 100); do grep -qF "$line" "$WORK/pelorix.log" && break; sleep 0.05; done
    e2e_assert "$what: standard error says it" grep -qF "$line" "$WORK/pelorix.log"
    e2e_assert "$what: the program waits for the box" kill -0 "$pid"
    e2e_focus "$box"
    xdotool key Return
    e2e_wait_exit "$pid" 10 >"$WORK/rc"
    e2e_assert "$what: status 0" test "$(cat "$WORK/rc")" = 0
    e2e_assert "$what: one line on standard error" test "$(grep -cF "$line" "$WORK/pelorix.log")" = 1
}

# 1. Another user; the program's folder and its settings file are root's.
chmod 755 "$WORK"
settings >"$APP/PELORIX.ini"
chmod 644 "$APP/PELORIX.ini"
before=$(sha256sum "$APP/PELORIX.ini")
userrun=$WORK/userrun
mkdir -m 700 "$userrun"
chown pelorix-e2e: "$userrun"
(cd "$APP" && exec setpriv --reuid=pelorix-e2e --regid=pelorix-e2e --clear-groups \
    env XDG_RUNTIME_DIR="$userrun" HOME=/nonexistent QT_QPA_PLATFORM=xcb ./pelorix /C) \
    >>"$WORK/pelorix.log" 2>&1 &
PIDS+=($!)
change_and_exit $! "$APP/PELORIX.ini" "Permission denied" "root's file"
e2e_assert "root's file: unchanged" test "$(sha256sum "$APP/PELORIX.ini")" = "$before"

# 2. A full disk: the program folder on a small tmpfs with no room left.
disk=$WORK/disk
mkdir "$disk"
# Room for the program folder (larger in a sanitizer build) and a little more, then filled.
room=$(($(du -sk "$APP" | cut -f1) + 1024))
mount -t tmpfs -o "size=${room}k" tmpfs "$disk" || { echo "SKIP: no tmpfs mount here"; exit 0; }
trap 'rc=$?; umount -l "$disk" 2>/dev/null; (exit $rc); e2e_cleanup' EXIT
cp -a "$APP" "$disk/app"
settings >"$disk/app/PELORIX.ini"
before=$(sha256sum "$disk/app/PELORIX.ini")
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
(cd "$disk/app" && exec env QT_QPA_PLATFORM=xcb ./pelorix /C) >>"$WORK/pelorix.log" 2>&1 &
PIDS+=($!)
change_and_exit $! "$disk/app/PELORIX.ini" "No space left on device" "full disk"
e2e_assert "full disk: unchanged" test "$(sha256sum "$disk/app/PELORIX.ini")" = "$before"
e2e_assert "full disk: no temporary file left" test "$(ls -A "$disk/app" | grep -c PELORIX)" = 1
echo "startup_save_failure: all passed"
