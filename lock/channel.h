#pragma once
// The private channel between the lock's guard (pelorix-lock) and its child (the drawing and
// prompting program). One message per SOCK_SEQPACKET packet: an 8-byte header, then a payload
// whose size is fixed by the type. Both ends are the same machine and the same build, so the
// structs travel as packed host-order (little-endian) bytes.
//
// A packet that is not exactly a known message for its direction is ignored by the receiver:
// the guard never crashes and never unlocks on a malformed packet. Only the guard creates the
// socket pair, so nothing but its own child can write to its end.
//
// Plain C++ without Qt: the guard links this, and so does the Qt child.
#include "lock/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace pelorix::lock {

inline constexpr std::uint32_t ChannelVersion = 1;

enum class MsgType : std::uint32_t {
    // Guard -> child
    Configure = 1,
    Key = 2,
    Motion = 3,
    Button = 4,
    Ping = 5,
    FrameDone = 6,
    Verdict = 7,
    PasswordMode = 8,
    // Child -> guard
    Hello = 101,
    FrameReady = 102,
    Pong = 103,
    Unlock = 104,
};

// Key modifier bits.
inline constexpr std::uint32_t ModShift = 1u << 0;
inline constexpr std::uint32_t ModControl = 1u << 1;
inline constexpr std::uint32_t ModAlt = 1u << 2;      // Mod1
inline constexpr std::uint32_t ModSuper = 1u << 3;    // Mod4
inline constexpr std::uint32_t ModCapsLock = 1u << 4; // Lock, as it stands

#pragma pack(push, 1)
struct MsgHeader {
    std::uint32_t type;
    std::uint32_t size; // payload bytes
};

// Guard -> child. Travels with one fd (SCM_RIGHTS): a sealed memfd of stride * height bytes
// holding 32-bit 0xAARRGGBB pixels, origin top-left, the size of the show's monitor.
struct Configure {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride; // bytes per row
};

// Guard -> child. Auto-repeat arrives as repeated presses.
struct Key {
    std::uint8_t pressed; // 1 press, 0 release
    std::uint8_t pad[3];
    std::uint32_t keysym;
    std::uint32_t modifiers; // Mod* bits
    char text[16];           // UTF-8 under the current keymap, NUL-terminated; empty if none
    // The current layout's short name ("de"), NUL-terminated, where the keymap has more than
    // one layout; empty otherwise.
    char layout[8];
};

// Guard -> child. Relative to the frame monitor's origin; outside the frame when the pointer
// is on another monitor.
struct Motion {
    std::int32_t x;
    std::int32_t y;
};

// Guard -> child. X button numbers 1..5.
struct Button {
    std::uint8_t pressed;
    std::uint8_t button;
    std::uint8_t pad[2];
    std::int32_t x;
    std::int32_t y;
};

// Guard -> child, every 500 ms; the child answers with a Pong of the same seq.
struct Ping {
    std::uint32_t seq;
};

// Guard -> child: the last announced frame has been copied; the child may draw again.
struct FrameDone {};

// Guard -> child: its answer to an Unlock. After Accepted the lock ends; otherwise
// `retryMs` says how long the guard takes no check.
enum class Outcome : std::uint8_t {
    Accepted = 1,
    Wrong = 2,     // checked: not the password
    TooEarly = 3,  // not checked: a fail delay (or another check) runs
    Unchecked = 4, // the check could not be made; nothing is unlocked
    Refused = 5,   // the login password is right, but PAM refuses the account (expired, locked)
};
struct Verdict {
    std::uint8_t outcome; // an Outcome
    std::uint8_t pad[3];
    std::uint32_t retryMs;
};

// Guard -> child, before the first Configure: which password the prompt asks for. The guard
// is the authority on it, not the settings the child reads.
struct PasswordMode {
    std::uint8_t login; // 1: the session user's login password; 0: the show's own
    std::uint8_t pad[3];
    char user[256]; // the user's name, NUL-terminated; empty for the show's own password
};

// Child -> guard, once at start.
struct Hello {
    std::uint32_t version;
};

// Child -> guard: this rectangle of the shared frame is drawn. The child leaves the frame
// alone until FrameDone.
struct FrameReady {
    std::int32_t x;
    std::int32_t y;
    std::int32_t w;
    std::int32_t h;
};

struct Pong {
    std::uint32_t seq;
};

// The most bytes of typed text an Unlock carries: 1,024 characters of UTF-8 need at most
// 3 bytes each in UTF-16's units (a character outside the BMP is two units and four bytes).
inline constexpr std::size_t MaxTypedBytes = 4096;

// Child -> guard: the prompt's typed text, for the guard to check. `length` bytes of UTF-8;
// the rest of `text` is zero.
struct Unlock {
    std::uint32_t length;
    char text[MaxTypedBytes];
};
#pragma pack(pop)

static_assert(sizeof(MsgHeader) == 8);
static_assert(sizeof(Configure) == 12);
static_assert(sizeof(Key) == 36);
static_assert(sizeof(Motion) == 8);
static_assert(sizeof(Button) == 12);
static_assert(sizeof(Ping) == 4);
static_assert(sizeof(Hello) == 4);
static_assert(sizeof(FrameReady) == 16);
static_assert(sizeof(Pong) == 4);
static_assert(sizeof(Verdict) == 8);
static_assert(sizeof(PasswordMode) == 260);
static_assert(sizeof(Unlock) == 4 + MaxTypedBytes);

using GuardMessage =
    std::variant<Configure, Key, Motion, Button, Ping, FrameDone, Verdict, PasswordMode>;
using ChildMessage = std::variant<Hello, FrameReady, Pong, Unlock>;

// The largest packet either side sends; a receive buffer one byte larger tells an oversized
// packet from a fitting one.
inline constexpr std::size_t MaxPacketSize = sizeof(MsgHeader) + sizeof(Unlock);

// A message laid out as it travels.
struct Packet {
    std::byte bytes[MaxPacketSize];
    std::size_t size = 0;
    std::span<const std::byte> view() const { return {bytes, size}; }
};

Packet Encode(const GuardMessage& message);
Packet Encode(const ChildMessage& message);

// An Unlock of these bytes; empty when they do not fit.
std::optional<Unlock> MakeUnlock(std::span<const std::byte> typed);
// The typed text an Unlock carries.
inline std::span<const std::byte> TypedText(const Unlock& unlock) {
    return {reinterpret_cast<const std::byte*>(unlock.text), unlock.length};
}
// Overwrites the typed text a message may hold, so that no copy outlives its check.
void Wipe(ChildMessage& message);

// Pure checks over one received packet. Empty when the packet is not exactly one message of
// that direction: short or long packet, header size not matching the packet, unknown type,
// a payload size other than the type's, or field values no sender of this build produces
// (Key text or layout without a NUL, a flag other than 0/1, a button outside 1..5, a Configure
// whose sizes are not positive or whose stride cannot hold a row, an Unlock longer than its
// text or with bytes after it, a Verdict of no known outcome, a PasswordMode name without a
// NUL). `withFd` says whether the packet carried exactly one fd: Configure needs one, every
// other message none.
std::optional<GuardMessage> DecodeFromGuard(std::span<const std::byte> packet, bool withFd);
std::optional<ChildMessage> DecodeFromChild(std::span<const std::byte> packet);

// The frame's size in bytes, or 0 when the Configure is not one the decoder accepts.
std::size_t FrameBytes(const Configure& configure);

// Sending. `wait` false never blocks (the guard must not hang on a child that stops
// reading; a dropped key to a hung child is harmless, the missing Pong replaces it); the
// child sends with `wait` true so that its Unlock is never dropped. `passFd` >= 0 goes along
// by SCM_RIGHTS. SIGPIPE is never raised. The packet built for a child's message is wiped
// once sent (an Unlock's holds the typed text), and so is every packet received.
enum class SendResult { Sent, WouldBlock, Failed };
SendResult Send(int socket, const GuardMessage& message, int passFd = -1, bool wait = false);
SendResult Send(int socket, const ChildMessage& message, bool wait = true);
// Any bytes as one packet, as the two above send theirs: for tests that play a hostile peer.
SendResult SendBytes(int socket, std::span<const std::byte> bytes, int passFd, bool wait);

// Receiving one packet. Fds that come along are taken with CLOEXEC and closed unless they
// belong to the message (Configure's frame). A malformed packet is read and ignored.
enum class ReceiveStatus {
    Message,    // `message` holds it
    Ignored,    // one packet read and thrown away
    WouldBlock, // nothing to read now
    Closed,     // the other end is gone, or the socket failed
};
template <typename MessageT> struct Received {
    ReceiveStatus status = ReceiveStatus::Ignored;
    std::optional<MessageT> message;
    UniqueFd fd; // Configure's frame memfd
};
Received<GuardMessage> ReceiveFromGuard(int socket, bool wait);
Received<ChildMessage> ReceiveFromChild(int socket, bool wait);

// The child's check of a received frame fd: a memfd that cannot shrink (so mapping it never
// faults) and holds at least the frame's bytes.
bool FrameFdFits(int fd, const Configure& configure);

} // namespace pelorix::lock
