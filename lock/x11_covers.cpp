/*
 * Puts a black override-redirect window over the X screen and keeps it there, drawing the shared
 * frame on the chosen monitor. Connect builds everything on a new connection; Dispatch then turns
 * each batch of events into flags and repairs the cover from them. Present and Redraw both draw
 * through PutImage, which uses the attached segment or, without one, sends the rows in requests. A
 * notifying copy through the segment leaves copyPending_ set until Dispatch meets its completion.
 * The frame, the notice and the remembered focus outlive a connection; the server-side ids do not.
 */
#include "lock/x11_covers.h"

#include "lock/x11_connection.h"

#include "lock/shared_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

namespace pelorix::lock {

namespace {

constexpr char CoverName[] = "Pelorix lock";
constexpr char NoticeText[] = "Another program holds the keyboard; the screen stays locked.";

// The frame's 0xAARRGGBB words can go to the server as they are only when its root visual is
// 8-8-8 true colour in 32-bit little-endian pixels.
bool PixelsFit(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool bpp32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            bpp32 = f.data->bits_per_pixel == 32;
    if (!bpp32)
        return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                       v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 &&
                       v.data->blue_mask == 0xff;
    return false;
}

// Extension events are numbered from 64 up, so 0 is free to mean that the server lacks the
// extension.
std::uint8_t FirstEvent(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present ? data->first_event : 0;
}

} // namespace

X11Covers::~X11Covers() {
    Disconnect();
}

// The server drops the window, the GC, the cursor and the segment with the connection, so the ids
// are only forgotten here. The focus is not given back: that needs ReturnFocus while the
// connection lives. frame_ and notice_ stay, for the next connection to draw again.
void X11Covers::Disconnect() {
    if (c_)
        xcb_disconnect(c_);
    c_ = nullptr;
    cover_ = 0;
    segment_ = 0;
    copyPending_ = false;
}

int X11Covers::Fd() const {
    return c_ ? xcb_get_file_descriptor(c_) : -1;
}

bool X11Covers::Connect() {
    Disconnect();
    c_ = ConnectDisplay();
    if (!c_)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c_);
    screen_ = xcb_setup_roots_iterator(setup).data;
    canPresent_ = PixelsFit(setup, screen_);

    // What the cover must hear about: every child of the root mapped, moved, raised, unmapped
    // or destroyed, and the root's own size.
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Asked for before the layout is read, so that a change after the reading still arrives as an
    // event.
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &rootMask);

    randrEvent_ = FirstEvent(c_, &xcb_randr_id);
    randr_ = randrEvent_ != 0;
    if (randr_) {
        auto version =
            Take(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        // GetMonitors came with RandR 1.5; an older server that passes this check gives no reply
        // to it, and ReadLayout then keeps the whole screen.
        randr_ = version && (version->major_version > 1 || version->minor_version >= 2);
    }
    if (randr_)
        xcb_randr_select_input(c_, screen_->root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    shapeEvent_ = FirstEvent(c_, &xcb_shape_id);
    shape_ = shapeEvent_ != 0;
    shmEvent_ = FirstEvent(c_, &xcb_shm_id);
    shm_ = false;
    if (shmEvent_) {
        auto version = Take(xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr));
        shm_ = version && (version->major_version > 1 ||
                           (version->major_version == 1 && version->minor_version >= 2));
    }

    gc_ = xcb_generate_id(c_);
    const std::uint32_t gcValues[] = {screen_->white_pixel, screen_->black_pixel, 0};
    const xcb_font_t font = xcb_generate_id(c_);
    fontOpen_ = !xcb_request_check(c_, xcb_open_font_checked(c_, font, 5, "fixed"));
    std::uint32_t gcMask = XCB_GC_FOREGROUND | XCB_GC_BACKGROUND;
    std::uint32_t values[3] = {gcValues[0], gcValues[1], font};
    if (fontOpen_) {
        gcMask |= XCB_GC_FONT;
        if (auto info = Take(xcb_query_font_reply(c_, xcb_query_font(c_, font), nullptr)))
            charWidth_ = std::max<int>(1, info->max_bounds.character_width);
    }
    xcb_create_gc(c_, gc_, screen_->root, gcMask, values);

    // An invisible pointer over the lock.
    const xcb_pixmap_t empty = xcb_generate_id(c_);
    xcb_create_pixmap(c_, 1, empty, screen_->root, 1, 1);
    blankCursor_ = xcb_generate_id(c_);
    xcb_create_cursor(c_, blankCursor_, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c_, empty);

    // This order matters: CreateCover takes its size from ReadLayout, and the frame must be
    // attached before Redraw for the server to read it from shared memory.
    ReadLayout();
    CreateCover();
    if (frame_)
        AttachFrame();
    Redraw();
    // The cover is up before the caller goes on to grab.
    Sync(c_);
    return !xcb_connection_has_error(c_);
}

// Makes a new cover under a fresh id, on Connect and again when Dispatch learns that the old one
// was destroyed. Override-redirect keeps a window manager from placing or framing it.
void X11Covers::CreateCover() {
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
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, screen_->root, 0, 0,
                      static_cast<std::uint16_t>(rootWidth_),
                      static_cast<std::uint16_t>(rootHeight_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, mask, values);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, cover_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof CoverName - 1, CoverName);
    if (shape_)
        xcb_shape_select_input(c_, cover_, 1);
    xcb_map_window(c_, cover_);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, cover_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11Covers::ReadLayout() {
    if (auto geometry =
            Take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, screen_->root), nullptr))) {
        rootWidth_ = geometry->width;
        rootHeight_ = geometry->height;
    } else {
        rootWidth_ = screen_->width_in_pixels;
        rootHeight_ = screen_->height_in_pixels;
    }
    // The show plays on the primary monitor, else the first; without RandR monitors, on the
    // whole screen.
    MonitorArea chosen{0, 0, rootWidth_, rootHeight_};
    if (randr_) {
        auto monitors = Take(xcb_randr_get_monitors_reply(
            c_, xcb_randr_get_monitors(c_, screen_->root, 1), nullptr));
        bool found = false;
        if (monitors)
            for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
                 xcb_randr_monitor_info_next(&m)) {
                // The first monitor with an area is taken, and after it only a primary one may
                // replace it. With A, B and a primary C, A is chosen, B skipped and C put in A's
                // place.
                if (m.data->width == 0 || m.data->height == 0 || (found && !m.data->primary))
                    continue;
                chosen = {m.data->x, m.data->y, m.data->width, m.data->height};
                found = true;
                if (m.data->primary)
                    break;
            }
    }
    // A monitor reaching past the screen shows only what lies on it.
    chosen.x = std::clamp(chosen.x, 0, std::max(rootWidth_ - 1, 0));
    chosen.y = std::clamp(chosen.y, 0, std::max(rootHeight_ - 1, 0));
    // On a root 1920 wide, a monitor at x 1280 and 1024 wide is cut to 640. The inner maximum
    // keeps the upper bound from falling below the lower one, for which std::clamp is undefined.
    chosen.width = std::clamp(chosen.width, 1, std::max(rootWidth_ - chosen.x, 1));
    chosen.height = std::clamp(chosen.height, 1, std::max(rootHeight_ - chosen.y, 1));
    show_ = chosen;
}

void X11Covers::Restack() {
    // Raise only when something else is above: raising a window already on top would make
    // the server report it again and again.
    auto tree = Take(xcb_query_tree_reply(c_, xcb_query_tree(c_, screen_->root), nullptr));
    if (!tree)
        return;
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    if (count > 0 && children[count - 1] == cover_)
        return;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, cover_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

// Acts on the place the server reports. PlaceCover can cause such a report itself, and the
// comparison ends the exchange once the values are right.
void X11Covers::FixGeometry(int x, int y, int width, int height, int border) {
    if (x != 0 || y != 0 || width != rootWidth_ || height != rootHeight_ || border != 0)
        PlaceCover();
}

void X11Covers::PlaceCover() {
    const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(rootWidth_),
                                    static_cast<std::uint32_t>(rootHeight_), 0};
    xcb_configure_window(c_, cover_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_BORDER_WIDTH,
                         values);
}

// Another client can shape the cover, so that parts of it show or pass clicks to what lies behind.
// A mask of None takes a shape away and gives back the plain rectangle, for drawing as for input.
void X11Covers::ResetShape() {
    if (!shape_)
        return;
    for (const auto kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_CLIP, XCB_SHAPE_SK_INPUT})
        xcb_shape_mask(c_, XCB_SHAPE_SO_SET, kind, cover_, 0, 0, XCB_NONE);
}

// Events are read in batches: a batch mostly sets flags, and the repairs run once after it,
// however many events asked for them. Both outputs are only ever set to true, so the caller must
// clear them first. The loop ends when a poll finds no event, because the repairs wait for replies
// and xcb may queue events read meanwhile; the descriptor would not signal those again.
bool X11Covers::Dispatch(bool& frameCopied, bool& showMonitorResized) {
    if (!c_ || xcb_connection_has_error(c_))
        return false;
    for (;;) {
        bool any = false, restack = false, layout = false, map = false, recreate = false,
             reparent = false, shape = false, redraw = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            any = true;
            const std::uint8_t type = event->response_type & 0x7f;
            switch (type) {
            case 0: // an error: a request about a window another client destroyed, say
                break;
            case XCB_EXPOSE:
                redraw |= reinterpret_cast<xcb_expose_event_t*>(event)->window == cover_;
                break;
            case XCB_MAP_NOTIFY:
                restack = true;
                break;
            case XCB_CONFIGURE_NOTIFY: {
                auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (e->window == screen_->root)
                    layout = true;
                else if (e->window == cover_)
                    FixGeometry(e->x, e->y, e->width, e->height, e->border_width);
                // Any move or restacking of a root child may put it above the cover. Restack looks
                // at the real order first, so the report of its own raise leads to no further one.
                restack = true;
                break;
            }
            case XCB_UNMAP_NOTIFY:
                map |= reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == cover_;
                break;
            case XCB_DESTROY_NOTIFY:
                recreate |= reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == cover_;
                break;
            case XCB_REPARENT_NOTIFY: {
                auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                reparent |= e->window == cover_ && e->parent != screen_->root;
                restack = true;
                break;
            }
            case XCB_CIRCULATE_NOTIFY:
                restack = true;
                break;
            case XCB_VISIBILITY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
                restack |= e->window == cover_ && e->state != XCB_VISIBILITY_UNOBSCURED;
                break;
            }
            default:
                if (randr_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                               type == randrEvent_ + XCB_RANDR_NOTIFY))
                    layout = true;
                else if (shape_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY)
                    shape |= reinterpret_cast<xcb_shape_notify_event_t*>(event)->affected_window ==
                             cover_;
                else if (shm_ && type == shmEvent_ + XCB_SHM_COMPLETION &&
                         reinterpret_cast<xcb_shm_completion_event_t*>(event)->shmseg == segment_ &&
                         copyPending_) {
                    // Only the current segment counts, and only while a copy is awaited: a
                    // completion left over from a frame that has since been replaced must not be
                    // reported for the new one.
                    copyPending_ = false;
                    frameCopied = true;
                }
                break;
            }
            std::free(event);
        }
        if (!any)
            break;
        // A copy to a cover that another client destroyed never completes (the server
        // answers it with an error): the new cover's redraw must answer in its place, or the
        // child would wait for ever and the screen would keep its last frame.
        bool recopy = false;
        if (recreate) {
            CreateCover(); // the old one is gone, and with it everything drawn
            redraw = true;
            recopy = copyPending_;
        } else if (reparent) {
            xcb_reparent_window(c_, cover_, screen_->root, 0, 0);
            map = true;
        }
        if (map)
            xcb_map_window(c_, cover_);
        if (layout) {
            const MonitorArea before = show_;
            ReadLayout();
            PlaceCover();
            // A monitor that only moves, say from x 0 to x 1920 at the same size, is redrawn but
            // not reported as resized: the frame still fits.
            showMonitorResized |= before.width != show_.width || before.height != show_.height;
            redraw |= !(before == show_);
        }
        if (shape)
            ResetShape();
        if (restack || map || recreate || reparent)
            Restack();
        // Redraw runs first and draws whether or not a copy is owed. With a segment it returns
        // false for an owed copy, which stays pending until its completion; without one it is
        // done, and is reported here.
        if (redraw && Redraw(recopy) && recopy) {
            copyPending_ = false;
            frameCopied = true;
        }
        // Polling sends nothing, so requests left in xcb's buffer could stay there while the
        // caller sleeps.
        xcb_flush(c_);
    }
    return !xcb_connection_has_error(c_);
}

// The frame is borrowed: the caller keeps it alive until another SetFrame or until the covers are
// done with it. The old segment is detached before frame_ changes, which also forgets a pending
// copy; X11Backend asks CopyPending before that.
void X11Covers::SetFrame(const SharedFrame* frame) {
    if (c_)
        DetachFrame();
    frame_ = frame;
    if (!c_)
        return;
    AttachFrame();
    xcb_clear_area(c_, 0, cover_, 0, 0, 0, 0);
    Redraw();
    xcb_flush(c_);
}

void X11Covers::AttachFrame() {
    if (!frame_ || !shm_ || !canPresent_)
        return;
    // The server maps the same memory; xcb closes the fd it sends, so it gets a copy.
    const int fd = ::fcntl(frame_->Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return;
    const std::uint32_t segment = xcb_generate_id(c_);
    // The last argument makes the server's mapping read-only. The request is checked, so segment_
    // is set only once the server has the memory, and a non-zero segment_ means PutImage may use
    // it.
    if (auto* error = xcb_request_check(c_, xcb_shm_attach_fd_checked(c_, segment, fd, 1))) {
        std::free(error);
        shm_ = false; // a server that cannot take it gets pixels in requests
        return;
    }
    segment_ = segment;
}

void X11Covers::DetachFrame() {
    if (segment_)
        xcb_shm_detach(c_, segment_);
    segment_ = 0;
    copyPending_ = false;
}

bool X11Covers::Redraw(bool notify) {
    const bool copied = !frame_ || PutImage({0, 0, frame_->Width(), frame_->Height()}, notify);
    if (notice_)
        DrawNotice();
    return copied;
}

// False means the server may still be reading the shared pixels, and Dispatch reports later when
// it is done. Without a connection it is true, so that nobody waits for a copy that cannot come.
bool X11Covers::Present(Rect damaged) {
    if (!c_)
        return true;
    const bool copied = PutImage(damaged, true);
    xcb_flush(c_);
    return copied;
}

// True means there is nothing to wait for: nothing to draw, or pixels already handed to xcb. A
// shared copy made without `notify` also counts as done, since no completion will come for it.
bool X11Covers::PutImage(Rect rect, bool notify) {
    if (!frame_ || !canPresent_)
        return true;
    // Only what lies on the frame and on the monitor (the frame can lag behind a resize).
    const int right = std::min({rect.x + rect.w, frame_->Width(), show_.width});
    const int bottom = std::min({rect.y + rect.h, frame_->Height(), show_.height});
    // The far edges were taken from the unclamped origin, so on a larger frame a rect at x -10 and
    // 50 wide ends at 40 and becomes x 0, 40 wide.
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    rect.w = right - rect.x;
    rect.h = bottom - rect.y;
    if (rect.Empty())
        return true;
    const auto dstX = static_cast<std::int16_t>(show_.x + rect.x);
    const auto dstY = static_cast<std::int16_t>(show_.y + rect.y);
    if (segment_) {
        xcb_shm_put_image(c_, cover_, gc_, static_cast<std::uint16_t>(frame_->Stride() / 4),
                          static_cast<std::uint16_t>(frame_->Height()),
                          static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
                          static_cast<std::uint16_t>(rect.w), static_cast<std::uint16_t>(rect.h),
                          dstX, dstY, screen_->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, notify,
                          segment_, 0);
        // Or-ed in, so that a plain redraw does not cancel the wait for an earlier copy.
        copyPending_ |= notify;
        return !notify;
    }
    // Without shared memory: the rows in requests of at most 256 KiB each.
    const std::size_t rowBytes = static_cast<std::size_t>(rect.w) * 4;
    const std::size_t limit =
        std::min<std::size_t>(std::size_t{xcb_get_maximum_request_length(c_)} * 4, 256 * 1024);
    // 64 bytes are kept for the request's header. At 1920 pixels a row takes 7680 bytes and 34
    // rows fit, so 1080 rows go in 32 requests, the last with 26. At least one row is sent each
    // time, or the loop would never advance.
    const int rowsPerStrip = static_cast<int>(std::max<std::size_t>(1, (limit - 64) / rowBytes));
    std::vector<std::uint32_t> strip(static_cast<std::size_t>(rect.w) *
                                     static_cast<std::size_t>(std::min(rowsPerStrip, rect.h)));
    const int wordsPerRow = frame_->Stride() / 4;
    for (int top = 0; top < rect.h; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, rect.h - top);
        // The frame's rows may be wider than the part sent, while PutImage wants them back to
        // back, so they are packed one by one.
        for (int r = 0; r < rows; ++r)
            std::memcpy(&strip[static_cast<std::size_t>(r) * rect.w],
                        frame_->Pixels() +
                            static_cast<std::size_t>(rect.y + top + r) * wordsPerRow + rect.x,
                        rowBytes);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, cover_, gc_,
                      static_cast<std::uint16_t>(rect.w), static_cast<std::uint16_t>(rows), dstX,
                      static_cast<std::int16_t>(dstY + top), 0, screen_->root_depth,
                      static_cast<std::uint32_t>(rows * rowBytes),
                      reinterpret_cast<const std::uint8_t*>(strip.data()));
    }
    return true;
}

void X11Covers::ShowNotice(bool shown) {
    notice_ = shown;
    if (!c_)
        return;
    if (!shown)
        xcb_clear_area(c_, 0, cover_, 0, 0, 0, 0);
    Redraw();
    xcb_flush(c_);
}

void X11Covers::DrawNotice() {
    if (!fontOpen_)
        return;
    const int length = static_cast<int>(sizeof NoticeText - 1);
    // The 60 characters at 6 pixels each make 360, so on a monitor 1920 wide the text starts 780
    // pixels in. On one too narrow it starts at the left edge.
    const int x = show_.x + std::max(0, (show_.width - length * charWidth_) / 2);
    const int y = show_.y + show_.height / 2;
    xcb_image_text_8(c_, static_cast<std::uint8_t>(length), cover_, gc_,
                     static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), NoticeText);
}

void X11Covers::HoldFocus() {
    if (!c_ || !cover_)
        return;
    // Only the first call notes the old focus; a later one would find the cover itself and lose
    // the window to return to. The flag outlives a reconnect for the same reason.
    if (!focusHeld_) {
        auto focus = Take(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        focusBefore_ = XCB_INPUT_FOCUS_POINTER_ROOT;
        focusRevertBefore_ = XCB_INPUT_FOCUS_POINTER_ROOT;
        if (focus) {
            focusBefore_ = focus->focus;
            focusRevertBefore_ = focus->revert_to;
        }
        focusHeld_ = true;
    }
    // Should the cover go (an attack unmaps it), the focus goes nowhere until it is back.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_NONE, cover_, XCB_CURRENT_TIME);
    xcb_flush(c_);
}

void X11Covers::ReturnFocus() {
    if (!c_ || !focusHeld_)
        return;
    focusHeld_ = false;
    // A focus that another client has set since is theirs to keep; nowhere is what a lost
    // cover leaves.
    auto focus = Take(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    if (!focus || (focus->focus != cover_ && focus->focus != XCB_NONE))
        return;
    // The window that had it may be gone by now; then the focus follows the pointer.
    if (xcb_generic_error_t* error =
            xcb_request_check(c_, xcb_set_input_focus_checked(c_, focusRevertBefore_, focusBefore_,
                                                              XCB_CURRENT_TIME))) {
        std::free(error);
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                            XCB_CURRENT_TIME);
    }
    xcb_flush(c_);
}

// The focus goes back while the cover still exists, since ReturnFocus tells by the cover's id
// whether the focus is still its own. Sync makes sure the server has handled it all, so the cover
// is gone when this returns.
void X11Covers::Release() {
    if (!c_)
        return;
    ReturnFocus();
    DetachFrame();
    xcb_destroy_window(c_, cover_);
    Sync(c_);
    Disconnect();
}

} // namespace pelorix::lock
