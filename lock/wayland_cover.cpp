#include "lock/wayland_cover.h"

#include "lock/shared_frame.h"

#include <utility>
#include <wayland-client.h>

namespace pelorix::lock {

namespace {

constexpr std::size_t MaxBuffers = 3;
// A size the compositor leaves open is the design's stage: it is never seen on a real output.
constexpr int FallbackWidth = 640, FallbackHeight = 480;

ConstPixelView ViewOf(const SharedFrame* frame) {
    if (!frame)
        return {};
    return {frame->Pixels(), frame->Width(), frame->Height(), frame->Stride()};
}

} // namespace

WaylandCover::WaylandCover(wl_compositor* compositor, std::uint32_t compositorVersion, wl_shm* shm,
                           int scale)
    : compositor_(compositor), compositorVersion_(compositorVersion), shm_(shm),
      surface_(wl_compositor_create_surface(compositor)), scale_(scale > 0 ? scale : 1) {}

WaylandCover::~WaylandCover() {
    // The role goes before its surface.
    role_.reset();
    buffers_.clear();
    if (surface_)
        wl_surface_destroy(surface_);
}

void WaylandCover::OnConfigure(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
    if (role_)
        role_->AckConfigure(serial);
    const int w = width > 0 && width < 65536 ? static_cast<int>(width) : FallbackWidth;
    const int h = height > 0 && height < 65536 ? static_cast<int>(height) : FallbackHeight;
    const bool resized = !configured_ || w != logicalWidth_ || h != logicalHeight_;
    configured_ = true;
    logicalWidth_ = w;
    logicalHeight_ = h;
    if (resized) {
        Resize();
        return;
    }
    // The same size again: the acknowledgement still needs a commit to take effect.
    MarkStale({});
    ShowWhenFree();
}

void WaylandCover::SetScale(int scale) {
    scale = scale > 0 ? scale : 1;
    if (scale == scale_)
        return;
    scale_ = scale;
    if (configured_)
        Resize();
}

void WaylandCover::Resize() {
    // Buffers of the old size go once a new one is on the screen (Show drops them).
    if (surface_) {
        wl_surface_set_buffer_scale(surface_, scale_);
        // Opaque: the compositor need not draw anything beneath it.
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, logicalWidth_, logicalHeight_);
        wl_surface_set_opaque_region(surface_, opaque);
        wl_region_destroy(opaque);
    }
    ShowWhenFree();
}

void WaylandCover::SetFrame(const SharedFrame* frame) {
    frame_ = frame;
    if (!configured_)
        return;
    const FrameSize size = PixelSize();
    MarkStale({0, 0, size.width, size.height});
    ShowWhenFree();
}

bool WaylandCover::Present(Rect damaged) {
    if (!configured_)
        return true; // the whole frame is drawn once the compositor says how big
    MarkStale(damaged);
    ShowWhenFree();
    presentOwed_ = showWaiting_;
    return !presentOwed_;
}

bool WaylandCover::Flush() {
    if (!showWaiting_)
        return false;
    ShowWhenFree();
    if (showWaiting_ || !presentOwed_)
        return false;
    presentOwed_ = false;
    return true;
}

void WaylandCover::MarkStale(Rect rect) {
    for (auto& buffer : buffers_)
        buffer->stale = Unite(buffer->stale, rect);
}

ShmBuffer* WaylandCover::FreeBuffer() {
    const FrameSize size = PixelSize();
    for (auto& buffer : buffers_)
        if (!buffer->Busy() && buffer->Width() == size.width && buffer->Height() == size.height)
            return buffer.get();
    std::size_t current = 0;
    for (auto& buffer : buffers_)
        current += buffer->Width() == size.width && buffer->Height() == size.height;
    if (current >= MaxBuffers)
        return nullptr;
    auto buffer = ShmBuffer::Create(shm_, size.width, size.height);
    if (!buffer)
        return nullptr;
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

void WaylandCover::ShowWhenFree() {
    if (!configured_)
        return;
    ShmBuffer* buffer = FreeBuffer();
    // Every buffer is with the compositor: the next release brings it.
    showWaiting_ = !buffer;
    if (buffer)
        Show(*buffer);
}

void WaylandCover::Show(ShmBuffer& buffer) {
    const Rect stale = buffer.stale;
    CopyFrameRect(ViewOf(frame_), buffer.Pixels(), stale);
    buffer.stale = {};
    wl_surface_attach(surface_, buffer.Buffer(), 0, 0);
    if (!stale.Empty()) {
        if (compositorVersion_ >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(surface_, stale.x, stale.y, stale.w, stale.h);
        else
            wl_surface_damage(surface_, 0, 0, logicalWidth_, logicalHeight_);
    }
    wl_surface_commit(surface_);
    buffer.MarkBusy();
    shown_ = true;
    // Buffers of an old size are of no more use now that one of this size is shown.
    std::erase_if(buffers_, [&](const std::unique_ptr<ShmBuffer>& b) {
        return b->Width() != buffer.Width() || b->Height() != buffer.Height();
    });
}

} // namespace pelorix::lock
