// A stand-in for the show's program under the lock's guard: it speaks the channel, fills the
// frame with one colour and a white bar, and does what its keys tell it, so that the guard can
// be tried without the real program.
//
//   fake_child --lock-child=FD [--log=FILE] [--color=RRGGBB] [--unlock-key=CHAR]
//              [--password=TEXT]
//              [--segv-key=CHAR] [--abort-key=CHAR] [--hang-key=CHAR] [--exit-key=CHAR]
//              [--ignore-term] [--junk] [--no-hello] [--animate=FPS] [--key-cost-us=N]
//
// The unlock key asks the guard to unlock with TEXT (empty unless given); the child ends once
// the guard accepts.
// The log gets one line per event ("start PID MS display=... platform=... blocked=HEX
// ignored=HEX", the signal mask and ignored signals it started with, "frame MS",
// "key KEYSYM [TEXT] MODS press|release MS", "motion X Y", "button N press|release",
// "configure WxH", "done N" for each FrameDone, "term", "unlock MS" for each request,
// "verdict accepted|wrong|too-early|unchecked|refused RETRY_MS MS", "mode login|own USER"),
// times in ms of CLOCK_REALTIME.
#include "lock/channel.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pelorix::lock;

namespace {

// Stays -1 without --log or when the open fails, and Log then does nothing. It is a global because
// OnTerm, a signal handler, has no other way to reach it.
int logFd = -1;

long long NowMs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// A line of /proc/self/status ("SigBlk", "SigIgn"): the hex mask after the colon.
std::string StatusMask(const char* name) {
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return "?";
    char line[256];
    std::string mask = "?";
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, name, std::strlen(name)) == 0 && line[std::strlen(name)] == ':') {
            char value[64] = {};
            if (std::sscanf(line + std::strlen(name) + 1, "%63s", value) == 1)
                mask = value;
        }
    std::fclose(status);
    return mask;
}

// The line and its newline go out in one write on a descriptor opened with O_APPEND, so children
// that follow one another can share a log file and each adds to its end.
void Log(const std::string& line) {
    if (logFd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(logFd, text.data(), text.size());
}

// Runs as a signal handler, so it keeps to write and _exit, which are async-signal-safe; Log
// builds strings and may allocate. The length leaves out the array's closing zero byte: 5 bytes
// are written.
extern "C" void OnTerm(int) {
    static const char line[] = "term\n";
    [[maybe_unused]] const ssize_t n = ::write(logFd, line, sizeof line - 1);
    _exit(0);
}

struct Options {
    int socket = -1;
    std::uint32_t color = 0x2060a0;
    char unlockKey = 0, segvKey = 0, abortKey = 0, hangKey = 0, exitKey = 0;
    std::string password;
    bool ignoreTerm = false, junk = false, hello = true;
    int animateFps = 0; // redraw the whole frame this often (0: only when configured)
    int keyCostUs = 0;  // time each key takes, as a real prompt's key does
};

// Takes the first byte only. An empty value gives 0, the same as leaving the option out.
char KeyOption(const char* value) {
    return value[0];
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            const std::size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        const char* v = nullptr;
        if ((v = value("--lock-child=")))
            o.socket = std::atoi(v);
        else if ((v = value("--log=")))
            logFd = ::open(v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        else if ((v = value("--color=")))
            o.color = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 16));
        else if ((v = value("--unlock-key=")))
            o.unlockKey = KeyOption(v);
        else if ((v = value("--password=")))
            o.password = v;
        else if ((v = value("--segv-key=")))
            o.segvKey = KeyOption(v);
        else if ((v = value("--abort-key=")))
            o.abortKey = KeyOption(v);
        else if ((v = value("--hang-key=")))
            o.hangKey = KeyOption(v);
        else if ((v = value("--exit-key=")))
            o.exitKey = KeyOption(v);
        else if ((v = value("--animate=")))
            o.animateFps = std::atoi(v);
        else if ((v = value("--key-cost-us=")))
            o.keyCostUs = std::atoi(v);
        else if (a == "--ignore-term")
            o.ignoreTerm = true;
        else if (a == "--junk")
            o.junk = true;
        else if (a == "--no-hello")
            o.hello = false;
    }
    return o;
}

// The size in the header and the bytes that really follow are set apart from each other, so a
// header can lie about its payload. The payload is zeros, and header plus bytes must fit into the
// 64 bytes of the packet.
void SendRaw(int socket, std::uint32_t type, std::uint32_t size, std::size_t bytes) {
    std::byte packet[64] = {};
    const MsgHeader header{type, size};
    std::memcpy(packet, &header, sizeof header);
    ::send(socket, packet, sizeof header + bytes, MSG_NOSIGNAL);
}

// Packets no guard may take for an Unlock: wrong sizes, an unknown type, an Unlock with an fd,
// a rectangle far outside the frame.
void SendJunk(int socket) {
    SendRaw(socket, 104, 4, 4);
    SendRaw(socket, 104, sizeof(Unlock) - 1, 48);
    SendRaw(socket, 104, 0, 3);
    SendRaw(socket, 104 + 256, 0, 0);
    SendRaw(socket, 105, 0, 0);
    SendRaw(socket, 102, 16, 8);
    // An Unlock whose length says more than its text holds, and one with bytes after its text.
    Unlock longer = *MakeUnlock({});
    longer.length = MaxTypedBytes + 1;
    Send(socket, longer);
    Unlock trailing = *MakeUnlock({});
    trailing.text[10] = 'x';
    Send(socket, trailing);
    const Packet unlock = Encode(ChildMessage{Unlock{}});
    // (Without its fd it would be a real Unlock: never sent so.)
    if (const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0) {
        SendBytes(socket, std::span<const std::byte>(unlock.bytes, unlock.size), fd, true);
        ::close(fd);
    }
    Send(socket, FrameReady{-2000000000, -2000000000, 2147483647, 2147483647});
    Send(socket, FrameReady{2147483600, 0, 2147483647, 10});
}

// The bar starts a third of the way down, is a tenth of the height thick and fills the middle half
// of the width. At 64x48 with shift 0 that is rows 16 to 19 and columns 16 to 47; shift 40 gives
// top (16 + 40) % 48 = 8. Only the top wraps: a bar that reaches the bottom edge is cut off there.
// The height must not be 0 because of the modulo.
void Draw(std::uint32_t* pixels, const Configure& c, std::uint32_t color, int shift = 0) {
    // The stride is in bytes and a pixel takes 4, so rows are stepped by words, which may be more
    // than the width.
    const int words = c.stride / 4;
    const int top = (c.height / 3 + shift) % c.height;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const bool bar =
                y >= top && y < top + c.height / 10 && x >= c.width / 4 && x < c.width * 3 / 4;
            pixels[y * words + x] = bar ? 0xffffffffu : (0xff000000u | color);
        }
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    if (o.socket < 0)
        return 2;
    const std::string blocked = StatusMask("SigBlk"), ignored = StatusMask("SigIgn");
    std::signal(SIGTERM, o.ignoreTerm ? SIG_IGN : OnTerm);
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    Log("start " + std::to_string(::getpid()) + " " + std::to_string(NowMs()) +
        " display=" + (display ? display : "none") + " platform=" + (platform ? platform : "none") +
        " blocked=" + blocked + " ignored=" + ignored);

    if (o.junk) {
        Send(o.socket, Unlock{}); // before Hello: not to be trusted
        SendJunk(o.socket);
    }
    if (o.hello)
        Send(o.socket, Hello{ChannelVersion});
    if (o.junk)
        SendJunk(o.socket);

    std::uint32_t* pixels = nullptr;
    std::size_t mapped = 0;
    bool firstFrameLogged = false, hanging = false, inFlight = false;
    Configure current{};
    int frames = 0;
    for (;;) {
        if (o.animateFps > 0 && pixels && !hanging) {
            pollfd p{o.socket, POLLIN, 0};
            if (::poll(&p, 1, 1000 / o.animateFps) == 0) {
                if (!inFlight) {
                    Draw(pixels, current, o.color, ++frames * 4);
                    Send(o.socket, FrameReady{0, 0, current.width, current.height});
                    inFlight = true;
                }
                continue;
            }
        }
        auto in = ReceiveFromGuard(o.socket, true);
        if (in.status == ReceiveStatus::Closed) {
            Log("closed");
            return 0;
        }
        if (in.status != ReceiveStatus::Message)
            continue;
        if (hanging) {
            ::pause();
            continue;
        }
        const GuardMessage& m = *in.message;
        if (const auto* c = std::get_if<Configure>(&m)) {
            if (!FrameFdFits(in.fd.get(), *c)) {
                Log("bad-frame");
                continue;
            }
            if (pixels)
                ::munmap(pixels, mapped);
            mapped = FrameBytes(*c);
            pixels = static_cast<std::uint32_t*>(
                ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, in.fd.get(), 0));
            current = *c;
            Draw(pixels, *c, o.color);
            Log("configure " + std::to_string(c->width) + "x" + std::to_string(c->height));
            Send(o.socket, FrameReady{0, 0, c->width, c->height});
            inFlight = true;
        } else if (std::holds_alternative<FrameDone>(m)) {
            inFlight = false;
            Log("done " + std::to_string(frames));
            if (!firstFrameLogged)
                Log("frame " + std::to_string(NowMs()));
            firstFrameLogged = true;
        } else if (const auto* v = std::get_if<Verdict>(&m)) {
            static const char* const names[] = {"?",         "accepted",  "wrong",
                                                "too-early", "unchecked", "refused"};
            Log(std::string("verdict ") + names[v->outcome] + " " + std::to_string(v->retryMs) +
                " " + std::to_string(NowMs()));
            if (v->outcome == static_cast<std::uint8_t>(Outcome::Accepted))
                return 0;
        } else if (const auto* mode = std::get_if<PasswordMode>(&m)) {
            Log(std::string("mode ") + (mode->login ? "login " : "own ") + mode->user);
        } else if (const auto* p = std::get_if<Ping>(&m)) {
            Send(o.socket, Pong{p->seq});
        } else if (const auto* motion = std::get_if<Motion>(&m)) {
            Log("motion " + std::to_string(motion->x) + " " + std::to_string(motion->y));
        } else if (const auto* b = std::get_if<Button>(&m)) {
            Log("button " + std::to_string(b->button) + (b->pressed ? " press" : " release"));
        } else if (const auto* k = std::get_if<Key>(&m)) {
            Log("key " + std::to_string(k->keysym) + " [" + k->text + "] " +
                std::to_string(k->modifiers) + (k->pressed ? " press " : " release ") +
                std::to_string(NowMs()));
            if (o.keyCostUs > 0)
                ::usleep(static_cast<useconds_t>(o.keyCostUs));
            if (!k->pressed)
                continue;
            const char typed = k->text[0];
            if (typed && typed == o.unlockKey) {
                Log("unlock " + std::to_string(NowMs()));
                const auto* bytes = reinterpret_cast<const std::byte*>(o.password.data());
                Send(o.socket, *MakeUnlock({bytes, o.password.size()}));
                continue;
            }
            if (typed && typed == o.segvKey)
                std::raise(SIGSEGV);
            if (typed && typed == o.abortKey)
                std::abort();
            if (typed && typed == o.exitKey)
                return 0;
            if (typed && typed == o.hangKey) {
                Log("hang");
                hanging = true;
            }
        }
    }
}
