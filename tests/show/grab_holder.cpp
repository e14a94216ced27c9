// A client that holds the keyboard grab for a while, as an open menu of another program
// would: prints "held" once it has the grab, lets go after the given seconds.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

// Exits with 0 after holding and releasing the grab, with 1 if 100 tries 20 ms apart, about two
// seconds, did not get it, and with 2 if there is no connection to the X server.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    // Requests wait in xcb's buffer until they are flushed. The server refuses a grab for a window
    // that is not viewable yet, which the retries below also cover.
    xcb_flush(c);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The reply is allocated with malloc and is the caller's to free. It is null on an error,
        // which counts as a failed try.
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(c,
                                    xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr),
            &std::free);
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            std::printf("held\n");
            // Without this flush, a reader at the other end of a pipe could get "held" only after
            // the grab was gone.
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
            xcb_flush(c);
            std::printf("released\n");
            std::fflush(stdout);
            xcb_disconnect(c);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_disconnect(c);
    return 1;
}
