// How big the hidden show window is made for a foreign window of a given size.
#include "integration/embedded_view.h"

#include <QtTest>

using pelorix::EmbeddedView;

class TestEmbeddedView : public QObject {
    Q_OBJECT
  private slots:
    void showSize_data();
    void showSize();
};

void TestEmbeddedView::showSize_data() {
    QTest::addColumn<QSize>("host");
    QTest::addColumn<QSize>("show");
    QTest::newRow("full screen") << QSize(1920, 1080) << QSize(1920, 1080);
    QTest::newRow("exactly the pictures") << QSize(640, 480) << QSize(640, 480);
    // The daemon's settings preview: enlarged in its own aspect until 640 x 480 fit.
    QTest::newRow("preview 4:3") << QSize(320, 240) << QSize(640, 480);
    QTest::newRow("preview wide") << QSize(400, 200) << QSize(960, 480);
    QTest::newRow("preview tall") << QSize(200, 300) << QSize(640, 960);
    QTest::newRow("narrow only") << QSize(600, 1000) << QSize(640, 1067);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(640, 640);
    QTest::newRow("empty") << QSize(0, 0) << QSize(640, 480);
}

void TestEmbeddedView::showSize() {
    QFETCH(QSize, host);
    QFETCH(QSize, show);
    const QSize size = EmbeddedView::ShowSizeFor(host);
    QCOMPARE(size, show);
    // The pictures always fit.
    QVERIFY(size.width() >= 640 && size.height() >= 480);
}

QTEST_GUILESS_MAIN(TestEmbeddedView)
#include "test_embedded_view.moc"
