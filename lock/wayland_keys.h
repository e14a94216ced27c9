#pragma once
// What a Wayland seat's input becomes on the channel: keys through the compositor's keymap
// (xkbcommon), buttons and the wheel as X button numbers, key repeat as X's server would do
// it. Pure functions of their arguments, so that they can be tested without a compositor.
#include "lock/channel.h"

#include <chrono>
#include <cstdint>
#include <optional>

struct xkb_state;

namespace pelorix::lock {

// The key with evdev code `evdevKey` (as wl_keyboard.key gives it) under `state`, the
// modifiers as they were before this key. Without a keymap, a key with no keysym or text.
Key KeyFromState(xkb_state* state, std::uint32_t evdevKey, bool pressed);

// The X button of a Linux button code (BTN_LEFT...), if the channel has one.
std::optional<std::uint8_t> ChannelButton(std::uint32_t linuxButton);

// The X wheel button of a scroll on the vertical axis: 4 up, 5 down; none for no movement.
std::optional<std::uint8_t> WheelButton(double verticalValue);

// Auto-repeat as the compositor asks for it (wl_keyboard.repeat_info); rate 0 is none.
struct RepeatInfo {
    std::int32_t rate = 25;   // keys per second
    std::int32_t delay = 600; // ms before the first repeat
    bool Repeats() const { return rate > 0; }
    std::chrono::nanoseconds Delay() const;
    std::chrono::nanoseconds Interval() const;
};

} // namespace pelorix::lock
