#include "lock/wayland_keys.h"

#include <algorithm>
#include <cstring>
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

namespace {

// Linux input event codes (linux/input-event-codes.h).
constexpr std::uint32_t BtnLeft = 0x110;
constexpr std::uint32_t BtnRight = 0x111;
constexpr std::uint32_t BtnMiddle = 0x112;

bool Active(xkb_state* state, const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

} // namespace

Key KeyFromState(xkb_state* state, std::uint32_t evdevKey, bool pressed) {
    Key key{};
    key.pressed = pressed ? 1 : 0;
    if (!state)
        return key;
    // XKB key codes are the evdev codes moved by 8, as X's are.
    const xkb_keycode_t code = evdevKey + 8;
    key.keysym = xkb_state_key_get_one_sym(state, code);
    const int length = xkb_state_key_get_utf8(state, code, key.text, sizeof key.text);
    // A text that does not fit whole is no text.
    if (length < 0 || length >= static_cast<int>(sizeof key.text))
        std::memset(key.text, 0, sizeof key.text);
    if (Active(state, XKB_MOD_NAME_SHIFT))
        key.modifiers |= ModShift;
    if (Active(state, XKB_MOD_NAME_CTRL))
        key.modifiers |= ModControl;
    if (Active(state, XKB_MOD_NAME_ALT))
        key.modifiers |= ModAlt;
    if (Active(state, XKB_MOD_NAME_LOGO))
        key.modifiers |= ModSuper;
    if (xkb_state_mod_name_is_active(state, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_LOCKED) > 0)
        key.modifiers |= ModCapsLock;
    return key;
}

std::optional<std::uint8_t> ChannelButton(std::uint32_t linuxButton) {
    switch (linuxButton) {
    case BtnLeft:
        return 1;
    case BtnMiddle:
        return 2;
    case BtnRight:
        return 3;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint8_t> WheelButton(double verticalValue) {
    if (verticalValue < 0)
        return 4;
    if (verticalValue > 0)
        return 5;
    return std::nullopt;
}

std::chrono::nanoseconds RepeatInfo::Delay() const {
    return std::chrono::milliseconds(std::max(delay, 1));
}

std::chrono::nanoseconds RepeatInfo::Interval() const {
    return std::chrono::nanoseconds(1'000'000'000LL / std::max(rate, 1));
}

} // namespace pelorix::lock
