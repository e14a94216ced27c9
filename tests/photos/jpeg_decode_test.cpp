// Decoding a JPEG at the size it is shown: the DCT scale libjpeg is asked for, the scaling down
// as the rows arrive, and the result against Qt's own reader (same size, same picture, every
// EXIF orientation, grey and progressive files, the zoomed size of a panning photo).
#include "photo_fixtures.h"
#include "photos/area_scaler.h"
#include "photos/jpeg_decoder.h"
#include "photos/photo_decoder.h"
#include "photos/photo_fit.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

using namespace pelorix;
using namespace pelorix::test;

namespace {

// Smooth gradients with a few sharp edges: scaling faults show as colour differences.
QImage Scene(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb(255 * x / size.width(), 255 * y / size.height(),
                                (x / 64 + y / 64) % 2 ? 220 : 40));
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 4), Qt::red); // the top-left corner
    return image;
}

// The mean difference of two images' channels, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// What Qt's reader makes of the file, whole, turned upright and scaled smoothly to `size`.
QImage QtReference(const QString& path, QSize size) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A file whose reading fails part way, as on a disk error.
class FailingBuffer : public QBuffer {
  public:
    explicit FailingBuffer(qint64 failAt) : failAt_(failAt) {}

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (pos() >= failAt_)
            return -1;
        return QBuffer::readData(data, std::min(maxSize, failAt_ - pos()));
    }

  private:
    qint64 failAt_;
};

// A CMYK JPEG of one colour, as print work flows write them.
QByteArray CmykJpeg(QSize size) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(size.width()) * 4);
    for (std::size_t x = 0; x < row.size(); x += 4) {
        row[x] = 30;      // cyan
        row[x + 1] = 200; // magenta
        row[x + 2] = 60;  // yellow
        row[x + 3] = 10;  // black
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

} // namespace

class JpegDecodeTest : public QObject {
    Q_OBJECT
  private slots:
    void scaleEighths_data();
    void scaleEighths();
    void zoomedSize_data();
    void zoomedSize();
    void areaAverages_data();
    void areaAverages();
    void matchesQtReader_data();
    void matchesQtReader();
    void everyOrientationUpright_data();
    void everyOrientationUpright();
    void zoomedPhoto();
    void brokenDataGivesNothing();
    void cmykLeftToQt();
    void readErrorGivesNothing_data();
    void readErrorGivesNothing();

  private:
    QTemporaryDir dir_;
};

void JpegDecodeTest::scaleEighths_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<int>("eighths");
    // 24 megapixels: 3/8 is 2250 x 1500, the smallest at or above 1620 x 1080; 5/8 is
    // 3750 x 2500 for 3240 x 2160 (4/8, 3000 x 2000, is short of it).
    QTest::newRow("24 MP at 1080p") << QSize(6000, 4000) << QSize(1620, 1080) << 3;
    QTest::newRow("24 MP at 4K") << QSize(6000, 4000) << QSize(3240, 2160) << 5;
    QTest::newRow("zoomed at 1080p") << QSize(6000, 4000) << QSize(1782, 1188) << 3;
    QTest::newRow("zoomed at 4K") << QSize(6000, 4000) << QSize(3564, 2376) << 5;
    QTest::newRow("an eighth exactly") << QSize(6000, 4000) << QSize(750, 500) << 1;
    QTest::newRow("a pixel more") << QSize(6000, 4000) << QSize(751, 500) << 2;
    QTest::newRow("rounded up by libjpeg") << QSize(6001, 4001) << QSize(751, 501) << 1;
    QTest::newRow("same size") << QSize(640, 480) << QSize(640, 480) << 8;
    QTest::newRow("smaller than shown") << QSize(100, 100) << QSize(200, 200) << 8;
    QTest::newRow("height decides") << QSize(4000, 6000) << QSize(600, 1000) << 2;
}

void JpegDecodeTest::scaleEighths() {
    QFETCH(QSize, stored);
    QFETCH(QSize, wanted);
    QFETCH(int, eighths);
    QCOMPARE(JpegScaleEighths(stored, wanted), eighths);
}

void JpegDecodeTest::zoomedSize_data() {
    QTest::addColumn<QSize>("fitted");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("zoomed");
    QTest::newRow("none") << QSize(1620, 1080) << 1.0 << QSize(1620, 1080);
    QTest::newRow("pan and zoom") << QSize(1620, 1080) << PanZoomScale << QSize(1782, 1188);
    QTest::newRow("rounded up") << QSize(3240, 2161) << PanZoomScale << QSize(3564, 2378);
    QTest::newRow("less than 1") << QSize(100, 50) << 0.5 << QSize(100, 50);
}

void JpegDecodeTest::zoomedSize() {
    QFETCH(QSize, fitted);
    QFETCH(double, zoom);
    QFETCH(QSize, zoomed);
    QCOMPARE(ZoomedSize(fitted, zoom), zoomed);
}

// Rows of one colour channel's values (blue; green and red the same) scaled to `to`.
void JpegDecodeTest::areaAverages_data() {
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<QList<int>>("expected");
    // Three columns into two: each result column covers one and a half source columns.
    QTest::newRow("3 to 2 across")
        << QSize(3, 1) << QList<int>{0, 90, 180} << QSize(2, 1) << QList<int>{30, 150};
    QTest::newRow("3 to 2 down") << QSize(1, 3) << QList<int>{0, 90, 180} << QSize(1, 2)
                                 << QList<int>{30, 150};
    QTest::newRow("checkerboard halved")
        << QSize(4, 2) << QList<int>{0, 255, 0, 255, 255, 0, 255, 0} << QSize(2, 1)
        << QList<int>{128, 128};
    QTest::newRow("same size") << QSize(2, 2) << QList<int>{1, 2, 3, 4} << QSize(2, 2)
                               << QList<int>{1, 2, 3, 4};
    QTest::newRow("all into one") << QSize(5, 1) << QList<int>{10, 20, 30, 40, 50} << QSize(1, 1)
                                  << QList<int>{30};
}

void JpegDecodeTest::areaAverages() {
    QFETCH(QSize, from);
    QFETCH(QList<int>, values);
    QFETCH(QSize, to);
    QFETCH(QList<int>, expected);
    QImage into(to, QImage::Format_ARGB32_Premultiplied);
    into.fill(Qt::transparent);
    AreaScaler scaler(from, into);
    for (int y = 0; y < from.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < from.width(); ++x) {
            const char v = static_cast<char>(values[y * from.width() + x]);
            row += QByteArray(3, v) + '\0';
        }
        QVERIFY(!scaler.done());
        scaler.addRow(reinterpret_cast<const uchar*>(row.constData()));
    }
    QVERIFY(scaler.done());
    QList<int> got;
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x) {
            const QRgb p = into.pixel(x, y);
            QCOMPARE(qAlpha(p), 255);
            QCOMPARE(qRed(p), qBlue(p));
            got << qBlue(p);
        }
    QCOMPARE(got, expected);
}

void JpegDecodeTest::matchesQtReader_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QSize>("wanted");
    QTest::newRow("3/8 and scaled down") << QSize(1600, 1200) << false << false << QSize(500, 375);
    QTest::newRow("an eighth exactly") << QSize(1600, 1200) << false << false << QSize(200, 150);
    QTest::newRow("5/8, odd shape") << QSize(1001, 777) << false << false << QSize(601, 466);
    QTest::newRow("progressive") << QSize(1600, 1200) << true << false << QSize(700, 525);
    QTest::newRow("grey") << QSize(1600, 1200) << false << true << QSize(640, 480);
    QTest::newRow("whole size") << QSize(320, 240) << false << false << QSize(320, 240);
}

void JpegDecodeTest::matchesQtReader() {
    QFETCH(QSize, stored);
    QFETCH(bool, progressive);
    QFETCH(bool, grey);
    QFETCH(QSize, wanted);
    QImage scene = Scene(stored);
    if (grey)
        scene = scene.convertToFormat(QImage::Format_Grayscale8);
    const QString path = dir_.filePath(QStringLiteral("scene.jpg"));
    QVERIFY(WriteBytes(path, JpegOf(scene, progressive)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<QImage> decoded = DecodeJpegAtSize(file, wanted);
    QVERIFY(decoded);
    QCOMPARE(decoded->size(), wanted);
    QCOMPARE(decoded->format(), QImage::Format_ARGB32_Premultiplied);
    QVERIFY(decoded->allGray() == grey);
    // The scaled decoding blurs a little differently from a whole decoding scaled afterwards;
    // a picture shifted, stretched, turned or of other colours would differ by tens.
    const double difference = MeanDifference(*decoded, QtReference(path, wanted));
    QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
}

void JpegDecodeTest::everyOrientationUpright_data() {
    QTest::addColumn<int>("orientation");
    for (int o = 1; o <= 8; ++o)
        QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
}

void JpegDecodeTest::everyOrientationUpright() {
    QFETCH(int, orientation);
    const QString path = dir_.filePath(QStringLiteral("turned.jpg"));
    QVERIFY(WriteBytes(path, WithOrientation(JpegOf(Scene(QSize(1200, 800))), orientation)));
    const QSize area(500, 500);
    const QImage image = DecodePhoto(path, area);
    const QSize upright = orientation >= 5 ? QSize(800, 1200) : QSize(1200, 800);
    QCOMPARE(image.size(), FitInside(upright, area));
    const double difference = MeanDifference(image, QtReference(path, image.size()));
    QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
}

// A photo that pans and zooms is decoded at its zoomed size, so the pan never enlarges it.
void JpegDecodeTest::zoomedPhoto() {
    const QString path = dir_.filePath(QStringLiteral("zoomed.jpg"));
    QVERIFY(WriteBytes(path, JpegOf(Scene(QSize(2400, 1600)))));
    const QSize area(640, 360);
    const QSize fitted = FitInside(QSize(2400, 1600), area);
    QCOMPARE(DecodePhoto(path, area).size(), fitted);
    const QImage zoomed = DecodePhoto(path, area, PanZoomScale);
    QCOMPARE(zoomed.size(), ZoomedSize(fitted, PanZoomScale));
    const double difference = MeanDifference(zoomed, QtReference(path, zoomed.size()));
    QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
}

void JpegDecodeTest::brokenDataGivesNothing() {
    // A whole header and end marker around garbage: libjpeg stops with an error, the decoding
    // gives a null picture and nothing leaks or crashes (the sanitizer build runs this too).
    QByteArray jpeg = JpegOf(Scene(QSize(800, 600)));
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(frame > 0);
    QByteArray broken = jpeg.left(frame + 2) + QByteArray(4, '\x7F') + jpeg.mid(frame + 6);
    QBuffer buffer(&broken);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const std::optional<QImage> decoded = DecodeJpegAtSize(buffer, QSize(400, 300));
    QVERIFY(decoded);
    QVERIFY(decoded->isNull());
    QBuffer text;
    text.setData("not a JPEG at all");
    QVERIFY(text.open(QIODevice::ReadOnly));
    const std::optional<QImage> none = DecodeJpegAtSize(text, QSize(400, 300));
    QVERIFY(none && none->isNull());
}

// libjpeg-turbo gives no BGRA for CMYK: such a file goes to Qt's reader, which still scales
// it while decoding.
void JpegDecodeTest::cmykLeftToQt() {
    const QString path = dir_.filePath(QStringLiteral("cmyk.jpg"));
    QVERIFY(WriteBytes(path, CmykJpeg(QSize(1200, 900))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(DecodeJpegAtSize(file, QSize(400, 300)), std::nullopt);
    const QImage image = DecodePhoto(path, QSize(400, 400));
    QCOMPARE(image.size(), QSize(400, 300));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    const double difference = MeanDifference(image, QtReference(path, image.size()));
    QVERIFY2(difference < 3.0, qPrintable(QString::number(difference)));
}

// A read that fails part way ends the decoding with nothing, also while the rows are being
// scaled on the second thread (a large picture) and when they go straight into the result.
void JpegDecodeTest::readErrorGivesNothing_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::newRow("scaled on its thread") << QSize(700, 525);
    QTest::newRow("scaled in turn") << QSize(300, 225);
    QTest::newRow("at its own size") << QSize(2000, 1500);
}

void JpegDecodeTest::readErrorGivesNothing() {
    QFETCH(QSize, wanted);
    QByteArray jpeg = JpegOf(Scene(QSize(2000, 1500)));
    FailingBuffer failing(jpeg.size() / 2);
    failing.setData(jpeg);
    QVERIFY(failing.open(QIODevice::ReadOnly));
    const std::optional<QImage> decoded = DecodeJpegAtSize(failing, wanted);
    QVERIFY(decoded);
    QVERIFY(decoded->isNull());
    // The same file read whole decodes.
    QBuffer whole(&jpeg);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const std::optional<QImage> image = DecodeJpegAtSize(whole, wanted);
    QVERIFY(image && image->size() == wanted);
}

QTEST_GUILESS_MAIN(JpegDecodeTest)
#include "jpeg_decode_test.moc"
