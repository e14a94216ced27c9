#pragma once
// The frame the child draws into and the guard presents: a sealed memfd mapped by both. The
// seals keep its size fixed, so a child can never make the guard's mapping fault.
#include "lock/channel.h"
#include "lock/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelorix::lock {

class SharedFrame {
  public:
    // A black frame of width x height 32-bit pixels; null when memory runs out.
    static std::unique_ptr<SharedFrame> Create(int width, int height);
    ~SharedFrame();
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;

    int Width() const { return configure_.width; }
    int Height() const { return configure_.height; }
    int Stride() const { return configure_.stride; }
    int Fd() const { return fd_.get(); }
    const std::uint32_t* Pixels() const { return pixels_; }
    // A frame the guard draws itself (the notice): the whole picture, Stride() / 4 pixels a
    // row, written through the descriptor (the guard's own mapping stays read-only).
    bool Write(const std::vector<std::uint32_t>& pixels);
    // The message that hands this frame to the child (with Fd()).
    Configure Describe() const { return configure_; }

  private:
    SharedFrame() = default;
    Configure configure_{};
    UniqueFd fd_;
    std::uint32_t* pixels_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace pelorix::lock
