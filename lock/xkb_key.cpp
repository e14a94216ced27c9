#include "lock/xkb_key.h"

#include <cstring>

namespace pelorix::lock {

namespace {

bool Active(xkb_state* state, const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

} // namespace

Key KeyFromXkb(xkb_state* state, xkb_keycode_t code, bool pressed) {
    Key key{};
    key.pressed = pressed ? 1 : 0;
    if (!state)
        return key;
    key.keysym = xkb_state_key_get_one_sym(state, code);
    const int length = xkb_state_key_get_utf8(state, code, key.text, sizeof key.text);
    if (length < 0 || length >= static_cast<int>(sizeof key.text))
        std::memset(key.text, 0, sizeof key.text);
    // XKB's names for the real modifiers: Alt is Mod1 and Logo is Mod4, as X's core state has them.
    if (Active(state, XKB_MOD_NAME_SHIFT))
        key.modifiers |= ModShift;
    if (Active(state, XKB_MOD_NAME_CTRL))
        key.modifiers |= ModControl;
    if (Active(state, XKB_MOD_NAME_ALT))
        key.modifiers |= ModAlt;
    if (Active(state, XKB_MOD_NAME_LOGO))
        key.modifiers |= ModSuper;
    if (Active(state, XKB_MOD_NAME_CAPS))
        key.modifiers |= ModCapsLock;
    return key;
}

} // namespace pelorix::lock
