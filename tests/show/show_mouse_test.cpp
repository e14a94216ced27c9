// When a mouse movement ends the show: the first counted movement is tolerated, a movement
// that keeps a coordinate never counts, the window's last column and row never count, and a
// movement over the title picture stops its transitions.
#include "show_fixture.h"

#include "forms/cursor.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "settings/globals.h"
#include "show/frm_save.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

class ShowMouseTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        SetCursorPosHook([](QPoint) {});
        SetScreenOverride(ScreenGeometry{QSize(800, 600), 15, 15});
    }
    void init() {
        test::ResetShowGlobals(QStringLiteral("/nonexistent/"));
        // A wait is running (as between two steps), so the grace does not wait itself.
        pauseBusy = true;
    }

    void checkMouseMove_data() {
        QTest::addColumn<bool>("grace");
        QTest::addColumn<QPointF>("last");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("graceAfter");
        QTest::addColumn<QPointF>("lastAfter");
        QTest::newRow("first counted movement is tolerated")
            << true << QPointF(12001, 9001) << QPointF(100, 50) << false << false
            << QPointF(100, 50);
        QTest::newRow("second counted movement ends the show")
            << false << QPointF(100, 50) << QPointF(101, 52) << true << false << QPointF(101, 52);
        QTest::newRow("same x never counts")
            << false << QPointF(100, 50) << QPointF(100, 80) << false << false << QPointF(100, 50);
        QTest::newRow("same y never counts")
            << false << QPointF(100, 50) << QPointF(30, 50) << false << false << QPointF(100, 50);
        QTest::newRow("same y never counts, grace kept")
            << true << QPointF(100, 50) << QPointF(30, 50) << false << true << QPointF(100, 50);
        QTest::newRow("x = -1 ends even with the grace pending")
            << true << QPointF(100, 50) << QPointF(-1, 20) << true << true << QPointF(-1, 20);
        QTest::newRow("movement to the park target's numbers does not count")
            << false << QPointF(12001, 9001) << QPointF(12001, 9001) << false << false
            << QPointF(12001, 9001);
    }
    void checkMouseMove() {
        QFETCH(bool, grace);
        QFETCH(QPointF, last);
        QFETCH(QPointF, at);
        QFETCH(bool, ends);
        QFETCH(bool, graceAfter);
        QFETCH(QPointF, lastAfter);
        FrmSave save;
        ignoreFirstMove = grace;
        lastMouseX = float(last.x());
        lastMouseY = float(last.y());
        float x = float(at.x()), y = float(at.y());
        save.CheckMouseMove(x, y);
        QCOMPARE(endShow, ends);
        QCOMPARE(stopNow, ends);
        QCOMPARE(ignoreFirstMove, graceAfter);
        QCOMPARE(lastMouseX, float(lastAfter.x()));
        QCOMPARE(lastMouseY, float(lastAfter.y()));
    }

    // With no other wait running, the grace lasts a second and movements during it are
    // handled as they come.
    void graceWaitsOneSecondWhenNoOtherWaitRuns() {
        FrmSave save;
        pauseBusy = false;
        QElapsedTimer clock;
        clock.start();
        float x = 10, y = 10;
        save.CheckMouseMove(x, y);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 900 && waited < 2000, qPrintable(QString::number(waited)));
        QVERIFY(!endShow);
        QVERIFY(!ignoreFirstMove);
        QVERIFY(!pauseBusy);
    }

    void backgroundMovement_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("counted");
        QTest::newRow("inside") << QPoint(10, 10) << true;
        QTest::newRow("next to the last column") << QPoint(798, 20) << true;
        QTest::newRow("last column") << QPoint(799, 20) << false;
        QTest::newRow("last row") << QPoint(20, 599) << false;
        QTest::newRow("parked corner") << QPoint(799, 599) << false;
    }
    void backgroundMovement() {
        QFETCH(QPoint, at);
        QFETCH(bool, counted);
        FrmSave save;
        ignoreFirstMove = false;
        QCOMPARE(save.size(), QSize(800, 600));
        QMouseEvent move(QEvent::MouseMove, QPointF(at), save.mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&save, &move);
        QCOMPARE(endShow, counted);
    }

    // The stage fitted to a screen of its shape reaches the window's edges: a movement over an
    // image there is the parked pointer's, and does not count either.
    void imageAtTheWindowsEdge_data() {
        QTest::addColumn<QPointF>("at"); // design pixels of FXImage3, which fills 800 x 600
        QTest::addColumn<bool>("counted");
        QTest::newRow("inside") << QPointF(600, 100) << true;
        QTest::newRow("last column") << QPointF(639.5f, 100) << false;
        QTest::newRow("last row") << QPointF(100, 479.3f) << false;
    }
    void imageAtTheWindowsEdge() {
        QFETCH(QPointF, at);
        QFETCH(bool, counted);
        FrmSave save;
        QCOMPARE(save.fxImage(3)->geometry(), QRect(0, 0, 800, 600));
        ignoreFirstMove = false;
        emit save.fxImage(3)->MouseMove(0, 0, float(at.x()), float(at.y()));
        QCOMPARE(endShow, counted);
    }

    // Movements count in design pixels: over the black beside a fitted stage as well.
    void backgroundMovementInDesignPixels() {
        SetScreenOverride(ScreenGeometry{QSize(1600, 600), 15, 15});
        FrmSave save;
        SetScreenOverride(ScreenGeometry{QSize(800, 600), 15, 15});
        QCOMPARE(save.fxImage(1)->geometry(), QRect(400, 0, 800, 600));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), save.mapToGlobal(QPointF(100, 150)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&save, &move);
        QCOMPARE(lastMouseX, 80.0f);
        QCOMPARE(lastMouseY, 120.0f);
    }

    // The chain over the images uses one offset; with it one movement over the title is
    // tolerated like one over the background, and the title's transitions stop.
    void movementOverTheTitleStopsItsEffects() {
        FrmSave save;
        QVERIFY(!save.fxImage(1)->haltSwitch());
        emit save.fxImage(1)->MouseMove(0, 0, 300.f, 200.f);
        QVERIFY(!endShow);
        QVERIFY(!ignoreFirstMove);
        QVERIFY(save.fxImage(1)->haltSwitch());
        for (int n = 1; n <= 4; ++n)
            QVERIFY(!save.fxImage(n)->entrySwitch());
        emit save.fxImage(1)->MouseMove(0, 0, 301.f, 205.f);
        QVERIFY(endShow);
        QVERIFY(stopNow);
    }

    void movementOverAnotherImage_data() {
        QTest::addColumn<int>("image");
        QTest::newRow("FXImage2") << 2;
        QTest::newRow("FXImage3") << 3;
        QTest::newRow("FXImage4") << 4;
    }
    void movementOverAnotherImage() {
        QFETCH(int, image);
        FrmSave save;
        emit save.fxImage(image)->MouseMove(0, 0, 40.f, 30.f);
        QVERIFY(!endShow);
        QVERIFY(!ignoreFirstMove);
        // Only a movement over the title stops the effects.
        QVERIFY(!save.fxImage(1)->haltSwitch());
        QVERIFY(save.fxImage(image)->entrySwitch());
        emit save.fxImage(image)->MouseMove(0, 0, 41.f, 33.f);
        QVERIFY(endShow);
    }

    void anyKeyEndsTheShow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
        QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier);
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier);
    }
    void anyKeyEndsTheShow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        FrmSave save;
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QVERIFY(QCoreApplication::sendEvent(&save, &press));
        QVERIFY(endShow);
    }
};

QTEST_MAIN(ShowMouseTest)
#include "show_mouse_test.moc"
