// The about box: sized round its picture, closed by OK, a background click or any key.
#include "setup/frm_about.h"
#include "setup_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

class TestFrmAbout : public QObject {
    Q_OBJECT
  private slots:
    void layout();
    void anyKeyCloses_data();
    void anyKeyCloses();
    void clicks();
};

void TestFrmAbout::layout() {
    SetupFixture fx;
    FrmAbout dlg;
    auto* image = Find<QLabel>(dlg, "Image1");
    auto* ok = Find<QPushButton>(dlg, "Command1");
    QCOMPARE(image->size(), QSize(435, 354)); // the 433 x 352 picture and its border
    // 435 x 1.09 and 354 x 1.2 pixels, on the 15-twip grid
    QCOMPARE(dlg.size(), QSize(474, 424));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    const int centre = dlg.width() / 2;
    QVERIFY(std::abs(image->geometry().center().x() - centre) <= 1);
    QVERIFY(std::abs(ok->geometry().center().x() - centre) <= 1);
    // The button's bottom edge 0.35 of its height above the inside's bottom.
    const int gap = (dlg.height() - 1) - (ok->geometry().bottom() + 1);
    QVERIFY2(std::abs(gap - ok->height() * 0.35) <= 1.5, qPrintable(QString::number(gap)));
    QVERIFY(image->geometry().bottom() < ok->geometry().top());
    // Centred at the design size before growing to the right and downwards.
    QCOMPARE(dlg.pos(), QPoint((1024 - 454) / 2, (768 - 390) / 2));
    // Sunken frame round the button: dark grey above it, white below.
    const QImage& layer = dlg.persistentLayer();
    QCOMPARE(layer.pixel(ok->x() + 5, ok->y() - 1) | 0xff000000u, qRgb(128, 128, 128));
    QCOMPARE(layer.pixel(ok->x() + 5, ok->geometry().bottom() + 1) | 0xff000000u,
             qRgb(255, 255, 255));
}

void TestFrmAbout::anyKeyCloses_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("A") << int(Qt::Key_A);
    QTest::newRow("Shift") << int(Qt::Key_Shift);
}

void TestFrmAbout::anyKeyCloses() {
    QFETCH(int, key);
    SetupFixture fx;
    FrmAbout dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyPress(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(!dlg.isVisible());
}

void TestFrmAbout::clicks() {
    SetupFixture fx;
    FrmAbout dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::mouseClick(Find(dlg, "Image1"), Qt::LeftButton); // the picture: nothing
    QVERIFY(dlg.isVisible());
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, QPoint(5, 5)); // the background
    QVERIFY(!dlg.isVisible());
    FrmAbout again;
    again.show();
    QVERIFY(QTest::qWaitForWindowActive(&again));
    QTest::mouseClick(Find(again, "Command1"), Qt::LeftButton);
    QVERIFY(!again.isVisible());
}

QTEST_MAIN(TestFrmAbout)
#include "test_frm_about.moc"
