#pragma once
// One seat's keyboard and pointer as the guard reads them: keys through the keymap the
// compositor sends (it changes whenever another keyboard, a virtual one say, becomes the
// seat's), repeated as the compositor asks, pointer positions on the covers' surfaces. The
// compositor sends input only to the lock's surfaces, so all of it goes to the child.
#include "lock/channel.h"
#include "lock/unique_fd.h"
#include "lock/wayland_keys.h"

#include <cstdint>
#include <string>
#include <vector>

struct wl_array;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace pelorix::lock {

class SeatListener {
  public:
    virtual void OnSeatKey(const Key& key) = 0;
    // Surface-local positions, in the surface's logical pixels.
    virtual void OnSeatMotion(wl_surface* surface, double x, double y) = 0;
    virtual void OnSeatButton(wl_surface* surface, double x, double y, std::uint8_t button,
                              bool pressed) = 0;

  protected:
    ~SeatListener() = default;
};

class WaylandSeat {
  public:
    WaylandSeat(wl_seat* seat, std::uint32_t name, xkb_context* context, SeatListener& listener);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    std::uint32_t Name() const { return name_; }
    // Called once the connection's first answers are in: a keyboard that appears from now
    // on appeared during the lock.
    void Settle() { settled_ = true; }
    // Readable when a held key repeats.
    int RepeatFd() const { return repeatTimer_.get(); }
    void OnRepeatTimer();

  private:
    void SetCapabilities(std::uint32_t capabilities);
    void LoadKeymap(std::uint32_t format, int fd, std::uint32_t size);
    void OnEnter(wl_array* keys);
    void OnKey(std::uint32_t key, bool pressed);
    // The key's message, its layout named.
    Key MakeKey(std::uint32_t key, bool pressed) const;
    void StopRepeat();
    void PointerAt(wl_surface* surface, double x, double y);

    wl_seat* seat_;
    std::uint32_t name_;
    xkb_context* context_;
    SeatListener& listener_;
    bool settled_ = false;
    wl_keyboard* keyboard_ = nullptr;
    // The keys held at this keyboard's first enter went down during the lock.
    bool keysAtEnterArePresses_ = false;
    wl_pointer* pointer_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::vector<std::string> layouts_; // short names of the keymap's groups
    xkb_state* state_ = nullptr;
    RepeatInfo repeat_;
    UniqueFd repeatTimer_;
    std::uint32_t repeatKey_ = 0;
    bool repeating_ = false;
    wl_surface* pointerSurface_ = nullptr;
    double pointerX_ = 0, pointerY_ = 0;
};

} // namespace pelorix::lock
