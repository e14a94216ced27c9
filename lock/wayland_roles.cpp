#include "lock/wayland_roles.h"

#include <ext-session-lock-v1-client-protocol.h>
#include <wayland-client.h>
// The layer shell names an argument `namespace`, which C++ reserves.
#define namespace namespace_
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace

namespace pelorix::lock {

namespace {

class LockSurfaceRole final : public CoverRole {
  public:
    LockSurfaceRole(ext_session_lock_v1* lock, WaylandCover& cover, wl_output* output)
        : role_(ext_session_lock_v1_get_lock_surface(lock, cover.Surface(), output)) {
        static const ext_session_lock_surface_v1_listener listener = {
            [](void* data, ext_session_lock_surface_v1*, std::uint32_t serial, std::uint32_t w,
               std::uint32_t h) { static_cast<WaylandCover*>(data)->OnConfigure(serial, w, h); },
        };
        ext_session_lock_surface_v1_add_listener(role_, &listener, &cover);
        // No commit: a lock surface gets its configure unasked, and a commit before the
        // first acknowledgement is an error.
    }
    ~LockSurfaceRole() override { ext_session_lock_surface_v1_destroy(role_); }
    void AckConfigure(std::uint32_t serial) override {
        ext_session_lock_surface_v1_ack_configure(role_, serial);
    }

  private:
    ext_session_lock_surface_v1* role_;
};

class OverlayRole final : public CoverRole {
  public:
    OverlayRole(zwlr_layer_shell_v1* shell, WaylandCover& cover, wl_output* output)
        : role_(zwlr_layer_shell_v1_get_layer_surface(
              shell, cover.Surface(), output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pelorix-lock")) {
        static const zwlr_layer_surface_v1_listener listener = {
            [](void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t w,
               std::uint32_t h) { static_cast<WaylandCover*>(data)->OnConfigure(serial, w, h); },
            [](void* data, zwlr_layer_surface_v1*) {
                static_cast<WaylandCover*>(data)->OnClosed();
            },
        };
        zwlr_layer_surface_v1_add_listener(role_, &listener, &cover);
        // The whole output (size 0 along both axes, anchored to all four edges), under no
        // panel's exclusive zone, with the keyboard all its own.
        zwlr_layer_surface_v1_set_size(role_, 0, 0);
        zwlr_layer_surface_v1_set_anchor(
            role_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(role_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            role_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        // The first commit has no buffer: it asks the compositor for the configure.
        wl_surface_commit(cover.Surface());
    }
    ~OverlayRole() override { zwlr_layer_surface_v1_destroy(role_); }
    void AckConfigure(std::uint32_t serial) override {
        zwlr_layer_surface_v1_ack_configure(role_, serial);
    }

  private:
    zwlr_layer_surface_v1* role_;
};

} // namespace

std::unique_ptr<CoverRole> MakeLockSurfaceRole(ext_session_lock_v1* lock, WaylandCover& cover,
                                               wl_output* output) {
    return std::make_unique<LockSurfaceRole>(lock, cover, output);
}

std::unique_ptr<CoverRole> MakeOverlayRole(zwlr_layer_shell_v1* shell, WaylandCover& cover,
                                           wl_output* output) {
    return std::make_unique<OverlayRole>(shell, cover, output);
}

} // namespace pelorix::lock
