/*
 * Questions go to the X server over the connection Qt already holds, and without one each function
 * returns its empty answer.
 */
#include "integration/x11_window.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace pelorix {

namespace {

xcb_connection_t* Connection() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool OnX11() {
    return Connection() != nullptr;
}

std::optional<QSize> X11WindowSize(quint32 id) {
    xcb_connection_t* c = Connection();
    if (!c || id == 0)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    // Blocks until the server answers. An unknown id gives a null reply and an error; the caller
    // owns both, hence the free() calls.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_drawable_t>(id)), &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
}

quint32 X11RootWindow() {
    xcb_connection_t* c = Connection();
    if (!c)
        return 0;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // rem counts the screens left; at 0, data points at no screen and must not be read.
    return screens.rem > 0 ? screens.data->root : 0;
}

} // namespace pelorix
