// On a screen of twice the pixel density (QT_SCALE_FACTOR 2, as Xft.dpi 192 gives on X11) the
// dialogs keep their layout in their own pixels, their drawn frames and their pictures at the
// device's pixels: the banner and the about picture come from their @2x files, the frames are
// two device pixels for each of the dialog's.
#include "setup/frm_about.h"
#include "setup/frm_setup.h"
#include "setup_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace pelorix;
using namespace pelorix::test;

class TestDialogsHiDpi : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void setupDialog() {
        SetupFixture fx;
        FrmSetup dlg;
        // The layout is the design's, in the dialog's own pixels.
        QCOMPARE(dlg.size(), QSize(361, 348));
        const QPixmap banner = Find<QLabel>(dlg, "Image1")->pixmap();
        QCOMPARE(banner.devicePixelRatio(), 2.0);
        QCOMPARE(banner.size(), QSize(680, 132));
        QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(340, 66));
        // The raised border: white on the dialog's first column, two device pixels wide, not
        // one and not blurred into a third.
        const QImage& layer = dlg.persistentLayer();
        QCOMPARE(layer.devicePixelRatio(), 2.0);
        QCOMPARE(layer.size(), dlg.size() * 2);
        for (int x : {0, 1})
            QCOMPARE(layer.pixel(x, 200), qRgb(255, 255, 255));
        QCOMPARE(qAlpha(layer.pixel(2, 200)), 0);
        // The dark grey edge at the right: the last two dialog pixels, four device pixels.
        for (int x : {718, 719, 720, 721})
            QCOMPARE(layer.pixel(x, 200), qRgb(128, 128, 128));
    }

    void aboutBox() {
        SetupFixture fx;
        FrmAbout dlg;
        auto* image = Find<QLabel>(dlg, "Image1");
        QCOMPARE(image->pixmap().devicePixelRatio(), 2.0);
        QCOMPARE(image->pixmap().size(), QSize(866, 704));
        // Sized round the picture at its design size, as on a screen of the design's density.
        QCOMPARE(image->size(), QSize(435, 354));
        QCOMPARE(dlg.size(), QSize(474, 424));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestDialogsHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs_hidpi.moc"
