// pelorix-lock: the guard of a protected show. Started (by exec, so with the show's pid) as
//   pelorix-lock --record-fd=N [--child=PROGRAM] [-- ARGS...]
// it reads the password record from descriptor N (lock/handover.h), locks the display and
// runs PROGRAM (the `pelorix` beside it unless given) as
//   PROGRAM --lock-child=FD ARGS...
// Exit status 0 when a text typed at the child's prompt passed the guard's check, or
// SIGTERM/SIGINT or logind's Unlock for this session ended the lock; 1, after one line on
// standard error, when the desktop cannot be locked (or the login password is chosen, PAM
// cannot check it and no own password is set).
//   pelorix-lock --probe
// only says, by its exit status (0 yes, 1 no), whether this desktop lets it lock.
//
// Where WAYLAND_DISPLAY names a compositor the lock is the compositor's, never Xwayland's:
// an X grab there holds nothing but the X clients.
#include "lock/guard.h"
#include "lock/handover.h"
#include "lock/login_password.h"
#include "lock/signals.h"
#include "lock/wayland_backend.h"
#include "lock/x11_backend.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The folder of this program's real file.
std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string folder(path);
    return folder.substr(0, folder.rfind('/'));
}

// The guard's memory holds the child's frames and every key typed at the lock. No core file
// may keep them, and no other process of the user may read them by ptrace (a process that is
// not dumpable refuses PTRACE_ATTACH and /proc/PID/mem to all but a process with CAP_SYS_PTRACE).
// The core limit is inherited by the child too, so a crash of the show leaves no core with the
// typed password.
void KeepMemoryPrivate() {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        std::perror("pelorix-lock: prctl(PR_SET_DUMPABLE)");
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0)
        std::perror("pelorix-lock: setrlimit(RLIMIT_CORE)");
}

// A descriptor number as given on the command line; -1 for anything else.
int ParseFd(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || fd < 0 || fd > INT_MAX)
        return -1;
    return static_cast<int>(fd);
}

bool OnWayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

constexpr char NoLockLine[] =
    "pelorix-lock: this desktop does not let programs lock it (its compositor offers neither "
    "ext-session-lock-v1 nor the wlroots input inhibitor and layer shell); the protected show "
    "does not start\n";

int Probe() {
    if (OnWayland()) {
        const auto lock = pelorix::lock::WaylandBackend::Probe();
        if (!lock) {
            std::fprintf(stderr, "pelorix-lock: cannot reach the Wayland compositor\n");
            return 1;
        }
        if (*lock == pelorix::lock::WaylandLock::None) {
            std::fputs(NoLockLine, stderr);
            return 1;
        }
        return 0;
    }
    if (!pelorix::lock::X11Backend::Reachable()) {
        std::fprintf(stderr, "pelorix-lock: cannot open the display\n");
        return 1;
    }
    return 0;
}

std::unique_ptr<pelorix::lock::Backend> OpenBackend() {
    if (!OnWayland()) {
        auto backend = pelorix::lock::X11Backend::Open();
        if (!backend)
            std::fprintf(stderr, "pelorix-lock: cannot open the display; not locking\n");
        return backend;
    }
    using pelorix::lock::WaylandBackend;
    WaylandBackend::OpenError error;
    auto backend = WaylandBackend::Open(error);
    if (error == WaylandBackend::OpenError::NoLock)
        std::fputs(NoLockLine, stderr);
    else if (!backend)
        std::fprintf(stderr, "pelorix-lock: cannot reach the Wayland compositor; not locking\n");
    return backend;
}

// The login password through PAM where it is chosen and PAM can check it; else the show's
// own. A lock that nothing but a signal could end is not started.
bool ChooseCheck(const pelorix::lock::Handover& handover, pelorix::lock::GuardOptions& options) {
    using namespace pelorix::lock;
    const StoredPassword own = handover.password;
    options.check = [own](std::span<const std::byte> typed) {
        return own.Matches(typed) ? CheckResult::Right : CheckResult::Wrong;
    };
    if (!handover.loginPassword)
        return true;
    const std::string why = PamUnusableReason();
    if (why.empty()) {
        options.loginUser = SessionUserName();
        options.check = [user = options.loginUser](std::span<const std::byte> typed) {
            return CheckLoginPassword(user, typed);
        };
        return true;
    }
    if (own.GetKind() == StoredPassword::Kind::Empty) {
        std::fprintf(stderr,
                     "pelorix-lock: the login password is chosen but cannot be checked here (%s), "
                     "and no own password is set; the protected show does not start\n",
                     why.c_str());
        return false;
    }
    std::fprintf(stderr,
                 "pelorix-lock: the login password is chosen but cannot be checked here (%s); "
                 "the show's own password unlocks instead\n",
                 why.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    KeepMemoryPrivate();
    // Before anything else: every signal waits for the guard's loop (signalfd), so that no
    // work ever runs in a handler, none is lost while the lock is set up, and none whose
    // default is to end a process can free the screen.
    pelorix::lock::BlockGuardSignals();

    pelorix::lock::GuardOptions options;
    options.childProgram = OwnFolder() + "/pelorix";
    int recordFd = -1;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe") == 0 && argc == 2) {
            return Probe();
        } else if (std::strncmp(argv[i], "--record-fd=", 12) == 0) {
            recordFd = ParseFd(argv[i] + 12);
        } else if (std::strncmp(argv[i], "--child=", 8) == 0) {
            options.childProgram = argv[i] + 8;
        } else if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        } else {
            recordFd = -2;
            break;
        }
    }
    if (recordFd < 0) {
        std::fprintf(stderr, "usage: pelorix-lock --record-fd=N [--child=PROGRAM] [-- ARGS...]\n"
                             "       pelorix-lock --probe\n");
        return 2;
    }
    for (; i < argc; ++i)
        options.childArgs.emplace_back(argv[i]);
    // Read before anything starts, so no child ever shares the descriptor.
    const pelorix::lock::Handover handover = pelorix::lock::ReadHandover(recordFd);
    if (!handover.complete)
        std::fprintf(stderr, "pelorix-lock: the password record could not be read; no password "
                             "ends this lock (SIGTERM or SIGINT does)\n");
    if (!ChooseCheck(handover, options))
        return 1;

    auto backend = OpenBackend();
    if (!backend)
        return 1;
    options.logind = pelorix::lock::LogindUnlock::Open();
    pelorix::lock::Guard guard(*backend, std::move(options));
    return guard.Run();
}
