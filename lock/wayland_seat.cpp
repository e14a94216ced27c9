#include "lock/wayland_seat.h"
#include "lock/keyboard_layouts.h"
#include "lock/xkb_keymap.h"

#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

namespace {

// itimerspec holds the interval first and the first expiry second, so the arguments swap places.
// With the default repeat settings, 600 ms and 40 ms become {0 s, 40,000,000 ns} and {0 s,
// 600,000,000 ns}; the nanosecond part must stay below one second.
itimerspec Spec(std::chrono::nanoseconds first, std::chrono::nanoseconds then) {
    const auto split = [](std::chrono::nanoseconds ns) {
        return timespec{static_cast<time_t>(ns.count() / 1'000'000'000),
                        static_cast<long>(ns.count() % 1'000'000'000)};
    };
    return {split(then), split(first)};
}

} // namespace

WaylandSeat::WaylandSeat(wl_seat* seat, std::uint32_t name, xkb_context* context,
                         SeatListener& listener)
    : seat_(seat), name_(name), context_(context), listener_(listener),
      repeatTimer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    // Static because libwayland keeps the pointer to the listener, not a copy of it. It keeps
    // `this` as well, so the object must stay at its address, which the deleted copy operations
    // ensure.
    static const wl_seat_listener seatListener = {
        .capabilities =
            [](void* data, wl_seat*, std::uint32_t caps) {
                static_cast<WaylandSeat*>(data)->SetCapabilities(caps);
            },
        .name = [](void*, wl_seat*, const char*) {},
    };
    wl_seat_add_listener(seat_, &seatListener, this);
}

WaylandSeat::~WaylandSeat() {
    // Dropping all capabilities reuses the path for unplugged devices: it disarms the repeat and
    // gives up keyboard and pointer while the seat proxy, whose version that path reads, still
    // exists.
    SetCapabilities(0);
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    // The release request exists from seat version 5 on; before that only the client's proxy can
    // be destroyed.
    if (wl_seat_get_version(seat_) >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(seat_);
    else
        wl_seat_destroy(seat_);
}

// Can run many times, as devices come and go. Each device is compared with the proxy already held,
// so an unchanged capability does nothing. The keymap and its state outlive a dropped keyboard,
// until another keymap replaces them or the seat ends.
void WaylandSeat::SetCapabilities(std::uint32_t capabilities) {
    // Keyboard and pointer both gained their release request in version 3 and inherit the seat's
    // version, so one test serves both.
    const bool newer = wl_seat_get_version(seat_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION;
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        // A keyboard that appears during the lock (plugged in, or a virtual one) may have
        // its first key down before this client has asked for its events: the compositor
        // then names it only in the enter. One held when the lock starts is no new press.
        keysAtEnterArePresses_ = settled_;
        static const wl_keyboard_listener keyboardListener = {
            .keymap =
                [](void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
                    static_cast<WaylandSeat*>(data)->LoadKeymap(format, fd, size);
                },
            .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*,
                        wl_array* keys) { static_cast<WaylandSeat*>(data)->OnEnter(keys); },
            .leave = [](void* data, wl_keyboard*, std::uint32_t,
                        wl_surface*) { static_cast<WaylandSeat*>(data)->StopRepeat(); },
            .key =
                [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                   std::uint32_t state) {
                    static_cast<WaylandSeat*>(data)->OnKey(key,
                                                           state == WL_KEYBOARD_KEY_STATE_PRESSED);
                },
            .modifiers =
                [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                   std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                    auto* self = static_cast<WaylandSeat*>(data);
                    // Modifiers may arrive while there is no keymap, and then there is no state to
                    // update. The compositor sends the layout as a single group number, which goes
                    // in as the locked layout with the other two left at 0.
                    if (self->state_)
                        xkb_state_update_mask(self->state_, depressed, latched, locked, 0, 0,
                                              group);
                },
            .repeat_info =
                [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
                    auto* self = static_cast<WaylandSeat*>(data);
                    // Rate 0 ends a repeat under way. Any other change takes effect at the next
                    // key press, as the timer already armed keeps its old interval.
                    self->repeat_ = {rate, delay};
                    if (!self->repeat_.Repeats())
                        self->StopRepeat();
                },
        };
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
        // No key release can come from a keyboard that is gone, so the repeat would otherwise run
        // on.
        StopRepeat();
        newer ? wl_keyboard_release(keyboard_) : wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        static const wl_pointer_listener pointerListener = {
            .enter =
                [](void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                   wl_fixed_t x, wl_fixed_t y) {
                    // No pointer over the lock.
                    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
                    static_cast<WaylandSeat*>(data)->PointerAt(surface, wl_fixed_to_double(x),
                                                               wl_fixed_to_double(y));
                },
            .leave =
                [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
                    // A null surface makes the button and axis handlers drop their events until
                    // the next enter.
                    static_cast<WaylandSeat*>(data)->pointerSurface_ = nullptr;
                },
            .motion =
                [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                    auto* self = static_cast<WaylandSeat*>(data);
                    self->PointerAt(self->pointerSurface_, wl_fixed_to_double(x),
                                    wl_fixed_to_double(y));
                },
            .button =
                [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
                    auto* self = static_cast<WaylandSeat*>(data);
                    if (const auto x = ChannelButton(button); x && self->pointerSurface_)
                        self->listener_.OnSeatButton(self->pointerSurface_, self->pointerX_,
                                                     self->pointerY_, *x,
                                                     state == WL_POINTER_BUTTON_STATE_PRESSED);
                },
            .axis =
                [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
                    auto* self = static_cast<WaylandSeat*>(data);
                    // Horizontal scrolling is dropped. For the vertical axis only the sign counts:
                    // 10.0 and 2.5 each become one press and release of button 5, and -10.0 one of
                    // button 4.
                    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL || !self->pointerSurface_)
                        return;
                    // A wheel step is a click of X's wheel buttons.
                    if (const auto x = WheelButton(wl_fixed_to_double(value)))
                        for (const bool pressed : {true, false})
                            self->listener_.OnSeatButton(self->pointerSurface_, self->pointerX_,
                                                         self->pointerY_, *x, pressed);
                },
            .frame = [](void*, wl_pointer*) {},
            .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
            .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
            .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
            .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        };
        wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!(capabilities & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
        newer ? wl_pointer_release(pointer_) : wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        pointerSurface_ = nullptr;
    }
}

void WaylandSeat::LoadKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    UniqueFd owned(fd);
    StopRepeat();
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0 || !context_)
        return;
    // Private: the compositor may hand the same memory to every client.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return;
    // The text ends with a NUL within `size`; a keymap without one is not taken.
    xkb_keymap* keymap = nullptr;
    if (static_cast<const char*>(map)[size - 1] == '\0')
        keymap = xkb_keymap_new_from_string(context_, static_cast<const char*>(map),
                                            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ::munmap(map, size);
    xkb_state* state = keymap ? xkb_state_new(keymap) : nullptr;
    ReplaceKeymap(keymap_, state_, keymap, state);
    if (!state)
        return;
    // The keymap describes its groups; the short names come from xkeyboard-config's list.
    std::vector<std::string> descriptions;
    for (xkb_layout_index_t i = 0; i < xkb_keymap_num_layouts(keymap_); ++i) {
        const char* name = xkb_keymap_layout_get_name(keymap_, i);
        descriptions.emplace_back(name ? name : "");
    }
    layouts_ = LayoutsFromDescriptions(descriptions, SystemLayoutList());
}

Key WaylandSeat::MakeKey(std::uint32_t key, bool pressed) const {
    Key made = KeyFromState(state_, key, pressed);
    if (state_)
        SetKeyLayout(made, layouts_,
                     xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    return made;
}

void WaylandSeat::OnEnter(wl_array* keys) {
    // The exchange clears the flag, so focus that leaves and returns does not report held keys as
    // new presses. A keyboard created later sets it afresh.
    if (!std::exchange(keysAtEnterArePresses_, false) || !keys)
        return;
    const auto* key = static_cast<const std::uint32_t*>(keys->data);
    for (std::size_t i = 0; i < keys->size / sizeof *key; ++i)
        OnKey(key[i], true);
}

void WaylandSeat::OnKey(std::uint32_t key, bool pressed) {
    listener_.OnSeatKey(MakeKey(key, pressed));
    if (pressed && keymap_ && repeat_.Repeats() && xkb_keymap_key_repeats(keymap_, key + 8)) {
        repeatKey_ = key;
        repeating_ = true;
        const itimerspec spec = Spec(repeat_.Delay(), repeat_.Interval());
        ::timerfd_settime(repeatTimer_.get(), 0, &spec, nullptr);
    } else if (!pressed && repeating_ && key == repeatKey_) {
        StopRepeat();
    }
}

void WaylandSeat::StopRepeat() {
    repeating_ = false;
    // An all-zero setting disarms the timer and discards expirations not yet read.
    const itimerspec off{};
    ::timerfd_settime(repeatTimer_.get(), 0, &off, nullptr);
}

void WaylandSeat::OnRepeatTimer() {
    std::uint64_t expirations = 0;
    if (::read(repeatTimer_.get(), &expirations, sizeof expirations) !=
            static_cast<ssize_t>(sizeof expirations) ||
        !repeating_)
        return;
    // A guard that fell behind sends one repeat, not a burst.
    listener_.OnSeatKey(MakeKey(repeatKey_, true));
}

void WaylandSeat::PointerAt(wl_surface* surface, double x, double y) {
    pointerSurface_ = surface;
    pointerX_ = x;
    pointerY_ = y;
    // The surface is null for motion outside an enter and leave pair, and for an enter on a
    // surface this client has already destroyed. The position is stored but not reported.
    if (surface)
        listener_.OnSeatMotion(surface, x, y);
}

} // namespace pelorix::lock
