#pragma once
// The child's side of the frame it shares with the lock's guard: the guard's memfd mapped
// into this process, seen as an image of the show's monitor.
#include "lock/channel.h"
#include "lock/unique_fd.h"

#include <QImage>
#include <QSize>

namespace pelorix::lockclient {

class SharedFrame {
  public:
    SharedFrame() = default;
    ~SharedFrame();
    SharedFrame(const SharedFrame&) = delete;
    SharedFrame& operator=(const SharedFrame&) = delete;

    // Maps the frame a Configure announces; false (and the old frame kept) when `fd` is not
    // a sealed memfd that holds it.
    bool map(const lock::Configure& configure, lock::UniqueFd fd);

    bool isMapped() const { return data_ != nullptr; }
    QSize size() const { return image_.size(); }
    // The mapped pixels; painting on it writes the shared frame.
    QImage& image() { return image_; }

  private:
    void unmap();

    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    QImage image_;
};

} // namespace pelorix::lockclient
