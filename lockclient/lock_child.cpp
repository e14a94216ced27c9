#include "lockclient/lock_child.h"

#include "forms/screen.h"
#include "runtime/traps.h"
#include "settings/globals.h"
#include "show/frm_save.h"
#include "show/input_grab.h"
#include "show/show_protection.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorix::lockclient {

namespace {

// How long a starting child waits for the guard's first frame.
constexpr int ConfigureWaitMs = 5000;
// How long a child whose guard has gone may take to end through its normal path.
constexpr int EndAfterGuardGoneMs = 5000;

LockChild* running = nullptr;

// The guard has accepted the password: every show ends as after the prompt's OK, saving its
// settings, before the guard's grace for the child runs out.
void EndShowsAccepted() {
    pwdAccepted = QStringLiteral("True");
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* show = qobject_cast<FrmSave*>(window))
            show->EndAccepted();
}

void Fail(const char* why) {
    std::fprintf(stderr, "pelorix: --lock-child: %s\n", why);
}

bool IsGuardChannel(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

// Qt's off-screen platform takes its screens from a file: one screen of the frame's size,
// windows without frame margins (no window manager draws frames inside the lock). The file is
// a memfd of this process, so nothing on disk is involved.
bool UseOffscreenScreen(QSize size) {
    const QJsonObject screen{{"name", "lock"},
                             {"x", 0},
                             {"y", 0},
                             {"width", size.width()},
                             {"height", size.height()},
                             {"logicalDpi", 96},
                             {"logicalBaseDpi", 96},
                             {"dpr", 1.0}};
    const QJsonObject config{{"synchronousWindowSystemEvents", false},
                             {"windowFrameMargins", false},
                             {"screens", QJsonArray{screen}}};
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    const int fd = ::memfd_create("pelorix-screen", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, json.constData(), size_t(json.size())) != json.size())
        return false;
    // Left open for the QApplication to read; the process keeps it (a few bytes).
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=/proc/self/fd/" + QByteArray::number(fd));
    // The off-screen platform would otherwise try the X display for OpenGL.
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    return true;
}

// The off-screen platform says on every dialog that it cannot raise windows or grab input;
// inside the lock nothing is to be raised or grabbed, so those notes are dropped.
QtMessageHandler passOn = nullptr;
void WithoutPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (passOn)
        passOn(type, context, text);
}

} // namespace

std::optional<ChildStart> PrepareLockChild(int channel) {
    if (channel < 0 || !IsGuardChannel(channel)) {
        Fail("the descriptor is not the lock guard's channel");
        return std::nullopt;
    }
    ::fcntl(channel, F_SETFD, FD_CLOEXEC);
    if (lock::Send(channel, lock::ChildMessage{lock::Hello{lock::ChannelVersion}}) !=
        lock::SendResult::Sent) {
        Fail("the lock guard does not listen");
        return std::nullopt;
    }
    ChildStart start;
    start.channel = channel;
    for (int waited = 0; waited < ConfigureWaitMs;) {
        pollfd p{channel, POLLIN, 0};
        const int step = 100;
        const int ready = ::poll(&p, 1, step);
        waited += step;
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        auto got = lock::ReceiveFromGuard(channel, false);
        if (got.status == lock::ReceiveStatus::Closed) {
            Fail("the lock guard has gone");
            return std::nullopt;
        }
        if (got.status != lock::ReceiveStatus::Message)
            continue;
        if (const auto* ping = std::get_if<lock::Ping>(&*got.message)) {
            lock::Send(channel, lock::ChildMessage{lock::Pong{ping->seq}});
        } else if (const auto* mode = std::get_if<lock::PasswordMode>(&*got.message)) {
            start.mode = *mode;
        } else if (const auto* key = std::get_if<lock::Key>(&*got.message)) {
            if (start.keys.size() < InputRelay::MaxPending)
                start.keys.push_back(*key);
        } else if (const auto* configure = std::get_if<lock::Configure>(&*got.message)) {
            if (!lock::FrameFdFits(got.fd.get(), *configure))
                continue;
            start.configure = *configure;
            start.frame = std::move(got.fd);
            if (!UseOffscreenScreen(QSize(configure->width, configure->height))) {
                Fail("no off-screen platform");
                return std::nullopt;
            }
            if (!passOn)
                passOn = qInstallMessageHandler(WithoutPlatformNotes);
            return start;
        }
    }
    Fail("no frame from the lock guard");
    return std::nullopt;
}

LockChild::LockChild(ChildStart start)
    : channel_(start.channel), notifier_(start.channel, QSocketNotifier::Read),
      composer_([this](const QRect& r) {
          lock::Send(channel_,
                     lock::ChildMessage{lock::FrameReady{r.x(), r.y(), r.width(), r.height()}});
      }),
      relay_([this]() -> QWindow* {
          const std::vector<QWidget*> windows = composer_.stack();
          return windows.empty() ? nullptr : windows.back()->windowHandle();
      }),
      judge_(start.channel, [] { Guarded(EndShowsAccepted); }) {
    running = this;
    judge_.onPasswordMode(start.mode);
    SetPasswordJudge(&judge_);
    // The password is typed into this process.
    ShowProtection::ForbidCoreDumps();
    // The guard holds the display's grab; nothing here may try for one.
    InputGrab::SetHeldByGuard(true);
    if (qEnvironmentVariableIsSet("PELORIX_SHOW_TRACE")) {
        composer_.setTraceWindows(true);
        std::fprintf(stderr, "pelorix: lock child starts at %lld ms\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    }
    configure(start.configure, std::move(start.frame));
    for (const lock::Key& key : start.keys)
        relay_.key(key);
    connect(&notifier_, &QSocketNotifier::activated, this,
            [this] { Guarded([this] { readChannel(); }); });
    // Keys typed before any window could take them go to the first one that can.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            [this] { Guarded([this] { relay_.deliverPending(); }); });
}

LockChild::~LockChild() {
    if (running == this)
        running = nullptr;
    if (CurrentPasswordJudge() == &judge_)
        SetPasswordJudge(nullptr);
}

LockChild* LockChild::current() {
    return running;
}

void LockChild::readChannel() {
    for (int budget = 256; budget > 0; --budget) {
        auto got = lock::ReceiveFromGuard(channel_, false);
        if (got.status == lock::ReceiveStatus::WouldBlock)
            return;
        if (got.status == lock::ReceiveStatus::Closed) {
            guardGone();
            return;
        }
        if (got.status != lock::ReceiveStatus::Message)
            continue;
        std::visit(
            [&](const auto& m) {
                using T = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<T, lock::Ping>)
                    lock::Send(channel_, lock::ChildMessage{lock::Pong{m.seq}});
                else if constexpr (std::is_same_v<T, lock::Configure>)
                    configure(m, std::move(got.fd));
                else if constexpr (std::is_same_v<T, lock::FrameDone>)
                    composer_.frameDone();
                else if constexpr (std::is_same_v<T, lock::Key>)
                    relay_.key(m);
                else if constexpr (std::is_same_v<T, lock::Motion>) {
                    relay_.motion(m);
                    composer_.pointerMoved(QPoint(m.x, m.y));
                } else if constexpr (std::is_same_v<T, lock::Button>) {
                    relay_.button(m);
                    composer_.pointerMoved(QPoint(m.x, m.y));
                } else if constexpr (std::is_same_v<T, lock::Verdict>) {
                    judge_.onVerdict(m);
                } else if constexpr (std::is_same_v<T, lock::PasswordMode>) {
                    judge_.onPasswordMode(m);
                }
            },
            *got.message);
    }
    // More waiting: the notifier fires again, after the events this input caused.
}

void LockChild::configure(const lock::Configure& configure, lock::UniqueFd fd) {
    const QSize before = frame_.size();
    if (!frame_.map(configure, std::move(fd)))
        return;
    if (before.isValid() && before != frame_.size())
        followNewSize(before);
    composer_.setFrame(&frame_);
}

// The show's monitor changed its size: the screen the program sees, and the windows that
// covered it, take the new one.
void LockChild::followNewSize(const QSize& before) {
    ScreenGeometry geometry = Screen();
    geometry.pixels = frame_.size();
    SetScreenOverride(geometry);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->geometry() != QRect(QPoint(0, 0), before))
            continue;
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        window->setGeometry(QRect(QPoint(0, 0), frame_.size()));
    }
}

void LockChild::guardGone() {
    if (gone_)
        return;
    gone_ = true;
    notifier_.setEnabled(false);
    // Nothing is locked any more: end as the session's SIGTERM ends the show, and for good
    // if that takes too long.
    QTimer::singleShot(EndAfterGuardGoneMs, [] { ::_exit(1); });
    ::raise(SIGTERM);
}

} // namespace pelorix::lockclient
