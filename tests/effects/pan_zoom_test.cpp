// The pan and zoom of a photo at rest: its crops stay inside the photo, keep the shape of the
// photo's place, zoom by at most a tenth without enlarging a photo pixel, drift the way asked,
// and are drawn by a bilinear filter that is exact on a linear ramp.
#include "effects/pan_zoom.h"

#include <QImage>
#include <QtTest>

#include <cmath>

using namespace pelorix;

namespace {

// Red rises with x, green with y, blue is constant: a bilinear filter reproduces such ramps
// exactly, and no pixel is black.
QImage Ramp(QSize size) {
    QImage ramp(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(ramp.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / std::max(1, size.width() - 1),
                           y * 255 / std::max(1, size.height() - 1), 200);
    }
    return ramp;
}

bool Inside(const QRectF& crop, QSize photo) {
    constexpr double slack = 1e-6;
    return crop.left() >= -slack && crop.top() >= -slack && crop.right() <= photo.width() + slack &&
           crop.bottom() <= photo.height() + slack;
}

} // namespace

class PanZoomTest : public QObject {
    Q_OBJECT
  private slots:
    void cropsStayInsideAndKeepTheShape_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("place");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("zoomIn");
        const QList<std::pair<QSize, QSize>> sizes{
            {QSize(880, 660), QSize(800, 600)},    // fills the screen
            {QSize(880, 294), QSize(800, 267)},    // a wide photo on a black band
            {QSize(440, 660), QSize(400, 600)},    // a portrait one
            {QSize(4224, 2376), QSize(3840, 2160)} // 4K
        };
        for (const auto& [photo, place] : sizes)
            for (int direction = 0; direction < PanDirections; ++direction)
                for (bool zoomIn : {true, false})
                    QTest::addRow("%dx%d dir %d %s", photo.width(), photo.height(), direction,
                                  zoomIn ? "in" : "out")
                        << photo << place << direction << zoomIn;
    }
    void cropsStayInsideAndKeepTheShape() {
        QFETCH(QSize, photo);
        QFETCH(QSize, place);
        QFETCH(int, direction);
        QFETCH(bool, zoomIn);
        const PanZoom pan = ChoosePanZoom(photo, place, direction, zoomIn);
        const double shape = double(place.width()) / place.height();
        for (int i = 0; i <= 20; ++i) {
            const QRectF crop = pan.at(i / 20.0);
            QVERIFY2(Inside(crop, photo), qPrintable(QStringLiteral("step %1").arg(i)));
            QVERIFY(std::abs(crop.width() / crop.height() - shape) < 1e-9 * shape + 1e-9);
            // A photo pixel is never enlarged on the screen.
            QVERIFY(crop.width() >= place.width() - 1e-6);
        }
        const QRectF large = zoomIn ? pan.from : pan.to;
        const QRectF small = zoomIn ? pan.to : pan.from;
        const double zoom = large.width() / small.width();
        QVERIFY2(zoom > 1.05 && zoom <= PanZoomMost + 1e-9, qPrintable(QString::number(zoom)));
        // The small crop lies towards the direction (0 up, 2 right, 4 down, 6 left).
        const QPointF moved = small.center() - large.center();
        const double angle = direction * 2 * M_PI / PanDirections;
        const double alongX = std::sin(angle), alongY = -std::cos(angle);
        QVERIFY(moved.x() * alongX >= -1e-9 && moved.y() * alongY >= -1e-9);
        QVERIFY(std::abs(alongX) < 1e-9 || std::abs(moved.x()) > 1);
        QVERIFY(std::abs(alongY) < 1e-9 || std::abs(moved.y()) > 1);
    }

    // Without room to zoom (a photo no larger than its place) the pan stands still.
    void noRoomNoMotion() {
        const PanZoom pan = ChoosePanZoom(QSize(800, 600), QSize(800, 600), 3, true);
        QCOMPARE(pan.from, QRectF(0, 0, 800, 600));
        QCOMPARE(pan.to, pan.from);
        QCOMPARE(ChoosePanZoom(QSize(), QSize(800, 600), 0, true).from, QRectF());
    }

    // The ends are the chosen crops, and the motion starts and stops gently: the first and last
    // twentieths move far less than one in the middle.
    void easedFromEndToEnd() {
        const PanZoom pan = ChoosePanZoom(QSize(880, 660), QSize(800, 600), 1, true);
        QCOMPARE(pan.at(0), pan.from);
        QCOMPARE(pan.at(1), pan.to);
        QCOMPARE(pan.at(-3), pan.from);
        QCOMPARE(pan.at(7), pan.to);
        auto step = [&](double t) { return std::abs(pan.at(t + 0.05).left() - pan.at(t).left()); };
        QVERIFY(step(0) < step(0.475) / 4);
        QVERIFY(step(0.95) < step(0.475) / 4);
    }

    // A bilinear filter is exact on a ramp: each drawn pixel has the colour of the photo at its
    // centre's place in the crop, to within rounding.
    void drawsTheCropBilinearly_data() {
        QTest::addColumn<QRectF>("crop");
        QTest::newRow("whole, smaller") << QRectF(0, 0, 880, 660);
        QTest::newRow("pushed, one to one") << QRectF(61.5, 13.25, 800, 600);
        QTest::newRow("between") << QRectF(20.3, 40.7, 840.4, 630.3);
    }
    void drawsTheCropBilinearly() {
        QFETCH(QRectF, crop);
        const QImage photo = Ramp(QSize(880, 660));
        QImage target(1000, 700, QImage::Format_RGB32);
        target.fill(0xFF123456u);
        const QRect place(100, 50, 800, 600);
        DrawPanZoom(photo, crop, target, place);
        for (int y = 0; y < target.height(); y += 7)
            for (int x = 0; x < target.width(); x += 5) {
                const QRgb got = target.pixel(x, y);
                if (!place.contains(x, y)) {
                    QCOMPARE(got, 0xFF123456u);
                    continue;
                }
                const double sx = std::clamp(
                    crop.left() + (x - place.left() + 0.5) * crop.width() / place.width() - 0.5,
                    0.0, 879.0);
                const double sy = std::clamp(
                    crop.top() + (y - place.top() + 0.5) * crop.height() / place.height() - 0.5,
                    0.0, 659.0);
                const double red = sx * 255 / 879, green = sy * 255 / 659;
                if (std::abs(qRed(got) - red) > 1.5 || std::abs(qGreen(got) - green) > 1.5 ||
                    qBlue(got) != 200)
                    QFAIL(qPrintable(QStringLiteral("(%1,%2): %3 %4, want %5 %6")
                                         .arg(x)
                                         .arg(y)
                                         .arg(qRed(got))
                                         .arg(qGreen(got))
                                         .arg(red)
                                         .arg(green)));
            }
    }

    // A frame drawn by parts (bands, or any rectangle) is the whole frame inside each part,
    // and nothing outside it is touched.
    void clippedFrameIsPartOfTheFrame_data() {
        QTest::addColumn<QRect>("clip");
        QTest::newRow("band") << QRect(0, 130, 1000, 150);
        QTest::newRow("odd rectangle") << QRect(333, 77, 291, 403);
        QTest::newRow("past the place") << QRect(850, 600, 400, 400);
    }
    void clippedFrameIsPartOfTheFrame() {
        QFETCH(QRect, clip);
        const QImage photo = Ramp(QSize(880, 660));
        const QRect place(100, 50, 800, 600);
        const QRectF crop(20.3, 40.7, 840.4, 630.3);
        QImage whole(1000, 700, QImage::Format_RGB32);
        whole.fill(0xFF123456u);
        DrawPanZoom(photo, crop, whole, place);
        QImage part(1000, 700, QImage::Format_RGB32);
        part.fill(0xFF123456u);
        DrawPanZoom(photo, crop, part, place, clip);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QRgb want = clip.contains(x, y) ? whole.pixel(x, y) : 0xFF123456u;
                if (part.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
            }
    }

    // A crop of the photo's own size drawn into a place of that size is the photo itself.
    void oneToOneIsTheSamePixels() {
        QImage photo(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, (x * y) & 255));
        QImage target(97, 61, QImage::Format_RGB32);
        target.fill(0);
        DrawPanZoom(photo, QRectF(0, 0, 97, 61), target, target.rect());
        QCOMPARE(target, photo);
    }

    // A photo that fills the screen shows no black anywhere along its pan.
    void fillingPhotoNeverShowsBlack() {
        const QImage photo = Ramp(PanDecodeArea(QSize(320, 180)));
        QImage target(320, 180, QImage::Format_RGB32);
        for (int direction = 0; direction < PanDirections; ++direction) {
            const PanZoom pan =
                ChoosePanZoom(photo.size(), target.size(), direction, direction & 1);
            for (int i = 0; i <= 10; ++i) {
                target.fill(0xFF000000u);
                DrawPanZoom(photo, pan.at(i / 10.0), target, target.rect());
                for (int y = 0; y < target.height(); ++y)
                    for (int x = 0; x < target.width(); ++x)
                        if (qRed(target.pixel(x, y)) + qGreen(target.pixel(x, y)) +
                                qBlue(target.pixel(x, y)) ==
                            0)
                            QFAIL(qPrintable(QStringLiteral("black at (%1,%2)").arg(x).arg(y)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(PanZoomTest)
#include "pan_zoom_test.moc"
