// The program as the lock's child, against a guard played by the test over a real socket pair
// and a real sealed memfd: what it draws into the shared frame and when, the input it turns
// the guard's messages into, Pings, and Unlock.
#include "drawing/panel_drawing.h"
#include "forms/dialog_zoom.h"
#include "forms/screen.h"
#include "lock/channel.h"
#include "lockclient/guard_judge.h"
#include "lockclient/lock_child.h"
#include "settings/globals.h"
#include "settings/password_record.h"
#include "show/caps_lock_notice.h"
#include "show/frm_get_pwd.h"

#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pelorix;
using namespace pelorix::lockclient;

namespace {

constexpr QRgb Black = 0xff000000;

// A memfd sealed as the guard seals its frames.
lock::UniqueFd MakeFrame(int width, int height) {
    lock::UniqueFd fd(::memfd_create("test-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd || ::ftruncate(fd.get(), off_t(width) * height * 4) != 0 ||
        ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return {};
    return fd;
}

// The guard's side: its end of the channel and its own view of the frame.
class FakeGuard {
  public:
    FakeGuard() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            guard_.reset(fds[0]);
            child_.reset(fds[1]);
        }
    }
    ~FakeGuard() { unmap(); }

    int childEnd() const { return child_.get(); }
    void closeGuardEnd() { guard_.reset(); }

    // The child's start as PrepareLockChild would give it, with a frame of that size.
    ChildStart start(int width, int height) {
        ChildStart s;
        s.channel = child_.get();
        s.configure = {width, height, width * 4};
        s.frame = newFrame(width, height);
        return s;
    }
    // A frame the guard keeps mapped; the child gets a copy of the descriptor.
    lock::UniqueFd newFrame(int width, int height) {
        unmap();
        lock::UniqueFd fd = MakeFrame(width, height);
        bytes_ = size_t(width) * height * 4;
        data_ = ::mmap(nullptr, bytes_, PROT_READ, MAP_SHARED, fd.get(), 0);
        view_ = QImage(static_cast<const uchar*>(data_), width, height, width * 4,
                       QImage::Format_RGB32);
        return lock::UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    }
    QRgb pixel(int x, int y) const { return view_.pixel(x, y); }

    void send(const lock::GuardMessage& message, int fd = -1) {
        QCOMPARE(lock::Send(guard_.get(), message, fd, true), lock::SendResult::Sent);
    }
    void key(std::uint32_t keysym, const char* text, std::uint32_t modifiers = 0) {
        lock::Key k{};
        k.keysym = keysym;
        k.modifiers = modifiers;
        qstrncpy(k.text, text, sizeof k.text);
        k.pressed = 1;
        send(k);
        k.pressed = 0;
        send(k);
    }

    // The next message of type T from the child, handling events meanwhile (the child is in
    // this process); others are dropped. Empty after `ms`.
    template <typename T> std::optional<T> next(int ms = 3000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{guard_.get(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            auto got = lock::ReceiveFromChild(guard_.get(), false);
            if (got.status == lock::ReceiveStatus::Message)
                if (const T* m = std::get_if<T>(&*got.message))
                    return *m;
        }
        return std::nullopt;
    }
    // The frames the child announces until none comes for `quietMs`; then FrameDone.
    int settle(int quietMs = 300) {
        int frames = 0;
        while (next<lock::FrameReady>(quietMs)) {
            ++frames;
            send(lock::FrameDone{});
        }
        return frames;
    }

  private:
    void unmap() {
        view_ = QImage();
        if (data_)
            ::munmap(data_, bytes_);
        data_ = nullptr;
    }

    lock::UniqueFd guard_, child_;
    void* data_ = nullptr;
    size_t bytes_ = 0;
    QImage view_;
};

// Remembers where the pointer moved over it.
class Tracker : public QWidget {
  public:
    using QWidget::QWidget;
    QList<QPoint> moves;

  protected:
    void mouseMoveEvent(QMouseEvent* e) override { moves.append(e->position().toPoint()); }
};

QWidget* Window(const QColor& color, const QRect& geometry, Qt::WindowFlags flags = {}) {
    auto* w = new QWidget(nullptr, flags | Qt::FramelessWindowHint);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setGeometry(geometry);
    w->show();
    return w;
}

} // namespace

class LockChildTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { InitPanelDrawing(); } // the prompt's frames, as start-up does
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
        SetScreenOverride(std::nullopt);
    }

    // Before its QApplication the child says Hello, answers Pings, keeps early keys, and
    // takes the first frame's size for its off-screen screen.
    void prepareTakesTheFirstFrame() {
        FakeGuard guard;
        guard.send(lock::Ping{7});
        lock::Key early{};
        early.pressed = 1;
        early.keysym = 0x61;
        guard.send(early);
        lock::UniqueFd frame = guard.newFrame(300, 200);
        guard.send(lock::Configure{300, 200, 1200}, frame.get());
        const std::optional<ChildStart> start = PrepareLockChild(guard.childEnd());
        QVERIFY(start);
        QCOMPARE(start->configure.width, 300);
        QCOMPARE(start->keys.size(), size_t(1));
        QVERIFY(start->frame);
        const auto hello = guard.next<lock::Hello>(500);
        QVERIFY(hello && hello->version == lock::ChannelVersion);
        const auto pong = guard.next<lock::Pong>(500);
        QVERIFY(pong && pong->seq == 7);
        // The off-screen platform's screen, from a file of this process, and no display.
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        QVERIFY2(platform.startsWith("offscreen:configfile=/proc/self/fd/"), platform);
        QFile config(QString::fromLatin1(platform.mid(platform.indexOf('=') + 1)));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QJsonObject screen =
            QJsonDocument::fromJson(config.readAll()).object()["screens"][0].toObject();
        QCOMPARE(screen["width"].toInt(), 300);
        QCOMPARE(screen["height"].toInt(), 200);
        QVERIFY(!qEnvironmentVariableIsSet("DISPLAY"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    void prepareRefusesWhatIsNoGuard() {
        int pipeFds[2];
        QVERIFY(::pipe2(pipeFds, O_CLOEXEC) == 0);
        QVERIFY(!PrepareLockChild(pipeFds[0]));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        QVERIFY(!PrepareLockChild(-1));
        FakeGuard gone;
        gone.closeGuardEnd();
        QVERIFY(!PrepareLockChild(gone.childEnd()));
    }

    // Every visible window at its place, the later above the earlier, black elsewhere; and
    // nothing written between an announced frame and the guard's FrameDone.
    void drawsTheWindowsIntoTheFrame() {
        FakeGuard guard;
        LockChild child(guard.start(320, 240));
        const auto first = guard.next<lock::FrameReady>();
        QVERIFY(first);
        QCOMPARE(QRect(first->x, first->y, first->w, first->h), QRect(0, 0, 320, 240));
        QCOMPARE(guard.pixel(100, 100), Black);
        guard.send(lock::FrameDone{});

        QWidget* red = Window(Qt::red, QRect(20, 30, 100, 50));
        guard.settle();
        QCOMPARE(guard.pixel(50, 50), QColor(Qt::red).rgb());
        QCOMPARE(guard.pixel(5, 5), Black);
        QCOMPARE(guard.pixel(125, 50), Black);

        QWidget* blue = Window(Qt::blue, QRect(60, 40, 100, 50), Qt::WindowStaysOnTopHint);
        guard.settle();
        QCOMPARE(guard.pixel(100, 60), QColor(Qt::blue).rgb());
        QCOMPARE(guard.pixel(30, 40), QColor(Qt::red).rgb());
        // A plain window shown later stays below one that stays on top.
        QWidget* green = Window(Qt::green, QRect(150, 40, 50, 50));
        guard.settle();
        QCOMPARE(guard.pixel(155, 45), QColor(Qt::blue).rgb());
        QCOMPARE(guard.pixel(170, 85), QColor(Qt::green).rgb());
        delete green;

        blue->hide();
        guard.settle();
        QCOMPARE(guard.pixel(100, 60), QColor(Qt::red).rgb());
        QCOMPARE(guard.pixel(140, 60), Black);

        // Drawn, announced, not yet copied: the frame stays as it is.
        QPalette p = red->palette();
        p.setColor(QPalette::Window, Qt::yellow);
        red->setPalette(p);
        red->update();
        QVERIFY(guard.next<lock::FrameReady>(1000));
        p.setColor(QPalette::Window, Qt::cyan);
        red->setPalette(p);
        red->update();
        QVERIFY(!guard.next<lock::FrameReady>(300));
        QCOMPARE(guard.pixel(50, 50), QColor(Qt::yellow).rgb());
        guard.send(lock::FrameDone{});
        guard.settle();
        QCOMPARE(guard.pixel(50, 50), QColor(Qt::cyan).rgb());

        red->move(200, 150);
        guard.settle();
        QCOMPARE(guard.pixel(50, 50), Black);
        QCOMPARE(guard.pixel(250, 170), QColor(Qt::cyan).rgb());
    }

    // No window manager draws frames inside the lock: a dialog gets a title bar of ours, and
    // its place is black again when it goes.
    void dialogsGetATitleBar() {
        FakeGuard guard;
        LockChild child(guard.start(320, 240));
        QDialog box;
        box.setWindowTitle(QStringLiteral("Box"));
        box.setGeometry(50, 60, 120, 40);
        box.show();
        guard.settle();
        QCOMPARE(guard.pixel(150, 45), 0xff000080u); // the bar, above the dialog
        QCOMPARE(guard.pixel(49, 80), 0xff404040u);  // its border
        QCOMPARE(guard.pixel(150, 35), Black);
        box.hide();
        guard.settle();
        QCOMPARE(guard.pixel(150, 45), Black);
    }

    // A new frame of another size: all of it drawn again, and the windows that covered the
    // screen cover the new one.
    void followsANewFrameSize() {
        FakeGuard guard;
        LockChild child(guard.start(320, 240));
        QWidget* full = Window(Qt::red, QRect(0, 0, 320, 240));
        guard.settle();
        lock::UniqueFd bigger = guard.newFrame(400, 300);
        guard.send(lock::Configure{400, 300, 1600}, bigger.get());
        const auto ready = guard.next<lock::FrameReady>();
        QVERIFY(ready);
        QCOMPARE(QRect(ready->x, ready->y, ready->w, ready->h), QRect(0, 0, 400, 300));
        guard.send(lock::FrameDone{});
        guard.settle();
        QCOMPARE(full->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(Screen().pixels, QSize(400, 300));
        QCOMPARE(guard.pixel(390, 290), QColor(Qt::red).rgb());
        // A frame that does not fit its size is refused; the old one stays.
        lock::UniqueFd small = guard.newFrame(10, 10);
        guard.send(lock::Configure{400, 300, 1600}, small.get());
        QVERIFY(!guard.next<lock::FrameReady>(300));
        QCOMPARE(child.frame().size(), QSize(400, 300));
    }

    void answersPings() {
        FakeGuard guard;
        LockChild child(guard.start(64, 64));
        for (std::uint32_t seq : {1u, 2u, 99u}) {
            guard.send(lock::Ping{seq});
            const auto pong = guard.next<lock::Pong>();
            QVERIFY(pong);
            QCOMPARE(pong->seq, seq);
        }
    }

    // Keys go to the focused widget with Qt's own key, text and modifiers, as from xcb: typing,
    // Backspace, a button's Alt mnemonic, and the default button on Return.
    void keysReachTheFocusedWidget() {
        FakeGuard guard;
        LockChild child(guard.start(320, 240));
        QDialog dialog;
        auto* edit = new QLineEdit(&dialog);
        auto* go = new QPushButton(QStringLiteral("&Go"), &dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(go);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        int goClicks = 0;
        connect(go, &QPushButton::clicked, [&] { ++goClicks; });
        dialog.show();
        QTRY_VERIFY(edit->hasFocus());

        guard.key(0x61, "a");
        guard.key(0xffe1, "");                // Shift alone types nothing
        guard.key(0x42, "B", lock::ModShift); // B
        guard.key(0x31, "1");
        guard.key(0xffb5, "5"); // keypad 5
        QTRY_COMPARE(edit->text(), QStringLiteral("aB15"));
        guard.key(0xff08, "\b");
        QTRY_COMPARE(edit->text(), QStringLiteral("aB1"));
        guard.key(0xff51, ""); // Left
        guard.key(0x78, "x");
        QTRY_COMPARE(edit->text(), QStringLiteral("aBx1"));
        guard.key(0x67, "g", lock::ModAlt); // Alt+G
        QTRY_COMPARE(goClicks, 1);
        QCOMPARE(edit->text(), QStringLiteral("aBx1"));
        guard.key(0xff0d, "\r");
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The wake-up prompt driven through the channel, as the guard passes the keys on.
    void promptThroughTheChannel_data() {
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("ignoreFirstMove");
        QTest::newRow("Return") << 0xff0du << "\r" << 0u << "True" << false;
        QTest::newRow("keypad Enter") << 0xff8du << "\r" << 0u << "True" << false;
        QTest::newRow("Ctrl+O") << 0x6fu << "\x0f" << lock::ModControl << "True" << false;
        QTest::newRow("Alt+O") << 0x6fu << "o" << lock::ModAlt << "True" << false;
        QTest::newRow("Escape") << 0xff1bu << "\x1b" << 0u << "False" << true;
        QTest::newRow("Ctrl+C") << 0x63u << "\x03" << lock::ModControl << "False" << true;
        QTest::newRow("Alt+C") << 0x63u << "c" << lock::ModAlt << "False" << true;
    }
    void promptThroughTheChannel() {
        QFETCH(uint, keysym);
        QFETCH(QString, text);
        QFETCH(uint, modifiers);
        QFETCH(QString, accepted);
        QFETCH(bool, ignoreFirstMove);
        FakeGuard guard;
        LockChild child(guard.start(640, 480));
        ResetGlobals();
        password = PasswordRecord::make(QStringLiteral("Ab 1"), 1000);
        pelorix::ignoreFirstMove = false;
        FrmGetPwd prompt;
        prompt.show();
        QTRY_VERIFY(prompt.txtPwd()->hasFocus());
        guard.key(0x41, "A", lock::ModShift);
        guard.key(0x62, "b");
        guard.key(0x20, " ");
        guard.key(0x31, "1");
        QTRY_COMPARE(prompt.txtPwd()->text(), QStringLiteral("Ab 1"));
        guard.key(keysym, text.toLatin1().constData(), modifiers);
        if (accepted == QLatin1String("True")) {
            // The child only proposes: the text goes to the guard, whose verdict decides.
            const auto unlock = guard.next<lock::Unlock>();
            QVERIFY(unlock);
            QCOMPARE(QByteArray(unlock->text, int(unlock->length)), QByteArray("Ab 1"));
            QVERIFY(prompt.isVisible());
            guard.send(lock::Verdict{std::uint8_t(lock::Outcome::Accepted), {}, 0});
        }
        QTRY_VERIFY(!prompt.isVisible());
        QCOMPARE(pwdAccepted, accepted);
        QCOMPARE(pelorix::ignoreFirstMove, ignoreFirstMove);
    }

    // What the prompt shows for each verdict, and that within the guard's delay it proposes
    // nothing and keeps what was typed.
    void theGuardsVerdictDrivesThePrompt_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<uint>("retryMs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("heldBack");
        QTest::addColumn<bool>("checked");
        QTest::newRow("wrong") << int(lock::Outcome::Wrong) << 4000u
                               << "That was not it.\n\nWrong password. Next try in 4 s." << true
                               << true;
        QTest::newRow("too early") << int(lock::Outcome::TooEarly) << 2500u
                                   << "Locked.\n\nNext try in 3 s." << true << false;
        QTest::newRow("unchecked")
            << int(lock::Outcome::Unchecked) << 0u
            << "Locked.\n\nThe password could not be checked." << false << false;
        QTest::newRow("account refused")
            << int(lock::Outcome::Refused) << 1000u
            << "Locked.\n\nThe password is right, but the account may not log in now." << true
            << true;
    }
    void theGuardsVerdictDrivesThePrompt() {
        QFETCH(int, outcome);
        QFETCH(uint, retryMs);
        QFETCH(QString, shown);
        QFETCH(bool, heldBack);
        QFETCH(bool, checked);
        FakeGuard guard;
        LockChild child(guard.start(640, 480));
        ResetGlobals();
        pwdMessage1 = QStringLiteral("Locked.");
        pwdMessage2 = QStringLiteral("That was not it.");
        FrmGetPwd prompt;
        prompt.show();
        QTRY_VERIFY(prompt.txtPwd()->hasFocus());
        // Text of more than one byte a character arrives as UTF-8.
        prompt.txtPwd()->setText(QStringLiteral("gr\u00fc\u00df"));
        guard.key(0xff0d, "\r");
        const auto unlock = guard.next<lock::Unlock>();
        QVERIFY(unlock);
        QCOMPARE(QByteArray(unlock->text, int(unlock->length)), QByteArray("gr\xc3\xbc\xc3\x9f"));
        QTRY_VERIFY(prompt.lblMsg()->text().endsWith(QStringLiteral("Checking the password...")));
        QVERIFY(prompt.checking());
        // The text waits in the box for the answer, which takes no keys meanwhile.
        QVERIFY(prompt.txtPwd()->isReadOnly());
        guard.key(0x78, "x");
        guard.send(lock::Ping{3});
        QVERIFY(guard.next<lock::Pong>());
        QCOMPARE(prompt.txtPwd()->text(), QStringLiteral("gr\u00fc\u00df"));
        guard.send(lock::Verdict{std::uint8_t(outcome), {}, retryMs});
        QTRY_COMPARE(prompt.lblMsg()->text(), shown);
        QVERIFY(prompt.isVisible());
        QVERIFY(!prompt.txtPwd()->isReadOnly());
        // A checked text is gone; one the guard did not check stays for the next try.
        QCOMPARE(prompt.txtPwd()->text().isEmpty(), checked);
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        prompt.txtPwd()->setText(QStringLiteral("again"));
        guard.key(0xff0d, "\r");
        if (heldBack) {
            QVERIFY(!guard.next<lock::Unlock>(300));
            QCOMPARE(prompt.txtPwd()->text(), QStringLiteral("again"));
        } else {
            QVERIFY(guard.next<lock::Unlock>());
        }
    }

    // The guard says which password it wants; the prompt's heading names the login user.
    void thePromptSaysWhichPasswordItWants() {
        FakeGuard guard;
        ChildStart start = guard.start(640, 480);
        start.mode = lock::PasswordMode{1, {}, "alice"};
        LockChild child(std::move(start));
        ResetGlobals();
        {
            FrmGetPwd prompt;
            QCOMPARE(prompt.label1()->text(), QStringLiteral("Password for alice"));
            QVERIFY(prompt.label1()->fontMetrics().horizontalAdvance(prompt.label1()->text()) <=
                    prompt.label1()->contentsRect().width());
        }
        // A long name takes a smaller face, and where even that is too wide it is cut.
        lock::PasswordMode longName{1, {}, {}};
        qstrncpy(longName.user, "a-rather-long-account-name-of-many-letters", sizeof longName.user);
        guard.send(longName);
        guard.send(lock::Ping{7});
        QVERIFY(guard.next<lock::Pong>());
        {
            FrmGetPwd prompt;
            // Cut at its end where even the smallest face is too wide for it.
            QVERIFY2(prompt.label1()->text().startsWith(QStringLiteral("Password for a-rather")),
                     qPrintable(prompt.label1()->text()));
            QVERIFY(prompt.label1()->text().endsWith(QChar(0x2026)));
            QVERIFY(prompt.label1()->fontMetrics().horizontalAdvance(prompt.label1()->text()) <=
                    prompt.label1()->contentsRect().width());
        }
        guard.send(lock::PasswordMode{0, {}, ""});
        guard.send(lock::Ping{8});
        QVERIFY(guard.next<lock::Pong>());
        FrmGetPwd prompt;
        QCOMPARE(prompt.label1()->text(), QStringLiteral("Password"));
    }

    // The guard's answer goes to the prompt that asked; an acceptance whose prompt has closed
    // meanwhile still ends the show, as the lock ends.
    void anAcceptanceNobodyWaitsForStillEndsTheShow() {
        FakeGuard guard;
        int endings = 0;
        GuardJudge judge(guard.childEnd(), [&] { ++endings; });
        int answers = 0;
        QByteArray typed("secret");
        judge.ask(typed, [&](const PasswordJudge::Answer&) { ++answers; });
        QVERIFY(typed.isEmpty());
        QVERIFY(guard.next<lock::Unlock>());
        judge.onVerdict(lock::Verdict{std::uint8_t(lock::Outcome::Accepted), {}, 0});
        QCOMPARE(answers, 1);
        QCOMPARE(endings, 0);
        typed = "again";
        judge.ask(typed, [&](const PasswordJudge::Answer&) { ++answers; });
        judge.forget();
        judge.onVerdict(lock::Verdict{std::uint8_t(lock::Outcome::Wrong), {}, 1000});
        QCOMPARE(endings, 0);
        QVERIFY(judge.msUntilNextTry() > 900);
        judge.onVerdict(lock::Verdict{std::uint8_t(lock::Outcome::Accepted), {}, 0});
        QCOMPARE(answers, 1);
        QCOMPARE(endings, 1);
    }

    void thePasswordBoxTakes1024Characters() {
        FrmGetPwd prompt;
        prompt.txtPwd()->setText(QString(1500, QLatin1Char('x')));
        QCOMPARE(prompt.txtPwd()->text().size(), 1024);
    }

    // The prompt's Caps Lock notice follows the guard's keys: their Caps Lock bit, and the
    // layout they name. Each key carries the state from before it, as X reports keys: the Caps
    // Lock key's release still says "on" when that release turns it off.
    void capsLockNoticeFromTheGuardsKeys() {
        FakeGuard guard;
        LockChild child(guard.start(640, 480));
        ResetGlobals();
        CapsLockNotice::instance().report(false, QString());
        FrmGetPwd prompt;
        prompt.show();
        QTRY_VERIFY(prompt.txtPwd()->hasFocus());
        QVERIFY(!prompt.lblCaps()->isVisibleTo(&prompt));
        const auto send = [&](std::uint32_t keysym, const char* text, std::uint32_t modifiers,
                              bool pressed, const char* layout) {
            lock::Key k{};
            k.pressed = pressed ? 1 : 0;
            k.keysym = keysym;
            k.modifiers = modifiers;
            qstrncpy(k.text, text, sizeof k.text);
            qstrncpy(k.layout, layout, sizeof k.layout);
            guard.send(k);
        };
        constexpr std::uint32_t CapsLock = 0xffe5;
        send(CapsLock, "", 0, true, "");
        send(CapsLock, "", lock::ModCapsLock, false, "");
        QTRY_VERIFY(prompt.lblCaps()->isVisibleTo(&prompt));
        QCOMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on"));
        send(0x41, "A", lock::ModCapsLock, true, "de");
        QTRY_COMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on (de)"));
        QTRY_COMPARE(prompt.txtPwd()->text(), QStringLiteral("A"));
        send(CapsLock, "", lock::ModCapsLock, true, "de");
        send(0x62, "b", lock::ModCapsLock, true, "de"); // typed while the key is held
        QTRY_COMPARE(prompt.txtPwd()->text(), QStringLiteral("Ab"));
        QVERIFY(prompt.lblCaps()->isVisibleTo(&prompt));
        send(CapsLock, "", lock::ModCapsLock, false, "de");
        QTRY_VERIFY(!prompt.lblCaps()->isVisibleTo(&prompt));
        // Other keys carry the state as it stands.
        send(0x41, "A", lock::ModCapsLock, true, "");
        QTRY_COMPARE(prompt.lblCaps()->text(), QStringLiteral("Caps Lock is on"));
        send(0x61, "a", 0, true, "");
        QTRY_VERIFY(!prompt.lblCaps()->isVisibleTo(&prompt));
    }

    // The pointer moves and clicks at the widget under it, in the window's own coordinates.
    void pointerReachesTheWidgetUnderIt() {
        FakeGuard guard;
        LockChild child(guard.start(320, 240));
        Tracker window(nullptr, Qt::FramelessWindowHint);
        window.setMouseTracking(true);
        window.setGeometry(40, 20, 200, 100);
        auto* button = new QPushButton(QStringLiteral("Press"), &window);
        button->setGeometry(100, 50, 80, 30);
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&] { ++clicks; });
        window.show();
        QTRY_VERIFY(window.isActiveWindow());
        guard.send(lock::Motion{45, 27});
        guard.send(lock::Motion{47, 30});
        QTRY_COMPARE(window.moves, (QList<QPoint>{{5, 7}, {7, 10}}));
        // (40 + 100 + 10, 20 + 50 + 10) is inside the button.
        guard.send(lock::Motion{150, 80});
        guard.send(lock::Button{1, 1, {}, 150, 80});
        guard.send(lock::Button{0, 1, {}, 150, 80});
        QTRY_COMPARE(clicks, 1);
        // A click outside the button, and the wheel, press nothing.
        guard.send(lock::Button{1, 1, {}, 60, 30});
        guard.send(lock::Button{0, 1, {}, 60, 30});
        guard.send(lock::Button{1, 4, {}, 150, 80});
        guard.send(lock::Button{0, 4, {}, 150, 80});
        guard.send(lock::Ping{5});
        QVERIFY(guard.next<lock::Pong>());
        QCOMPARE(clicks, 1);
    }

    // No display server draws the pointer in the lock: the child draws an arrow into the
    // frame wherever the window (or widget) under it shows one, never over the show's blank
    // cursor, and draws its old place again when it moves or goes.
    void pointerDrawnWhereTheWindowShowsOne_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("design size") << 1.0;
        QTest::newRow("at a 4K stage's scale") << 4.5;
    }
    void pointerDrawnWhereTheWindowShowsOne() {
        QFETCH(double, zoom);
        SetDialogZoom(zoom);
        const auto restore = qScopeGuard([] { SetDialogZoom(1.0); });
        FakeGuard guard;
        LockChild child(guard.start(640, 480));
        QWidget* show = Window(Qt::red, QRect(0, 0, 640, 480));
        show->setCursor(Qt::BlankCursor);
        auto* button = new QWidget(show);
        button->setGeometry(400, 20, 200, 150);
        button->setCursor(Qt::ArrowCursor);
        button->show();
        guard.settle();
        const QRgb red = QColor(Qt::red).rgb();
        const QRgb white = QColor(Qt::white).rgb();
        // Where an arrow with its tip at (x, y) may paint, with a margin.
        const auto around = [&](int x, int y) {
            return QRect(x - 3, y - 3, int(15 * zoom) + 6, int(23 * zoom) + 6) &
                   QRect(0, 0, 640, 480);
        };
        // (2, 8) design pixels from the tip lie inside the arrow; its outline is black.
        const auto arrowAt = [&](int x, int y) {
            int outline = 0;
            const QRect r = around(x, y);
            for (int py = r.top(); py <= r.bottom(); ++py)
                for (int px = r.left(); px <= r.right(); ++px)
                    outline += guard.pixel(px, py) == Black;
            return guard.pixel(x + int(2 * zoom), y + int(8 * zoom)) == white && outline >= 10;
        };
        // Nothing of an arrow is left there.
        const auto bareAt = [&](int x, int y) {
            const QRect r = around(x, y);
            for (int py = r.top(); py <= r.bottom(); ++py)
                for (int px = r.left(); px <= r.right(); ++px)
                    if (guard.pixel(px, py) != red)
                        return false;
            return true;
        };
        guard.send(lock::Motion{100, 100});
        guard.settle();
        QVERIFY(bareAt(100, 100));
        // The window under the pointer shows one now (the prompt has come up).
        show->setCursor(Qt::ArrowCursor);
        guard.settle();
        QVERIFY(arrowAt(100, 100));
        // The outline whole, half a pen wide beyond the arrow's edge, also at a large zoom.
        const int halfPen = int(zoom / 2);
        if (halfPen >= 1)
            QCOMPARE(guard.pixel(100 - halfPen, 100 + int(8 * zoom)), Black);
        guard.send(lock::Motion{250, 300});
        guard.settle();
        QVERIFY(bareAt(100, 100));
        QVERIFY(arrowAt(250, 300));
        show->setCursor(Qt::BlankCursor);
        guard.settle();
        QVERIFY(bareAt(250, 300));
        // A widget with a pointer of its own over a window without one.
        guard.send(lock::Motion{420, 30});
        guard.settle();
        QVERIFY(arrowAt(420, 30));
        guard.send(lock::Motion{40, 30});
        guard.settle();
        QVERIFY(bareAt(420, 30));
        QVERIFY(bareAt(40, 30));
        delete show;
    }
};

QTEST_MAIN(LockChildTest)
#include "lock_child_test.moc"
