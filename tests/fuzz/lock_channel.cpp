// The lock guard's side of its channel to the child, fed by a hostile child. The input's first
// two bytes give the frame's size; then come steps, each a kind byte, a length byte and that
// many bytes: a packet the child sends (alone, or with a file descriptor attached), or time
// passing. The guard must take a packet
// as a message only when it is exactly one message a child of this build sends, must close
// every descriptor a child passes, and its watch must end the lock only on an exact Unlock
// after the child's Hello, and present only frames inside the frame.
#include "fuzz_check.h"

#include "lock/channel.h"
#include "lock/supervision.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace pelorix::lock;

namespace {

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

bool SameBytes(const Packet& packet, std::span<const std::byte> bytes) {
    return packet.size == bytes.size() &&
           std::memcmp(packet.bytes, bytes.data(), bytes.size()) == 0;
}

// What the pure decoder may take: exactly the bytes of one child message, re-encoded alike.
void CheckDecoded(std::span<const std::byte> bytes, const std::optional<ChildMessage>& message) {
    const Packet unlock = Encode(ChildMessage{Unlock{}});
    FUZZ_CHECK((message && std::holds_alternative<Unlock>(*message)) == SameBytes(unlock, bytes));
    if (!message)
        return;
    FUZZ_CHECK(SameBytes(Encode(*message), bytes));
    if (const auto* hello = std::get_if<Hello>(&*message))
        FUZZ_CHECK(hello->version == ChannelVersion);
}

struct Channel {
    int guard = -1;
    int child = -1;
    Channel() {
        int fds[2];
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0);
        guard = fds[0];
        child = fds[1];
    }
    ~Channel() {
        ::close(guard);
        ::close(child);
    }
};

// Sends the bytes as one packet from the child's end, with a descriptor if asked.
bool SendFromChild(const Channel& channel, std::span<const std::byte> bytes, bool withFd) {
    const int passed = withFd ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (withFd)
        FUZZ_CHECK(passed >= 0);
    const bool sent = SendBytes(channel.child, bytes, passed, false) == SendResult::Sent;
    if (passed >= 0)
        ::close(passed);
    return sent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int descriptorsBefore = OpenDescriptors();
    {
        Channel channel;
        TimePoint now{};
        ChildWatch watch(now);
        bool greeted = false;
        // The frame is the guard's own (a monitor's size); only the packets are the child's.
        const int frameWidth = size > 0 ? 1 + data[0] * 31 : 1920;
        const int frameHeight = size > 1 ? 1 + data[1] * 17 : 1080;

        std::size_t at = 2;
        while (at + 2 <= size) {
            const std::uint8_t kind = data[at] % 3;
            const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
            const std::span<const std::byte> bytes(
                reinterpret_cast<const std::byte*>(data + at + 2), length);
            at += 2 + length;

            if (kind == 2) { // time passes; the guard pings and looks for a hung child
                now += std::chrono::milliseconds(50 * (length + 1));
                const bool hungBefore = watch.Hung(now);
                (void)watch.PingDue(now);
                // Sending a ping is no sign of life: a hung child stays hung.
                FUZZ_CHECK(!hungBefore || watch.Hung(now));
                FUZZ_CHECK(watch.NextDeadline() >= TimePoint{});
                continue;
            }
            const bool withFd = kind == 1;
            const std::optional<ChildMessage> decoded = DecodeFromChild(bytes);
            CheckDecoded(bytes, decoded);
            if (!SendFromChild(channel, bytes, withFd))
                continue;
            Received<ChildMessage> received = ReceiveFromChild(channel.guard, false);
            FUZZ_CHECK(!received.fd); // a child passes no descriptors, and keeps none here
            if (bytes.empty()) {
                // An empty packet reads like the child's end: the guard treats it as gone.
                FUZZ_CHECK(received.status == ReceiveStatus::Closed);
                break;
            }
            if (withFd || !decoded) {
                FUZZ_CHECK(received.status == ReceiveStatus::Ignored && !received.message);
                continue;
            }
            FUZZ_CHECK(received.status == ReceiveStatus::Message && received.message);
            FUZZ_CHECK(SameBytes(Encode(*received.message), bytes));

            const ChildMessage& message = *received.message;
            const ChildWatch::Verdict verdict = watch.OnMessage(message, now);
            const bool isUnlock = std::holds_alternative<Unlock>(message);
            const auto* frame = std::get_if<FrameReady>(&message);
            FUZZ_CHECK((verdict == ChildWatch::Verdict::Unlock) == (isUnlock && greeted));
            FUZZ_CHECK((verdict == ChildWatch::Verdict::Present) == (frame && greeted));
            if (frame) {
                const Rect r = ClampToFrame(*frame, frameWidth, frameHeight);
                if (!r.Empty())
                    FUZZ_CHECK(r.x >= 0 && r.y >= 0 && r.x + r.w <= frameWidth &&
                               r.y + r.h <= frameHeight);
            }
            greeted = greeted || std::holds_alternative<Hello>(message);
            FUZZ_CHECK(watch.Greeted() == greeted);
        }
    }
    FUZZ_CHECK(OpenDescriptors() == descriptorsBefore); // every passed descriptor was closed
    return 0;
}
