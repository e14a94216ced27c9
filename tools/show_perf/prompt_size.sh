#!/usr/bin/env bash
# Measures the password prompt on the screen, in device pixels, at 1280x1024 and 3840x2160
# with FitScreen on and off: in the lock (the grey face of the prompt the child drew into the
# frame, found on a screenshot) and in the setup's preview (the prompt's X window).
# Usage: tools/show_perf/prompt_size.sh [PROGRAM_FOLDER] [SHOTS_FOLDER]
#   (default: build/app; the screenshots are kept in SHOTS_FOLDER when one is given)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
APP_SRC=${1:-$ROOT/build/app}
SHOTS=${2:-}
[ -x "$APP_SRC/pelorix" ] || { echo "no program in $APP_SRC" >&2; exit 2; }
[ -z "$SHOTS" ] || mkdir -p "$SHOTS"

# One measurement in a subshell of its own: its Xvfb and program end with it.
measure() {
    local screen=$1 fit=$2 mode=$3
    (
        export E2E_SCREEN=${screen}x24
        . "$ROOT/tests/e2e/lib.sh"
        . "$ROOT/tests/e2e/show_lib.sh"
        e2e_init "$APP_SRC" "$ROOT" >/dev/null
        show_ini True "$(show_record 'Sesame 42')" 30 "$fit"
        export PELORIX_SHOW_TRACE=1
        if [ "$mode" = lock ]; then
            e2e_start
            lock_cover 10 >/dev/null
            show_wait_moment "first transition frame" 20
            xdotool key shift
            show_wait_prompt 10
            sleep 0.5
            e2e_shot "$WORK/prompt.png"
            size=$(convert "$WORK/prompt.png" -fill black +opaque 'rgb(192,192,192)' \
                -format '%wx%h face %@' info: | sed 's/^[0-9]*x[0-9]* //')
        else
            e2e_start /C
            e2e_focus "$(e2e_wait_window "Pelorix Screensaver" 20)"
            xdotool key alt+v
            show_wait_moment "first transition frame" 20
            xdotool key shift
            prompt=$(e2e_wait_window Password 10)
            sleep 0.5
            e2e_shot "$WORK/prompt.png"
            size="window $(xdotool getwindowgeometry "$prompt" | awk '/Geometry:/ {print $2}')"
        fi
        printf '%-9s FitScreen=%-5s %-7s %s\n' "$screen" "$fit" "$mode" "$size"
        [ -z "$SHOTS" ] || cp "$WORK/prompt.png" "$SHOTS/prompt_${mode}_${screen}_${fit}.png"
    )
}

for screen in 1280x1024 3840x2160; do
    for fit in True False; do
        for mode in lock preview; do
            measure "$screen" "$fit" "$mode"
        done
    done
done
