#pragma once
// The two ways a cover's surface covers its output. Everything else about a cover (buffers,
// the frame, input) is the same for both.
//  - A session-lock surface (ext-session-lock-v1): the compositor itself keeps the session
//    locked and shows nothing but lock surfaces, even if the guard dies.
//  - An overlay layer surface with exclusive keyboard focus (wlr-layer-shell), anchored to
//    every edge and moved for no panel, while an input inhibitor keeps all input from other
//    clients (wlroots compositors before ext-session-lock, such as sway 1.7).
#include "lock/wayland_cover.h"

#include <memory>

struct ext_session_lock_v1;
struct wl_output;
struct zwlr_layer_shell_v1;

namespace pelorix::lock {

std::unique_ptr<CoverRole> MakeLockSurfaceRole(ext_session_lock_v1* lock, WaylandCover& cover,
                                               wl_output* output);
std::unique_ptr<CoverRole> MakeOverlayRole(zwlr_layer_shell_v1* shell, WaylandCover& cover,
                                           wl_output* output);

} // namespace pelorix::lock
