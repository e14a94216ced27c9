#include "lock/x11_input.h"

#include "lock/keyboard_layouts.h"
#include "lock/x11_connection.h"
#include "lock/xkb_key.h"
#include "lock/xkb_keymap.h"

#include <cstdio>
#include <cstdlib>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>
// xcb's XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

namespace {

// How often a grab believed held is asked for again, should an end of it go unreported.
constexpr long RecheckSeconds = 1;

// The XKB events share one event code; the kind is in the second byte.
union XkbEvent {
    struct {
        std::uint8_t response_type;
        std::uint8_t xkbType;
        std::uint16_t sequence;
        xcb_timestamp_t time;
        std::uint8_t deviceID;
    } any;
    xcb_xkb_new_keyboard_notify_event_t newKeyboard;
    xcb_xkb_map_notify_event_t map;
};

std::uint32_t ChannelModifiers(std::uint16_t state) {
    std::uint32_t bits = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        bits |= ModShift;
    if (state & XCB_MOD_MASK_CONTROL)
        bits |= ModControl;
    if (state & XCB_MOD_MASK_1)
        bits |= ModAlt;
    if (state & XCB_MOD_MASK_4)
        bits |= ModSuper;
    if (state & XCB_MOD_MASK_LOCK)
        bits |= ModCapsLock;
    return bits;
}

xcb_atom_t RulesNamesAtom(xcb_connection_t* c) {
    constexpr std::string_view Name = "_XKB_RULES_NAMES";
    auto atom = Take(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(Name.size()), Name.data()), nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The layout field of the root window's _XKB_RULES_NAMES (rules, model, layout, variant and
// options, each ended by a NUL).
std::vector<std::string> ServerLayouts(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE)
        return {};
    auto names = Take(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!names || names->format != 8)
        return {};
    const std::string_view value(
        static_cast<const char*>(xcb_get_property_value(names.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(names.get())));
    std::size_t at = 0;
    for (int field = 0; field < 2; ++field) {
        at = value.find('\0', at);
        if (at == std::string_view::npos)
            return {};
        ++at;
    }
    const std::string_view layouts = value.substr(at);
    return LayoutsFromRules(layouts.substr(0, layouts.find('\0')));
}

// A position on another X screen than the show's is outside the frame (up and left of it,
// still moving as the pointer moves), never at the same place of the show's monitor.
std::pair<int, int> Position(bool sameScreen, int rootX, int rootY, const MonitorArea& origin) {
    if (!sameScreen)
        return {-1 - rootX, -1 - rootY};
    return {rootX - origin.x, rootY - origin.y};
}

} // namespace

X11Input::~X11Input() {
    Disconnect();
    if (context_)
        xkb_context_unref(context_);
    if (timer_ >= 0)
        ::close(timer_);
}

// Closing the connection ends its grabs on the server, so both flags fall and the next RetryGrab
// asks for both. The context belongs to no connection and stays until the destructor.
void X11Input::Disconnect() {
    if (state_)
        xkb_state_unref(state_);
    if (keymap_)
        xkb_keymap_unref(keymap_);
    state_ = nullptr;
    keymap_ = nullptr;
    if (c_)
        xcb_disconnect(c_);
    c_ = nullptr;
    keyboardHeld_ = pointerHeld_ = false;
}

int X11Input::Fd() const {
    return c_ ? xcb_get_file_descriptor(c_) : -1;
}

bool X11Input::Connect() {
    Disconnect();
    int screenNumber = 0;
    c_ = ConnectDisplay(&screenNumber);
    if (!c_)
        return false;
    // The grab on the show screen's root holds keyboard and pointer on every screen.
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
        xcb_screen_next(&screen);
    root_ = screen.data->root;
    // The ends of grabs, ours among them, as the server tells the grab window; and the
    // layouts' names, which change with the rules names a new keymap may follow. One mask:
    // a second change of the root's event mask would replace the first.
    const std::uint32_t rootMask = XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_ENTER_WINDOW |
                                   XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMask);
    if (timer_ < 0) {
        timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        const itimerspec every{{RecheckSeconds, 0}, {RecheckSeconds, 0}};
        if (timer_ >= 0)
            ::timerfd_settime(timer_, 0, &every, nullptr);
    }

    rulesNames_ = RulesNamesAtom(c_);

    std::uint8_t xkbError = 0;
    keyboardDevice_ = -1;
    if (xkb_x11_setup_xkb_extension(
            c_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEvent_, &xkbError)) {
        keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(c_);
        const std::uint16_t events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const std::uint16_t mapParts =
            XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
            XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
            XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        xcb_xkb_select_events_aux(c_, static_cast<xcb_xkb_device_spec_t>(keyboardDevice_), events,
                                  0, 0, mapParts, mapParts, &details);
        // Auto-repeat as repeated presses, without the release the core protocol puts
        // between them.
        xcb_xkb_per_client_flags(c_, static_cast<xcb_xkb_device_spec_t>(keyboardDevice_),
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0);
        if (!context_)
            context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        LoadKeymap();
    }
    xcb_flush(c_);
    return !xcb_connection_has_error(c_);
}

void X11Input::LoadKeymap() {
    if (!context_ || keyboardDevice_ < 0)
        return;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, c_, keyboardDevice_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state =
        keymap ? xkb_x11_state_new_from_device(keymap, c_, keyboardDevice_) : nullptr;
    ReplaceKeymap(keymap_, state_, keymap, state);
    layouts_ = ServerLayouts(c_, root_, rulesNames_);
}

void X11Input::RetryGrab() {
    if (!c_)
        return;
    // Both requests go out before either reply is awaited: one round trip.
    xcb_grab_keyboard_cookie_t keyboard{};
    xcb_grab_pointer_cookie_t pointer{};
    if (!keyboardHeld_)
        keyboard = xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC);
    if (!pointerHeld_)
        pointer = xcb_grab_pointer(c_, 0, root_,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                       XCB_EVENT_MASK_POINTER_MOTION,
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                   XCB_CURRENT_TIME);
    if (!keyboardHeld_ || !pointerHeld_)
        grabSequence_ =
            static_cast<std::uint16_t>(!keyboardHeld_ ? keyboard.sequence : pointer.sequence);
    if (!keyboardHeld_) {
        auto reply = Take(xcb_grab_keyboard_reply(c_, keyboard, nullptr));
        keyboardHeld_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
    if (!pointerHeld_) {
        auto reply = Take(xcb_grab_pointer_reply(c_, pointer, nullptr));
        pointerHeld_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
}

bool X11Input::SinceGrab(std::uint16_t sequence) const {
    // The server stamps an event with the last request it had handled, so one from before
    // the grab (another client's grab ending as ours was asked for) is not about ours.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - grabSequence_)) >= 0;
}

void X11Input::Recheck() {
    keyboardHeld_ = pointerHeld_ = false;
    RetryGrab();
}

Key X11Input::MakeKey(bool pressed, xcb_keycode_t code, std::uint16_t state) {
    Key key{};
    if (!state_) {
        key.pressed = pressed ? 1 : 0;
        key.modifiers = ChannelModifiers(state);
    } else {
        // The modifiers and group as the server saw them at this key.
        xkb_state_update_mask(state_, state & 0xff, 0, 0, (state >> 13) & 3, 0, 0);
        key = KeyFromXkb(state_, code, pressed);
    }
    SetKeyLayout(key, layouts_, (state >> 13) & 3);
    return key;
}

bool X11Input::Dispatch(BackendListener& listener, const MonitorArea& origin, bool& retaken) {
    if (!c_ || xcb_connection_has_error(c_))
        return false;
    std::uint64_t expirations = 0;
    bool recheck = timer_ >= 0 && ::read(timer_, &expirations, sizeof expirations) > 0;
    bool ended = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            ended |=
                reinterpret_cast<xcb_focus_in_event_t*>(event)->mode == XCB_NOTIFY_MODE_UNGRAB &&
                SinceGrab(event->sequence);
            break;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            ended |= reinterpret_cast<xcb_enter_notify_event_t*>(event)->mode ==
                         XCB_NOTIFY_MODE_UNGRAB &&
                     SinceGrab(event->sequence);
            break;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            listener.OnInput(MakeKey(type == XCB_KEY_PRESS, e->detail, e->state));
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            const auto [x, y] = Position(e->same_screen, e->root_x, e->root_y, origin);
            listener.OnInput(Motion{x, y});
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            const auto [x, y] = Position(e->same_screen, e->root_x, e->root_y, origin);
            if (e->detail >= 1 && e->detail <= 5)
                listener.OnInput(Button{
                    static_cast<std::uint8_t>(type == XCB_BUTTON_PRESS), e->detail, {}, x, y});
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == root_ && e->atom == rulesNames_ && rulesNames_ != XCB_ATOM_NONE)
                layouts_ = ServerLayouts(c_, root_, rulesNames_);
            break;
        }
        default:
            if (xkbEvent_ && type == xkbEvent_) {
                const auto* e = reinterpret_cast<const XkbEvent*>(event);
                if (e->any.deviceID == keyboardDevice_ &&
                    (e->any.xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY ||
                     e->any.xkbType == XCB_XKB_MAP_NOTIFY))
                    LoadKeymap();
            }
            break;
        }
        std::free(event);
    }
    // Some grab ended, perhaps another client's: only ours is asked for again, and asking
    // for a grab still held changes nothing. Keys typed since it ended went to the focus,
    // which the cover holds.
    if ((ended || recheck) && (keyboardHeld_ || pointerHeld_)) {
        Recheck();
        if (ended && !xcb_connection_has_error(c_)) {
            retaken = true;
            std::fprintf(stderr, "pelorix-lock: the grab was broken; %s\n",
                         Grabbed() ? "taken back" : "another program holds it now");
        }
    }
    return !xcb_connection_has_error(c_);
}

void X11Input::Release() {
    if (!c_)
        return;
    // Sync waits until the server has handled both, so the input is free when this returns;
    // closing also drops events not yet read.
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    Sync(c_);
    Disconnect();
}

} // namespace pelorix::lock
