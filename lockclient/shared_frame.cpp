/*
 * Maps a frame's memfd and views its pixels through a QImage that does not own them, so mapping
 * and image are replaced and dropped together.
 */
#include "lockclient/shared_frame.h"

#include <sys/mman.h>

namespace pelorix::lockclient {

SharedFrame::~SharedFrame() {
    unmap();
}

bool SharedFrame::map(const lock::Configure& configure, lock::UniqueFd fd) {
    if (!fd || !lock::FrameFdFits(fd.get(), configure))
        return false;
    const std::size_t bytes = lock::FrameBytes(configure);
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED)
        return false;
    // The old mapping goes only once the new one exists, so a failed mmap leaves it usable.
    unmap();
    data_ = data;
    bytes_ = bytes;
    // 32-bit 0xAARRGGBB in host order is Qt's RGB32 layout; the mapping outlives the fd.
    image_ = QImage(static_cast<uchar*>(data_), configure.width, configure.height, configure.stride,
                    QImage::Format_RGB32);
    return true;
}

void SharedFrame::unmap() {
    // Dropped first, because it points into the mapping.
    image_ = QImage();
    if (data_)
        ::munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
}

} // namespace pelorix::lockclient
