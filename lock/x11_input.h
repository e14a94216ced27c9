#pragma once
// The input half of the X11 lock: keyboard and pointer grabbed on the root window by a
// connection that creates no resource at all. KillClient needs a resource of the client it
// ends, so no other client can end this one; and a grab on the root, unlike one on a window,
// cannot be broken by unmapping anything.
//
// The grab is checked, not only remembered: the server's XF86Ungrab action (the keyboard
// option grab:break_actions) and other clients can end it. The server reports every end of a
// grab to the grab window as focus and crossing events of mode NotifyUngrab; on each, and at
// a slow re-check besides, the grab is asked for again at once.
#include "lock/backend.h"
#include "lock/x11_covers.h"

#include <string>
#include <vector>
#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pelorix::lock {

class X11Input {
  public:
    X11Input() = default;
    ~X11Input();
    X11Input(const X11Input&) = delete;
    X11Input& operator=(const X11Input&) = delete;

    bool Connect();
    int Fd() const;
    // The re-check's timer, to poll beside Fd().
    int TimerFd() const { return timer_; }
    // Why the connection failed (an xcb XCB_CONN_* code), or 0.
    int Error() const { return c_ ? xcb_connection_has_error(c_) : 0; }
    bool Grabbed() const { return keyboardHeld_ && pointerHeld_; }
    void RetryGrab();
    // Passes every pending key and pointer event on, positions relative to `origin`; false
    // when the connection is lost. A grab found lost is asked for again before it returns;
    // `retaken` says so.
    bool Dispatch(BackendListener& listener, const MonitorArea& origin, bool& retaken);
    void Release();

  private:
    void Disconnect();
    void LoadKeymap();
    // Asks for both grabs again, held or not: a grab this client holds is only renewed (no
    // event), one that was lost is taken back, one another client holds stays refused.
    void Recheck();
    bool SinceGrab(std::uint16_t sequence) const;
    Key MakeKey(bool pressed, xcb_keycode_t code, std::uint16_t state);

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    int timer_ = -1;
    // The first request of the latest try at the grab (its low 16 bits, as events carry).
    std::uint16_t grabSequence_ = 0;
    bool keyboardHeld_ = false;
    bool pointerHeld_ = false;
    std::uint8_t xkbEvent_ = 0;
    std::int32_t keyboardDevice_ = -1;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::vector<std::string> layouts_; // short names, from the server's XKB rules names
    xcb_atom_t rulesNames_ = XCB_ATOM_NONE;
};

} // namespace pelorix::lock
