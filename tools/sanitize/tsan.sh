#!/usr/bin/env bash
# Builds the effects, the image control, the photo source and the JPEG decoder with their
# tests under ThreadSanitizer in a build folder of its own and runs those tests: they are the
# code that draws and decodes on several threads. Any report fails the run (the first one ends
# the test that made it). Qt is not built with ThreadSanitizer, so what it does inside its own
# libraries is invisible to it; tests/sanitize/tsan.supp names the few reports that come from
# that alone.
# Usage: tools/sanitize/tsan.sh [CTEST_ARGS...]   (BUILD and JOBS override the defaults;
#        TSAN_TESTS=units builds everything and runs every test but the end-to-end ones)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build-tsan}
jobs=${JOBS:-$(nproc)}
tests=(effects_test pan_zoom_test fximage_test fximage_photo_test fximage_hidpi_test
       photo_memory_test server_fences_test photos_test jpeg_decode_test)

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIX_WERROR=ON \
      -DPELORIX_SANITIZE=thread >/dev/null
if [ "${TSAN_TESTS:-}" = units ]; then
    cmake --build "$build" -j "$jobs"
    selection=(-LE e2e)
else
    cmake --build "$build" -j "$jobs" --target "${tests[@]}"
    selection=(-R "^($(IFS='|'; echo "${tests[*]}"))\$")
fi

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$src/tests/sanitize/tsan.supp"
# As in the other sanitizer run: no session bus, so that libdbus does not fork the test to
# start one.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$build/no-session-bus

cd "$build" && ctest --output-on-failure -j "$jobs" "${selection[@]}" "$@"
