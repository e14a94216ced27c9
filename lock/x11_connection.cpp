#include "lock/x11_connection.h"

#include <fcntl.h>

namespace pelorix::lock {

xcb_connection_t* ConnectDisplay(int* screen) {
    xcb_connection_t* c = xcb_connect(nullptr, screen);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    ::fcntl(xcb_get_file_descriptor(c), F_SETFD, FD_CLOEXEC);
    return c;
}

void Sync(xcb_connection_t* c) {
    Take(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace pelorix::lock
