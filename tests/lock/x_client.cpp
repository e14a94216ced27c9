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
//   lock_x_client flood N             types `a` N times through XTEST, a pointer motion before
//                                     each, as fast as the server takes them; prints "done MS"
//   lock_x_client override SECONDS    maps an override-redirect window (yellow) over everything
//   lock_x_client raise-loop MS SECS  such a window that raises itself every MS ms
//   lock_x_client race                waits for a viewable cover, then asks for the keyboard
//                                     at once; prints "grab refused" or "grab taken"
//   lock_x_client ATTACK              ATTACK on the cover (the root's child named "Pelorix lock"):
//                                     unmap, move, resize, lower, destroy, reparent, shape, kill;
//                                     prints "restored_ms N" once the cover is on top again,
//                                     mapped, over the whole screen (exit 1 after 3 s without)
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

// The cover, if it is the topmost child of the root, viewable, and over the whole screen.
xcb_window_t CoverOnTop() {
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr));
    if (!tree || xcb_query_tree_children_length(tree.get()) == 0)
        return 0;
    const xcb_window_t top =
        xcb_query_tree_children(tree.get())[xcb_query_tree_children_length(tree.get()) - 1];
    auto attributes =
        Take(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    auto root = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr));
    if (!attributes || !geometry || !root || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        geometry->x != 0 || geometry->y != 0 || geometry->width != root->width ||
        geometry->height != root->height || Name(top) != "Pelorix lock")
        return 0;
    // An attacker's shape would cut holes; a cover that is shaped is not whole.
    auto shape = Take(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, top), nullptr));
    if (shape && shape->bounding_shaped)
        return 0;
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
        xcb_test_fake_input(c, XCB_KEY_PRESS, f12, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, f12, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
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
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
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
            auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr));
            const int n = tree ? xcb_query_tree_children_length(tree.get()) : 0;
            const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
            bool covered = false;
            for (int i = 0; i < n && !covered; ++i) {
                auto a = Take(xcb_get_window_attributes_reply(
                    c, xcb_get_window_attributes(c, children[i]), nullptr));
                covered = a && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                          Name(children[i]) == "Pelorix lock";
            }
            if (!covered)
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
