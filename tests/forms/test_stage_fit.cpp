// Where the 640 x 480 stage lands on screens of many shapes, and how design pixels map to the
// window's.
#include "forms/stage_fit.h"

#include <QtTest>

using namespace pelorix;

class TestStageFit : public QObject {
    Q_OBJECT

  private slots:
    void fitsLargestCentred_data() {
        QTest::addColumn<QSize>("design");
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<QRect>("stage");
        const QSize stage(640, 480);
        QTest::newRow("design size") << stage << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
        QTest::newRow("4K") << stage << QRect(0, 0, 3840, 2160) << QRect(480, 0, 2880, 2160);
        QTest::newRow("full HD") << stage << QRect(0, 0, 1920, 1080) << QRect(240, 0, 1440, 1080);
        QTest::newRow("1366 x 768") << stage << QRect(0, 0, 1366, 768) << QRect(171, 0, 1024, 768);
        QTest::newRow("5:4, taller than the stage")
            << stage << QRect(0, 0, 1280, 1024) << QRect(0, 32, 1280, 960);
        QTest::newRow("portrait") << stage << QRect(0, 0, 1080, 1920) << QRect(0, 555, 1080, 810);
        QTest::newRow("smaller than the design")
            << stage << QRect(0, 0, 320, 200) << QRect(26, 0, 267, 200);
        QTest::newRow("second monitor's origin")
            << stage << QRect(1920, 100, 1920, 1080) << QRect(2160, 100, 1440, 1080);
        QTest::newRow("odd sizes round, never overflow")
            << stage << QRect(0, 0, 1001, 701) << QRect(33, 0, 935, 701);
        QTest::newRow("text strip")
            << QSize(441, 36) << QRect(0, 0, 3840, 2160) << QRect(0, 923, 3840, 313);
        QTest::newRow("empty monitor") << stage << QRect(10, 10, 0, 0) << QRect(10, 10, 0, 0);
    }
    void fitsLargestCentred() {
        QFETCH(QSize, design);
        QFETCH(QRect, monitor);
        QFETCH(QRect, stage);
        const QRect fitted = FitStage(design, monitor);
        QCOMPARE(fitted, stage);
        if (monitor.isEmpty())
            return;
        QVERIFY(monitor.contains(fitted));
        // One side fills the monitor; the shape is kept to a pixel.
        QVERIFY(fitted.width() == monitor.width() || fitted.height() == monitor.height());
        QVERIFY(std::abs(fitted.width() * design.height() - fitted.height() * design.width()) <=
                std::max(design.width(), design.height()));
    }

    void mapsDesignPixels() {
        // The window's design places: the stage at (106, 0) of a window 853 x 480 design pixels.
        const StageMap map = StageMap::Between(QRect(106, 0, 640, 480), QRect(480, 0, 2880, 2160));
        QCOMPARE(map.scaleX, 4.5);
        QCOMPARE(map.scaleY, 4.5);
        QCOMPARE(map.toWindow(QRect(106, 0, 640, 480)), QRect(480, 0, 2880, 2160));
        // The text strip: 200 to the right of the title, top on the middle line.
        const QRect strip = map.toWindow(QRect(306, 240, 441, 36));
        QCOMPARE(strip, QRect(1380, 1080, 1985, 162));
        // Touching controls stay touching.
        QCOMPARE(map.toWindow(QRect(106, 0, 100, 10)).right() + 1,
                 map.toWindow(QRect(206, 0, 100, 10)).left());
        QCOMPARE(map.toDesign(QPointF(480, 0)), QPointF(106, 0));
        QCOMPARE(map.toDesign(QPointF(3839, 2159)).x(), 106 + 3359 / 4.5);
        QVERIFY(!map.isIdentity());
        QVERIFY(StageMap::Between(QRect(5, 5, 640, 480), QRect(5, 5, 640, 480)).isIdentity());
    }
};

QTEST_GUILESS_MAIN(TestStageFit)
#include "test_stage_fit.moc"
