// The lock's channel: what each side accepts as a message, and fds over the socket.
#include "lock/channel.h"

#include <QTest>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace pelorix::lock;

// Builds packets with Encode() or byte by byte with Raw() and checks which ones the decoders
// accept, first in memory and then over a socket pair. The names give the sender: the child
// decodes with DecodeFromGuard(), the guard with DecodeFromChild(). On the socket a malformed
// packet comes back as Ignored and leaves the next one readable, while Closed means the other side
// has ended. A frame's memory travels as an fd beside its Configure message, and FrameFdFits()
// compares the two.
Q_DECLARE_METATYPE(std::vector<std::byte>)

namespace {

// type and size are what the header claims, payloadBytes is what really follows, so the header can
// be made to lie: Raw(5, 4, 2) claims four bytes and carries two.
std::vector<std::byte> Raw(std::uint32_t type, std::uint32_t size, std::size_t payloadBytes,
                           std::uint8_t fill = 0) {
    std::vector<std::byte> bytes(sizeof(MsgHeader) + payloadBytes, std::byte{fill});
    const MsgHeader header{type, size};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// The header matches the payload's real length, so a decoder can object only to the type or to the
// contents.
template <typename T> std::vector<std::byte> Bytes(MsgType type, const T& payload) {
    auto bytes = Raw(static_cast<std::uint32_t>(type), sizeof(T), sizeof(T));
    std::memcpy(bytes.data() + sizeof(MsgHeader), &payload, sizeof(T));
    return bytes;
}

std::vector<std::byte> Bytes(const Packet& packet) {
    return {packet.bytes, packet.bytes + packet.size};
}

// The count includes the fd that opendir() holds for the listing. It is the same one extra in each
// call, so only differences between two counts mean anything.
int OpenFdCount() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

UniqueFd SealedMemfd(std::size_t bytes) {
    UniqueFd fd(::memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    // The size has to be set before the seals, since F_SEAL_GROW would refuse it afterwards.
    // F_SEAL_SEAL then freezes the set of seals, while writing to the memory stays possible.
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes)) != 0)
        return {};
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    return fd;
}

struct SocketPair {
    UniqueFd guard, child;
    SocketPair() {
        int fds[2];
        // SOCK_SEQPACKET keeps packet borders, so one send is one receive and a wrong length can
        // be noticed. If the call fails, both fds stay empty.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            guard.reset(fds[0]);
            child.reset(fds[1]);
        }
    }
};

// Builds the SCM_RIGHTS block by hand, to attach two fds or to put an fd on a message that must
// not have one.
bool SendWithFds(int socket, const Packet& packet, std::vector<int> fds) {
    iovec iov{const_cast<std::byte*>(packet.bytes), packet.size};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    // CMSG_LEN leaves out the padding that CMSG_SPACE reserves: for one fd on 64-bit Linux, 20
    // bytes against 24.
    cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    return ::sendmsg(socket, &msg, 0) == ssize_t(packet.size);
}

Key TextKey(const char* text) {
    Key key{};
    key.pressed = 1;
    key.keysym = 0x61;
    key.modifiers = ModShift | ModControl;
    // key starts zeroed and at most size - 1 bytes are copied, so the text ends in a NUL even when
    // it is cut.
    std::strncpy(key.text, text, sizeof key.text - 1);
    return key;
}

} // namespace

class ChannelTest : public QObject {
    Q_OBJECT
  private slots:
    void childMessagesTravelWhole();
    void guardMessagesTravelWhole();
    void guardRejectsPackets_data();
    void guardRejectsPackets();
    void childRejectsPackets_data();
    void childRejectsPackets();
    void configureNeedsItsFrameFd();
    void frameSizes_data();
    void frameSizes();
    void frameFdTravelsAndIsChecked();
    void extraFdsAreClosedAndThePacketIgnored();
    void malformedPacketsOnTheSocketAreSkipped();
    void endOfTheOtherSideIsClosed();
    void unlockOfAChildThatLeftInputUnreadArrives();
    void nonBlockingSendToAFullSocketDoesNotHang();
};

void ChannelTest::childMessagesTravelWhole() {
    const std::vector<ChildMessage> messages = {Hello{ChannelVersion}, FrameReady{1, -2, 300, 4},
                                                Pong{0xfffffffe}, Unlock{}};
    for (const auto& message : messages) {
        const auto decoded = DecodeFromChild(Encode(message).view());
        QVERIFY(decoded);
        QCOMPARE(decoded->index(), message.index());
        QCOMPARE(Bytes(Encode(*decoded)), Bytes(Encode(message)));
    }
    QCOMPARE(Encode(ChildMessage{Unlock{}}).size, sizeof(MsgHeader) + sizeof(Unlock));
    // The typed text travels as its bytes, the longest a password box lets through included.
    for (const std::size_t length : {std::size_t{0}, std::size_t{9}, MaxTypedBytes}) {
        std::vector<std::byte> typed(length);
        for (std::size_t i = 0; i < length; ++i)
            typed[i] = std::byte(0x80 | (i % 0x7f));
        const auto unlock = MakeUnlock(typed);
        QVERIFY(unlock);
        const auto back = DecodeFromChild(Encode(ChildMessage{*unlock}).view());
        QVERIFY(back);
        const auto text = TypedText(std::get<Unlock>(*back));
        QVERIFY(std::equal(text.begin(), text.end(), typed.begin(), typed.end()));
    }
    QVERIFY(!MakeUnlock(std::vector<std::byte>(MaxTypedBytes + 1)));
    // What the guard keeps after the check: nothing of the text.
    ChildMessage held{*MakeUnlock(std::vector<std::byte>(12, std::byte{'p'}))};
    Wipe(held);
    const Unlock& wiped = std::get<Unlock>(held);
    QVERIFY(wiped.length == 0 && std::all_of(std::begin(wiped.text), std::end(wiped.text),
                                             [](char c) { return c == 0; }));
    const auto frame =
        std::get<FrameReady>(*DecodeFromChild(Encode(FrameReady{1, -2, 300, 4}).view()));
    QCOMPARE(frame.y, -2);
    QCOMPARE(frame.w, 300);
}

void ChannelTest::guardMessagesTravelWhole() {
    Key key = TextKey("\xc3\xa4");
    key.modifiers |= ModCapsLock;
    std::strncpy(key.layout, "de", sizeof key.layout - 1);
    const auto decoded = DecodeFromGuard(Encode(key).view(), false);
    QVERIFY(decoded);
    const Key back = std::get<Key>(*decoded);
    QCOMPARE(back.keysym, key.keysym);
    QCOMPARE(back.modifiers, ModShift | ModControl | ModCapsLock);
    QCOMPARE(QByteArray(back.text), QByteArray("\xc3\xa4"));
    QCOMPARE(QByteArray(back.layout), QByteArray("de"));

    const auto button = DecodeFromGuard(Encode(Button{1, 5, {}, -7, 9}).view(), false);
    QVERIFY(button);
    QCOMPARE(std::get<Button>(*button).x, -7);
    QVERIFY(DecodeFromGuard(Encode(Motion{3, 4}).view(), false));
    QVERIFY(DecodeFromGuard(Encode(Ping{12}).view(), false));
    QVERIFY(DecodeFromGuard(Encode(FrameDone{}).view(), false));
    const auto verdict = DecodeFromGuard(Encode(Verdict{2, {}, 4000}).view(), false);
    QVERIFY(verdict);
    QCOMPARE(std::get<Verdict>(*verdict).retryMs, 4000u);
    PasswordMode mode{1, {}, "alice"};
    const auto modeBack = DecodeFromGuard(Encode(mode).view(), false);
    QVERIFY(modeBack);
    QCOMPARE(QByteArray(std::get<PasswordMode>(*modeBack).user), QByteArray("alice"));
    const auto configure = DecodeFromGuard(Encode(Configure{640, 480, 2560}).view(), true);
    QVERIFY(configure);
    QCOMPARE(std::get<Configure>(*configure).stride, 2560);
}

void ChannelTest::guardRejectsPackets_data() {
    QTest::addColumn<std::vector<std::byte>>("packet");
    QTest::newRow("empty") << std::vector<std::byte>{};
    QTest::newRow("half a header") << std::vector<std::byte>(4);
    QTest::newRow("unknown type") << Raw(9, 0, 0);
    QTest::newRow("Verdict without payload") << Raw(7, 0, 0);
    QTest::newRow("Verdict of no outcome") << Bytes(MsgType::Verdict, Verdict{0, {}, 0});
    QTest::newRow("Verdict of an unknown outcome") << Bytes(MsgType::Verdict, Verdict{6, {}, 0});
    PasswordMode nameNoNul{};
    nameNoNul.login = 1;
    std::memset(nameNoNul.user, 'a', sizeof nameNoNul.user);
    QTest::newRow("PasswordMode name without NUL") << Bytes(MsgType::PasswordMode, nameNoNul);
    PasswordMode loginTwo{};
    loginTwo.login = 2;
    QTest::newRow("PasswordMode login 2") << Bytes(MsgType::PasswordMode, loginTwo);
    QTest::newRow("Verdict with padding") << Bytes(MsgType::Verdict, Verdict{1, {0, 1, 0}, 0});
    QTest::newRow("child's type") << Raw(104, 0, 0);
    QTest::newRow("Ping without payload") << Raw(5, 0, 0);
    QTest::newRow("Ping claiming more than it has") << Raw(5, 4, 2);
    QTest::newRow("Ping with a byte too many") << Raw(5, 5, 5);
    QTest::newRow("FrameDone with payload") << Raw(6, 4, 4);
    QTest::newRow("longer than any message") << Raw(2, 37, 37);
    QTest::newRow("size overflowing") << Raw(5, 0xfffffffc, 4);
    Key noNul = TextKey("");
    std::memset(noNul.text, 'a', sizeof noNul.text);
    QTest::newRow("Key text without NUL") << Bytes(MsgType::Key, noNul);
    Key layoutNoNul = TextKey("a");
    std::memset(layoutNoNul.layout, 'd', sizeof layoutNoNul.layout);
    QTest::newRow("Key layout without NUL") << Bytes(MsgType::Key, layoutNoNul);
    Key twice = TextKey("a");
    twice.pressed = 2;
    QTest::newRow("Key pressed 2") << Bytes(MsgType::Key, twice);
    QTest::newRow("Button 0") << Bytes(MsgType::Button, Button{1, 0, {}, 0, 0});
    QTest::newRow("Button 6") << Bytes(MsgType::Button, Button{1, 6, {}, 0, 0});
    QTest::newRow("Button pressed 9") << Bytes(MsgType::Button, Button{9, 1, {}, 0, 0});
}

void ChannelTest::guardRejectsPackets() {
    QFETCH(std::vector<std::byte>, packet);
    // Tried with and without an fd, so that no row is refused merely because of the flag.
    QVERIFY(!DecodeFromGuard(packet, false));
    QVERIFY(!DecodeFromGuard(packet, true));
}

void ChannelTest::childRejectsPackets_data() {
    QTest::addColumn<std::vector<std::byte>>("packet");
    QTest::newRow("empty") << std::vector<std::byte>{};
    QTest::newRow("header only, size too big") << Raw(104, 1, 0);
    QTest::newRow("Unlock with payload") << Raw(104, 4, 4, 0xff);
    QTest::newRow("Unlock with trailing bytes") << Raw(104, 0, 3);
    QTest::newRow("guard's Ping type") << Bytes(MsgType::Ping, Ping{1});
    QTest::newRow("Unlock in high bits") << Raw(104 | 0x100, 0, 0);
    QTest::newRow("Pong short") << Raw(103, 3, 3);
    QTest::newRow("FrameReady short") << Raw(102, 12, 12);
    QTest::newRow("Hello of another version") << Bytes(MsgType::Hello, Hello{2});
    Unlock tooLong{};
    tooLong.length = MaxTypedBytes + 1;
    QTest::newRow("Unlock longer than its text") << Bytes(MsgType::Unlock, tooLong);
    Unlock afterText{};
    afterText.length = 3;
    afterText.text[3] = 'x';
    QTest::newRow("Unlock with bytes after its text") << Bytes(MsgType::Unlock, afterText);
    QTest::newRow("type zero") << Raw(0, 0, 0);
}

void ChannelTest::childRejectsPackets() {
    QFETCH(std::vector<std::byte>, packet);
    QVERIFY(!DecodeFromChild(packet));
}

void ChannelTest::configureNeedsItsFrameFd() {
    QVERIFY(!DecodeFromGuard(Encode(Configure{640, 480, 2560}).view(), false));
    // The rule works the other way too: a Ping that brings an fd is refused.
    QVERIFY(!DecodeFromGuard(Encode(Ping{1}).view(), true));
}

void ChannelTest::frameSizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("stride");
    QTest::addColumn<qulonglong>("bytes");
    QTest::newRow("tight") << 640 << 480 << 2560 << qulonglong(2560 * 480);
    // Three pixels of 4 bytes need 12, the stride pads them to 16, and two rows make 32.
    QTest::newRow("padded rows") << 3 << 2 << 16 << qulonglong(32);
    // One pixel less than the 2560 bytes a row needs.
    QTest::newRow("stride short of a row") << 640 << 480 << 2556 << qulonglong(0);
    // Long enough for the single pixel, but 6 is not a multiple of 4.
    QTest::newRow("stride not whole pixels") << 1 << 1 << 6 << qulonglong(0);
    QTest::newRow("zero width") << 0 << 480 << 2560 << qulonglong(0);
    QTest::newRow("negative height") << 640 << -1 << 2560 << qulonglong(0);
    // The width is 536870911 pixels, and times 4 that is exactly 0x7ffffffc, so the stride is
    // right. Only the total, about 4.6e18 bytes, is too much.
    QTest::newRow("over 4 GiB") << 0x7fffffff / 4 << 0x7fffffff << 0x7ffffffc << qulonglong(0);
}

void ChannelTest::frameSizes() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, stride);
    QFETCH(qulonglong, bytes);
    const Configure configure{width, height, stride};
    QCOMPARE(qulonglong(FrameBytes(configure)), bytes);
    // FrameBytes() gives 0 for a size it refuses, and the decoder has to refuse exactly the same
    // ones.
    QCOMPARE(bool(DecodeFromGuard(Encode(configure).view(), true)), bytes > 0);
}

void ChannelTest::frameFdTravelsAndIsChecked() {
    SocketPair pair;
    // 16 pixels of 4 bytes fill the stride of 64, and 8 rows make the 512 bytes mapped below.
    const Configure configure{16, 8, 64};
    UniqueFd frame = SealedMemfd(64 * 8);
    QCOMPARE(Send(pair.guard.get(), configure, frame.get()), SendResult::Sent);
    auto received = ReceiveFromGuard(pair.child.get(), false);
    QCOMPARE(received.status, ReceiveStatus::Message);
    QVERIFY(received.fd);
    // The kernel gives the receiver a descriptor of its own, so the number differs while the
    // sender's is still open.
    QVERIFY(received.fd.get() != frame.get());
    // Close-on-exec belongs to the descriptor and does not travel with it, so the receiving side
    // has to set it anew.
    QVERIFY(::fcntl(received.fd.get(), F_GETFD) & FD_CLOEXEC);
    QVERIFY(FrameFdFits(received.fd.get(), std::get<Configure>(*received.message)));

    // The same memory on both ends.
    void* mine = ::mmap(nullptr, 512, PROT_READ | PROT_WRITE, MAP_SHARED, frame.get(), 0);
    void* theirs = ::mmap(nullptr, 512, PROT_READ, MAP_SHARED, received.fd.get(), 0);
    static_cast<unsigned char*>(mine)[100] = 0x5a;
    QCOMPARE(static_cast<unsigned char*>(theirs)[100], 0x5a);
    ::munmap(mine, 512);
    ::munmap(theirs, 512);

    // Nine rows need 576 bytes, and the memory has 512.
    QVERIFY(!FrameFdFits(received.fd.get(), Configure{16, 9, 64}));
    // The size is right but no seal is set, so the sender could still shrink the memory under a
    // reader's mapping.
    UniqueFd unsealed(::memfd_create("frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    QCOMPARE(::ftruncate(unsealed.get(), 512), 0);
    QVERIFY(!FrameFdFits(unsealed.get(), configure));
}

void ChannelTest::extraFdsAreClosedAndThePacketIgnored() {
    SocketPair pair;
    // Counted after the pair is open, so its two sockets are part of the baseline.
    const int before = OpenFdCount();
    {
        // The sender's own fds close at the end of this block, while the copies in the queued
        // packet live on until the receive. A higher count afterwards can therefore only come from
        // the receiving side.
        UniqueFd a = SealedMemfd(512), b = SealedMemfd(512);
        QVERIFY(SendWithFds(pair.guard.get(), Encode(Configure{16, 8, 64}), {a.get(), b.get()}));
    }
    QCOMPARE(ReceiveFromGuard(pair.child.get(), false).status, ReceiveStatus::Ignored);
    QCOMPARE(OpenFdCount(), before);

    // A child passing an fd to the guard: a Pong with an fd is no Pong, and the fd is closed.
    {
        UniqueFd spare = SealedMemfd(8);
        QVERIFY(SendWithFds(pair.child.get(), Encode(Pong{3}), {spare.get()}));
    }
    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::Ignored);
    QCOMPARE(OpenFdCount(), before);

    // An empty packet reads as the child's end, and an fd sent along with it is closed too.
    {
        UniqueFd spare = SealedMemfd(8);
        QVERIFY(SendWithFds(pair.child.get(), Packet{}, {spare.get()}));
    }
    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::Closed);
    QCOMPARE(OpenFdCount(), before);
}

void ChannelTest::malformedPacketsOnTheSocketAreSkipped() {
    SocketPair pair;
    const auto junk = Raw(104, 0, 40, 0xee); // an Unlock type with a long tail
    QCOMPARE(::send(pair.child.get(), junk.data(), junk.size(), 0), ssize_t(junk.size()));
    // The opposite lie: the header promises 4 bytes and none follow.
    const auto shortUnlock = Raw(104, 4, 0);
    QCOMPARE(::send(pair.child.get(), shortUnlock.data(), shortUnlock.size(), 0),
             ssize_t(shortUnlock.size()));
    QCOMPARE(Send(pair.child.get(), Pong{9}), SendResult::Sent);

    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::Ignored);
    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::Ignored);
    const auto pong = ReceiveFromChild(pair.guard.get(), false);
    QCOMPARE(pong.status, ReceiveStatus::Message);
    QCOMPARE(std::get<Pong>(*pong.message).seq, 9u);
    // An empty queue shows that each malformed packet took exactly one receive and left no rest
    // behind.
    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::WouldBlock);
}

void ChannelTest::endOfTheOtherSideIsClosed() {
    SocketPair pair;
    QCOMPARE(Send(pair.child.get(), Unlock{}), SendResult::Sent);
    pair.child.reset();
    // What was sent before the end still arrives, then the end.
    const auto unlock = ReceiveFromChild(pair.guard.get(), false);
    QCOMPARE(unlock.status, ReceiveStatus::Message);
    QVERIFY(std::holds_alternative<Unlock>(*unlock.message));
    QCOMPARE(ReceiveFromChild(pair.guard.get(), false).status, ReceiveStatus::Closed);
    QCOMPARE(Send(pair.guard.get(), Ping{1}), SendResult::Failed); // and no SIGPIPE
}

void ChannelTest::unlockOfAChildThatLeftInputUnreadArrives() {
    // The child's Unlock, then its exit with the release of the key it unlocked on still
    // unread: the kernel reports the reset before the queued packets, and the Unlock must not
    // be lost behind it (the guard would take the exit for a death and lock on).
    for (const bool wait : {false, true}) {
        SocketPair pair;
        // Must stay unread: without it, closing the child's end would be a plain end and cause no
        // reset.
        QCOMPARE(Send(pair.guard.get(), TextKey("u")), SendResult::Sent);
        QCOMPARE(Send(pair.child.get(), Pong{7}), SendResult::Sent);
        QCOMPARE(Send(pair.child.get(), Unlock{}), SendResult::Sent);
        pair.child.reset();
        // Receiving with and without waiting must both get past the reset to the queued packets.
        const auto pong = ReceiveFromChild(pair.guard.get(), wait);
        QCOMPARE(pong.status, ReceiveStatus::Message);
        QVERIFY(std::holds_alternative<Pong>(*pong.message));
        const auto unlock = ReceiveFromChild(pair.guard.get(), wait);
        QCOMPARE(unlock.status, ReceiveStatus::Message);
        QVERIFY(std::holds_alternative<Unlock>(*unlock.message));
        QCOMPARE(ReceiveFromChild(pair.guard.get(), wait).status, ReceiveStatus::Closed);
    }
}

void ChannelTest::nonBlockingSendToAFullSocketDoesNotHang() {
    SocketPair pair;
    SendResult result = SendResult::Sent;
    // Nobody reads the child's end, so the buffer fills up. The limit ends the loop if Send()
    // keeps reporting Sent, and the comparison then fails.
    for (int i = 0; i < 100000 && result == SendResult::Sent; ++i)
        result = Send(pair.guard.get(), Motion{i, i});
    QCOMPARE(result, SendResult::WouldBlock);
}

QTEST_GUILESS_MAIN(ChannelTest)
#include "channel_test.moc"
