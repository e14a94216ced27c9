#pragma once
// One buffer of a cover on the compositor's side: XRGB8888 pixels in a memfd of our own that
// the compositor maps through wl_shm. Only the guard writes it, and only while the compositor
// has released it, so the screen never shows half a frame.
#include "lock/unique_fd.h"
#include "lock/wayland_pixels.h"

#include <memory>

struct wl_buffer;
struct wl_shm;

namespace pelorix::lock {

class ShmBuffer {
  public:
    // A black buffer of width x height pixels; null when memory or the compositor fails.
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, int width, int height);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    PixelView Pixels() const { return view_; }
    int Width() const { return view_.width; }
    int Height() const { return view_.height; }

    // Between an attach and the compositor's release the pixels are the compositor's.
    bool Busy() const { return busy_; }
    void MarkBusy() { busy_ = true; }
    // What differs from the frame as it is now, in buffer pixels.
    Rect stale;

  private:
    ShmBuffer() = default;
    static void OnRelease(void* data, wl_buffer* buffer);

    UniqueFd fd_;
    std::size_t bytes_ = 0;
    PixelView view_;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

} // namespace pelorix::lock
