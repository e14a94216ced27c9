#include "lock/shared_frame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pelorix::lock {

std::unique_ptr<SharedFrame> SharedFrame::Create(int width, int height) {
    std::unique_ptr<SharedFrame> frame(new SharedFrame);
    frame->configure_ = {width, height, width * 4};
    frame->bytes_ = FrameBytes(frame->configure_);
    if (frame->bytes_ == 0)
        return nullptr;
    frame->fd_.reset(::memfd_create("pelorix-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // Sizing comes before sealing, because F_SEAL_GROW would make ftruncate fail on the still
    // empty memfd.
    if (!frame->fd_ || ::ftruncate(frame->fd_.get(), static_cast<off_t>(frame->bytes_)) != 0 ||
        ::fcntl(frame->fd_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return nullptr;
    void* map = ::mmap(nullptr, frame->bytes_, PROT_READ, MAP_SHARED, frame->fd_.get(), 0);
    if (map == MAP_FAILED)
        return nullptr;
    // Stored only after mmap succeeds, so the destructor never passes MAP_FAILED to munmap.
    frame->pixels_ = static_cast<std::uint32_t*>(map);
    return frame;
}

bool SharedFrame::Write(const std::vector<std::uint32_t>& pixels) {
    const std::size_t bytes = pixels.size() * sizeof pixels[0];
    if (bytes != bytes_)
        return false;
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pwrite(fd_.get(), reinterpret_cast<const char*>(pixels.data()) + done,
                                   bytes - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

SharedFrame::~SharedFrame() {
    if (pixels_)
        ::munmap(pixels_, bytes_);
}

} // namespace pelorix::lock
