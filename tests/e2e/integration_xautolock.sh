#!/usr/bin/env bash
# Started by xautolock with the line the man page gives. Its shortest idle time is a minute,
# so the test asks the running xautolock to start its locker now (-locknow), which runs the
# same locker command the idle timer would.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/integration_common.sh"
command -v xautolock >/dev/null || e2e_fail "xautolock is not installed (scripts/install-deps.sh)"
e2e_init "$@"
export PATH=$APP:$PATH
# The shipped settings, so the show starts without the load-failure box.
cp "$SOURCE_DIR/resources/PELORIX.ini" "$APP/"

(cd / && exec env QT_QPA_PLATFORM=xcb xautolock -time 10 -locker pelorix -noclose) >>"$WORK/xautolock.log" 2>&1 &
XAUTOLOCK_PID=$!
PIDS+=("$XAUTOLOCK_PID")
# -locknow reaches the running xautolock through a property on the root window, which it
# sets up a moment after it starts.
WIN=""
for _ in $(seq 1 20); do
    xautolock -locknow >/dev/null 2>&1 || true
    WIN=$(integ_wait_show 1 2>/dev/null) && break
done
[ -n "$WIN" ] || { cat "$WORK/xautolock.log" >&2; e2e_fail "xautolock started no show"; }
echo "ok - xautolock started the show"
PIDS+=($(integ_pids_of "$APP/pelorix"))
e2e_key_to "$WIN" space
e2e_assert "a key ends it" integ_wait_gone "$APP/pelorix" 15
e2e_assert "xautolock runs on" kill -0 "$XAUTOLOCK_PID"
echo "integration_xautolock: all passed"
