#include "lock/channel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/socket.h>
#include <sys/stat.h>
#include <type_traits>

namespace pelorix::lock {

namespace {

template <typename T> struct Traits;
#define PELORIX_LOCK_MESSAGE(Name)                                                                 \
    template <> struct Traits<Name> {                                                              \
        static constexpr MsgType type = MsgType::Name;                                             \
        static constexpr std::uint32_t payload = std::is_empty_v<Name> ? 0 : sizeof(Name);         \
    };
PELORIX_LOCK_MESSAGE(Configure)
PELORIX_LOCK_MESSAGE(Key)
PELORIX_LOCK_MESSAGE(Motion)
PELORIX_LOCK_MESSAGE(Button)
PELORIX_LOCK_MESSAGE(Ping)
PELORIX_LOCK_MESSAGE(FrameDone)
PELORIX_LOCK_MESSAGE(Verdict)
PELORIX_LOCK_MESSAGE(PasswordMode)
PELORIX_LOCK_MESSAGE(Hello)
PELORIX_LOCK_MESSAGE(FrameReady)
PELORIX_LOCK_MESSAGE(Pong)
PELORIX_LOCK_MESSAGE(Unlock)
#undef PELORIX_LOCK_MESSAGE

template <typename Variant> Packet EncodeVariant(const Variant& message) {
    return std::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            Packet packet;
            const MsgHeader header{static_cast<std::uint32_t>(Traits<T>::type), Traits<T>::payload};
            std::memcpy(packet.bytes, &header, sizeof header);
            if constexpr (Traits<T>::payload > 0)
                std::memcpy(packet.bytes + sizeof header, &m, Traits<T>::payload);
            packet.size = sizeof header + Traits<T>::payload;
            return packet;
        },
        message);
}

bool IsFlag(std::uint8_t value) {
    return value == 0 || value == 1;
}

// Value checks beyond the layout: what no sender of this build produces is not a message.
bool Plausible(const Configure& c) {
    return FrameBytes(c) > 0;
}
bool Plausible(const Key& k) {
    return IsFlag(k.pressed) && std::memchr(k.text, '\0', sizeof k.text) != nullptr &&
           std::memchr(k.layout, '\0', sizeof k.layout) != nullptr;
}
bool Plausible(const Button& b) {
    return IsFlag(b.pressed) && b.button >= 1 && b.button <= 5;
}
bool Plausible(const Verdict& v) {
    return v.outcome >= static_cast<std::uint8_t>(Outcome::Accepted) &&
           v.outcome <= static_cast<std::uint8_t>(Outcome::Refused) && v.pad[0] == 0 &&
           v.pad[1] == 0 && v.pad[2] == 0;
}
bool Plausible(const PasswordMode& m) {
    return IsFlag(m.login) && m.pad[0] == 0 && m.pad[1] == 0 && m.pad[2] == 0 &&
           std::memchr(m.user, '\0', sizeof m.user) != nullptr;
}
bool Plausible(const Unlock& u) {
    if (u.length > MaxTypedBytes)
        return false;
    for (std::size_t i = u.length; i < MaxTypedBytes; ++i)
        if (u.text[i] != 0)
            return false;
    return true;
}
bool Plausible(const Hello& h) {
    return h.version == ChannelVersion;
}
template <typename T> bool Plausible(const T&) {
    return true;
}

// Tries the packet as message T; sets `out` when it is one.
template <typename T, typename Variant>
bool TryDecode(MsgType type, std::span<const std::byte> payload, std::optional<Variant>& out) {
    if (type != Traits<T>::type || payload.size() != Traits<T>::payload)
        return false;
    T message{};
    if constexpr (Traits<T>::payload > 0)
        std::memcpy(&message, payload.data(), Traits<T>::payload);
    if (Plausible(message))
        out = message;
    explicit_bzero(&message, sizeof message);
    return true;
}

// Splits a packet into type and payload; false when the header does not describe the packet.
bool SplitPacket(std::span<const std::byte> packet, MsgType& type,
                 std::span<const std::byte>& payload) {
    MsgHeader header;
    if (packet.size() < sizeof header || packet.size() > MaxPacketSize)
        return false;
    std::memcpy(&header, packet.data(), sizeof header);
    if (header.size != packet.size() - sizeof header)
        return false;
    type = static_cast<MsgType>(header.type);
    payload = packet.subspan(sizeof header);
    return true;
}

template <typename Variant, typename... Ts>
std::optional<Variant> DecodeAny(std::span<const std::byte> packet) {
    MsgType type;
    std::span<const std::byte> payload;
    std::optional<Variant> out;
    if (SplitPacket(packet, type, payload))
        (TryDecode<Ts>(type, payload, out) || ...);
    return out;
}

} // namespace

SendResult SendBytes(int socket, std::span<const std::byte> bytes, int passFd, bool wait) {
    iovec iov{const_cast<std::byte*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(cmsg), &passFd, sizeof passFd);
    }
    const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
    for (;;) {
        const ssize_t n = ::sendmsg(socket, &msg, flags);
        if (n == static_cast<ssize_t>(bytes.size()))
            return SendResult::Sent;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return SendResult::WouldBlock;
        return SendResult::Failed;
    }
}

namespace {

SendResult SendPacket(int socket, Packet& packet, int passFd, bool wait) {
    const SendResult sent =
        SendBytes(socket, std::span<const std::byte>(packet.bytes, packet.size), passFd, wait);
    explicit_bzero(packet.bytes, packet.size);
    return sent;
}

// Reads one packet; collects its fds (closing all but a single one). Returns the status and
// fills `bytes`/`size` and `fd` for a packet read whole.
ReceiveStatus ReadPacket(int socket, bool wait, std::byte* bytes, std::size_t& size, UniqueFd& fd,
                         int& fdCount) {
    // One byte more than the largest message, so that a longer packet shows as too long
    // rather than as a truncated fitting one.
    iovec iov{bytes, MaxPacketSize + 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    bool reset = false;
    for (;;) {
        msg.msg_controllen = sizeof control;
        msg.msg_flags = 0;
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
        if (n >= 0)
            break;
        if (errno == EINTR)
            continue;
        // A peer that closed with packets of ours unread is reported as a reset once, before
        // the packets it sent: read on, they come next (then its end).
        if (errno == ECONNRESET && !reset) {
            reset = true;
            continue;
        }
        break;
    }
    if (n < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? ReceiveStatus::WouldBlock
                                                         : ReceiveStatus::Closed;
    fdCount = 0;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, CMSG_DATA(cmsg) + i * sizeof(int), sizeof received);
            if (++fdCount == 1)
                fd.reset(received);
            else
                ::close(received);
        }
    }
    // SEQPACKET: 0 is the peer's end, or an empty packet, which a hostile peer can send (with
    // fds) and which reads the same. Either way no message comes, and nothing that came along
    // may stay open.
    if (n == 0) {
        fd.reset();
        size = 0;
        return ReceiveStatus::Closed;
    }
    if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        fd.reset();
        size = 0;
        return ReceiveStatus::Ignored;
    }
    size = static_cast<std::size_t>(n);
    return ReceiveStatus::Message;
}

} // namespace

std::size_t FrameBytes(const Configure& c) {
    if (c.width <= 0 || c.height <= 0 || c.stride <= 0)
        return 0;
    const std::uint64_t row = static_cast<std::uint64_t>(c.width) * 4;
    if (static_cast<std::uint64_t>(c.stride) < row || c.stride % 4 != 0)
        return 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(c.stride) * c.height;
    // A frame larger than any monitor's (and than a size_t on small machines) is not one.
    if (bytes > (std::uint64_t{1} << 32) || bytes > std::numeric_limits<std::size_t>::max())
        return 0;
    return static_cast<std::size_t>(bytes);
}

Packet Encode(const GuardMessage& message) {
    return EncodeVariant(message);
}
Packet Encode(const ChildMessage& message) {
    return EncodeVariant(message);
}

std::optional<GuardMessage> DecodeFromGuard(std::span<const std::byte> packet, bool withFd) {
    auto message = DecodeAny<GuardMessage, Configure, Key, Motion, Button, Ping, FrameDone, Verdict,
                             PasswordMode>(packet);
    if (message && std::holds_alternative<Configure>(*message) != withFd)
        return std::nullopt;
    return message;
}

std::optional<ChildMessage> DecodeFromChild(std::span<const std::byte> packet) {
    return DecodeAny<ChildMessage, Hello, FrameReady, Pong, Unlock>(packet);
}

std::optional<Unlock> MakeUnlock(std::span<const std::byte> typed) {
    if (typed.size() > MaxTypedBytes)
        return std::nullopt;
    Unlock unlock{};
    unlock.length = static_cast<std::uint32_t>(typed.size());
    if (!typed.empty())
        std::memcpy(unlock.text, typed.data(), typed.size());
    return unlock;
}

void Wipe(ChildMessage& message) {
    if (auto* unlock = std::get_if<Unlock>(&message))
        explicit_bzero(unlock, sizeof *unlock);
}

SendResult Send(int socket, const GuardMessage& message, int passFd, bool wait) {
    Packet packet = Encode(message);
    return SendPacket(socket, packet, passFd, wait);
}

SendResult Send(int socket, const ChildMessage& message, bool wait) {
    Packet packet = Encode(message);
    return SendPacket(socket, packet, -1, wait);
}

Received<GuardMessage> ReceiveFromGuard(int socket, bool wait) {
    Received<GuardMessage> out;
    std::byte bytes[MaxPacketSize + 1];
    std::size_t size = 0;
    int fdCount = 0;
    out.status = ReadPacket(socket, wait, bytes, size, out.fd, fdCount);
    if (out.status != ReceiveStatus::Message)
        return out;
    out.message = DecodeFromGuard({bytes, size}, fdCount == 1);
    if (!out.message) {
        out.status = ReceiveStatus::Ignored;
        out.fd.reset();
    }
    return out;
}

Received<ChildMessage> ReceiveFromChild(int socket, bool wait) {
    Received<ChildMessage> out;
    std::byte bytes[MaxPacketSize + 1];
    std::size_t size = 0;
    int fdCount = 0;
    out.status = ReadPacket(socket, wait, bytes, size, out.fd, fdCount);
    out.fd.reset(); // the child never passes fds; one it tries to is closed here
    if (out.status == ReceiveStatus::Message) {
        out.message = fdCount == 0 ? DecodeFromChild({bytes, size}) : std::nullopt;
        if (!out.message)
            out.status = ReceiveStatus::Ignored;
    }
    // Typed text lives on in the message alone, also that of a packet too long to be one.
    explicit_bzero(bytes, sizeof bytes);
    return out;
}

bool FrameFdFits(int fd, const Configure& configure) {
    const std::size_t bytes = FrameBytes(configure);
    struct stat st {};
    if (bytes == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK))
        return false;
    return static_cast<std::uint64_t>(st.st_size) >= bytes;
}

} // namespace pelorix::lock
