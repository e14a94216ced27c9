#include "lock/x11_input.h"

#include "lock/keyboard_layouts.h"
#include "lock/x11_connection.h"
#include "lock/xkb_key.h"
#include "lock/xkb_keymap.h"

#include <cstdlib>
// xcb's XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

namespace {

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

} // namespace

X11Input::~X11Input() {
    Disconnect();
    if (context_)
        xkb_context_unref(context_);
}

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
    c_ = ConnectDisplay();
    if (!c_)
        return false;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;

    // The layouts' names change with the rules names, which a new keymap may follow.
    rulesNames_ = RulesNamesAtom(c_);
    const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &propertyChanges);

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
    if (!keyboardHeld_) {
        auto reply = Take(xcb_grab_keyboard_reply(c_, keyboard, nullptr));
        keyboardHeld_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
    if (!pointerHeld_) {
        auto reply = Take(xcb_grab_pointer_reply(c_, pointer, nullptr));
        pointerHeld_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    }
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

bool X11Input::Dispatch(BackendListener& listener, const MonitorArea& origin) {
    if (!c_ || xcb_connection_has_error(c_))
        return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            listener.OnInput(MakeKey(type == XCB_KEY_PRESS, e->detail, e->state));
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            listener.OnInput(Motion{e->root_x - origin.x, e->root_y - origin.y});
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (e->detail >= 1 && e->detail <= 5)
                listener.OnInput(Button{static_cast<std::uint8_t>(type == XCB_BUTTON_PRESS),
                                        e->detail,
                                        {},
                                        e->root_x - origin.x,
                                        e->root_y - origin.y});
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
    return !xcb_connection_has_error(c_);
}

void X11Input::Release() {
    if (!c_)
        return;
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    Sync(c_);
    Disconnect();
}

} // namespace pelorix::lock
