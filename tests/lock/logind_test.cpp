// logind's Unlock against a private bus (a dbus-daemon of the test's own) and a stand-in logind
// (fake_logind.py): only logind's signal for our own session counts, also when logind has
// gone by the time the guard reads it.
#include "lock/logind.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <poll.h>

using namespace pelorix::lock;

class LogindTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void onlyLogindsUnlockForOurSessionCounts_data();
    void onlyLogindsUnlockForOurSessionCounts();
    void noBusNoWatch();

  private:
    // Runs the stand-in logind to its end with these arguments.
    bool Send(const QStringList& arguments);
    // Reads the bus until `watch` has taken `count` Unlocks or a second has passed.
    void ProcessUntil(LogindUnlock& watch, int count);

    QTemporaryDir dir_;
    QProcess bus_;
    QString address_;
};

void LogindTest::init() {
    QVERIFY(dir_.isValid());
    address_ = "unix:path=" + dir_.filePath("bus");
    bus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address_,
                               "--print-address=1"});
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon is missing (scripts/install-deps.sh)");
    QTRY_VERIFY(bus_.canReadLine() || bus_.waitForReadyRead(50));
}

void LogindTest::cleanup() {
    bus_.kill();
    bus_.waitForFinished();
}

bool LogindTest::Send(const QStringList& arguments) {
    QProcess logind;
    logind.start("/usr/bin/python3", QStringList{LOCK_FAKE_LOGIND, address_} + arguments);
    return logind.waitForFinished(10000) && logind.exitCode() == 0 &&
           logind.readAllStandardOutput().startsWith("sent");
}

void LogindTest::ProcessUntil(LogindUnlock& watch, int count) {
    QElapsedTimer timer;
    timer.start();
    while (watch.Accepted() < count && timer.elapsed() < 1000) {
        pollfd p{watch.Fd(), watch.Events(), 0};
        ::poll(&p, 1, 20);
        watch.Process();
    }
}

void LogindTest::onlyLogindsUnlockForOurSessionCounts_data() {
    // Runs of the stand-in logind, one after the other, the last of them logind's Unlock for
    // session 7, which the watch must take once; anything before it counted would show as a
    // second.
    QTest::addColumn<QList<QStringList>>("runs");
    QTest::newRow("ours alone") << QList<QStringList>{{"7"}};
    QTest::newRow("other sessions first") << QList<QStringList>{{"8,17,_37,c7"}, {"7"}};
    QTest::newRow("a stranger first") << QList<QStringList>{{"", "--stranger", "7"}, {"7"}};
    QTest::newRow("others and a stranger in one run, then ours")
        << QList<QStringList>{{"70,8", "--stranger", "7"}, {"7"}};
}

void LogindTest::onlyLogindsUnlockForOurSessionCounts() {
    QFETCH(QList<QStringList>, runs);
    auto watch = LogindUnlock::Open("7", address_.toStdString());
    QVERIFY(watch);
    // Every run has ended (logind with it) before the watch reads a thing.
    for (const QStringList& run : runs)
        QVERIFY2(Send(run), qPrintable(run.join(' ')));
    ProcessUntil(*watch, 2);
    QCOMPARE(watch->Accepted(), 1);
    QVERIFY(watch->Process());
}

void LogindTest::noBusNoWatch() {
    QVERIFY(!LogindUnlock::Open("7", "unix:path=" + dir_.filePath("none").toStdString()));
}

QTEST_GUILESS_MAIN(LogindTest)
#include "logind_test.moc"
