// A compositor of the tests' own that offers ext-session-lock-v1, which no compositor in
// Debian 12 does, so that the lock's session-lock path can run end to end. It implements only
// what a locker needs (surfaces, shared-memory buffers, outputs, one seat) and holds the
// client to the protocol's rules: a lock surface that commits before acknowledging its first
// configure, commits no buffer or one of the wrong size, a second lock surface on an output,
// a destroy of a held lock or an unlock of one never held each end the client with the
// protocol's error.
//
//   lock_session_lock_compositor SOCKET [WxH...]    one output per size (default 1024x768)
//
// It reports on standard output, one line each: "ready", "lock N", "locked N",
// "finished N", "lock-surface OUTPUT WxH", "commit OUTPUT WxH scale S centre RRGGBB",
// "lock-surface-gone OUTPUT", "unlocked N", "lock-destroyed N", "client-gone locked|unlocked",
// "error MESSAGE". Commands on standard input, one per line:
//   add-output W H | remove-output ID | scale ID S | refuse N (the next N locks end at once)
//   | finish (the compositor ends the held lock) | key EVDEV (press and release)
//   | motion X Y (on output 1) | click (left button) | quit
#include <ext-session-lock-v1-server-protocol.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

namespace {

wl_display* display;

// Flushes after each line because stdout to a pipe is block-buffered: a test that waits for
// "ready" or "locked 1" would otherwise wait on text still held in this process.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One advertised output. The width and height are logical, so they stay the same when the scale
// changes; SendOutput multiplies them to get the mode. The resources list holds one entry per
// client bind, since a client may bind the same global more than once.
struct Output {
    int id;
    int width, height, scale = 1;
    wl_global* global = nullptr;
    std::vector<wl_resource*> resources;
};
// Held by pointer so that an Output keeps its address when the vector grows: its global carries
// the raw pointer as bind data.
std::vector<std::unique_ptr<Output>> outputs;
// Ids count up from 1 and are not reused after a removal, so an old lock surface cannot match a
// newer output. That leaves 0 free to mean "no output" in LockSurface.
int nextOutputId = 1;

struct LockSurface;
// Server side of a wl_surface. Attach and set_buffer_scale write the pending fields and Commit
// takes them over, so the order in which the client sends those two does not matter. The
// resource's destroy callback deletes it.
struct Surface {
    wl_resource* resource;
    wl_resource* pendingBuffer = nullptr;
    // Set once a buffer has passed Commit's checks for a lock surface, and not cleared afterwards,
    // even when the lock surface goes. It makes get_lock_surface refuse the surface later, and
    // marks it as shown when the focus looks for a new place.
    bool attached = false;
    int pendingScale = 1, scale = 1;
    LockSurface* lockSurface = nullptr;
};

struct Lock;
// The lock role of a surface. When a client disconnects, its surface, lock surface and lock may be
// destroyed in any order, so whichever goes first clears the pointers the others hold to it. That
// is why surface and lock can be null here and must be tested before use.
struct LockSurface {
    wl_resource* resource;
    Surface* surface;
    int outputId;
    Lock* lock;
    std::uint32_t serial = 0;
    bool acked = false;
    // The logical size sent in the configure. Commit checks buffers against this copy, so the
    // check still works after the output is removed.
    int width = 0, height = 0;
};

// One lock request. A held lock has locked set alone; a refused one has finished alone; one the
// compositor ended has both. The destroy and unlock_and_destroy handlers decide from these two
// flags what the client may still do.
struct Lock {
    wl_resource* resource;
    int number;
    bool locked = false;
    bool finished = false;
    std::vector<LockSurface*> surfaces;
};
Lock* current = nullptr; // the lock that holds the session, or asks to
int lockCount = 0;
// How many coming lock requests to end at once. With 1, the next lock gets "finished" and the one
// after it can be granted.
int refuse = 0;
// Outlives the lock object: unlocking and the finish command clear it, but a client's death does
// not. A locker that crashes is therefore reported as "client-gone locked", while current is freed
// for its successor.
bool sessionLocked = false;

wl_resource* keyboard = nullptr;
wl_resource* pointer = nullptr;
wl_resource* entered = nullptr; // the surface with the keyboard and pointer focus
// One counter for configures, focus changes, keys and buttons. It starts at 1, so the first serial
// sent differs from the 0 a new LockSurface holds.
std::uint32_t serial = 1;

// Finds the output by searching the bound resources instead of reading user data. A client may
// still hold a wl_output whose output was removed; that resource is in no list any more, so the
// result is null.
Output* OutputOf(wl_resource* resource) {
    for (auto& output : outputs)
        for (wl_resource* r : output->resources)
            if (r == resource)
                return output.get();
    return nullptr;
}

std::string Size(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// --- wl_output ---------------------------------------------------------------------------

void SendOutput(wl_resource* r, const Output& o) {
    wl_output_send_geometry(r, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "pelorix", "test",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // The mode is in physical pixels: a 1024x768 output at scale 2 announces 2048x1536, which is
    // also the buffer size Commit then expects from a surface with buffer scale 2.
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, o.width * o.scale, o.height * o.scale, 60000);
    // Scale and done came after the first protocol version, and sending an event newer than the
    // version a client bound would break its connection. Done goes last because it tells the
    // client that the set of properties is complete.
    if (wl_resource_get_version(r) >= WL_OUTPUT_SCALE_SINCE_VERSION)
        wl_output_send_scale(r, o.scale);
    if (wl_resource_get_version(r) >= WL_OUTPUT_DONE_SINCE_VERSION)
        wl_output_send_done(r);
}

const struct wl_output_interface outputImpl = {
    .release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* output = static_cast<Output*>(data);
    wl_resource* r =
        wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    // The callback searches the present outputs instead of using its own Output pointer: after
    // remove-output that object is freed, while the client's resource lives on until it is
    // released or the client leaves.
    wl_resource_set_implementation(r, &outputImpl, output, [](wl_resource* res) {
        for (auto& o : outputs)
            std::erase(o->resources, res);
    });
    output->resources.push_back(r);
    SendOutput(r, *output);
}

void AddOutput(int w, int h) {
    auto output = std::make_unique<Output>();
    output->id = nextOutputId++;
    output->width = w;
    output->height = h;
    output->global = wl_global_create(display, &wl_output_interface, 3, output.get(), BindOutput);
    outputs.push_back(std::move(output));
}

// --- the lock ----------------------------------------------------------------------------

void SendConfigure(LockSurface& ls) {
    for (auto& o : outputs)
        if (o->id == ls.outputId) {
            ls.width = o->width;
            ls.height = o->height;
        }
    ls.serial = serial++;
    ext_session_lock_surface_v1_send_configure(ls.resource, ls.serial,
                                               static_cast<std::uint32_t>(ls.width),
                                               static_cast<std::uint32_t>(ls.height));
}

// Reports the broken rule, then posts it as a fatal protocol error, after which libwayland
// disconnects the client. Handlers return right after the call so that no state changes follow a
// refused request. The message goes through "%s" so its text is not read as a format.
void Fail(wl_resource* r, std::uint32_t code, const std::string& why) {
    Say("error " + why);
    wl_resource_post_error(r, code, "%s", why.c_str());
}

const struct ext_session_lock_surface_v1_interface lockSurfaceImpl = {
    .destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
    .ack_configure =
        [](wl_client*, wl_resource* r, std::uint32_t s) {
            auto* ls = static_cast<LockSurface*>(wl_resource_get_user_data(r));
            // The serial has to be the one last sent to this surface. Until it arrives acked stays
            // false, and Commit refuses any commit on the surface.
            if (s != ls->serial)
                return Fail(r, EXT_SESSION_LOCK_SURFACE_V1_ERROR_INVALID_SERIAL, "invalid serial");
            ls->acked = true;
        },
};

// The output went: the focus leaves its surface (right after the output's global, as a
// compositor tells it) for a lock surface on an output that stays.
void MoveFocusFrom(int outputId) {
    auto* focused = entered ? static_cast<Surface*>(wl_resource_get_user_data(entered)) : nullptr;
    if (!focused || !focused->lockSurface || focused->lockSurface->outputId != outputId)
        return;
    // Leave goes out before any enter, and while entered still names the old surface, since the
    // event has to carry it.
    if (keyboard)
        wl_keyboard_send_leave(keyboard, serial++, entered);
    if (pointer)
        wl_pointer_send_leave(pointer, serial++, entered);
    entered = nullptr;
    if (!current)
        return;
    // Picks the first surface of the lock that sits on another output and has already shown a
    // buffer. If there is none, entered stays null and the next accepted commit takes the focus in
    // Commit.
    for (LockSurface* ls : current->surfaces) {
        if (ls->outputId == outputId || !ls->surface || !ls->surface->attached)
            continue;
        entered = ls->surface->resource;
        wl_array keys;
        // An empty array: no key is held down at the moment the focus arrives, as the key command
        // sends press and release together.
        wl_array_init(&keys);
        if (keyboard)
            wl_keyboard_send_enter(keyboard, serial++, entered, &keys);
        if (pointer)
            wl_pointer_send_enter(pointer, serial++, entered, wl_fixed_from_int(10),
                                  wl_fixed_from_int(10));
        wl_array_release(&keys);
        return;
    }
}

// Runs for an explicit destroy as well as for a disconnect, so the cleanup lives here and not in
// the request handler. It unhooks the object from its surface and its lock before freeing it, and
// drops the focus, since the surface no longer shows a lock.
void DestroyLockSurface(wl_resource* r) {
    auto* ls = static_cast<LockSurface*>(wl_resource_get_user_data(r));
    Say("lock-surface-gone " + std::to_string(ls->outputId));
    if (ls->surface)
        ls->surface->lockSurface = nullptr;
    if (ls->lock)
        std::erase(ls->lock->surfaces, ls);
    if (ls->surface && entered == ls->surface->resource)
        entered = nullptr;
    delete ls;
}

// Cuts a lock off from its surfaces and lets the next request have the session. The surfaces
// themselves survive until the client destroys them, but with lock null their commits no longer
// take the focus. Neither sessionLocked nor the Lock object is touched: the callers decide on
// those.
void EndLock(Lock* lock) {
    for (LockSurface* ls : lock->surfaces)
        ls->lock = nullptr;
    lock->surfaces.clear();
    if (current == lock)
        current = nullptr;
}

const struct ext_session_lock_v1_interface lockImpl = {
    .destroy =
        [](wl_client*, wl_resource* r) {
            auto* lock = static_cast<Lock*>(wl_resource_get_user_data(r));
            // A refused lock passes because it was never locked, and an ended one because finished
            // is set. What remains is a lock still holding the session, which has to go through
            // unlock_and_destroy.
            if (lock->locked && !lock->finished)
                return Fail(r, EXT_SESSION_LOCK_V1_ERROR_INVALID_DESTROY, "destroy while locked");
            Say("lock-destroyed " + std::to_string(lock->number));
            wl_resource_destroy(r);
        },
    .get_lock_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id, wl_resource* surfaceResource,
           wl_resource* outputResource) {
            auto* lock = static_cast<Lock*>(wl_resource_get_user_data(r));
            auto* surface = static_cast<Surface*>(wl_resource_get_user_data(surfaceResource));
            // Null when the output was removed while the request was on its way. The request is
            // still accepted, with output id 0, because the client could not have known.
            Output* output = OutputOf(outputResource);
            if (surface->lockSurface)
                return Fail(r, EXT_SESSION_LOCK_V1_ERROR_ROLE, "surface has a role");
            if (surface->attached)
                return Fail(r, EXT_SESSION_LOCK_V1_ERROR_ALREADY_CONSTRUCTED,
                            "surface has a buffer");
            // Skipped without an output, so two requests that both lost theirs do not count as
            // duplicates.
            for (LockSurface* other : lock->surfaces)
                if (output && other->outputId == output->id)
                    return Fail(r, EXT_SESSION_LOCK_V1_ERROR_DUPLICATE_OUTPUT,
                                "second lock surface on output " + std::to_string(output->id));
            auto* ls = new LockSurface{};
            ls->resource = wl_resource_create(client, &ext_session_lock_surface_v1_interface,
                                              wl_resource_get_version(r), id);
            ls->surface = surface;
            ls->outputId = output ? output->id : 0;
            ls->lock = lock;
            // Both links are set before the configure goes out, and the destroy callback relies on
            // them to undo the registration.
            surface->lockSurface = ls;
            lock->surfaces.push_back(ls);
            wl_resource_set_implementation(ls->resource, &lockSurfaceImpl, ls, DestroyLockSurface);
            SendConfigure(*ls);
            Say("lock-surface " + std::to_string(ls->outputId) + " " + Size(ls->width, ls->height));
        },
    .unlock_and_destroy =
        [](wl_client*, wl_resource* r) {
            auto* lock = static_cast<Lock*>(wl_resource_get_user_data(r));
            if (!lock->locked)
                return Fail(r, EXT_SESSION_LOCK_V1_ERROR_INVALID_UNLOCK, "unlock never locked");
            // False for a lock that the finish command has ended. Such a client may still send
            // unlock_and_destroy, and if another lock has been granted meanwhile, that one's
            // session must stay locked.
            if (current == lock)
                sessionLocked = false;
            Say("unlocked " + std::to_string(lock->number));
            lock->locked = false;
            // Destroying the resource runs the callback set in the manager's lock handler, which
            // calls EndLock and deletes the object, so lock must not be used after this.
            wl_resource_destroy(r);
        },
};

const struct ext_session_lock_manager_v1_interface managerImpl = {
    .destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
    .lock =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            auto* lock = new Lock{};
            lock->number = ++lockCount;
            lock->resource = wl_resource_create(client, &ext_session_lock_v1_interface,
                                                wl_resource_get_version(r), id);
            // The one place where a Lock is freed, reached by destroy, unlock_and_destroy and
            // disconnect alike. EndLock comes first so that no lock surface or current is left
            // pointing at freed memory.
            wl_resource_set_implementation(lock->resource, &lockImpl, lock, [](wl_resource* res) {
                auto* l = static_cast<Lock*>(wl_resource_get_user_data(res));
                EndLock(l);
                delete l;
            });
            Say("lock " + std::to_string(lock->number));
            if (refuse > 0 || current) {
                // Another lock holds the session, or this one is refused.
                refuse = std::max(refuse - 1, 0);
                // Marks the lock as ended without it ever being locked: the client may destroy it,
                // but an unlock_and_destroy is a protocol error. It does not become current, so
                // its surfaces get no focus.
                lock->finished = true;
                ext_session_lock_v1_send_finished(lock->resource);
                Say("finished " + std::to_string(lock->number));
                return;
            }
            current = lock;
            // Granted at once, without waiting for lock surfaces to appear: "locked N" can come
            // before the first "commit" line.
            lock->locked = true;
            sessionLocked = true;
            ext_session_lock_v1_send_locked(lock->resource);
            Say("locked " + std::to_string(lock->number));
        },
};

// --- surfaces ----------------------------------------------------------------------------

std::uint32_t CentrePixel(wl_shm_buffer* buffer) {
    const int w = wl_shm_buffer_get_width(buffer), h = wl_shm_buffer_get_height(buffer);
    const int stride = wl_shm_buffer_get_stride(buffer);
    // The memory belongs to the client, which could shrink it while it is read. Between begin and
    // end libwayland catches the resulting fault and posts an error to that client instead of
    // letting this process die.
    wl_shm_buffer_begin_access(buffer);
    const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(buffer));
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, data + static_cast<std::size_t>(h / 2) * stride + (w / 2) * 4, 4);
    wl_shm_buffer_end_access(buffer);
    return pixel & 0xffffff;
}

// Applies the pending state, then checks it in order: acknowledged, buffer present, size right.
// The pending buffer is cleared before the checks, so it counts for one commit. A surface without
// the lock role, such as one for a cursor, stops after that and reports nothing.
void Commit(Surface& s) {
    s.scale = s.pendingScale;
    LockSurface* ls = s.lockSurface;
    wl_resource* buffer = s.pendingBuffer;
    s.pendingBuffer = nullptr;
    if (!ls)
        return;
    if (!ls->acked)
        return Fail(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_COMMIT_BEFORE_FIRST_ACK,
                    "commit before the first ack");
    if (!buffer && !s.attached)
        return Fail(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_NULL_BUFFER, "null buffer");
    if (!buffer)
        return; // the same buffer again
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    if (!shm)
        return;
    const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
    // The scale that counts is the surface's own, not the output's. For a lock surface of
    // 1024x768, a 2048x1536 buffer passes at buffer scale 2 and fails at scale 1.
    if (w != ls->width * s.scale || h != ls->height * s.scale)
        return Fail(ls->resource, EXT_SESSION_LOCK_SURFACE_V1_ERROR_DIMENSIONS_MISMATCH,
                    "buffer " + Size(w, h) + " for " + Size(ls->width, ls->height) + " at scale " +
                        std::to_string(s.scale));
    // Room for six hex digits and the terminator; CentrePixel masks its result to 24 bits, so no
    // more digits can come.
    char centre[8];
    std::snprintf(centre, sizeof centre, "%06x", CentrePixel(shm));
    Say("commit " + std::to_string(ls->outputId) + " " + Size(w, h) + " scale " +
        std::to_string(s.scale) + " centre " + centre);
    // The pixels are copied: the buffer goes back at once.
    wl_buffer_send_release(buffer);
    s.attached = true;
    // The first lock surface shown takes the keyboard and the pointer.
    if (!entered && ls->lock && ls->lock == current) {
        entered = s.resource;
        wl_array keys;
        wl_array_init(&keys);
        if (keyboard)
            wl_keyboard_send_enter(keyboard, serial++, entered, &keys);
        if (pointer)
            wl_pointer_send_enter(pointer, serial++, entered, wl_fixed_from_int(10),
                                  wl_fixed_from_int(10));
        wl_array_release(&keys);
    }
}

const struct wl_surface_interface surfaceImpl = {
    .destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
    .attach =
        [](wl_client*, wl_resource* r, wl_resource* buffer, std::int32_t, std::int32_t) {
            static_cast<Surface*>(wl_resource_get_user_data(r))->pendingBuffer = buffer;
        },
    .damage = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t) {},
    .frame =
        [](wl_client* client, wl_resource*, std::uint32_t id) {
            // Answers at once instead of at a repaint, since nothing is drawn here. A callback
            // fires once and the server then destroys it.
            wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
            wl_callback_send_done(cb, 0);
            wl_resource_destroy(cb);
        },
    .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .set_input_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .commit = [](wl_client*,
                 wl_resource* r) { Commit(*static_cast<Surface*>(wl_resource_get_user_data(r))); },
    .set_buffer_transform = [](wl_client*, wl_resource*, std::int32_t) {},
    .set_buffer_scale =
        [](wl_client*, wl_resource* r, std::int32_t scale) {
            static_cast<Surface*>(wl_resource_get_user_data(r))->pendingScale = scale;
        },
    .damage_buffer = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
    .offset = [](wl_client*, wl_resource*, std::int32_t, std::int32_t) {},
};

const struct wl_region_interface regionImpl = {
    .destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
    .add = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .subtract = [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {},
};

const struct wl_compositor_interface compositorImpl = {
    .create_surface =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            auto* s = new Surface{};
            s->resource =
                wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
            // Clears the two places that may still point at the surface, its lock surface and the
            // focus, before freeing it. The lock surface may outlive it, and DestroyLockSurface
            // then finds a null surface.
            wl_resource_set_implementation(s->resource, &surfaceImpl, s, [](wl_resource* res) {
                auto* surface = static_cast<Surface*>(wl_resource_get_user_data(res));
                if (surface->lockSurface)
                    surface->lockSurface->surface = nullptr;
                if (entered == res)
                    entered = nullptr;
                delete surface;
            });
        },
    .create_region =
        [](wl_client* client, wl_resource*, std::uint32_t id) {
            wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
            wl_resource_set_implementation(region, &regionImpl, nullptr, nullptr);
        },
};

// --- the seat ----------------------------------------------------------------------------

std::string keymapText;

const struct wl_keyboard_interface keyboardImpl = {
    .release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};
const struct wl_pointer_interface pointerImpl = {
    .set_cursor = [](wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t,
                     std::int32_t) {},
    .release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

const struct wl_seat_interface seatImpl = {
    .get_pointer =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            pointer =
                wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(pointer, &pointerImpl, nullptr,
                                           [](wl_resource*) { pointer = nullptr; });
        },
    .get_keyboard =
        [](wl_client* client, wl_resource* r, std::uint32_t id) {
            keyboard =
                wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(r), id);
            wl_resource_set_implementation(keyboard, &keyboardImpl, nullptr,
                                           [](wl_resource*) { keyboard = nullptr; });
            const int fd = memfd_create("keymap", MFD_CLOEXEC);
            // The size counts the terminating zero, because this keymap format is passed as a
            // zero-terminated string.
            const std::size_t size = keymapText.size() + 1;
            if (fd < 0 || write(fd, keymapText.c_str(), size) != static_cast<ssize_t>(size))
                return;
            wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                    static_cast<std::uint32_t>(size));
            // libwayland duplicates a descriptor when it queues the event, so this copy can be
            // closed right after the send.
            close(fd);
            // A rate of 0 turns key repeat off in the client, so one key command gives one key
            // press however slowly the test runs.
            if (wl_resource_get_version(keyboard) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
                wl_keyboard_send_repeat_info(keyboard, 0, 0);
        },
    .get_touch = [](wl_client*, wl_resource*, std::uint32_t) {},
    .release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); },
};

void BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &seatImpl, nullptr, nullptr);
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
    if (version >= WL_SEAT_NAME_SINCE_VERSION)
        wl_seat_send_name(r, "seat0");
}

// --- commands ----------------------------------------------------------------------------

std::uint32_t Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Carries out one command and answers "done WORD", or an error line, so a test can wait until it
// has taken effect here. It runs inside the event loop, between client requests, so the shared
// state needs no lock. An unknown output id changes nothing and is still answered with "done".
void Command(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "add-output") {
        int w = 0, h = 0;
        in >> w >> h;
        AddOutput(w, h);
    } else if (word == "remove-output") {
        int id = 0;
        in >> id;
        for (auto it = outputs.begin(); it != outputs.end(); ++it)
            if ((*it)->id == id) {
                // The order matters: the global goes first, then the client's resources lose their
                // pointer to the Output, and only then is it freed. The focus moves last, by id.
                // The erase invalidates the iterator, hence the break.
                wl_global_destroy((*it)->global);
                for (wl_resource* r : (*it)->resources)
                    wl_resource_set_user_data(r, nullptr);
                outputs.erase(it);
                MoveFocusFrom(id);
                break;
            }
    } else if (word == "scale") {
        int id = 0, scale = 1;
        in >> id >> scale;
        for (auto& o : outputs)
            if (o->id == id) {
                // Re-sends the properties without a new configure: the logical size is unchanged,
                // and the client is expected to commit a larger or smaller buffer on its own.
                o->scale = scale;
                for (wl_resource* r : o->resources)
                    SendOutput(r, *o);
            }
    } else if (word == "refuse") {
        in >> refuse;
    } else if (word == "finish") {
        if (current) {
            Lock* lock = current;
            lock->finished = true;
            // Called through a local copy because EndLock clears current. The Lock object stays
            // until the client destroys it, and locked stays set, so both destroy and
            // unlock_and_destroy are accepted from it afterwards.
            EndLock(lock);
            sessionLocked = false; // the compositor's own way out
            ext_session_lock_v1_send_finished(lock->resource);
            Say("finished " + std::to_string(lock->number));
        }
    } else if (word == "key" && keyboard && entered) {
        std::uint32_t key = 0;
        in >> key;
        wl_keyboard_send_key(keyboard, serial++, Now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_keyboard_send_key(keyboard, serial++, Now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    } else if (word == "motion" && pointer && entered) {
        int x = 0, y = 0;
        in >> x >> y;
        wl_pointer_send_motion(pointer, Now(), wl_fixed_from_int(x), wl_fixed_from_int(y));
        if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
            wl_pointer_send_frame(pointer);
    } else if (word == "click" && pointer && entered) {
        for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED})
            wl_pointer_send_button(pointer, serial++, Now(), 0x110, state);
        if (wl_resource_get_version(pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
            wl_pointer_send_frame(pointer);
    } else if (word == "quit") {
        wl_display_terminate(display);
    } else {
        Say("error unknown or unusable command: " + line);
        return;
    }
    Say("done " + word);
}

std::string pendingInput;

// Collects input until a line is complete, because one read may end in the middle of a command or
// hold several. Reading "key 3" and then "0\nquit\n" runs "key 30" and "quit". End of input stops
// the compositor, so it does not outlive the test that started it.
int OnInput(int fd, std::uint32_t, void*) {
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
        wl_display_terminate(display);
        return 0;
    }
    pendingInput.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pendingInput.find('\n')) != std::string::npos;) {
        Command(pendingInput.substr(0, end));
        pendingInput.erase(0, end + 1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    // The keymap is compiled and copied to text before the socket exists, so a failure here ends
    // the program before any client can connect.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names us{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return 2;
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    keymapText = text;
    std::free(text);

    display = wl_display_create();
    if (wl_display_add_socket(display, argv[1]) != 0)
        return 2;
    wl_display_init_shm(display);
    wl_global_create(display, &wl_compositor_interface, 4, nullptr,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         wl_resource* r = wl_resource_create(client, &wl_compositor_interface,
                                                             static_cast<int>(version), id);
                         wl_resource_set_implementation(r, &compositorImpl, nullptr, nullptr);
                     });
    wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
    wl_global_create(display, &ext_session_lock_manager_v1_interface, 1, nullptr,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                         wl_resource* r =
                             wl_resource_create(client, &ext_session_lock_manager_v1_interface,
                                                static_cast<int>(version), id);
                         wl_resource_set_implementation(r, &managerImpl, nullptr, nullptr);
                     });
    // An argument not of the form 800x600 is skipped; if none gives an output, the default below
    // applies.
    for (int i = 2; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2)
            AddOutput(w, h);
    }
    if (outputs.empty())
        AddOutput(1024, 768);
    // Static because the display keeps a pointer to it. Each new client gets a listener of its
    // own, allocated here and freed by itself when the client goes.
    static wl_listener clientCreated;
    clientCreated.notify = [](wl_listener*, void* data) {
        auto* destroyed = new wl_listener{};
        destroyed->notify = [](wl_listener* self, void*) {
            // Reads sessionLocked, which the destruction of the client's objects does not change,
            // so the answer does not depend on whether they are already gone.
            Say(std::string("client-gone ") + (sessionLocked ? "locked" : "unlocked"));
            // Unlinked before it is deleted, since the list it sits in would otherwise keep a
            // pointer to freed memory.
            wl_list_remove(&self->link);
            delete self;
        };
        wl_client_add_destroy_listener(static_cast<wl_client*>(data), destroyed);
    };
    wl_display_add_client_created_listener(display, &clientCreated);
    wl_event_source* input = wl_event_loop_add_fd(wl_display_get_event_loop(display), STDIN_FILENO,
                                                  WL_EVENT_READABLE, OnInput, nullptr);
    // Comes after the socket, the globals and the outputs are in place, so a client started on
    // this line finds all of them.
    Say("ready");
    wl_display_run(display);
    wl_event_source_remove(input);
    // Clients go before the display, which does not destroy them itself. Their destroy callbacks
    // still use the outputs and the lock state, so a client still connected at quit also gets its
    // "client-gone" line.
    wl_display_destroy_clients(display);
    wl_display_destroy(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return 0;
}
