#pragma once
// A black cover over one output, on which the show's output presents the child's frame. The
// presentation is the same whatever makes the surface a cover: the role (a layer-shell overlay
// surface, or a session-lock surface) only says how big it is and takes the acknowledgements.
#include "lock/backend.h"
#include "lock/wayland_shm.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_compositor;
struct wl_shm;
struct wl_surface;

namespace pelorix::lock {

class SharedFrame;

// The role's side, created by the locker for the cover's surface.
class CoverRole {
  public:
    virtual ~CoverRole() = default;
    virtual void AckConfigure(std::uint32_t serial) = 0;
};

class WaylandCover {
  public:
    // Creates the surface; the role follows with SetRole, since it needs the surface.
    WaylandCover(wl_compositor* compositor, std::uint32_t compositorVersion, wl_shm* shm,
                 int scale);
    ~WaylandCover();
    WaylandCover(const WaylandCover&) = delete;
    WaylandCover& operator=(const WaylandCover&) = delete;

    wl_surface* Surface() const { return surface_; }
    void SetRole(std::unique_ptr<CoverRole> role) { role_ = std::move(role); }

    // From the role: the size to take, in the output's logical pixels (0: the compositor
    // leaves it to us), and the compositor's end of the role.
    void OnConfigure(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void OnClosed() { closed_ = true; }

    // The output's scale changed: the buffers follow.
    void SetScale(int scale);
    // Configured and showing a buffer.
    bool Up() const { return shown_; }
    bool Closed() const { return closed_; }
    int Scale() const { return scale_; }
    // The buffers' size: the frame size of the show's output.
    FrameSize PixelSize() const { return {logicalWidth_ * scale_, logicalHeight_ * scale_}; }

    // The frame drawn on this cover from now on, whole; null is black.
    void SetFrame(const SharedFrame* frame);
    // Brings that rectangle of the frame to the screen. True when the copy is done; otherwise
    // it is done as soon as the compositor gives a buffer back, and Flush says so.
    bool Present(Rect damaged);
    // After the compositor's events: shows what waited for a free buffer. True once when a
    // Present() that waited has been copied.
    bool Flush();
    bool PresentOwed() const { return presentOwed_; }

  private:
    void Resize();
    void MarkStale(Rect rect);
    ShmBuffer* FreeBuffer();
    void Show(ShmBuffer& buffer);
    void ShowWhenFree();

    wl_compositor* compositor_;
    std::uint32_t compositorVersion_;
    wl_shm* shm_;
    wl_surface* surface_ = nullptr;
    std::unique_ptr<CoverRole> role_;
    int scale_ = 1;
    int logicalWidth_ = 0, logicalHeight_ = 0;
    bool configured_ = false;
    bool shown_ = false;
    bool closed_ = false;
    const SharedFrame* frame_ = nullptr;
    // Up to three: one on the screen, one the compositor may still read, one to draw.
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    // A commit waits for the compositor to give a buffer back.
    bool showWaiting_ = false;
    // A Present() returned false and is not copied yet.
    bool presentOwed_ = false;
};

} // namespace pelorix::lock
