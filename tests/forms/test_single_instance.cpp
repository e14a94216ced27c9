// The single-instance guard: who is first, activation by caption, and what a crash leaves.
#include "forms/single_instance.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pelorix;

namespace {
// A short grace keeps the refusals quick.
constexpr int GraceMs = 100;
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir runtime_;
    int serial_ = 0;
    QString uniqueName() {
        return QStringLiteral("pelorix-test-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(++serial_);
    }
    QString socketPath(const QString& name) const { return runtime_.filePath(name + ".sock"); }

  private slots:
    void initTestCase() {
        QVERIFY(runtime_.isValid());
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }

    // The instance is the display's: the screens of one X server are one display, Wayland's
    // socket wins where both are set (the lock is the compositor's), and names stay plain
    // file names.
    void nameForDisplay_data() {
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("x11");
        QTest::addColumn<QString>("name");
        QTest::newRow("X display") << ""
                                   << ":0"
                                   << "pelorix-x11-0";
        QTest::newRow("screen of it") << ""
                                      << ":0.1"
                                      << "pelorix-x11-0";
        QTest::newRow("unix socket spelt out") << ""
                                               << "unix:0"
                                               << "pelorix-x11-0";
        QTest::newRow("another display") << ""
                                         << ":1"
                                         << "pelorix-x11-1";
        QTest::newRow("remote host") << ""
                                     << "host.example:10.0"
                                     << "pelorix-x11-host.example-10";
        QTest::newRow("Wayland") << "wayland-0"
                                 << ":0"
                                 << "pelorix-wayland-wayland-0";
        QTest::newRow("none") << ""
                              << ""
                              << "pelorix";
    }
    void nameForDisplay() {
        QFETCH(QString, wayland);
        QFETCH(QString, x11);
        QFETCH(QString, name);
        QCOMPARE(SingleInstance::NameForDisplay(wayland, x11), name);
    }
    void oddDisplayNamesStayFileNames() {
        const QString a =
            SingleInstance::NameForDisplay(QStringLiteral("/run/user/1000/w/../x"), {});
        const QString b =
            SingleInstance::NameForDisplay(QStringLiteral("/run/user/1000/w/.._x"), {});
        for (const QString& n : {a, b}) {
            QVERIFY2(!n.contains(u'/'), qPrintable(n));
            QVERIFY2(n.size() < 60, qPrintable(n));
        }
        QVERIFY(a != b); // made alike by the cleaning, told apart by the hash
    }

    // One process at a time holds a display's screen lock; it is free again once that one ends.
    void screenLockIsHeldOnce() {
        const QString name = uniqueName();
        auto first = std::make_unique<SingleInstance>(name);
        QVERIFY(first->takeScreenLock());
        QVERIFY(first->takeScreenLock()); // its own
        // flock is per open file: a second object in this process stands for a second start.
        SingleInstance second(name);
        QVERIFY(!second.takeScreenLock());
        // The instance lock is another: a lock may start over a running setup.
        QVERIFY(second.becomeFirst());
        first.reset();
        SingleInstance third(name);
        QVERIFY(third.takeScreenLock());
    }

    // A lock that starts over the running instance asks it for the input; the instance acts
    // once it has answered. One without a handler says no.
    void runningInstanceYields_data() {
        QTest::addColumn<bool>("handled");
        QTest::newRow("a show to end") << true;
        QTest::newRow("no handler") << false;
    }
    void runningInstanceYields() {
        QFETCH(bool, handled);
        const QString name = uniqueName();
        SingleInstance first(name);
        int yields = 0;
        if (handled)
            first.setYieldHandler([&yields] { ++yields; });
        QVERIFY(first.becomeFirst());
        // The asking start is another process; its blocking waits run beside this event loop.
        std::future<bool> asked = std::async(std::launch::async, [name] {
            SingleInstance lock(name);
            return lock.askRunningToYield();
        });
        QTRY_VERIFY(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(asked.get(), handled);
        QTRY_COMPARE(yields, handled ? 1 : 0);
    }

    // A start asking the first one to raise a window that is slow to come is told to end: it
    // stops waiting at once.
    void waitForTheAnswerCanBeStopped() {
        const QString name = uniqueName();
        SingleInstance first(name);
        first.setWindowGraceMs(20000);
        QVERIFY(first.becomeFirst());
        SingleInstance second(name);
        QTimer::singleShot(100, &second, [&second] { second.stopWaiting(); });
        QElapsedTimer took;
        took.start();
        QVERIFY(!second.activateRunning(QStringLiteral("Pelorix Screensaver")));
        QVERIFY2(took.elapsed() < 4000, qPrintable(QString::number(took.elapsed())));
    }

    void onlyOneIsFirst() {
        const QString name = uniqueName();
        auto first = std::make_unique<SingleInstance>(name);
        SingleInstance second(name);
        QVERIFY(first->becomeFirst());
        QVERIFY(!second.becomeFirst());
        QVERIFY(QFileInfo::exists(socketPath(name)));
        first.reset();
        QVERIFY(!QFileInfo::exists(socketPath(name)));
        SingleInstance third(name);
        QVERIFY(third.becomeFirst());
    }

    void activation_data() {
        QTest::addColumn<QString>("windowCaption");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("activated");
        QTest::newRow("setup dialog") << "Pelorix Screensaver" << true << true;
        QTest::newRow("show window, other case") << "Pelorix ScreenSaver" << true << true;
        QTest::newRow("other caption") << "Pelorix" << true << false;
        QTest::newRow("hidden window") << "Pelorix Screensaver" << false << false;
        QTest::newRow("no window") << QString() << false << false;
    }
    void activation() {
        QFETCH(QString, windowCaption);
        QFETCH(bool, shown);
        QFETCH(bool, activated);
        const QString name = uniqueName();
        SingleInstance first(name);
        first.setWindowGraceMs(GraceMs);
        QVERIFY(first.becomeFirst());
        std::unique_ptr<QWidget> window;
        if (!windowCaption.isEmpty()) {
            window = std::make_unique<QWidget>();
            window->setWindowTitle(windowCaption);
            window->setVisible(shown);
        }
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.show();
        other.activateWindow();
        SingleInstance second(name);
        QVERIFY(!second.becomeFirst());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(second.activateRunning(QStringLiteral("Pelorix Screensaver")), activated);
        // A refusal comes once the grace is over, not later.
        if (!activated)
            QVERIFY2(clock.elapsed() < GraceMs + 1500,
                     qPrintable(QString::number(clock.elapsed())));
        if (activated)
            QTRY_COMPARE(QApplication::activeWindow(), window.get());
    }

    // Two starts at the same moment: the loser may ask before the winner's window is up; it is
    // found if it comes within the grace.
    void windowShownSoonAfter_data() {
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<bool>("found");
        QTest::newRow("within the grace") << 2000 << true;
        QTest::newRow("after the grace") << 100 << false;
    }
    void windowShownSoonAfter() {
        QFETCH(int, graceMs);
        QFETCH(bool, found);
        const QString name = uniqueName();
        SingleInstance first(name);
        first.setWindowGraceMs(graceMs);
        QVERIFY(first.becomeFirst());
        QWidget window;
        window.setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
        QTimer::singleShot(600, &window, &QWidget::show);
        SingleInstance second(name);
        QVERIFY(!second.becomeFirst());
        QCOMPARE(second.activateRunning(QStringLiteral("Pelorix Screensaver")), found);
    }

    // The first instance turns into the screen lock (by exec) just as a second start asks it:
    // the question goes unanswered and its socket goes, the lock it held stays held, and the
    // lock's show answers a moment later.
    void firstTurnedIntoTheLock() {
        const QString name = uniqueName();
        const QByteArray lockPath = QFile::encodeName(runtime_.filePath(name + ".lock"));
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0);
        QLocalServer turning;
        QVERIFY(turning.listen(socketPath(name)));
        connect(&turning, &QLocalServer::newConnection, this, [&] {
            delete turning.nextPendingConnection();
            turning.close();
        });
        QWidget window;
        window.setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
        window.show();
        SingleInstance show(name);
        QTimer::singleShot(300, this, [&] { show.answerForGuard(); });
        SingleInstance second(name);
        QVERIFY(!second.becomeFirst());
        QVERIFY(second.activateRunning(QStringLiteral("Pelorix Screensaver")));
        QVERIFY(!turning.isListening());
        ::close(lock);
    }

    // The lock's show answers later starts whether or not it could take the lock.
    void showOfTheLockAnswers() {
        const QString name = uniqueName();
        SingleInstance first(name);
        QVERIFY(first.becomeFirst());
        QVERIFY(first.keepLockAcrossExec());
        SingleInstance show(name);
        show.answerForGuard();
        QWidget window;
        window.setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
        window.show();
        SingleInstance later(name);
        QVERIFY(!later.becomeFirst());
        QVERIFY(later.activateRunning(QStringLiteral("Pelorix Screensaver")));
    }

    void noneRunning() {
        SingleInstance lone(uniqueName());
        QVERIFY(!lone.activateRunning(QStringLiteral("Pelorix Screensaver")));
    }

    // A killed instance leaves its socket file behind; the next start must not be blocked.
    void staleSocketRemoved() {
        const QString name = uniqueName();
        const QByteArray path = QFile::encodeName(socketPath(name));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path));
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(socketPath(name)));

        SingleInstance next(name);
        QVERIFY(next.becomeFirst());
        QWidget window;
        window.setWindowTitle(QStringLiteral("Pelorix Screensaver"));
        window.show();
        SingleInstance later(name);
        QVERIFY(!later.becomeFirst());
        QVERIFY(later.activateRunning(QStringLiteral("Pelorix Screensaver")));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
