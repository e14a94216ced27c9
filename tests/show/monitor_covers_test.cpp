// Every monitor but the show's gets a black cover that takes no focus, in an unprotected show
// too; a monitor that shows part of the show's own gets none, as its cover would hide the show.
// Runs on offscreen monitors: the show's, one beside it, a mirror of the show's and a desk-wide
// one that contains both.
#include "show_fixture.h"

#include "forms/cursor.h"
#include "settings/globals.h"
#include "show/frm_save.h"
#include "show/monitor_covers.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

namespace {

QList<QWidget*> Covers() {
    QList<QWidget*> covers;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == QLatin1String(MonitorCovers::Title) && w->isVisible())
            covers << w;
    return covers;
}

QScreen* Named(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name))
            return screen;
    return nullptr;
}

} // namespace

class MonitorCoversTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 4);
        // The offscreen platform lists its monitors by name; the first is the primary one.
        QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("a-show"));
        SetCursorPosHook([](QPoint) {});
    }

    void coversOnlyTheMonitorsBeside() {
        QWidget show;
        show.setGeometry(Named("a-show")->geometry());
        show.show();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        MonitorCovers covers(&show);
        QList<QWidget*> made;
        covers.onCoverMade([&](QWidget* cover) { made << cover; });
        covers.start();
        QCOMPARE(covers.count(), 1);
        QCOMPARE(made.size(), 1);
        QCOMPARE(Covers(), made);
        QWidget* cover = made.first();
        QCOMPARE(cover->geometry(), Named("b-beside")->geometry());
        QVERIFY(cover->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(cover->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(cover->focusPolicy(), Qt::NoFocus);
        QCOMPARE(cover->palette().color(QPalette::Window), QColor(Qt::black));
        int gone = 0;
        covers.onCoverGone([&](QWidget*) { ++gone; });
        covers.stop();
        QCOMPARE(gone, 1);
        QVERIFY(Covers().isEmpty());
    }

    // The show covers the other monitors whether or not it is protected, and gives them back
    // when it closes.
    void unprotectedShowCoversTheOthers() {
        test::ResetShowGlobals(QStringLiteral("/nonexistent/"));
        tmrSpeed = 20;
        {
            FrmSave save;
            save.show();
            QVERIFY(QTest::qWaitForWindowExposed(&save));
            QTRY_COMPARE(Covers().size(), 1);
            QCOMPARE(Covers().first()->geometry(), Named("b-beside")->geometry());
            // As a key does: the show loop asks for the close.
            endShow = true;
            QTRY_VERIFY(!save.isVisible());
            QVERIFY(Covers().isEmpty());
        }
        QVERIFY(Covers().isEmpty());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.path() + QStringLiteral("/screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [
        {"name": "a-show", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
        {"name": "b-beside", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
        {"name": "c-mirror", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},
        {"name": "d-desk", "x": 0, "y": 0, "width": 1824, "height": 768, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    MonitorCoversTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "monitor_covers_test.moc"
