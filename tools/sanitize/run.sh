#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of their own and runs every test there. Any report fails the run: the first one
# ends the process that made it with a failing status, and address and leak reports are also
# kept in the folder's sanitizer-reports/, so one from a program an end-to-end test only drives
# is not missed. (GCC's runtime prints undefined-behaviour reports on standard error whatever
# the log path says.)
# Usage: tools/sanitize/run.sh [CTEST_ARGS...]   (BUILD, JOBS and SANITIZE override defaults)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build-asan}
jobs=${JOBS:-$(nproc)}
sanitize=${SANITIZE:-address,undefined}

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIX_WERROR=ON \
      -DPELORIX_SANITIZE="$sanitize" >/dev/null
cmake --build "$build" -j "$jobs"

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# The lock's tests kill shows with SIGSEGV on purpose: such a death must stay a plain death by
# that signal, not become a slow report and exit status 1. (ASan finds bad accesses by its
# checks, not by the signal; a real crash still ends the program and fails its test.)
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:handle_segv=0:log_path=$reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$src/tests/sanitize/lsan.supp:print_suppressions=0
# No session bus here: without an address libdbus, which Qt loads, tries to start one by
# forking the program (D-Bus autolaunch), and a child forked from a threaded program under
# AddressSanitizer can hang for good on the allocator's lock. A bus that does not exist is
# refused at once.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$build/no-session-bus

status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" "$@") || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "=== $report"
    cat "$report"
  done
  echo "sanitizer reports: $(ls "$reports" | wc -l) (see above)" >&2
  status=1
fi
exit $status
