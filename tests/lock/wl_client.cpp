// Another client of the Wayland compositor, for the lock's end-to-end tests: a window that
// wants the user's keys and clicks and writes down every one it gets.
//
//   lock_wl_client FILE [--title=TITLE] [--fullscreen] [--color=RRGGBB] [--layer-overlay]
//
// An xdg-shell toplevel (magenta unless told) that appends "focus", "key CODE", "keyup CODE",
// "click BUTTON" and "motion" lines to FILE and prints "ready" on standard output once its
// first frame is on its surface. With --layer-overlay it is a 400 x 300 layer-shell surface on
// the overlay layer at the output's top left instead, that takes the keyboard when clicked.
#include <xdg-shell-client-protocol.h>
// The layer shell names an argument `namespace`, which C++ reserves.
#define namespace namespace_
#include <wlr-layer-shell-unstable-v1-client-protocol.h>
#undef namespace

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

wl_compositor* compositor;
wl_shm* shm;
xdg_wm_base* wmBase;
wl_seat* seat;
zwlr_layer_shell_v1* layerShell;
FILE* out;
std::uint32_t color = 0xffff00ff;
bool ready = false;
wl_surface* surface;
wl_buffer* buffer;
// Used until the compositor names a size, and kept if it leaves the choice to the client.
int width = 400, height = 300;

// Flushed line by line, so that a test reading the file while this client runs sees each event at
// once.
void Log(const char* line) {
    std::fprintf(out, "%s\n", line);
    std::fflush(out);
}

// Makes a new buffer at the current size, fills it with one colour and commits it. Runs on every
// configure, since the size may have changed.
void Draw() {
    // Four bytes per pixel: 400x300 gives a stride of 1600 and 480000 bytes.
    const int stride = width * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("lock-wl-client", MFD_CLOEXEC);
    // A new memfd is empty; it must get its size before it is mapped, or writing to the pages
    // would raise SIGBUS.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        std::exit(2);
    auto* pixels = static_cast<std::uint32_t*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (std::size_t i = 0; i < bytes / 4; ++i)
        pixels[i] = color;
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    if (buffer)
        wl_buffer_destroy(buffer);
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland sends its own duplicate of the
    // descriptor, so both the pool and fd can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    // Attach and damage are only pending state until this commit applies them together.
    wl_surface_commit(surface);
}

// Events of no interest still need an empty function, because libwayland aborts when an event
// arrives for a null entry. The keymap's descriptor belongs to the receiver and is closed unread:
// the log has raw key codes, which need no keymap.
const wl_keyboard_listener keyboardListener = {
    .keymap = [](void*, wl_keyboard*, std::uint32_t, int fd, std::uint32_t) { close(fd); },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) { Log("focus"); },
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key =
        [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
            std::fprintf(out, "%s %u\n", state ? "key" : "keyup", key);
            std::fflush(out);
        },
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_pointer_listener pointerListener = {
    .enter = [](void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {},
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) { Log("motion"); },
    .button =
        [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
            // Only the press is logged, so one click gives one line.
            if (state) {
                std::fprintf(out, "click %u\n", button);
                std::fflush(out);
            }
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

wl_keyboard* keyboard;
wl_pointer* pointer;

// Each capabilities event gives the seat's full current set, so it is compared with the objects
// already held. Without the null checks a repeated event would create a second keyboard or pointer
// and log each input twice. Clearing the pointer on release lets a device that returns be picked
// up again.
const wl_seat_listener seatListener = {
    .capabilities =
        [](void*, wl_seat* s, std::uint32_t caps) {
            if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
                keyboard = wl_seat_get_keyboard(s);
                wl_keyboard_add_listener(keyboard, &keyboardListener, nullptr);
            } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
                wl_keyboard_release(keyboard);
                keyboard = nullptr;
            }
            if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
                pointer = wl_seat_get_pointer(s);
                wl_pointer_add_listener(pointer, &pointerListener, nullptr);
            } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer) {
                wl_pointer_release(pointer);
                pointer = nullptr;
            }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener registryListener = {
    .global =
        [](void*, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
            if (!std::strcmp(interface, wl_compositor_interface.name))
                compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (!std::strcmp(interface, wl_shm_interface.name))
                shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
                layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
                    registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
            else if (!std::strcmp(interface, xdg_wm_base_interface.name))
                wmBase = static_cast<xdg_wm_base*>(
                    wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
            else if (!std::strcmp(interface, wl_seat_interface.name) && !seat) {
                seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface,
                                                              version < 5 ? version : 5));
                wl_seat_add_listener(seat, &seatListener, nullptr);
            }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

// A client that leaves pings unanswered may be treated as hung by the compositor.
const xdg_wm_base_listener wmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

void FirstFrame() {
    Draw();
    if (!ready) {
        ready = true;
        std::printf("ready\n");
        std::fflush(stdout);
    }
}

const xdg_surface_listener xdgSurfaceListener = {
    .configure =
        [](void*, xdg_surface* xs, std::uint32_t serial) {
            xdg_surface_ack_configure(xs, serial);
            FirstFrame();
        },
};

const zwlr_layer_surface_v1_listener layerListener = {
    .configure =
        [](void*, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
           std::uint32_t) {
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            FirstFrame();
        },
    .closed = [](void*, zwlr_layer_surface_v1*) { std::exit(0); },
};

const xdg_toplevel_listener toplevelListener = {
    .configure =
        [](void*, xdg_toplevel*, std::int32_t w, std::int32_t h, wl_array*) {
            // A zero means the client may choose, so the former size stays.
            if (w > 0 && h > 0) {
                width = w;
                height = h;
            }
        },
    .close = [](void*, xdg_toplevel*) { std::exit(0); },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    out = std::fopen(argv[1], "a");
    if (!out)
        return 2;
    std::string title = "logger";
    bool fullscreen = false, layer = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--title=", 8))
            title = argv[i] + 8;
        else if (!std::strcmp(argv[i], "--fullscreen"))
            fullscreen = true;
        else if (!std::strcmp(argv[i], "--layer-overlay"))
            layer = true;
        else if (!std::strncmp(argv[i], "--color=", 8))
            color =
                0xff000000u | static_cast<std::uint32_t>(std::strtoul(argv[i] + 8, nullptr, 16));
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 2;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wmBase || (layer && !layerShell))
        return 2;
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, nullptr);
    surface = wl_compositor_create_surface(compositor);
    if (layer) {
        width = 400;
        height = 300;
        zwlr_layer_surface_v1* role = zwlr_layer_shell_v1_get_layer_surface(
            layerShell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, title.c_str());
        zwlr_layer_surface_v1_add_listener(role, &layerListener, nullptr);
        zwlr_layer_surface_v1_set_size(role, 400, 300);
        zwlr_layer_surface_v1_set_anchor(role, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell)) >= 4)
            zwlr_layer_surface_v1_set_keyboard_interactivity(
                role, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);
        wl_surface_commit(surface);
        while (wl_display_dispatch(display) >= 0) {
        }
        return 0;
    }
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xs, &xdgSurfaceListener, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, title.c_str());
    xdg_toplevel_set_app_id(toplevel, title.c_str());
    if (fullscreen)
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
