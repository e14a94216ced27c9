#include "lock/x11_backend.h"

#include <cstdio>

namespace pelorix::lock {

std::unique_ptr<X11Backend> X11Backend::Open() {
    std::unique_ptr<X11Backend> backend(new X11Backend);
    // The first try at the grab comes just before the cover: a client that sees the cover
    // and types finds the keyboard taken. When another program holds it, the cover goes up
    // anyway and the tries go on.
    if (!backend->input_.Connect())
        return nullptr;
    backend->input_.RetryGrab();
    if (!backend->covers_.Connect())
        return nullptr;
    backend->covers_.HoldFocus();
    return backend;
}

void X11Backend::RetryGrab() {
    input_.RetryGrab();
    // Others may have set the focus meanwhile; while the grab is not held it decides where
    // keys go.
    covers_.HoldFocus();
}

bool X11Backend::Reachable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool reached = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return reached;
}

std::vector<int> X11Backend::Fds() const {
    return {covers_.Fd(), input_.Fd(), input_.TimerFd()};
}

bool X11Backend::Dispatch(BackendListener& listener) {
    bool copied = false, resized = false;
    if (!covers_.Dispatch(copied, resized)) {
        // Another client ended the covers' connection: put them back at once. A copy that was
        // under way is over; the child must not wait for it for ever.
        copied |= covers_.CopyPending();
        std::fprintf(stderr,
                     "pelorix-lock: the covers' display connection ended (xcb error %d); "
                     "covering again\n",
                     covers_.Error());
        const MonitorArea before = covers_.ShowMonitor();
        covers_.SetFrame(nullptr);
        if (!covers_.Connect())
            return false;
        covers_.SetFrame(frame_);
        covers_.ShowNotice(notice_);
        covers_.HoldFocus();
        const MonitorArea after = covers_.ShowMonitor();
        resized |= before.width != after.width || before.height != after.height;
    }
    if (resized)
        listener.OnFrameSizeChanged(ShowMonitorSize());
    if (copied)
        listener.OnFrameCopied();
    bool retaken = false;
    const bool inputUp = input_.Dispatch(listener, covers_.ShowMonitor(), retaken);
    if (retaken)
        covers_.HoldFocus();
    if (!inputUp) {
        std::fprintf(stderr,
                     "pelorix-lock: the grab's display connection ended (xcb error %d); "
                     "grabbing again\n",
                     input_.Error());
        if (!input_.Connect())
            return false;
        RetryGrab();
    }
    return true;
}

void X11Backend::ShowNotice(bool shown) {
    notice_ = shown;
    covers_.ShowNotice(shown);
}

FrameSize X11Backend::ShowMonitorSize() const {
    const MonitorArea area = covers_.ShowMonitor();
    return {area.width, area.height};
}

void X11Backend::SetFrame(const SharedFrame* frame) {
    frame_ = frame;
    covers_.SetFrame(frame);
}

void X11Backend::Release() {
    // Input first: once the covers go, nothing else may be held behind them.
    input_.Release();
    covers_.Release();
}

} // namespace pelorix::lock
