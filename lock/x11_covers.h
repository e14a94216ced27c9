#pragma once
// The visible half of the X11 lock, on a connection of its own: a cover on every X screen of
// the display, each over the whole screen (so over every monitor, whatever RandR does to
// them), kept on top, mapped and in place by acting on the server's events, and the child's
// frame drawn on the show screen's cover at the show monitor's place.
//
// Another client can end this connection (KillClient on the cover, `xdotool windowkill`).
// The grab lives on a second connection that owns no resource, which no client can name, so
// input stays held; the backend then connects again and puts the cover back.
#include "lock/backend.h"
#include "lock/x11_screen_cover.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace pelorix::lock {

struct MonitorArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitorArea&) const = default;
};

class X11Covers {
  public:
    X11Covers() = default;
    ~X11Covers();
    X11Covers(const X11Covers&) = delete;
    X11Covers& operator=(const X11Covers&) = delete;

    // Connects and maps the cover (again, after a lost connection); false without a display.
    bool Connect();
    int Fd() const;
    // Why the connection failed (an xcb XCB_CONN_* code), or 0.
    int Error() const { return c_ ? xcb_connection_has_error(c_) : 0; }
    // Handles every pending event; false when the connection is lost. `frameCopied` is set
    // when a Present() has been copied.
    bool Dispatch(bool& frameCopied, bool& showMonitorResized);
    // True while a Present() waits for the server's copy.
    bool CopyPending() const { return copyPending_; }

    MonitorArea ShowMonitor() const { return show_; }
    void SetFrame(const SharedFrame* frame);
    // True when the copy is already done (no shared memory with the server).
    bool Present(Rect damaged);
    void ShowNotice(bool shown);
    // While the grab is not held (before it is taken, or between its loss and its retake),
    // keys go to the focused window: the cover holds the focus for the whole lock (taken
    // again on every call, since others may set it too), so such keys reach the cover, which
    // drops them. ReturnFocus gives it back to the window that had it first, as the lock ends.
    void HoldFocus();
    void ReturnFocus();
    void Release();

  private:
    // What the events read in one pass ask of one screen's cover.
    struct Pending {
        struct Geometry {
            int x, y, width, height, border;
        };
        std::optional<Geometry> geometry;
        bool map = false, recreate = false, reparent = false, shape = false, mendOverlay = false;
    };

    void Disconnect();
    void ReadLayout();
    // The screen whose root, overlay or cover (as `of` says) that window is.
    std::optional<std::size_t> ScreenWhere(xcb_window_t window,
                                           xcb_window_t (X11ScreenCover::*of)() const) const;
    X11ScreenCover& ShowScreen() { return screens_[showScreen_]; }
    void AttachFrame();
    void DetachFrame();
    // Draws the whole frame again; with `notify`, as a copy whose completion the child waits
    // for. True when it is done already.
    bool Redraw(bool notify = false);
    bool PutImage(Rect rect, bool notify);
    void DrawNotice();

    xcb_connection_t* c_ = nullptr;
    std::vector<X11ScreenCover> screens_;
    std::size_t showScreen_ = 0;
    // Kept over new connections until the lock ends.
    std::vector<OverlayInput> overlayInputs_;
    xcb_gcontext_t gc_ = 0;
    bool fontOpen_ = false;
    int charWidth_ = 6;
    MonitorArea show_;
    bool canPresent_ = false;
    bool randr_ = false;
    std::uint8_t randrEvent_ = 0;
    bool shape_ = false;
    std::uint8_t shapeEvent_ = 0;
    bool shm_ = false;
    std::uint8_t shmEvent_ = 0;
    std::uint32_t segment_ = 0; // attached shared memory segment of frame_, or 0
    const SharedFrame* frame_ = nullptr;
    bool copyPending_ = false;
    bool notice_ = false;
    // The focus before HoldFocus, kept over a new connection until it is given back.
    bool focusHeld_ = false;
    xcb_window_t focusBefore_ = XCB_NONE;
    std::uint8_t focusRevertBefore_ = XCB_INPUT_FOCUS_POINTER_ROOT;
};

} // namespace pelorix::lock
