#!/usr/bin/env bash
# The X screen-saver daemon's picture folder reaches the show as one argument: the daemon's
# settings dialog puts a folder with blanks or shell characters in double quotes, with $, !
# and " escaped, and runs the line through its shell. The show plays the photos of that folder
# and nothing in the folder's name is run; a picture named instead of its folder (the daemon's
# widget chooses files) plays the folder it lies in.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/show_lib.sh"
e2e_init "$@"
show_ini False "" 3

# The daemon's quoting of a value: wrapped in double quotes when it holds a blank, a control
# character or one of ' # % & ( ) * ! " $, with $, ! and " escaped.
daemon_quoted() {
    local value=$1 escaped
    escaped=$(printf '%s' "$value" | sed -e 's/[$!"]/\\&/g')
    case $value in
    *[[:space:]\'\#%\&\(\)\*\!\"\$]* | "") printf '"%s"' "$escaped" ;;
    *) printf '%s' "$value" ;;
    esac
}

# photos_in FOLDER NAME...: small JPEGs of one colour each.
photos_in() {
    local folder=$1 name
    shift
    mkdir -p "$folder"
    for name in "$@"; do
        convert -size 320x240 xc:'#2f8f4f' -quality 90 "$folder/$name"
    done
}

# plays ARGUMENT EXPECTED...: runs the daemon's line with "--folder ARGUMENT" through the
# shell and waits until the show has shown one of the EXPECTED photos (names relative to the
# folder that plays).
plays() {
    local argument=$1 line
    shift
    line="./pelorix --root --folder $(daemon_quoted "$argument")"
    : >"$WORK/pelorix.log"
    (cd "$APP" && exec env QT_QPA_PLATFORM=xcb PELORIX_SHOW_TRACE=1 /bin/sh -c "exec $line") \
        >>"$WORK/pelorix.log" 2>&1 &
    local pid=$!
    PIDS+=("$pid")
    local shown=""
    for _ in $(seq 300); do
        shown=$(sed -n 's/^pelorix: photo \(.*\) at [0-9]* ms$/\1/p' "$WORK/pelorix.log" | head -n1)
        [ -n "$shown" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$shown" ] || { tail -5 "$WORK/pelorix.log" >&2; return 1; }
    local name
    for name in "$@"; do
        [ "$shown" = "$name" ] && return 0
    done
    echo "showed '$shown'" >&2
    return 1
}

BLANKS="$WORK/My Photos/Summer 2024"
photos_in "$BLANKS" "beach one.jpg" "beach two.jpg"
e2e_assert "a folder with blanks plays" plays "$BLANKS" "beach one.jpg" "beach two.jpg"

# The characters the daemon escapes ($, ") or leaves to its quotes. (It escapes ! as well,
# which its shell keeps as \!, and leaves backquotes, which its shell runs: names with those
# are the daemon's to mend, not tested here.)
STRANGE="$WORK/\$(touch $WORK/ran) \"q\" 'a' ; & | < > # % *"
photos_in "$STRANGE" "odd.jpg"
e2e_assert "a folder with shell characters plays" plays "$STRANGE" "odd.jpg"
e2e_assert "nothing in the folder's name ran" [ ! -e "$WORK/ran" ]

e2e_assert "a picture names its folder" plays "$BLANKS/beach two.jpg" "beach one.jpg" \
    "beach two.jpg"
echo "integration_daemon_folder: all passed"
