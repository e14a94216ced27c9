// Prints how many pixels of the pointer the X server shows now are not transparent (XFixes'
// cursor image): 0 while a window's blank cursor is under the pointer.
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&std::free)> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr), &std::free);
    if (!version)
        return 2;
    std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, decltype(&std::free)> image(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr), &std::free);
    if (!image)
        return 2;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
    int visible = 0;
    for (int i = 0; i < count; ++i)
        visible += (pixels[i] >> 24) != 0;
    std::printf("%d\n", visible);
    xcb_disconnect(c);
    return 0;
}
