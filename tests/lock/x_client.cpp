// Another client on the locked display, for the lock's end-to-end tests: one that wants the
// user's keys, or one that attacks the lock's cover and measures how long the cover stays down.
//
//   lock_x_client log FILE            a focused window (magenta) that appends every key, click
//                                     and motion it receives to FILE ("key CODE MS", ...);
//                                     prints "ready"
//   lock_x_client log-app FILE        the same window, but like an ordinary application's: it
//                                     takes the focus when mapped, not back when it loses it
//   lock_x_client hold-keyboard SECS  holds the keyboard grab (prints "held MS"), lets go after
//                                     SECS and at once types F12 three times through XTEST, the
//                                     keys falling in the gap before a waiting grab is taken
//                                     (prints "released MS")
//   lock_x_client cover SECS          prints the cover's window id (decimal) once it is on top
//                                     and whole (a search by name cannot see it in the Composite
//                                     overlay window); exit 1 after SECS without
//   lock_x_client probe-grab [pointer]  asks for the keyboard (or the pointer) once: exit 0
//                                     when another client holds it, 1 when this one got it (and
//                                     let go at once)
//   lock_x_client flood N             types `a` N times through XTEST, a pointer motion before
//                                     each, as fast as the server takes them; prints "done MS"
//   lock_x_client override SECONDS    maps an override-redirect window (yellow) over everything
//   lock_x_client raise-loop MS SECS  such a window that raises itself every MS ms
//   lock_x_client race                waits for a viewable cover, then asks for the keyboard
//                                     at once; prints "grab refused" or "grab taken"
//   lock_x_client paint-overlay MS SECS  draws yellow into the Composite overlay window every
//                                     MS ms (prints "painting")
//   lock_x_client compositor SECS     like a compositor: holds the Composite overlay window with
//                                     an empty input shape (clicks go through it), prints "ready"
//   lock_x_client break-grab [grab]   types Ctrl+Alt+KP_Divide (XF86Ungrab with the keyboard
//                                     option grab:break_actions) and 12 F12 at once through
//                                     XTEST; with `grab`, asks for the keyboard right after.
//                                     Prints "broken" once the root hears a grab end, then
//                                     "retaken_ms N" (since the break was sent) once it hears one
//                                     start again ("not retaken" after 3 s), and "grab
//                                     taken|refused" with `grab` (a grab taken is held 1 s)
//   lock_x_client ATTACK              ATTACK on the cover (the window named "Pelorix lock", a
//                                     child of the Composite overlay window where the server has
//                                     one, else of the root): unmap, move, resize, lower,
//                                     destroy, reparent, shape, kill, and on the overlay
//                                     unmap-overlay, shape-overlay; prints "restored_ms N" once
//                                     the cover is on top again, mapped, over the whole screen
//                                     (exit 1 after 3 s without)
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Take(T* r) {
    return Reply<T>(r, &std::free);
}

xcb_connection_t* c;
xcb_screen_t* screen;
// The screen's Composite overlay window, or none without Composite. Asking for it maps it
// (while this client runs), so only the clients that look at it or draw into it ask.
xcb_window_t Overlay() {
    static bool asked = false;
    static xcb_window_t overlay = XCB_NONE;
    if (asked)
        return overlay;
    asked = true;
    if (const auto* composite = xcb_get_extension_data(c, &xcb_composite_id);
        composite && composite->present) {
        Take(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        if (auto reply = Take(xcb_composite_get_overlay_window_reply(
                c, xcb_composite_get_overlay_window(c, screen->root), nullptr)))
            overlay = reply->overlay_win;
    }
    return overlay;
}

xcb_window_t TopChild(xcb_window_t parent) {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree || xcb_query_tree_children_length(tree.get()) == 0)
        return XCB_NONE;
    return xcb_query_tree_children(tree.get())[xcb_query_tree_children_length(tree.get()) - 1];
}

// Wall-clock ms, to set beside the other programs' logs.
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Name(xcb_window_t w) {
    auto r = Take(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr));
    if (!r)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()));
}

// The cover, if it is the topmost child of the overlay (which the server keeps over every
// child of the root, and leaves out of the root's tree) or, without Composite, of the root,
// viewable, and over the whole screen.
xcb_window_t CoverOnTop() {
    const xcb_window_t overlay = Overlay();
    const xcb_window_t top = TopChild(overlay != XCB_NONE ? overlay : screen->root);
    if (top == XCB_NONE)
        return 0;
    auto attributes =
        Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    auto root = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr));
    if (!attributes || !geometry || !root || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        geometry->x != 0 || geometry->y != 0 || geometry->width != root->width ||
        geometry->height != root->height || Name(top) != "Pelorix lock")
        return 0;
    // An attacker's shape would cut holes; a cover (or an overlay) that is shaped is not
    // whole, and a cover in an unmapped overlay is not viewable.
    for (const xcb_window_t w : {top, overlay}) {
        if (w == XCB_NONE)
            continue;
        auto shape = Take(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, w), nullptr));
        if (shape && shape->bounding_shaped)
            return 0;
    }
    return top;
}

xcb_window_t FindCover() {
    for (int i = 0; i < 100; ++i) {
        if (xcb_window_t w = CoverOnTop())
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "no cover on top\n");
    std::exit(1);
}

// Whether a viewable window named "Pelorix lock" is among the children of `parent`, down to
// `depth` levels.
bool CoverViewable(xcb_window_t parent, int depth) {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    const int n = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    for (int i = 0; i < n; ++i) {
        auto a = Take(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            (Name(children[i]) == "Pelorix lock" ||
             (depth > 1 && CoverViewable(children[i], depth - 1))))
            return true;
    }
    return false;
}

xcb_window_t MakeWindow(bool overrideRedirect, std::uint32_t color, int x, int y, int w, int h) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {
        color, overrideRedirect ? 1u : 0u,
        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
            XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<short>(x),
                      static_cast<short>(y), static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

// Logs input events of `window` to `out` until `until`; takes the focus when mapped, and,
// with `keepFocus`, back whenever lost.
void LogInput(xcb_window_t window, FILE* out, Clock::time_point until, bool keepFocus = true) {
    while (Clock::now() < until) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        switch (e->response_type & 0x7f) {
        case XCB_KEY_PRESS:
            std::fprintf(out, "key %u %lld\n", reinterpret_cast<xcb_key_press_event_t*>(e)->detail,
                         NowMs());
            break;
        case XCB_KEY_RELEASE:
            std::fprintf(out, "keyup %u %lld\n",
                         reinterpret_cast<xcb_key_press_event_t*>(e)->detail, NowMs());
            break;
        case XCB_BUTTON_PRESS:
            std::fprintf(out, "click %u %lld\n",
                         reinterpret_cast<xcb_button_press_event_t*>(e)->detail, NowMs());
            break;
        case XCB_BUTTON_RELEASE:
            std::fprintf(out, "clickup %lld\n", NowMs());
            break;
        case XCB_MOTION_NOTIFY:
            std::fprintf(out, "motion %lld\n", NowMs());
            break;
        case XCB_FOCUS_OUT:
            if (!keepFocus)
                break;
            [[fallthrough]];
        case XCB_MAP_NOTIFY:
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            xcb_flush(c);
            break;
        }
        std::fflush(out);
        std::free(e);
    }
}

// A property this client puts on the cover before it attacks: a cover without it is a new
// window, even if the server gave it the old one's id (a client that connects again after
// a kill gets the same id base).
xcb_atom_t MarkAtom() {
    auto r = Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "LOCK_TEST_MK"), nullptr));
    return r ? r->atom : XCB_NONE;
}

bool Marked(xcb_window_t w, xcb_atom_t mark) {
    auto r = Take(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, mark, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return r && r->type == XCB_ATOM_CARDINAL;
}

int Attack(const std::string& attack) {
    const xcb_window_t cover = FindCover();
    const xcb_atom_t mark = MarkAtom();
    const std::uint32_t one = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, cover, mark, XCB_ATOM_CARDINAL, 32, 1, &one);
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto start = Clock::now();
    if (attack == "unmap") {
        xcb_unmap_window(c, cover);
    } else if (attack == "move") {
        const std::uint32_t xy[] = {200, 150};
        xcb_configure_window(c, cover, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
    } else if (attack == "resize") {
        const std::uint32_t wh[] = {100, 100};
        xcb_configure_window(c, cover, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
    } else if (attack == "lower") {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, cover, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    } else if (attack == "destroy") {
        xcb_destroy_window(c, cover);
    } else if (attack == "reparent") {
        const xcb_window_t box = MakeWindow(false, 0x00ff00, 0, 0, 50, 50);
        xcb_reparent_window(c, cover, box, 0, 0);
    } else if (attack == "shape") {
        const xcb_rectangle_t hole{0, 0, 10, 10};
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, 0, cover, 0, 0, 1, &hole);
    } else if (attack == "unmap-overlay" && Overlay() != XCB_NONE) {
        xcb_unmap_window(c, Overlay());
    } else if (attack == "shape-overlay" && Overlay() != XCB_NONE) {
        const xcb_rectangle_t hole{0, 0, 10, 10};
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, 0, Overlay(), 0, 0, 1,
                             &hole);
    } else if (attack == "kill") {
        xcb_kill_client(c, cover);
    } else {
        std::fprintf(stderr, "unknown attack %s\n", attack.c_str());
        return 2;
    }
    xcb_flush(c);
    // Look until the cover is whole and on top again (after a destroy or a kill: a new one).
    // A restore that beats the first look counts as the time of that look.
    const bool replaced = attack == "destroy" || attack == "kill";
    while (Clock::now() - start < std::chrono::seconds(3)) {
        const xcb_window_t now = CoverOnTop();
        if (now && (!replaced || !Marked(now, mark))) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("restored_ms %.2f\n", ms);
            return 0;
        }
    }
    std::printf("not restored\n");
    return 1;
}

// The key code of `keysym` in the server's keymap; 0 if none.
xcb_keycode_t KeycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto map = Take(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int i = 0; i < count * perCode; ++i)
        if (syms[i] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + i / perCode);
    return 0;
}

void FakeKey(xcb_keycode_t code, bool press) {
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
}

int PaintOverlay(int periodMs, int seconds) {
    const xcb_window_t overlay = Overlay();
    if (overlay == XCB_NONE)
        return 2;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t yellow = 0xffff00;
    xcb_create_gc(c, gc, overlay, XCB_GC_FOREGROUND, &yellow);
    const xcb_rectangle_t area{100, 100, 400, 300};
    std::printf("painting\n");
    std::fflush(stdout);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        xcb_poly_fill_rectangle(c, overlay, gc, 1, &area);
        Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    return 0;
}

int ActAsCompositor(double seconds) {
    const xcb_window_t overlay = Overlay();
    if (overlay == XCB_NONE)
        return 2;
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         overlay, 0, 0, 0, nullptr);
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 0;
}

int BreakGrab(bool grab) {
    const xcb_keycode_t control = KeycodeOf(0xffe3), alt = KeycodeOf(0xffe9),
                        divide = KeycodeOf(0xffaf), f12 = KeycodeOf(0xffc9);
    if (!control || !alt || !divide || !f12)
        return 2;
    // The grab's ends and starts, as the server tells the root: focus events of mode
    // NotifyUngrab and NotifyGrab.
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // One batch: the keys typed right after the break come long before any answer to it.
    for (const xcb_keycode_t code : {control, alt, divide})
        FakeKey(code, true);
    for (const xcb_keycode_t code : {divide, alt, control})
        FakeKey(code, false);
    for (int i = 0; i < 12; ++i) {
        FakeKey(f12, true);
        FakeKey(f12, false);
    }
    xcb_grab_keyboard_cookie_t grabCookie{};
    if (grab)
        grabCookie = xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    xcb_flush(c);
    // From the break sent to the grab heard back: an upper bound of the time the grab was
    // away (both focus events often arrive in one read).
    const auto sentAt = Clock::now();
    bool broken = false;
    const auto limit = Clock::now() + std::chrono::seconds(3);
    bool retaken = false;
    while (Clock::now() < limit && !retaken) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                return 2;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const std::uint8_t type = e->response_type & 0x7f;
        if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
            const std::uint8_t mode = reinterpret_cast<xcb_focus_in_event_t*>(e)->mode;
            if (mode == XCB_NOTIFY_MODE_UNGRAB && !broken) {
                broken = true;
                std::printf("broken\n");
            } else if (mode == XCB_NOTIFY_MODE_GRAB && broken) {
                retaken = true;
                std::printf(
                    "retaken_ms %.2f\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
            }
        }
        std::free(e);
    }
    if (!retaken)
        std::printf(broken ? "not retaken\n" : "not broken\n");
    if (grab) {
        auto reply = Take(xcb_grab_keyboard_reply(c, grabCookie, nullptr));
        const bool taken = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::printf(taken ? "grab taken\n" : "grab refused\n");
        std::fflush(stdout);
        // A grab taken is held a second, so that the caller can see where keys go meanwhile.
        if (taken)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fflush(stdout);
    return retaken ? 0 : 1;
}

// N presses and releases of `a` through XTEST, as fast as the server takes them, each after a
// pointer motion; prints "done MS" once the server has handled them all.
int Flood(long count) {
    const xcb_keycode_t a = KeycodeOf('a');
    if (!a)
        return 1;
    for (long i = 0; i < count; ++i) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                            static_cast<std::int16_t>(i % 500), static_cast<std::int16_t>(i % 300),
                            0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, a, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, a, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (i % 1000 == 999) // a round trip now and then keeps the requests from piling up
            Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("done %lld\n", NowMs());
    std::fflush(stdout);
    return 0;
}

int HoldKeyboard(double seconds) {
    const xcb_window_t window = MakeWindow(true, 0x00ffff, 0, 0, 50, 50);
    const auto limit = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        auto grab = Take(
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
        if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
            break;
        if (Clock::now() > limit)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("held %lld\n", NowMs());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const xcb_keycode_t f12 = KeycodeOf(0xffc9); // XK_F12
    if (!f12)
        return 1;
    // The release and the keys in one batch: the keys come a fraction of a millisecond after
    // the release, long before a waiting grab's next try.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    for (int i = 0; i < 3; ++i) {
        FakeKey(f12, true);
        FakeKey(f12, false);
    }
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("released %lld\n", NowMs());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 2;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && roots.rem > 1; ++i)
        xcb_screen_next(&roots);
    screen = roots.data;
    const std::string command = argv[1];
    if ((command == "log" || command == "log-app") && argc > 2) {
        FILE* out = std::fopen(argv[2], "a");
        if (!out)
            return 2;
        const xcb_window_t w =
            MakeWindow(false, 0xff00ff, 0, 0, screen->width_in_pixels, screen->height_in_pixels);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 6,
                            "logger");
        xcb_flush(c);
        std::printf("ready\n");
        std::fflush(stdout);
        LogInput(w, out, Clock::now() + std::chrono::hours(1), command == "log");
        return 0;
    }
    if (command == "paint-overlay" && argc > 3)
        return PaintOverlay(std::atoi(argv[2]), std::atoi(argv[3]));
    if (command == "cover" && argc > 2) {
        const auto until =
            Clock::now() + std::chrono::milliseconds(static_cast<int>(std::atof(argv[2]) * 1000));
        while (Clock::now() < until) {
            if (const xcb_window_t w = CoverOnTop()) {
                std::printf("%u\n", w);
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 1;
    }
    if (command == "probe-grab") {
        bool got = false;
        if (argc > 2 && std::string(argv[2]) == "pointer") {
            auto grab = Take(xcb_grab_pointer_reply(
                c,
                xcb_grab_pointer(c, 0, screen->root, XCB_EVENT_MASK_BUTTON_PRESS,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                 XCB_CURRENT_TIME),
                nullptr));
            got = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
            if (got)
                xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        } else {
            auto grab = Take(
                xcb_grab_keyboard_reply(c,
                                        xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr));
            got = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
            if (got)
                xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        }
        Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return got ? 1 : 0;
    }
    if (command == "compositor" && argc > 2)
        return ActAsCompositor(std::atof(argv[2]));
    if (command == "break-grab")
        return BreakGrab(argc > 2 && std::string(argv[2]) == "grab");
    if (command == "hold-keyboard" && argc > 2)
        return HoldKeyboard(std::atof(argv[2]));
    if (command == "flood" && argc > 2)
        return Flood(std::atol(argv[2]));
    if (command == "override" && argc > 2) {
        const xcb_window_t w = MakeWindow(true, 0xffff00, 100, 100, 400, 300);
        std::printf("mapped\n");
        std::fflush(stdout);
        LogInput(w, stdout,
                 Clock::now() +
                     std::chrono::milliseconds(static_cast<int>(std::atof(argv[2]) * 1000)));
        return 0;
    }
    if (command == "raise-loop" && argc > 3) {
        const xcb_window_t w = MakeWindow(true, 0xffff00, 100, 100, 400, 300);
        const auto period = std::chrono::milliseconds(std::atoi(argv[2]));
        const auto until = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));
        std::printf("mapped\n");
        std::fflush(stdout);
        while (Clock::now() < until) {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(c);
            LogInput(w, stdout, Clock::now() + period);
        }
        return 0;
    }
    if (command == "race") {
        // As fast as the server answers: any gap between the cover and the grab shows.
        for (;;) {
            if (!CoverViewable(screen->root, 2) &&
                !(Overlay() != XCB_NONE && CoverViewable(Overlay(), 1)))
                continue;
            auto grab = Take(
                xcb_grab_keyboard_reply(c,
                                        xcb_grab_keyboard(c, 0, screen->root, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr));
            std::printf(grab && grab->status == XCB_GRAB_STATUS_SUCCESS ? "grab taken\n"
                                                                        : "grab refused\n");
            return 0;
        }
    }
    return Attack(command);
}
