#!/usr/bin/env bash
# A password in the old digit form is stored hashed after one run; the other lines stay.
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ini=$APP/PELORIX.ini
cat >"$ini" <<'INI'
; hand-written
[PELORIX]
ImageDir=
PlayLength=112119033
PwdEnabled=False
PwdMessage1=Locked.
PwdMessage2=Wrong.
TmrSpeed=5
EffectNum=22
EffSpeed=10
EffGrain=10
Unknown=kept
INI
chmod 644 "$ini"

e2e_start
show=$(e2e_wait_window "Pelorix ScreenSaver" 20)
e2e_focus "$show"
xdotool key space
# Not in a command substitution: wait can only see the status of this shell's own child.
e2e_wait_exit "$PELORIX_PID" 20 >"$WORK/rc"; rc=$(cat "$WORK/rc")
e2e_assert "the program ends normally" test "$rc" = 0

e2e_assert "the password is stored hashed" \
    grep -Eqx 'PlayLength=pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64}' "$ini"
e2e_assert "no digit form is left" bash -c "! grep -q 112119033 '$ini'"
e2e_assert "the comment stays" grep -qx '; hand-written' "$ini"
e2e_assert "the unknown key stays" grep -qx 'Unknown=kept' "$ini"
e2e_assert "the other settings stay" grep -qx 'PwdMessage1=Locked.' "$ini"
# It was readable by everyone; now that it holds a password hash, only its owner may read it.
e2e_assert "the file is for its owner only" test "$(stat -c %a "$ini")" = 600
