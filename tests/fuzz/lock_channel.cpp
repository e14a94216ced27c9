// The lock guard's side of its channel to the child, fed by a hostile child. The input's first
// two bytes give the frame's size; then come steps, each a kind byte, a length byte and that
// many bytes: a packet the child sends (alone, or with a file descriptor attached), time
// passing, an Unlock carrying the bytes as its text (or the right password), or the end of
// the running check. The guard must take a packet as a message only when it is exactly one
// message a child of this build sends, must close every descriptor a child passes, present only
// frames inside the frame, and its decisions must end the lock only when a check of the text
// of an Unlock, asked after the child's Hello and outside the fail delay, found the right
// password.
#include "fuzz_check.h"

#include "lock/channel.h"
#include "lock/stored_password.h"
#include "lock/supervision.h"
#include "lock/unlock_decider.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace pelorix::lock;

namespace {

// "right" in one round: the decisions, not the rounds, are under test.
constexpr std::string_view RightText = "right";
constexpr std::string_view Record =
    "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
    "2a69675c9b840165c6c039926f2773ebdbebb88aadd627d1cb408c3d95c875be";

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
// No packet short enough to be fuzzed whole is an Unlock (whose text has room for 4,096 bytes).
void CheckDecoded(std::span<const std::byte> bytes, const std::optional<ChildMessage>& message) {
    FUZZ_CHECK(!(message && std::holds_alternative<Unlock>(*message)));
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

// The guard's decisions over one child after another: its watch, the decider, and the check,
// which here runs at once on the text of the request it was started for.
struct Decisions {
    StoredPassword password = StoredPassword::FromRecord(Record);
    UnlockDecider decider;
    std::optional<std::string> checking; // the text of the running check
    bool askerGone = false;              // the child that asked for it has gone
    bool unlocked = false;

    void Request(const Unlock& request, TimePoint now) {
        const bool delayed = decider.Delay().Remaining(now).count() > 0;
        const bool busy = decider.Checking();
        const UnlockDecider::Decision decision = decider.OnRequest(now);
        // No check while one runs or while the delay holds.
        FUZZ_CHECK(decision.check == (!delayed && !busy));
        if (!decision.check) {
            FUZZ_CHECK(decision.answer.outcome == static_cast<std::uint8_t>(Outcome::TooEarly));
            FUZZ_CHECK(decision.answer.retryMs > 0);
            return;
        }
        const auto text = TypedText(request);
        askerGone = false;
        checking.emplace(reinterpret_cast<const char*>(text.data()), text.size());
    }
    void Finish(TimePoint now) {
        CheckResult result = CheckResult::Unchecked;
        std::string text;
        if (checking) {
            text = *checking;
            result =
                password.Matches({reinterpret_cast<const std::byte*>(text.data()), text.size()})
                    ? CheckResult::Right
                    : CheckResult::Wrong;
            checking.reset();
        }
        const Verdict verdict = decider.OnResult(result, now);
        if (verdict.outcome == static_cast<std::uint8_t>(Outcome::Accepted)) {
            FUZZ_CHECK(text == RightText && !askerGone);
            unlocked = true;
        }
        if (verdict.outcome == static_cast<std::uint8_t>(Outcome::Wrong))
            FUZZ_CHECK(verdict.retryMs >= 1000 && verdict.retryMs <= 30000);
    }
    void ChildGone() {
        decider.AskerGone();
        askerGone = true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int descriptorsBefore = OpenDescriptors();
    {
        Channel channel;
        TimePoint now{};
        ChildWatch watch(now);
        Decisions decisions;
        bool greeted = false;
        // The frame is the guard's own (a monitor's size); only the packets are the child's.
        const int frameWidth = size > 0 ? 1 + data[0] * 31 : 1920;
        const int frameHeight = size > 1 ? 1 + data[1] * 17 : 1080;

        std::size_t at = 2;
        while (at + 2 <= size && !decisions.unlocked) {
            const std::uint8_t kind = data[at] % 7;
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
            if (kind == 5) { // the running check ends
                decisions.Finish(now);
                continue;
            }
            if (kind == 6) { // the child dies; a new one starts and must greet again
                decisions.ChildGone();
                watch = ChildWatch(now);
                greeted = false;
                continue;
            }
            std::vector<std::byte> packetBytes(bytes.begin(), bytes.end());
            if (kind == 3 || kind == 4) { // an Unlock with these bytes, or the right text
                const std::span<const std::byte> typed =
                    kind == 4 ? std::span<const std::byte>(
                                    reinterpret_cast<const std::byte*>(RightText.data()),
                                    RightText.size())
                              : bytes;
                const Packet packet = Encode(ChildMessage{*MakeUnlock(typed)});
                packetBytes.assign(packet.bytes, packet.bytes + packet.size);
            }
            const std::span<const std::byte> sent(packetBytes);
            // An Unlock with a descriptor along is no Unlock: the guard must ignore it.
            const bool withFd =
                kind == 1 || (kind == 3 && !bytes.empty() && (std::to_integer<int>(bytes[0]) & 1));
            const std::optional<ChildMessage> decoded = DecodeFromChild(sent);
            if (kind < 2)
                CheckDecoded(sent, decoded);
            else
                FUZZ_CHECK(decoded && std::holds_alternative<Unlock>(*decoded));
            if (!SendFromChild(channel, sent, withFd))
                continue;
            Received<ChildMessage> received = ReceiveFromChild(channel.guard, false);
            FUZZ_CHECK(!received.fd); // a child passes no descriptors, and keeps none here
            if (sent.empty()) {
                // An empty packet reads like the child's end: the guard treats it as gone.
                FUZZ_CHECK(received.status == ReceiveStatus::Closed);
                break;
            }
            if (withFd || !decoded) {
                FUZZ_CHECK(received.status == ReceiveStatus::Ignored && !received.message);
                continue;
            }
            FUZZ_CHECK(received.status == ReceiveStatus::Message && received.message);
            FUZZ_CHECK(SameBytes(Encode(*received.message), sent));

            const ChildMessage& message = *received.message;
            const ChildWatch::Verdict verdict = watch.OnMessage(message, now);
            const bool isUnlock = std::holds_alternative<Unlock>(message);
            const auto* frame = std::get_if<FrameReady>(&message);
            FUZZ_CHECK((verdict == ChildWatch::Verdict::Unlock) == (isUnlock && greeted));
            FUZZ_CHECK((verdict == ChildWatch::Verdict::Present) == (frame && greeted));
            if (verdict == ChildWatch::Verdict::Unlock)
                decisions.Request(std::get<Unlock>(message), now);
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
