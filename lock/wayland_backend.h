#pragma once
// The guard's backend on a Wayland compositor, never through Xwayland. It locks the session
// with ext-session-lock-v1 where the compositor offers it, else with an input inhibitor and
// overlay layer surfaces (wlroots compositors before that protocol, such as sway 1.7). Either
// way there is one cover per output, following outputs as they come and go, the child's
// frame on the show's output (the first the compositor announced) and black on the others.
//
// The connection is the lock's: if the compositor ends it (a protocol error, another
// program's inhibitor), the backend connects again and locks again. A compositor that cannot
// be reached any more ends the guard, and so does one that ends a session lock it had
// granted: that is the compositor's decision to unlock, not to be fought with a new lock.
#include "lock/backend.h"
#include "lock/wayland_seat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ext_session_lock_manager_v1;
struct ext_session_lock_v1;
struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct xkb_context;
struct zwlr_input_inhibit_manager_v1;
struct zwlr_input_inhibitor_v1;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace pelorix::lock {

class WaylandCover;

enum class WaylandLock {
    SessionLock, // ext-session-lock-v1
    Inhibitor,   // wlr input inhibitor with wlr layer shell
    None,        // the compositor lets no program lock it
};

// The name of a lock for messages.
const char* Describe(WaylandLock lock);

class WaylandBackend final : public Backend, private SeatListener {
  public:
    // What the compositor named by WAYLAND_DISPLAY offers, without locking anything; empty
    // when it cannot be reached.
    static std::optional<WaylandLock> Probe();

    enum class OpenError { None, NoCompositor, NoLock };
    // Connects, puts up the covers and asks for the lock. Null with the reason when the
    // compositor cannot be reached or offers no lock.
    static std::unique_ptr<WaylandBackend> Open(OpenError& error);
    ~WaylandBackend() override;

    WaylandLock Lock() const { return kind_; }

    std::vector<int> Fds() const override;
    bool Dispatch(BackendListener& listener) override;
    bool Grabbed() const override;
    void RetryGrab() override;
    void ShowNotice(bool shown) override;
    FrameSize ShowMonitorSize() const override;
    void SetFrame(const SharedFrame* frame) override;
    bool Present(Rect damaged) override;
    void Release() override;

  private:
    struct Output {
        std::uint32_t name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* xdgOutput = nullptr;
        int scale = 1;
        // In the compositor's logical space, once xdg-output says.
        std::optional<int> x, y;
        bool done = false;
        std::unique_ptr<WaylandCover> cover;
        // The compositor closed its cover; a new one waits for the next RetryGrab.
        bool coverClosed = false;
        // Its global is gone; it is let go once the events read with that news are handled.
        bool removed = false;
    };

    WaylandBackend();
    bool Connect();
    void Disconnect();
    void OnGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void OnGlobalRemove(std::uint32_t name);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void WatchOutputPosition(Output& output);
    void DropCover(Output& output);
    void DestroyLock();
    // Lets go of the outputs whose globals went.
    void DropRemovedOutputs();
    // Asks for what is not held: the lock, and a cover on every output that has none.
    void Acquire();
    // Ends a session lock the compositor refused or ended, so that a new one can be asked.
    void EndRefusedLock();
    void CoverOutputs();
    void AfterEvents();
    // Reads and handles what the compositor has sent, without blocking.
    void ReadEvents();
    // After talking to the compositor: if it ended the connection, connects and locks again
    // (with `reconnect`; lost to another program's inhibitor, RetryGrab does). Sets gone_
    // when the compositor cannot be reached any more.
    void CheckConnection(bool reconnect);
    bool LostToAnotherLocker() const;
    Output* ShowOutput() const;
    Output* OutputOf(wl_surface* surface) const;
    std::optional<Motion> FramePosition(wl_surface* surface, double x, double y) const;

    void OnSeatKey(const Key& key) override;
    void OnSeatMotion(wl_surface* surface, double x, double y) override;
    void OnSeatButton(wl_surface* surface, double x, double y, std::uint8_t button,
                      bool pressed) override;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    std::uint32_t compositorVersion_ = 0;
    wl_shm* shm_ = nullptr;
    zxdg_output_manager_v1* xdgOutputs_ = nullptr;
    ext_session_lock_manager_v1* lockManager_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    zwlr_input_inhibit_manager_v1* inhibitManager_ = nullptr;
    xkb_context* xkb_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<WaylandSeat>> seats_;

    WaylandLock kind_ = WaylandLock::None;
    ext_session_lock_v1* lock_ = nullptr;
    bool locked_ = false;
    bool lockFinished_ = false;
    zwlr_input_inhibitor_v1* inhibitor_ = nullptr;
    // The connection's first answers are in.
    bool settled_ = false;
    bool gone_ = false;
    bool errorReported_ = false;

    BackendListener* listener_ = nullptr;
    const SharedFrame* frame_ = nullptr;
    WaylandCover* showCover_ = nullptr;
    FrameSize lastSize_;
    bool copied_ = false;
    bool noticeSaid_ = false;
};

} // namespace pelorix::lock
