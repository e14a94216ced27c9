#include "lock/wayland_keys.h"

#include "lock/xkb_key.h"

#include <algorithm>

namespace pelorix::lock {

namespace {

// Linux input event codes (linux/input-event-codes.h).
constexpr std::uint32_t BtnLeft = 0x110;
constexpr std::uint32_t BtnRight = 0x111;
constexpr std::uint32_t BtnMiddle = 0x112;

} // namespace

Key KeyFromState(xkb_state* state, std::uint32_t evdevKey, bool pressed) {
    // XKB key codes are the evdev codes moved by 8, as X's are.
    return KeyFromXkb(state, evdevKey + 8, pressed);
}

// Linux numbers right before middle, X the other way round: 0x111 gives 3, 0x112 gives 2.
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
    // At least 1 ms, since a zero first expiry would disarm the timer instead of firing at once.
    return std::chrono::milliseconds(std::max(delay, 1));
}

std::chrono::nanoseconds RepeatInfo::Interval() const {
    // Rate 25 gives 40,000,000 ns; the floor of 1 avoids dividing by zero.
    return std::chrono::nanoseconds(1'000'000'000LL / std::max(rate, 1));
}

} // namespace pelorix::lock
