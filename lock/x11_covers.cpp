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
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

namespace pelorix::lock {

namespace {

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

void X11Covers::Disconnect() {
    if (c_)
        xcb_disconnect(c_);
    c_ = nullptr;
    screens_.clear();
    segment_ = 0;
    copyPending_ = false;
}

int X11Covers::Fd() const {
    return c_ ? xcb_get_file_descriptor(c_) : -1;
}

bool X11Covers::Connect() {
    Disconnect();
    int screenNumber = 0;
    c_ = ConnectDisplay(&screenNumber);
    if (!c_)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c_);

    randrEvent_ = FirstEvent(c_, &xcb_randr_id);
    randr_ = randrEvent_ != 0;
    if (randr_) {
        auto version =
            Take(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
        randr_ = version && (version->major_version > 1 || version->minor_version >= 2);
    }
    shapeEvent_ = FirstEvent(c_, &xcb_shape_id);
    shape_ = shapeEvent_ != 0;
    ScreenExtensions extensions{shape_, false};
    if (const auto* composite = xcb_get_extension_data(c_, &xcb_composite_id);
        composite && composite->present) {
        // The overlay window came with version 0.3.
        auto version = Take(
            xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr));
        extensions.composite =
            version && (version->major_version > 0 || version->minor_version >= 3);
    }
    shmEvent_ = FirstEvent(c_, &xcb_shm_id);
    shm_ = false;
    if (shmEvent_) {
        auto version = Take(xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr));
        shm_ = version && (version->major_version > 1 ||
                           (version->major_version == 1 && version->minor_version >= 2));
    }

    // Every screen of the display gets its cover; the show plays on the one $DISPLAY names.
    const int count = xcb_setup_roots_length(setup);
    overlayInputs_.resize(static_cast<std::size_t>(count));
    showScreen_ = static_cast<std::size_t>(std::clamp(screenNumber, 0, count - 1));
    int index = 0;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s), ++index) {
        screens_.emplace_back(c_, s.data, extensions,
                              &overlayInputs_[static_cast<std::size_t>(index)]);
        if (randr_)
            xcb_randr_select_input(c_, s.data->root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    xcb_screen_t* screen = ShowScreen().Screen();
    canPresent_ = PixelsFit(setup, screen);

    gc_ = xcb_generate_id(c_);
    const xcb_font_t font = xcb_generate_id(c_);
    fontOpen_ = !xcb_request_check(c_, xcb_open_font_checked(c_, font, 5, "fixed"));
    std::uint32_t gcMask = XCB_GC_FOREGROUND | XCB_GC_BACKGROUND;
    std::uint32_t values[3] = {screen->white_pixel, screen->black_pixel, font};
    if (fontOpen_) {
        gcMask |= XCB_GC_FONT;
        if (auto info = Take(xcb_query_font_reply(c_, xcb_query_font(c_, font), nullptr)))
            charWidth_ = std::max<int>(1, info->max_bounds.character_width);
    }
    xcb_create_gc(c_, gc_, screen->root, gcMask, values);

    ReadLayout();
    for (auto& cover : screens_)
        cover.Create();
    if (frame_)
        AttachFrame();
    Redraw();
    // The covers are up before the caller goes on to grab.
    Sync(c_);
    return !xcb_connection_has_error(c_);
}

void X11Covers::ReadLayout() {
    for (auto& cover : screens_)
        cover.ReadSize();
    const X11ScreenCover& screen = ShowScreen();
    const int width = screen.Width(), height = screen.Height();
    // The show plays on the primary monitor, else the first; without RandR monitors, on the
    // whole screen.
    MonitorArea chosen{0, 0, width, height};
    if (randr_) {
        auto monitors = Take(xcb_randr_get_monitors_reply(
            c_, xcb_randr_get_monitors(c_, screen.Root(), 1), nullptr));
        bool found = false;
        if (monitors)
            for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
                 xcb_randr_monitor_info_next(&m)) {
                if (m.data->width == 0 || m.data->height == 0 || (found && !m.data->primary))
                    continue;
                chosen = {m.data->x, m.data->y, m.data->width, m.data->height};
                found = true;
                if (m.data->primary)
                    break;
            }
    }
    // A monitor reaching past the screen shows only what lies on it.
    chosen.x = std::clamp(chosen.x, 0, std::max(width - 1, 0));
    chosen.y = std::clamp(chosen.y, 0, std::max(height - 1, 0));
    chosen.width = std::clamp(chosen.width, 1, std::max(width - chosen.x, 1));
    chosen.height = std::clamp(chosen.height, 1, std::max(height - chosen.y, 1));
    show_ = chosen;
}

std::optional<std::size_t>
X11Covers::ScreenWhere(xcb_window_t window, xcb_window_t (X11ScreenCover::*of)() const) const {
    for (std::size_t i = 0; i < screens_.size(); ++i)
        if (window != XCB_NONE && (screens_[i].*of)() == window)
            return i;
    return std::nullopt;
}

bool X11Covers::Dispatch(bool& frameCopied, bool& showMonitorResized) {
    if (!c_ || xcb_connection_has_error(c_))
        return false;
    for (;;) {
        bool any = false, restack = false, layout = false, redraw = false;
        std::vector<Pending> pending(screens_.size());
        const auto coverOf = [this](xcb_window_t w) {
            return ScreenWhere(w, &X11ScreenCover::Window);
        };
        const auto overlayOf = [this](xcb_window_t w) {
            return ScreenWhere(w, &X11ScreenCover::Overlay);
        };
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            any = true;
            const std::uint8_t type = event->response_type & 0x7f;
            switch (type) {
            case 0: // an error: a request about a window another client destroyed, say
                break;
            case XCB_EXPOSE:
                redraw |=
                    reinterpret_cast<xcb_expose_event_t*>(event)->window == ShowScreen().Window();
                break;
            case XCB_MAP_NOTIFY:
                restack = true;
                break;
            case XCB_CONFIGURE_NOTIFY: {
                auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (ScreenWhere(e->window, &X11ScreenCover::Root))
                    layout = true;
                else if (const auto i = coverOf(e->window))
                    pending[*i].geometry = {e->x, e->y, e->width, e->height, e->border_width};
                restack = true;
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const xcb_window_t window =
                    reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
                if (const auto i = coverOf(window))
                    pending[*i].map = true;
                else if (const auto j = overlayOf(window))
                    pending[*j].mendOverlay = true;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const xcb_window_t window =
                    reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
                if (const auto i = coverOf(window))
                    pending[*i].recreate = true;
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (const auto i = coverOf(e->window); i && e->parent != screens_[*i].Parent())
                    pending[*i].reparent = true;
                restack = true;
                break;
            }
            case XCB_CIRCULATE_NOTIFY:
                restack = true;
                break;
            case XCB_VISIBILITY_NOTIFY: {
                auto* e = reinterpret_cast<xcb_visibility_notify_event_t*>(event);
                restack |= coverOf(e->window) && e->state != XCB_VISIBILITY_UNOBSCURED;
                break;
            }
            default:
                if (randr_ && (type == randrEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                               type == randrEvent_ + XCB_RANDR_NOTIFY)) {
                    layout = true;
                } else if (shape_ && type == shapeEvent_ + XCB_SHAPE_NOTIFY) {
                    const xcb_window_t window =
                        reinterpret_cast<xcb_shape_notify_event_t*>(event)->affected_window;
                    if (const auto i = coverOf(window))
                        pending[*i].shape = true;
                    else if (const auto j = overlayOf(window))
                        pending[*j].mendOverlay = true;
                } else if (shm_ && type == shmEvent_ + XCB_SHM_COMPLETION &&
                           reinterpret_cast<xcb_shm_completion_event_t*>(event)->shmseg ==
                               segment_ &&
                           copyPending_) {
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
        for (std::size_t i = 0; i < screens_.size(); ++i) {
            X11ScreenCover& cover = screens_[i];
            Pending& p = pending[i];
            if (p.mendOverlay)
                cover.MendOverlay();
            if (p.recreate) {
                cover.Create(); // the old one is gone, and with it everything drawn
                if (i == showScreen_) {
                    redraw = true;
                    recopy = copyPending_;
                }
            } else if (p.reparent) {
                cover.ReparentBack();
                p.map = true;
            }
            if (p.map)
                cover.Map();
            if (p.geometry && !p.recreate)
                cover.PlaceAgain(p.geometry->x, p.geometry->y, p.geometry->width,
                                 p.geometry->height, p.geometry->border);
            if (p.shape)
                cover.ResetShape();
            restack |= p.map || p.recreate || p.reparent || p.mendOverlay;
        }
        if (layout) {
            const MonitorArea before = show_;
            ReadLayout();
            for (auto& cover : screens_)
                cover.Place();
            showMonitorResized |= before.width != show_.width || before.height != show_.height;
            if (!(before == show_)) {
                // What the frame covered at its old place goes black: the other monitors
                // show nothing of the show.
                xcb_clear_area(c_, 0, ShowScreen().Window(), 0, 0, 0, 0);
                redraw = true;
            }
        }
        if (restack)
            for (auto& cover : screens_)
                cover.Restack();
        if (redraw && Redraw(recopy) && recopy) {
            copyPending_ = false;
            frameCopied = true;
        }
        xcb_flush(c_);
    }
    return !xcb_connection_has_error(c_);
}

void X11Covers::SetFrame(const SharedFrame* frame) {
    if (c_)
        DetachFrame();
    frame_ = frame;
    if (!c_)
        return;
    AttachFrame();
    xcb_clear_area(c_, 0, ShowScreen().Window(), 0, 0, 0, 0);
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

bool X11Covers::PutImage(Rect rect, bool notify) {
    if (!frame_ || !canPresent_)
        return true;
    // Only what lies on the frame and on the monitor (the frame can lag behind a resize).
    const int right = std::min({rect.x + rect.w, frame_->Width(), show_.width});
    const int bottom = std::min({rect.y + rect.h, frame_->Height(), show_.height});
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    rect.w = right - rect.x;
    rect.h = bottom - rect.y;
    if (rect.Empty())
        return true;
    const auto dstX = static_cast<std::int16_t>(show_.x + rect.x);
    const auto dstY = static_cast<std::int16_t>(show_.y + rect.y);
    if (segment_) {
        xcb_shm_put_image(
            c_, ShowScreen().Window(), gc_, static_cast<std::uint16_t>(frame_->Stride() / 4),
            static_cast<std::uint16_t>(frame_->Height()), static_cast<std::uint16_t>(rect.x),
            static_cast<std::uint16_t>(rect.y), static_cast<std::uint16_t>(rect.w),
            static_cast<std::uint16_t>(rect.h), dstX, dstY, ShowScreen().Screen()->root_depth,
            XCB_IMAGE_FORMAT_Z_PIXMAP, notify, segment_, 0);
        copyPending_ |= notify;
        return !notify;
    }
    // Without shared memory: the rows in requests of at most 256 KiB each.
    const std::size_t rowBytes = static_cast<std::size_t>(rect.w) * 4;
    const std::size_t limit =
        std::min<std::size_t>(std::size_t{xcb_get_maximum_request_length(c_)} * 4, 256 * 1024);
    const int rowsPerStrip = static_cast<int>(std::max<std::size_t>(1, (limit - 64) / rowBytes));
    std::vector<std::uint32_t> strip(static_cast<std::size_t>(rect.w) *
                                     static_cast<std::size_t>(std::min(rowsPerStrip, rect.h)));
    const int wordsPerRow = frame_->Stride() / 4;
    for (int top = 0; top < rect.h; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, rect.h - top);
        for (int r = 0; r < rows; ++r)
            std::memcpy(&strip[static_cast<std::size_t>(r) * rect.w],
                        frame_->Pixels() +
                            static_cast<std::size_t>(rect.y + top + r) * wordsPerRow + rect.x,
                        rowBytes);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, ShowScreen().Window(), gc_,
                      static_cast<std::uint16_t>(rect.w), static_cast<std::uint16_t>(rows), dstX,
                      static_cast<std::int16_t>(dstY + top), 0, ShowScreen().Screen()->root_depth,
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
        xcb_clear_area(c_, 0, ShowScreen().Window(), 0, 0, 0, 0);
    Redraw();
    xcb_flush(c_);
}

void X11Covers::DrawNotice() {
    if (!fontOpen_)
        return;
    const int length = static_cast<int>(sizeof NoticeText - 1);
    const int x = show_.x + std::max(0, (show_.width - length * charWidth_) / 2);
    const int y = show_.y + show_.height / 2;
    xcb_image_text_8(c_, static_cast<std::uint8_t>(length), ShowScreen().Window(), gc_,
                     static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), NoticeText);
}

void X11Covers::HoldFocus() {
    if (!c_ || screens_.empty())
        return;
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
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_NONE, ShowScreen().Window(), XCB_CURRENT_TIME);
    xcb_flush(c_);
}

void X11Covers::ReturnFocus() {
    if (!c_ || !focusHeld_)
        return;
    focusHeld_ = false;
    // A focus that another client has set since is theirs to keep; nowhere is what a lost
    // cover leaves.
    auto focus = Take(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    if (!focus || (focus->focus != ShowScreen().Window() && focus->focus != XCB_NONE))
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

void X11Covers::Release() {
    if (!c_)
        return;
    ReturnFocus();
    DetachFrame();
    for (auto& cover : screens_)
        cover.Release();
    Sync(c_);
    Disconnect();
    overlayInputs_.clear();
}

} // namespace pelorix::lock
