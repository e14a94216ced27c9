#include "lock/x11_screen_cover.h"

#include "lock/x11_connection.h"

#include <xcb/composite.h>
#include <xcb/shape.h>

namespace pelorix::lock {

namespace {

constexpr char CoverName[] = "Pelorix lock";

void ResetShapes(xcb_connection_t* c, xcb_window_t window) {
    for (const auto kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_CLIP, XCB_SHAPE_SK_INPUT})
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
}

} // namespace

X11ScreenCover::X11ScreenCover(xcb_connection_t* c, xcb_screen_t* screen,
                               ScreenExtensions extensions, OverlayInput* overlayInput)
    : c_(c), screen_(screen), extensions_(extensions), overlayInput_(overlayInput) {
    // What the cover must hear about: every child of the root mapped, moved, raised, unmapped
    // or destroyed, and the root's own size.
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &rootMask);
    if (extensions_.composite)
        TakeOverlay();

    // An invisible pointer over the lock.
    const xcb_pixmap_t empty = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 1, empty, screen_->root, 1, 1);
    blankCursor_ = xcb_generate_id(c_);
    xcb_create_cursor(c_, blankCursor_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c_, empty);
    ReadSize();
}

void X11ScreenCover::TakeOverlay() {
    // Asking for the overlay maps it; it stays mapped while any client holds it.
    auto reply = Take(xcb_composite_get_overlay_window_reply(
        c_, xcb_composite_get_overlay_window(c_, screen_->root), nullptr));
    if (!reply || !reply->overlay_win)
        return;
    overlay_ = reply->overlay_win;
    // Windows other clients put into the overlay, and the overlay's own fate.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, overlay_, XCB_CW_EVENT_MASK, &mask);
    if (!extensions_.shape)
        return;
    if (!overlayInput_->saved) {
        auto input = Take(xcb_shape_get_rectangles_reply(
            c_, xcb_shape_get_rectangles(c_, overlay_, XCB_SHAPE_SK_INPUT), nullptr));
        if (input) {
            const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(input.get());
            overlayInput_->rectangles.assign(
                r, r + xcb_shape_get_rectangles_rectangles_length(input.get()));
            overlayInput_->saved = true;
        }
    }
    // The overlay takes the pointer while the lock holds: with the empty input shape a
    // compositor gives it, a click before the grab is taken (or between its loss and its
    // retake) would go through the cover to the window under it.
    xcb_shape_select_input(c_, overlay_, 1);
    ResetShapes(c_, overlay_);
}

void X11ScreenCover::ReadSize() {
    if (auto geometry =
            Take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, screen_->root), nullptr))) {
        width_ = geometry->width;
        height_ = geometry->height;
    } else {
        width_ = screen_->width_in_pixels;
        height_ = screen_->height_in_pixels;
    }
}

void X11ScreenCover::Create() {
    cover_ = xcb_generate_id(c_);
    const std::uint32_t mask =
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
    const std::uint32_t values[] = {screen_->black_pixel, 1,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                        XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                        // keys sent to the focused cover end here, and do
                                        // not go on to the root's listeners
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                                    blankCursor_};
    xcb_create_window(c_, screen_->root_depth, cover_, Parent(), 0, 0,
                      static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, mask, values);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, cover_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof CoverName - 1, CoverName);
    if (extensions_.shape)
        xcb_shape_select_input(c_, cover_, 1);
    xcb_map_window(c_, cover_);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, cover_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11ScreenCover::Map() {
    xcb_map_window(c_, cover_);
}

void X11ScreenCover::PlaceAgain(int x, int y, int width, int height, int border) {
    if (x != 0 || y != 0 || width != width_ || height != height_ || border != 0)
        Place();
}

void X11ScreenCover::Place() {
    const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(width_),
                                    static_cast<std::uint32_t>(height_), 0};
    xcb_configure_window(c_, cover_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH,
                         values);
}

void X11ScreenCover::ResetShape() {
    if (extensions_.shape)
        ResetShapes(c_, cover_);
}

void X11ScreenCover::MendOverlay() {
    if (!overlay_)
        return;
    xcb_map_window(c_, overlay_);
    if (extensions_.shape)
        ResetShapes(c_, overlay_);
}

void X11ScreenCover::ReparentBack() {
    xcb_reparent_window(c_, cover_, Parent(), 0, 0);
}

void X11ScreenCover::Restack() {
    // Raise only when something else is above: raising a window already on top would make
    // the server report it again and again.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    auto topOf = [this](xcb_window_t parent) -> xcb_window_t {
        auto tree = Take(xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
        if (!tree || xcb_query_tree_children_length(tree.get()) == 0)
            return XCB_NONE;
        return xcb_query_tree_children(tree.get())[xcb_query_tree_children_length(tree.get()) - 1];
    };
    // The server keeps the overlay over the root's children itself (and leaves it out of the
    // root's tree); only the cover's place among the overlay's children needs watching.
    if (topOf(Parent()) != cover_)
        xcb_configure_window(c_, cover_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11ScreenCover::Release() {
    xcb_destroy_window(c_, cover_);
    cover_ = 0;
    if (!overlay_)
        return;
    if (extensions_.shape && overlayInput_->saved)
        xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             overlay_, 0, 0,
                             static_cast<std::uint32_t>(overlayInput_->rectangles.size()),
                             overlayInput_->rectangles.data());
    xcb_composite_release_overlay_window(c_, screen_->root);
    overlay_ = 0;
}

} // namespace pelorix::lock
