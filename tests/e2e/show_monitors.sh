#!/usr/bin/env bash
# Every monitor is black during a show: the stage plays fitted on the primary monitor, every
# other monitor gets a black cover that takes no focus, and the covers follow monitors that
# come and go. Two monitors side by side on one Xvfb screen, as RandR monitors.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
E2E_SCREEN=2304x768x24 e2e_init "$@"
# The primary 1280 x 720 carries the screen's output; beside it a second monitor 1024 x 768.
xrandr --setmonitor left 1280/339x720/190+0+0 screen >/dev/null
xrandr --setmonitor right 1024/270x768/203+1280+0 none >/dev/null
show_ini False "" 30

# covers: the geometry of each visible cover, one a line (WIDTHxHEIGHT+X+Y).
covers() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Pelorix cover$' 2>/dev/null); do
        xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'
    done
}
# wait_covers EXPECTED: until the covers are exactly EXPECTED (sorted lines), up to 10 s.
wait_covers() {
    for _ in $(seq 100); do
        [ "$(covers | sort)" = "$1" ] && return 0
        sleep 0.1
    done
    echo "e2e: covers are '$(covers | sort | tr '\n' ' ')', not '$1'" >&2
    return 1
}

# Something to hide on the second monitor.
xev -geometry 300x200+1500+100 -name desktop >/dev/null 2>&1 &
PIDS+=($!)
e2e_wait_window desktop 10 >/dev/null

export PELORIX_SHOW_TRACE=1
e2e_start
win=$(e2e_wait_window "Pelorix ScreenSaver" 10)
show_wait_moment "display time starts" 20
e2e_assert "the show covers the primary monitor" \
    bash -c "xwininfo -id $win | grep -q 'Width: 1280' && xwininfo -id $win | grep -q 'Height: 720'"
e2e_assert "the other monitor has a cover" wait_covers "1024x768+1280+0"
e2e_shot "$WORK/two.png"
e2e_assert "the other monitor's window is covered" show_black "$WORK/two.png" 1600 200
e2e_assert "the other monitor is black to its corner" show_black "$WORK/two.png" 2303 767
e2e_assert "the show keeps the focus" [ "$(xdotool getwindowfocus)" = "$win" ]
stage=$(convert "$WORK/two.png" -crop 1280x720+0+0 +repage -bordercolor black -border 1 \
    -fuzz 2% -trim -format '%wx%h%O' info:)
# 960 x 720 from x 160 (border 1 added); the caption strip reaches a design pixel past the
# title's right edge, as designed.
e2e_assert "the stage fills the primary's height, centred ($stage)" \
    bash -c "[[ '$stage' =~ ^96[0-2]x720\+161\+1$ ]]"

# A monitor that goes takes its cover along; one that comes is covered.
xrandr --delmonitor right >/dev/null
e2e_assert "a monitor gone, its cover gone" wait_covers ""
xrandr --setmonitor third 800/211x600/158+1280+0 none >/dev/null
e2e_assert "a new monitor is covered" wait_covers "800x600+1280+0"
e2e_shot "$WORK/third.png"
e2e_assert "the new monitor is black" show_black "$WORK/third.png" 1600 200
e2e_assert "the show still runs, with the focus" \
    bash -c "kill -0 $PELORIX_PID && [ \"\$(xdotool getwindowfocus)\" = $win ]"

xdotool key space
show_wait_exit "$PELORIX_PID" 10
e2e_assert "a key ends the show" [ "$STATUS" = 0 ]
e2e_assert "no cover is left" [ -z "$(covers)" ]
