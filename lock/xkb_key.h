#pragma once
// One channel Key from the keyboard's xkbcommon state, as both display backends send it.
#include "lock/channel.h"

#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

// The key with XKB key code `code` under `state`: its keysym, its UTF-8 text (none when it
// does not fit the message whole) and the modifiers in effect. Without a state, a key with no
// keysym, text or modifiers.
Key KeyFromXkb(xkb_state* state, xkb_keycode_t code, bool pressed);

} // namespace pelorix::lock
