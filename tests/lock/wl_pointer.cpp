// A pointer for the lock's Wayland end-to-end tests, through the compositor's virtual pointer
// protocol (no such tool in Debian 12):
//
//   lock_wl_pointer WIDTHxHEIGHT ACTION...
//     move X Y       the pointer to (X, Y) of the output layout, WIDTHxHEIGHT pixels
//     click BUTTON   press and release left, middle or right
//     wheel STEPS    the wheel, negative up
#include <wlr-virtual-pointer-unstable-v1-client-protocol.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <wayland-client.h>

namespace {

// Stays null when the compositor doesn't offer the protocol, which main reports after its first
// roundtrip.
zwlr_virtual_pointer_manager_v1* manager;

// Milliseconds cut to the protocol's 32 bits, so the value wraps about every 49.7 days. Its
// starting point is arbitrary; only differences between events mean something.
std::uint32_t Now() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const wl_registry_listener registryListener = {
    .global =
        [](void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
                manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
                    registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

// Returns the Linux input codes that pointer events carry, not X's button numbers. An unknown name
// ends the program with status 2, so callers get a valid code or nothing.
std::uint32_t Button(const std::string& name) {
    if (name == "left")
        return 0x110;
    if (name == "right")
        return 0x111;
    if (name == "middle")
        return 0x112;
    std::fprintf(stderr, "unknown button %s\n", name.c_str());
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    unsigned width = 0, height = 0;
    // Both sizes must parse and at least one action must follow.
    if (argc < 3 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2)
        return 2;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 2;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!manager) {
        std::fprintf(stderr, "the compositor has no virtual pointers\n");
        return 2;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
    // The seat's clients learn of the new pointer before it moves.
    wl_display_roundtrip(display);
    // The roundtrip only shows that the compositor has handled this client's requests; the pause
    // gives the other clients time to react to the changed seat.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        // Each action checks that its operands exist and moves i past them. A move with only X
        // falls through to the bad action message.
        if (action == "move" && i + 2 < argc) {
            const auto x = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
            const auto y = static_cast<std::uint32_t>(std::atoi(argv[i + 2]));
            i += 2;
            // The position is sent as a fraction of the given extent: x 960 with width 1920 is the
            // middle of the layout.
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, width, height);
        } else if (action == "click" && i + 1 < argc) {
            const std::uint32_t button = Button(argv[++i]);
            zwlr_virtual_pointer_v1_button(pointer, Now(), button, WL_POINTER_BUTTON_STATE_PRESSED);
            // The press gets its own frame and roundtrip, so it is handled as a separate step
            // before the release. The release is closed by the frame after the if chain.
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            zwlr_virtual_pointer_v1_button(pointer, Now(), button,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (action == "wheel" && i + 1 < argc) {
            const int steps = std::atoi(argv[++i]);
            // Each step is sent as 15 axis units beside the step count: -2 steps give -30 and -2.
            zwlr_virtual_pointer_v1_axis_discrete(pointer, Now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                                  wl_fixed_from_int(steps * 15), steps);
        } else {
            std::fprintf(stderr, "bad action %s\n", action.c_str());
            return 2;
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        // Makes sure the compositor has handled this action before the next; the pause after it
        // leaves time for the clients that receive the input.
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    wl_registry_destroy(registry);
    // Carries the destroy requests to the compositor before the connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
