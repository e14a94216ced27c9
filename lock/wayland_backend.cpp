#include "lock/wayland_backend.h"

#include "lock/wayland_cover.h"
#include "lock/wayland_roles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ext-session-lock-v1-client-protocol.h>
#include <poll.h>
#include <wayland-client.h>
#include <wlr-input-inhibitor-unstable-v1-client-protocol.h>
// The layer shell names an argument `namespace`, which C++ reserves.
#define namespace namespace_
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace
#include <xdg-output-unstable-v1-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

namespace {

// The cast is unchecked, so T has to be the type that `interface` describes. The version must not
// exceed the one announced, which is why callers pass a minimum.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t version) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, version));
}

bool Is(const char* interface, const wl_interface& known) {
    return std::strcmp(interface, known.name) == 0;
}

// Rounds to the nearest pixel and limits the result to 2^30 either way, so that it fits 32 bits.
// For example 10.3 at scale 2 is 20.6 and becomes 21.
std::int32_t ToPixels(double logical, int scale) {
    return static_cast<std::int32_t>(
        std::clamp(std::lround(logical * scale), -(1L << 30), 1L << 30));
}

} // namespace

const char* Describe(WaylandLock lock) {
    switch (lock) {
    case WaylandLock::SessionLock:
        return "ext-session-lock-v1";
    case WaylandLock::Inhibitor:
        return "wlr input inhibitor with wlr layer shell";
    case WaylandLock::None:
        break;
    }
    return "no lock";
}

// The keyboard context is made once and outlives reconnects: Disconnect destroys the seats that
// were given it, while only the destructor lets go of the context itself.
WaylandBackend::WaylandBackend() : xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // libwayland writes each protocol error it meets; while another program holds the
    // inhibitor that would be one line every retry. The backend says what matters itself.
    wl_log_set_handler_client([](const char*, va_list) {});
}

WaylandBackend::~WaylandBackend() {
    Disconnect();
    if (xkb_)
        xkb_context_unref(xkb_);
}

// Connect alone asks for no lock and creates no surface. The temporary backend disconnects again
// when it goes out of scope.
std::optional<WaylandLock> WaylandBackend::Probe() {
    std::unique_ptr<WaylandBackend> backend(new WaylandBackend);
    if (!backend->Connect())
        return std::nullopt;
    return backend->kind_;
}

std::unique_ptr<WaylandBackend> WaylandBackend::Open(OpenError& error) {
    std::unique_ptr<WaylandBackend> backend(new WaylandBackend);
    // Set before the first attempt, so that a failed Connect and a connection lost for good
    // further down both return with this reason.
    error = OpenError::NoCompositor;
    if (!backend->Connect())
        return nullptr;
    if (backend->kind_ == WaylandLock::None) {
        error = OpenError::NoLock;
        return nullptr;
    }
    backend->Acquire();
    // If another program's inhibitor ended the connection, gone_ stays false and Open still
    // succeeds. The caller then gets a backend that is not Grabbed and goes on with RetryGrab.
    backend->CheckConnection(true);
    if (backend->gone_)
        return nullptr;
    error = OpenError::None;
    return backend;
}

// Starts from nothing each time, so it also serves for reconnecting. On failure display_ is null
// again, which the other methods read as having no connection.
bool WaylandBackend::Connect() {
    Disconnect();
    display_ = wl_display_connect(nullptr);
    if (!display_)
        return false;
    registry_ = wl_display_get_registry(display_);
    // Static because libwayland keeps the pointer to the listener rather than a copy, and calls
    // through it long after this function has returned.
    static const wl_registry_listener listener = {
        .global =
            [](void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
                static_cast<WaylandBackend*>(data)->OnGlobal(name, interface, version);
            },
        .global_remove =
            [](void* data, wl_registry*, std::uint32_t name) {
                static_cast<WaylandBackend*>(data)->OnGlobalRemove(name);
            },
    };
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then what the outputs and seats say about themselves.
    if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
        Disconnect();
        return false;
    }
    // Seats announced during the two round trips are settled together here. From now on OnGlobal
    // settles a new seat as soon as it is added.
    settled_ = true;
    for (auto& seat : seats_)
        seat->Settle();
    // Drawing needs surfaces and shared memory; a lock needs one of the two protocols.
    kind_ = WaylandLock::None;
    // With both protocols on offer the session lock wins. A layer shell without an inhibitor
    // counts as no lock, because covers alone would not keep input from other clients.
    if (compositor_ && shm_) {
        if (lockManager_)
            kind_ = WaylandLock::SessionLock;
        else if (layerShell_ && inhibitManager_)
            kind_ = WaylandLock::Inhibitor;
    }
    return true;
}

// Takes things down from the users to the used: covers before their outputs, then the lock, the
// globals and at last the display. It may be called with no connection, and then does nothing.
void WaylandBackend::Disconnect() {
    if (!display_)
        return;
    showCover_ = nullptr;
    for (auto& output : outputs_)
        DropCover(*output);
    seats_.clear();
    for (auto& output : outputs_) {
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
    }
    outputs_.clear();
    // Only freed here: a lock still held stays held by the compositor when the connection
    // ends (Release unlocks first).
    if (lock_)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock_));
    if (inhibitor_)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(inhibitor_));
    lock_ = nullptr;
    inhibitor_ = nullptr;
    locked_ = lockFinished_ = false;
    // wl_proxy_destroy frees only the client's side and sends no request, so this also works on a
    // connection that has already failed.
    for (wl_proxy* global :
         {reinterpret_cast<wl_proxy*>(compositor_), reinterpret_cast<wl_proxy*>(shm_),
          reinterpret_cast<wl_proxy*>(xdgOutputs_), reinterpret_cast<wl_proxy*>(lockManager_),
          reinterpret_cast<wl_proxy*>(layerShell_), reinterpret_cast<wl_proxy*>(inhibitManager_),
          reinterpret_cast<wl_proxy*>(registry_)})
        if (global)
            wl_proxy_destroy(global);
    compositor_ = nullptr;
    shm_ = nullptr;
    xdgOutputs_ = nullptr;
    lockManager_ = nullptr;
    layerShell_ = nullptr;
    inhibitManager_ = nullptr;
    registry_ = nullptr;
    // Every proxy has to be gone by now, since each one belongs to this display.
    wl_display_disconnect(display_);
    display_ = nullptr;
    settled_ = false;
}

// Each version is the lower of what the compositor offers and the highest this code handles: a
// wl_seat announced at 7 is bound at 5, one announced at 3 at 3.
void WaylandBackend::OnGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
    if (Is(interface, wl_compositor_interface)) {
        compositorVersion_ = std::min(version, 4u);
        compositor_ =
            Bind<wl_compositor>(registry_, name, wl_compositor_interface, compositorVersion_);
    } else if (Is(interface, wl_shm_interface)) {
        shm_ = Bind<wl_shm>(registry_, name, wl_shm_interface, 1);
    } else if (Is(interface, wl_seat_interface)) {
        auto* seat = Bind<wl_seat>(registry_, name, wl_seat_interface, std::min(version, 5u));
        SeatListener& listener = *this;
        seats_.push_back(std::make_unique<WaylandSeat>(seat, name, xkb_, listener));
        if (settled_)
            seats_.back()->Settle();
    } else if (Is(interface, wl_output_interface)) {
        AddOutput(name, version);
    } else if (Is(interface, zxdg_output_manager_v1_interface)) {
        // The manager may be announced after some outputs, so those are caught up here. Outputs
        // that come later are handled by AddOutput.
        xdgOutputs_ =
            Bind<zxdg_output_manager_v1>(registry_, name, zxdg_output_manager_v1_interface, 1);
        for (auto& output : outputs_)
            WatchOutputPosition(*output);
    } else if (Is(interface, ext_session_lock_manager_v1_interface)) {
        lockManager_ = Bind<ext_session_lock_manager_v1>(registry_, name,
                                                         ext_session_lock_manager_v1_interface, 1);
    } else if (Is(interface, zwlr_layer_shell_v1_interface)) {
        layerShell_ = Bind<zwlr_layer_shell_v1>(registry_, name, zwlr_layer_shell_v1_interface,
                                                std::min(version, 4u));
    } else if (Is(interface, zwlr_input_inhibit_manager_v1_interface)) {
        inhibitManager_ = Bind<zwlr_input_inhibit_manager_v1>(
            registry_, name, zwlr_input_inhibit_manager_v1_interface, 1);
    }
}

void WaylandBackend::AddOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->name = name;
    // Version 3 is the first with a release request, which DropRemovedOutputs uses. The name and
    // description events begin at version 4 and so do not arrive.
    output->output = Bind<wl_output>(registry_, name, wl_output_interface, std::min(version, 3u));
    // Before version 2 an output says nothing more that matters here.
    output->done = version < 2;
    static const wl_output_listener listener = {
        .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {},
        .mode = [](void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {},
        .done = [](void* data, wl_output*) { static_cast<Output*>(data)->done = true; },
        .scale = [](void* data, wl_output*,
                    std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
        .name = [](void*, wl_output*, const char*) {},
        .description = [](void*, wl_output*, const char*) {},
    };
    // The listener keeps a bare pointer to the Output. It stays valid when outputs_ grows, because
    // the vector moves the unique_ptr and not the object it owns.
    wl_output_add_listener(output->output, &listener, output.get());
    WatchOutputPosition(*output);
    outputs_.push_back(std::move(output));
}

// Called from both sides, when an output appears and when the manager does, so whichever comes
// second makes the connection. The test for an existing xdgOutput keeps it to one per output.
void WaylandBackend::WatchOutputPosition(Output& output) {
    if (!xdgOutputs_ || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, output.output);
    static const zxdg_output_v1_listener listener = {
        .logical_position =
            [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
                static_cast<Output*>(data)->x = x;
                static_cast<Output*>(data)->y = y;
            },
        .logical_size = [](void*, zxdg_output_v1*, std::int32_t, std::int32_t) {},
        .done = [](void*, zxdg_output_v1*) {},
        .name = [](void*, zxdg_output_v1*, const char*) {},
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
    zxdg_output_v1_add_listener(output.xdgOutput, &listener, &output);
}

void WaylandBackend::OnGlobalRemove(std::uint32_t name) {
    for (auto& output : outputs_) {
        if (output->name != name)
            continue;
        // Not destroyed here: events read in the same batch may still name its cover's
        // surface or the output itself (a keyboard's or pointer's leave, a surface's leave),
        // and libwayland never frees an object destroyed between the reading of such an
        // event and its dispatch. AfterEvents lets it go once the batch is handled.
        output->removed = true;
        return;
    }
    // Names number the globals of all interfaces together, so one that is no output may be a seat.
    // Any other global that goes matches nothing here and is ignored.
    std::erase_if(seats_,
                  [&](const std::unique_ptr<WaylandSeat>& seat) { return seat->Name() == name; });
}

// The cover goes first, since its surface was given its role on this output. Erasing keeps the
// order of the rest, on which ShowOutput relies.
void WaylandBackend::DropRemovedOutputs() {
    std::erase_if(outputs_, [&](const std::unique_ptr<Output>& output) {
        if (!output->removed)
            return false;
        DropCover(*output);
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output->output);
        else
            wl_output_destroy(output->output);
        return true;
    });
}

// Covers are dropped through here so that showCover_, a plain pointer into one of the outputs, is
// not left pointing at a destroyed cover.
void WaylandBackend::DropCover(Output& output) {
    if (!output.cover)
        return;
    if (output.cover.get() == showCover_) {
        // A copy the child waits for is over: it will draw again on the new show output.
        copied_ |= showCover_->PresentOwed();
        showCover_ = nullptr;
    }
    output.cover.reset();
}

// Can be called again at any time: a lock, an inhibitor or a cover already held is kept, and only
// what is missing is asked for.
void WaylandBackend::Acquire() {
    if (!display_ || kind_ == WaylandLock::None)
        return;
    // Gives outputs whose cover was closed another try. As Acquire runs once per retry, a cover
    // that keeps being closed is replaced at that pace.
    for (auto& output : outputs_)
        output->coverClosed = false;
    if (kind_ == WaylandLock::SessionLock) {
        EndRefusedLock();
        if (!lock_) {
            lock_ = ext_session_lock_manager_v1_lock(lockManager_);
            static const ext_session_lock_v1_listener listener = {
                .locked =
                    [](void* data, ext_session_lock_v1*) {
                        static_cast<WaylandBackend*>(data)->locked_ = true;
                    },
                .finished =
                    [](void* data, ext_session_lock_v1*) {
                        static_cast<WaylandBackend*>(data)->lockFinished_ = true;
                    },
            };
            ext_session_lock_v1_add_listener(lock_, &listener, this);
        }
        // The covers are asked for without waiting for the locked event. Grabbed is what insists
        // on both.
        CoverOutputs();
    } else {
        // The inhibitor before the covers: while another program holds it, the compositor
        // ends this connection, and covers asked for first would have taken the keyboard
        // from that program's lock for a moment at every try. Once it is held no other
        // client gets input, and no child runs before the covers are up.
        if (!inhibitor_) {
            inhibitor_ = zwlr_input_inhibit_manager_v1_get_inhibitor(inhibitManager_);
            if (wl_display_roundtrip(display_) < 0)
                return; // refused: the caller's CheckConnection tells
        }
        CoverOutputs();
    }
    // The answers: locked or finished, the covers' configures.
    if (wl_display_roundtrip(display_) < 0)
        return;
    AfterEvents();
}

void WaylandBackend::EndRefusedLock() {
    if (!lock_ || !lockFinished_)
        return;
    // Another program holds the session lock (the compositor refused ours): its surfaces are
    // of no more use, and a new lock is asked for at the next try.
    for (auto& output : outputs_)
        DropCover(*output);
    DestroyLock();
}

void WaylandBackend::DestroyLock() {
    // A lock the compositor granted is given back with unlock; one it refused or has not yet
    // answered may only be destroyed.
    if (locked_)
        ext_session_lock_v1_unlock_and_destroy(lock_);
    else
        ext_session_lock_v1_destroy(lock_);
    lock_ = nullptr;
    locked_ = lockFinished_ = false;
}

void WaylandBackend::CoverOutputs() {
    if (kind_ == WaylandLock::SessionLock && (!lock_ || lockFinished_))
        return;
    for (auto& output : outputs_) {
        // An output has to finish describing itself first, because the cover is created with its
        // scale. A closed cover is not replaced until Acquire clears the mark.
        if (!output->done || output->removed || output->cover || output->coverClosed)
            continue;
        auto cover =
            std::make_unique<WaylandCover>(compositor_, compositorVersion_, shm_, output->scale);
        // The role is given a reference to the cover. Moving the unique_ptr afterwards does not
        // change the cover's address, so the reference holds.
        cover->SetRole(kind_ == WaylandLock::SessionLock
                           ? MakeLockSurfaceRole(lock_, *cover, output->output)
                           : MakeOverlayRole(layerShell_, *cover, output->output));
        output->cover = std::move(cover);
    }
}

void WaylandBackend::AfterEvents() {
    if (!display_)
        return;
    DropRemovedOutputs();
    if (lock_ && locked_ && lockFinished_) {
        // The compositor ended a lock it had granted (its own way out, or another program
        // unlocking it): the session is unlocked, and asking for a new lock would fight the
        // compositor's decision. The guard ends.
        if (!gone_)
            std::fprintf(stderr, "pelorix-lock: the compositor ended the session lock; ending\n");
        for (auto& output : outputs_)
            DropCover(*output);
        DestroyLock();
        gone_ = true;
        return;
    }
    EndRefusedLock();
    for (auto& output : outputs_)
        if (output->cover && output->cover->Closed()) {
            // The compositor will not show it again; a new one waits for RetryGrab, so that
            // a compositor that keeps closing them is not answered in a loop.
            DropCover(*output);
            output->coverClosed = true;
        }
    CoverOutputs();
    for (auto& output : outputs_)
        if (output->cover)
            output->cover->SetScale(output->scale);

    Output* show = ShowOutput();
    WaylandCover* cover = show ? show->cover.get() : nullptr;
    if (cover != showCover_) {
        if (showCover_) {
            copied_ |= showCover_->PresentOwed();
            showCover_->SetFrame(nullptr);
        }
        showCover_ = cover;
        if (showCover_)
            showCover_->SetFrame(frame_);
    }
    for (auto& output : outputs_)
        if (output->cover && output->cover->Flush() && output->cover.get() == showCover_)
            copied_ = true;

    if (showCover_ && showCover_->Up()) {
        // A change seen outside Dispatch (in a retry's round trip) is told at the next one.
        const FrameSize size = showCover_->PixelSize();
        if (lastSize_.width == 0) {
            lastSize_ = size;
        } else if (size != lastSize_ && listener_) {
            lastSize_ = size;
            listener_->OnFrameSizeChanged(size);
        }
    }
    if (copied_ && listener_) {
        copied_ = false;
        listener_->OnFrameCopied();
    }
    wl_display_flush(display_);
}

void WaylandBackend::ReadEvents() {
    // prepare_read refuses while events are still queued, so those are dispatched first. After it
    // succeeds, exactly one of read_events and cancel_read has to follow.
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            return;
    // Requests go out before the poll, and its timeout of 0 keeps this from blocking.
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_pending(display_);
}

bool WaylandBackend::LostToAnotherLocker() const {
    // EPROTO marks an error the compositor raised itself. Anything else, such as a closed socket,
    // carries no interface or code to compare.
    if (wl_display_get_error(display_) != EPROTO)
        return false;
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    return interface == &zwlr_input_inhibit_manager_v1_interface &&
           code == ZWLR_INPUT_INHIBIT_MANAGER_V1_ERROR_ALREADY_INHIBITED;
}

// Reconnects at most once per call from outside: the inner call passes false, so a second failure
// only disconnects and leaves the rest to RetryGrab. That keeps a compositor that ends every
// connection from causing endless recursion.
void WaylandBackend::CheckConnection(bool reconnect) {
    if (!display_ || wl_display_get_error(display_) == 0)
        return;
    // Has to be read before Disconnect, since the error is stored in the display.
    const bool elsewhere = LostToAnotherLocker();
    if (!elsewhere && !errorReported_) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
        if (interface)
            std::fprintf(stderr,
                         "pelorix-lock: the compositor ended the connection (error %u on %s); "
                         "locking again\n",
                         code, interface->name);
        else
            std::fprintf(stderr, "pelorix-lock: the connection to the compositor failed (%s)\n",
                         std::strerror(wl_display_get_error(display_)));
        errorReported_ = true;
    }
    Disconnect();
    if (elsewhere || !reconnect)
        return; // RetryGrab connects again
    if (!Connect()) {
        gone_ = true;
        return;
    }
    Acquire();
    CheckConnection(false);
}

// The descriptors change with reconnects and with seats, so a list is good only until the next
// Dispatch or RetryGrab. Without a connection it is empty, and the caller has to come back through
// RetryGrab by itself.
std::vector<int> WaylandBackend::Fds() const {
    std::vector<int> fds;
    if (display_)
        fds.push_back(wl_display_get_fd(display_));
    for (const auto& seat : seats_)
        fds.push_back(seat->RepeatFd());
    return fds;
}

// The listener is known only during this call. Input that arrives in a round trip outside it, as
// in RetryGrab, is dropped. A connection lost to another locker still returns true; false means
// that the compositor is out of reach.
bool WaylandBackend::Dispatch(BackendListener& listener) {
    listener_ = &listener;
    if (display_) {
        ReadEvents();
        for (auto& seat : seats_)
            seat->OnRepeatTimer();
        AfterEvents();
        CheckConnection(true);
    }
    listener_ = nullptr;
    return !gone_;
}

bool WaylandBackend::Grabbed() const {
    if (!display_)
        return false;
    const bool held =
        kind_ == WaylandLock::SessionLock ? locked_ && !lockFinished_ : inhibitor_ != nullptr;
    if (!held)
        return false;
    // One output without a visible cover is enough for false, so plugging in a monitor can undo
    // the grab until its cover is up. Outputs still describing themselves are not counted, and
    // with no outputs the lock alone decides.
    for (const auto& output : outputs_)
        if (output->done && !output->removed && !(output->cover && output->cover->Up()))
            return false;
    return true;
}

// Connects first when an earlier failure left no connection. If that fails the backend is gone for
// good, as nothing sets gone_ back.
void WaylandBackend::RetryGrab() {
    if (gone_)
        return;
    if (!display_ && !Connect()) {
        gone_ = true;
        return;
    }
    Acquire();
    CheckConnection(true);
}

void WaylandBackend::ShowNotice(bool shown) {
    // The other program's lock is what the outputs show meanwhile: there is no cover of ours
    // to write on, so it is said once on standard error.
    if (shown && !noticeSaid_)
        std::fprintf(stderr, "pelorix-lock: another program holds the session lock; the "
                             "session stays locked and the show waits for it\n");
    // Hiding the notice arms it again: shown, shown, hidden, shown prints two lines.
    noticeSaid_ = shown;
}

// outputs_ keeps the order of announcement, so when the show's output goes, the next oldest one
// takes over.
WaylandBackend::Output* WaylandBackend::ShowOutput() const {
    for (const auto& output : outputs_)
        if (output->done && !output->removed)
            return output.get();
    return nullptr;
}

WaylandBackend::Output* WaylandBackend::OutputOf(wl_surface* surface) const {
    for (const auto& output : outputs_)
        if (output->cover && output->cover->Surface() == surface)
            return output.get();
    return nullptr;
}

// Falls back from the cover on screen to the last size seen, which survives a reconnect, and then
// to a fixed size, so the result is never empty.
FrameSize WaylandBackend::ShowMonitorSize() const {
    if (showCover_ && showCover_->Up())
        return showCover_->PixelSize();
    if (lastSize_.width > 0)
        return lastSize_;
    return {640, 480};
}

// Only the pointer is kept, and AfterEvents hands it to later show covers too. The frame therefore
// has to live until another call replaces it.
void WaylandBackend::SetFrame(const SharedFrame* frame) {
    frame_ = frame;
    if (showCover_)
        showCover_->SetFrame(frame);
    if (display_)
        wl_display_flush(display_);
}

// False means that no buffer was free and the child has to wait for OnFrameCopied. With no show
// cover there is nothing to wait for: the next one draws the whole frame when it gets it.
bool WaylandBackend::Present(Rect damaged) {
    if (!showCover_)
        return true;
    const bool copied = showCover_->Present(damaged);
    wl_display_flush(display_);
    return copied;
}

void WaylandBackend::Release() {
    if (!display_)
        return;
    // Input first (the lock or the inhibitor), then the covers.
    if (lock_) {
        if (!locked_ && !lockFinished_)
            wl_display_roundtrip(display_); // which of the two it is decides the request
        DestroyLock();
    }
    if (inhibitor_) {
        zwlr_input_inhibitor_v1_destroy(inhibitor_);
        inhibitor_ = nullptr;
    }
    showCover_ = nullptr;
    for (auto& output : outputs_)
        DropCover(*output);
    // The compositor has taken all of it before the guard goes.
    wl_display_roundtrip(display_);
    Disconnect();
}

// Turns a position on any cover into pixels of the show's frame; on another output it may lie
// outside the frame or be negative. With the show at 0,0 and scale 2 and the other output at
// 1920,0, the point 10,5 there becomes 3860,10.
std::optional<Motion> WaylandBackend::FramePosition(wl_surface* surface, double x, double y) const {
    const Output* on = OutputOf(surface);
    const Output* show = ShowOutput();
    if (!on || !show)
        return std::nullopt;
    const int scale = std::max(show->scale, 1);
    double dx = 0, dy = 0;
    if (on != show) {
        // Where the compositor lays the other output out, else beside the show's.
        if (on->x && on->y && show->x && show->y) {
            dx = *on->x - *show->x;
            dy = *on->y - *show->y;
        } else {
            // The size is in pixels while dx is logical, hence the division: 3840 pixels at scale
            // 2 put the other output 1920 to the right.
            dx = static_cast<double>(ShowMonitorSize().width) / scale;
        }
    }
    return Motion{ToPixels(dx + x, scale), ToPixels(dy + y, scale)};
}

void WaylandBackend::OnSeatKey(const Key& key) {
    if (listener_)
        listener_->OnInput(key);
}

// A surface that belongs to no present cover has no position, and its event is dropped. The same
// holds for buttons.
void WaylandBackend::OnSeatMotion(wl_surface* surface, double x, double y) {
    if (const auto at = FramePosition(surface, x, y); at && listener_)
        listener_->OnInput(*at);
}

void WaylandBackend::OnSeatButton(wl_surface* surface, double x, double y, std::uint8_t button,
                                  bool pressed) {
    if (const auto at = FramePosition(surface, x, y); at && listener_)
        listener_->OnInput(
            Button{static_cast<std::uint8_t>(pressed ? 1 : 0), button, {}, at->x, at->y});
}

} // namespace pelorix::lock
