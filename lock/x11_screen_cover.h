#pragma once
// One X screen's cover: a black override-redirect window over the whole screen, put back
// whenever another client unmaps, moves, reshapes, lowers, reparents or destroys it.
//
// Where the server has Composite the cover is a child of the screen's Composite overlay
// window, which the server keeps above every top-level window and never redirects: a window
// that raises itself, a compositor's redirected windows and anything drawn into the overlay
// itself stay under the cover. Without Composite it is a top-level window kept on top of the
// stack. The caller owns the connection and routes the events to the screen they are about.
#include <cstdint>
#include <vector>
#include <xcb/xcb.h>

namespace pelorix::lock {

struct ScreenExtensions {
    bool shape = false;
    bool composite = false;
};

// The overlay's input shape before the lock changed it (a compositor empties it, so that
// clicks go through to the windows it draws).
struct OverlayInput {
    bool saved = false;
    std::vector<xcb_rectangle_t> rectangles;
};

class X11ScreenCover {
  public:
    // `overlayInput` is kept by the caller over new connections; the first cover saves the
    // overlay's input shape in it, Release gives it back.
    X11ScreenCover(xcb_connection_t* c, xcb_screen_t* screen, ScreenExtensions extensions,
                   OverlayInput* overlayInput);

    xcb_screen_t* Screen() const { return screen_; }
    xcb_window_t Root() const { return screen_->root; }
    xcb_window_t Window() const { return cover_; }
    // The window the cover lives in: the overlay or the root.
    xcb_window_t Parent() const { return overlay_ ? overlay_ : screen_->root; }
    xcb_window_t Overlay() const { return overlay_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The screen's size again; the cover follows it.
    void ReadSize();
    void Create();
    void Map();
    void PlaceAgain(int x, int y, int width, int height, int border);
    void Place();
    void ResetShape();
    // Another client changed the overlay (unmapped or shaped it): it is made whole again.
    void MendOverlay();
    void ReparentBack();
    // Raises the cover only when something else is above it.
    void Restack();
    // Takes the cover away; the overlay gets its input shape back.
    void Release();

  private:
    void TakeOverlay();

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    ScreenExtensions extensions_;
    OverlayInput* overlayInput_;
    xcb_window_t overlay_ = 0;
    xcb_window_t cover_ = 0;
    xcb_cursor_t blankCursor_ = 0;
    int width_ = 0, height_ = 0;
};

} // namespace pelorix::lock
