// On a screen of twice the pixel density the image control keeps its design pixels for places,
// grains and movements, and draws at the device's pixels: its picture and its frames have twice
// the pixels of its widget size, painted one for one.
#include "effects/effect.h"
#include "imagecontrol/fx_image.h"
#include "imagecontrol/picture_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

class FXImageHiDpiTest : public QObject {
    Q_OBJECT
  private slots:
    void drawsAtTheDevicesPixels() {
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QTemporaryDir dir;
        QImage source(QSize(96, 64), QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                source.setPixel(x, y, qRgb(x * 2, y * 3, 128));
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(source.save(path, "JPEG", 100));

        QWidget window;
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* control = new FXImage(&window);
        control->setBackdrop(Qt::black);
        control->setDesignSize(QSize(48, 32));
        control->setStage(StageMap::Between(QRect(0, 0, 48, 32), QRect(10, 10, 96, 64)));
        control->Move(0, 0);
        QCOMPARE(control->geometry(), QRect(10, 10, 96, 64));
        QCOMPARE(control->deviceSize(), QSize(192, 128));
        control->setEntryEffect(1);
        control->setEntryGrain(6);
        control->setVisibleProperty(false);
        control->setPictureFile(path);
        control->setVisibleProperty(true);
        // Passes count design pixels: 48 of them, 6 a pass.
        QCOMPARE(control->lastPassCount(), 8);
        const QImage frame = control->frameBuffer();
        QCOMPARE(frame.size(), QSize(192, 128));
        // Drawn for the design at twice its size: the picture's pixels, two for each of its own,
        // scaled once with a smooth filter.
        QVERIFY(std::abs(qRed(frame.pixel(100, 40)) - qRed(source.pixel(50, 20))) < 12);
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.devicePixelRatio(), 2.0);
        QVERIFY(std::abs(qRed(shot.pixel(20 + 100, 20 + 40)) - qRed(frame.pixel(100, 40))) < 3);
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    FXImageHiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fximage_hidpi_test.moc"
