#include "single_instance.h"

#include "runtime/traps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelorix {

namespace {

constexpr int AnswerTimeoutMs = 5000;
// A start that lost the race for the lock may find the winner not yet listening.
constexpr int ConnectTimeoutMs = 3000;
// How often a start tries again when the first instance went away without an answer.
constexpr int MaxReconnects = 3;
constexpr qsizetype MaxRequest = 4096;
constexpr int WindowPollMs = 50;

const QByteArray ActivateRequest("activate ");
const QByteArray YieldRequest("yield");
const QByteArray AnswerDone("ok\n");
const QByteArray AnswerNone("none\n");

// A folder only this user can enter: XDG_RUNTIME_DIR, or /tmp/pelorix-<uid>.
QString PrivateFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::getuid())
        return QString::fromLocal8Bit(runtime);
    const QByteArray fallback = "/tmp/pelorix-" + QByteArray::number(::getuid());
    ::mkdir(fallback.constData(), 0700);
    if (::lstat(fallback.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        ::chmod(fallback.constData(), 0700);
        return QString::fromLocal8Bit(fallback);
    }
    return {}; // someone else owns it: no guard rather than one another user controls
}

QString LockPath(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

// The name's characters as a file name takes them; a long or odd one is shortened to a hash.
QString FileNamePart(const QString& text) {
    QString out;
    for (QChar c : text)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u'.'
                   ? c
                   : QChar(u'_');
    constexpr int Longest = 40;
    if (out.size() > Longest || out != text)
        out =
            out.left(16) + u'-' +
            QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(16));
    return out;
}

// Opens and flocks a file in the private folder; -1 when another process holds it (errno
// EWOULDBLOCK) or it cannot be had.
int TakeFlock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Whether some process holds the lock, that is, whether an instance runs or is starting.
bool LockHeld(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QWidget* TopLevelWithCaption(const QString& caption) {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets) {
        if (w->isVisible() && w->windowTitle().compare(caption, Qt::CaseInsensitive) == 0)
            return w;
    }
    return nullptr;
}

void Reply(QLocalSocket* socket, const QByteArray& reply) {
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}

// A start that raced this one may ask before this one's window is up: it gets a short grace.
void ActivateWhenShown(QPointer<QLocalSocket> socket, const QString& caption, int triesLeft) {
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    if (QWidget* w = TopLevelWithCaption(caption)) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        Reply(socket, AnswerDone);
    } else if (triesLeft <= 0) {
        Reply(socket, AnswerNone);
    } else {
        QTimer::singleShot(WindowPollMs, socket, [socket, caption, triesLeft] {
            Guarded([&] { ActivateWhenShown(socket, caption, triesLeft - 1); });
        });
    }
}

void Answer(QLocalSocket* socket, int graceMs, const std::function<void()>& yield) {
    if (socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QByteArray line = socket->readLine(MaxRequest).trimmed();
    if (line == YieldRequest) {
        // Handled once this answer is out: it may end a modal show, whose loop this runs in.
        if (yield)
            QTimer::singleShot(0, QCoreApplication::instance(), [yield] { Guarded(yield); });
        Reply(socket, yield ? AnswerDone : AnswerNone);
        return;
    }
    if (!line.startsWith(ActivateRequest)) {
        Reply(socket, AnswerNone);
        return;
    }
    ActivateWhenShown(socket, QString::fromUtf8(line.mid(ActivateRequest.size())),
                      graceMs / WindowPollMs);
}

} // namespace

// The name the lock's guard was started with: its child has no display of its own.
constexpr auto GuardInstanceVariable = "PELORIX_INSTANCE";

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    if (name_.isEmpty())
        name_ = qEnvironmentVariable(GuardInstanceVariable);
    if (name_.isEmpty())
        name_ = NameForDisplay(qEnvironmentVariable("WAYLAND_DISPLAY"),
                               qEnvironmentVariable("DISPLAY"));
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
    for (int fd : {lockFd_, screenLockFd_})
        if (fd >= 0)
            ::close(fd); // releases the lock
}

QString SingleInstance::NameForDisplay(const QString& waylandDisplay, const QString& x11Display) {
    const QString base = QStringLiteral("pelorix");
    if (!waylandDisplay.isEmpty())
        return base + QStringLiteral("-wayland-") + FileNamePart(waylandDisplay);
    // "host:display.screen": every screen of one server is one display; the local socket may
    // be spelt with or without "unix".
    const qsizetype colon = x11Display.lastIndexOf(u':');
    if (colon < 0)
        return base;
    QString host = x11Display.left(colon);
    if (host == QLatin1String("unix"))
        host.clear();
    const QString number = x11Display.mid(colon + 1).section(u'.', 0, 0);
    return base + QStringLiteral("-x11-") +
           FileNamePart(host.isEmpty() ? number : host + u'-' + number);
}

bool SingleInstance::takeScreenLock() {
    if (screenLockFd_ >= 0)
        return true;
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return true; // no private folder: as with the instance, no guard rather than a shared one
    screenLockFd_ = TakeFlock(folder + u'/' + name_ + QStringLiteral(".screen-lock"));
    return screenLockFd_ >= 0 || errno != EWOULDBLOCK;
}

bool SingleInstance::becomeFirst() {
    if (server_)
        return true;
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return true;
    // The lock decides who is first; the kernel drops it when its holder dies, so a
    // killed instance never blocks the next start.
    const QByteArray lockPath = QFile::encodeName(LockPath(folder, name_));
    lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        if (err == EWOULDBLOCK)
            return false;
    }
    if (lockFd_ < 0) {
        // No lock to be had: fall back on the socket alone.
        QLocalSocket probe;
        probe.connectToServer(folder + QLatin1Char('/') + name_ + ".sock");
        if (probe.waitForConnected(500))
            return false;
    }
    listen(folder);
    return true;
}

bool SingleInstance::keepLockAcrossExec() {
    qputenv(GuardInstanceVariable, name_.toUtf8());
    bool kept = true;
    for (int fd : {lockFd_, screenLockFd_}) {
        if (fd < 0)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        kept = flags >= 0 && ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0 && kept;
    }
    return kept;
}

void SingleInstance::answerForGuard() {
    if (server_)
        return;
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return;
    // Free only if the guard let go of the lock it inherited, or never had it.
    lockFd_ = TakeFlock(LockPath(folder, name_));
    if (lockFd_ < 0) {
        // Held by the guard, or by the instance the lock was started over, which answers on
        // (its window stays behind the lock).
        QLocalSocket other;
        other.connectToServer(folder + u'/' + name_ + ".sock");
        if (other.waitForConnected(500))
            return;
    }
    listen(folder);
}

void SingleInstance::stopWaiting() {
    if (waiting_)
        waiting_->quit();
}

bool SingleInstance::askRunningToYield() {
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return false;
    QLocalSocket other;
    other.connectToServer(folder + u'/' + name_ + ".sock");
    if (!other.waitForConnected(500))
        return false;
    other.write(YieldRequest + '\n');
    if (!other.waitForBytesWritten(500) || !other.waitForReadyRead(1000))
        return false;
    return other.readLine(MaxRequest) == AnswerDone;
}

void SingleInstance::listen(const QString& folder) {
    const QString socketPath = folder + QLatin1Char('/') + name_ + ".sock";
    // Holding the lock (or running for the guard that holds it), any socket file left is
    // stale: a killed instance's, or a dead child's.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath))
        return; // still the only instance; later starts just will not find us
    connect(server_, &QLocalServer::newConnection, this, [this] {
        Guarded([this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                auto answerWhenReady = [this, socket, graceMs = windowGraceMs_] {
                    Guarded([this, socket, graceMs] {
                        if (socket->canReadLine() || socket->bytesAvailable() >= MaxRequest)
                            Answer(socket, graceMs, yieldHandler_);
                    });
                };
                connect(socket, &QLocalSocket::readyRead, socket, answerWhenReady);
                answerWhenReady();
            }
        });
    });
}

bool SingleInstance::activateRunning(const QString& caption) {
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return false;
    const QString socketPath = folder + QLatin1Char('/') + name_ + ".sock";
    const QString lockPath = LockPath(folder, name_);
    // An event loop rather than blocking waits, so that the answering side may even live
    // in this same thread.
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray answer;
    bool connected = false;
    bool finished = false;
    const auto finish = [&] {
        finished = true;
        loop.quit();
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QTimer retry;
    retry.setSingleShot(true);
    // These run inside the event loop: a failure in one ends the wait, never the program.
    const auto guarded = [&](auto body) {
        return [&, body] {
            bool failed = true;
            Guarded([&] {
                body();
                failed = false;
            });
            if (failed)
                finish();
        };
    };
    QObject::connect(&deadline, &QTimer::timeout, &loop, finish);
    QObject::connect(&retry, &QTimer::timeout, &socket,
                     guarded([&] { socket.connectToServer(socketPath); }));
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, guarded([&] {
        if (connected)
            return;
        if (LockHeld(lockPath))
            retry.start(50); // it is starting and not yet listening
        else
            finish();
    }));
    QObject::connect(&socket, &QLocalSocket::connected, &loop, guarded([&] {
        connected = true;
        deadline.start(AnswerTimeoutMs);
        socket.write(ActivateRequest + caption.toUtf8() + '\n');
    }));
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, guarded([&] {
        answer += socket.readAll();
        if (answer.contains('\n'))
            finish();
    }));
    int reconnects = MaxReconnects;
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, guarded([&] {
        answer += socket.readAll();
        // Gone without an answer while the lock is still held: the first instance has turned
        // into the screen lock, whose show answers once it listens.
        if (!answer.contains('\n') && reconnects-- > 0 && LockHeld(lockPath)) {
            connected = false;
            answer.clear();
            deadline.start(ConnectTimeoutMs);
            retry.start(50);
            return;
        }
        finish();
    }));
    deadline.start(ConnectTimeoutMs);
    socket.connectToServer(socketPath);
    if (!finished) {
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
    }
    return answer == AnswerDone;
}

} // namespace pelorix
