// Whether the desktop lets the guard lock it, as the setup's preview asks: on X always; on a
// Wayland compositor only when the guard's probe says so, and no when the guard cannot run,
// fails or does not answer.
#include "lockclient/guard_start.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace pelorix::lockclient;

class GuardProbeTest : public QObject {
    Q_OBJECT
  private slots:
    void probe_data();
    void probe();
};

void GuardProbeTest::probe_data() {
    QTest::addColumn<QByteArray>("waylandDisplay"); // empty: not set
    QTest::addColumn<QByteArray>("guardScript");    // empty: no guard at all
    QTest::addColumn<bool>("lets");
    QTest::addColumn<bool>("probed");
    // The script notes its arguments in "asked" beside itself, so the folder shows both that it
    // ran and how. Exit code 0 stands for yes, 1 for no.
    const QByteArray yes = "echo \"$@\" >\"$(dirname \"$0\")/asked\"; exit 0";
    const QByteArray no = "echo \"$@\" >\"$(dirname \"$0\")/asked\"; exit 1";
    QTest::newRow("X: no probe") << QByteArray() << no << true << false;
    QTest::newRow("Wayland, the guard can lock") << QByteArray("wayland-1") << yes << true << true;
    QTest::newRow("Wayland, it cannot") << QByteArray("wayland-1") << no << false << true;
    QTest::newRow("Wayland, no guard") << QByteArray("wayland-1") << QByteArray() << false << false;
    QTest::newRow("Wayland, the guard crashes")
        << QByteArray("wayland-1") << QByteArray("kill -SEGV $$") << false << false;
    // exec puts sleep in the shell's own process, so ending that process ends the sleep too.
    QTest::newRow("Wayland, the guard does not answer")
        << QByteArray("wayland-1") << QByteArray("exec sleep 30") << false << false;
}

void GuardProbeTest::probe() {
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, guardScript);
    QFETCH(bool, lets);
    QFETCH(bool, probed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!guardScript.isEmpty()) {
        QFile guard(folder.filePath(QLatin1String(GuardProgramName)));
        QVERIFY(guard.open(QIODevice::WriteOnly));
        guard.write("#!/bin/sh\n" + guardScript + "\n");
        // Closed before the probe: this flushes the script, and Linux refuses to execute a file
        // still open for writing.
        guard.close();
        guard.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray saved = qgetenv("WAYLAND_DISPLAY");
    if (waylandDisplay.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", waylandDisplay);
    const bool answer = DesktopLetsProgramsLock(folder.path());
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the row's value to later rows. A null array means the variable was unset, an empty one that
    // it was set to nothing.
    if (saved.isNull())
        qunsetenv("WAYLAND_DISPLAY");
    else
        qputenv("WAYLAND_DISPLAY", saved);
    QCOMPARE(answer, lets);
    QFile asked(folder.filePath(QStringLiteral("asked")));
    QCOMPARE(asked.exists(), probed);
    if (probed) {
        QVERIFY(asked.open(QIODevice::ReadOnly));
        QCOMPARE(asked.readAll().trimmed(), QByteArray("--probe"));
    }
}

QTEST_GUILESS_MAIN(GuardProbeTest)
#include "guard_probe_test.moc"
