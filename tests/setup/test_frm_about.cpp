// The about box: sized round its picture, closed by OK, a background click or any key.
#include "setup/frm_about.h"
#include "setup_fixture.h"

#include "forms/screen.h"
#include "settings/globals.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

class TestFrmAbout : public QObject {
    Q_OBJECT
  private slots:
    void layout();
    void scales_data();
    void scales();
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

void TestFrmAbout::scales_data() {
    QTest::addColumn<QSize>("picture"); // empty: the shipped one
    QTest::addColumn<int>("twips");     // per pixel
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("image");
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QPoint>("place"); // centred at the design size
    // The control is the picture plus its border; the inside is the box less its one-pixel
    // border. A short picture rises above the inside's top, as the layout has it.
    QTest::newRow("shipped, 96 dpi") << QSize() << 15 << QSize(474, 424) << QPoint(20, 16)
                                     << QPoint(193, 386) << QPoint(285, 189);
    QTest::newRow("200 x 100") << QSize(200, 100) << 15 << QSize(220, 122) << QPoint(9, -5)
                               << QPoint(66, 84) << QPoint(285, 189);
    QTest::newRow("shipped, 120 dpi") << QSize() << 12 << QSize(474, 424) << QPoint(20, 13)
                                      << QPoint(182, 378) << QPoint(228, 140);
}

void TestFrmAbout::scales() {
    QFETCH(QSize, picture);
    QFETCH(int, twips);
    QFETCH(QSize, outer);
    QFETCH(QPoint, image);
    QFETCH(QPoint, button);
    QFETCH(QPoint, place);
    SetupFixture fx;
    SetScreenOverride(ScreenGeometry{QSize(1024, 768), twips, twips});
    QTemporaryDir dir;
    if (picture.isValid()) {
        QImage art(picture, QImage::Format_RGB32);
        art.fill(Qt::darkCyan);
        QVERIFY(art.save(dir.filePath(QStringLiteral("about.jpg")), "JPG"));
        appPath = dir.path() + QLatin1Char('/');
    }
    FrmAbout dlg;
    QCOMPARE(dlg.size(), outer);
    QCOMPARE(Find(dlg, "Image1")->pos(), image);
    QCOMPARE(Find(dlg, "Command1")->pos(), button);
    QCOMPARE(dlg.pos(), place);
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
