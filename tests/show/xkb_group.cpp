// Locks the keyboard's XKB group (0 the first layout, 1 the second, ...), as a layout switch
// of the desktop does: `show_xkb_group N [KEYCODE]`; with a key code, then presses and releases
// that key through XTEST (xdotool switches the group itself to type a key).
#include <xcb/xcb.h>
#include <xcb/xtest.h>
// xcb's XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 2;
    const int group = std::atoi(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> xkb(
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr), &std::free);
    if (!xkb || !xkb->supported)
        return 2;
    xcb_void_cookie_t done = xcb_xkb_latch_lock_state_checked(
        c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<xcb_xkb_group_t>(group), 0, 0, 0);
    if (xcb_generic_error_t* error = xcb_request_check(c, done)) {
        std::free(error);
        return 1;
    }
    if (argc == 3) {
        const auto code = static_cast<std::uint8_t>(std::atoi(argv[2]));
        xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    xcb_disconnect(c);
    return 0;
}
