// A protected show covers every screen but its own with a black window that takes no focus,
// and releases them when it ends. Runs on two offscreen screens side by side.
#include "show/show_protection.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

namespace {

// Finds cover windows from outside ShowProtection, by title among the visible top-level widgets,
// so the tests need not rely on its own count. main() writes a two-screen layout and names it in
// QT_QPA_PLATFORM before it builds the QApplication, since Qt picks its platform there. The tests
// then put a show on the first screen and look for the cover on the second, or read the process
// limits back from the system.
QList<QWidget*> Covers() {
    QList<QWidget*> covers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String("Pelorix cover") && w->isVisible())
            covers << w;
    return covers;
}

} // namespace

class ShowProtectionTest : public QObject {
    Q_OBJECT

  private slots:
    // The next test takes screens 0 and 1 by index, so a layout that failed to load should show up
    // here first.
    void twoScreens() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    void coversEveryOtherScreen() {
        QScreen* own = QGuiApplication::screens().at(0);
        QScreen* other = QGuiApplication::screens().at(1);
        QWidget show;
        show.setGeometry(own->geometry());
        show.show();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        QCOMPARE(show.screen(), own);
        {
            // The inner scope destroys the protection after stop(), so the last check also covers
            // its destructor.
            ShowProtection protection(&show);
            protection.start();
            QVERIFY(protection.running());
            QCOMPARE(protection.coverCount(), 1);
            const QList<QWidget*> covers = Covers();
            QCOMPARE(covers.size(), 1);
            QWidget* cover = covers.first();
            QCOMPARE(cover->geometry(), other->geometry());
            QVERIFY(cover->windowFlags() & Qt::WindowDoesNotAcceptFocus);
            QCOMPARE(cover->focusPolicy(), Qt::NoFocus);
            QCOMPARE(cover->palette().color(QPalette::Window), QColor(Qt::black));
            QVERIFY(cover->testAttribute(Qt::WA_ShowWithoutActivating));
            // Offscreen there is no grab to be had: the show never counts as holding input.
            QVERIFY(!protection.inputHeld());
            protection.stop();
            QVERIFY(Covers().isEmpty());
        }
        QVERIFY(Covers().isEmpty());
    }

    void coreDumpsForbidden() {
        ShowProtection::ForbidCoreDumps();
        QFile limits(QStringLiteral("/proc/self/limits"));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(limits.readAll());
        const qsizetype at = text.indexOf(QLatin1String("Max core file size"));
        QVERIFY(at >= 0);
        // 18 is the length of "Max core file size". Collapsing the padding after it leaves the
        // soft limit, the hard limit and the unit as separate fields.
        const QStringList fields =
            text.mid(at + 18, 60).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY(fields.size() >= 2);
        QCOMPARE(fields.at(0), QStringLiteral("0"));
        // The hard limit must be zero too, or the process could raise the soft one again.
        QCOMPARE(fields.at(1), QStringLiteral("0"));
    }
};

int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.path() + QStringLiteral("/screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
        {"name": "right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
    // Closing flushes the layout to disk, where Qt reads it while the QApplication is built.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    ShowProtectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "show_protection_test.moc"
