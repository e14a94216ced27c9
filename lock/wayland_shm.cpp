#include "lock/wayland_shm.h"

#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace pelorix::lock {

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, int width, int height) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max() / 4)
        return nullptr;
    const int stride = width * 4;
    const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return nullptr; // wl_shm pools take an int32 size
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer);
    buffer->fd_.reset(::memfd_create("pelorix-cover", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!buffer->fd_ || ::ftruncate(buffer->fd_.get(), static_cast<off_t>(bytes)) != 0)
        return nullptr;
    // The compositor maps it too: it must never shrink under the compositor's mapping.
    ::fcntl(buffer->fd_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, buffer->fd_.get(), 0);
    if (map == MAP_FAILED)
        return nullptr;
    buffer->bytes_ = bytes;
    buffer->view_ = {static_cast<std::uint32_t*>(map), width, height, stride};
    wl_shm_pool* pool =
        wl_shm_create_pool(shm, buffer->fd_.get(), static_cast<std::int32_t>(bytes));
    buffer->buffer_ =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory; the pool itself is not needed again.
    wl_shm_pool_destroy(pool);
    if (!buffer->buffer_)
        return nullptr;
    static const wl_buffer_listener listener = {&ShmBuffer::OnRelease};
    wl_buffer_add_listener(buffer->buffer_, &listener, buffer.get());
    // Nothing of the frame is in it yet.
    buffer->stale = {0, 0, width, height};
    return buffer;
}

ShmBuffer::~ShmBuffer() {
    // Destroying a buffer the compositor still shows is allowed: its pixels are not touched
    // again, and the compositor keeps its own mapping until it is done.
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (view_.pixels)
        ::munmap(view_.pixels, bytes_);
}

void ShmBuffer::OnRelease(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

} // namespace pelorix::lock
