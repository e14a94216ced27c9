// The Wayland covers' one pixel operation: a damaged rectangle of the child's frame brought
// into a cover's buffer, whatever the two sizes and wherever the rectangle lies.
#include "lock/wayland_pixels.h"

#include <QRect>
#include <QTest>
#include <vector>

using namespace pelorix::lock;

namespace {

// Its top byte is 0x11, while frame pixels and Black have 0xff there, so a pixel that was never
// written can't be taken for either.
constexpr std::uint32_t Untouched = 0x11111111;
constexpr std::uint32_t Black = 0xff000000;

// The colour encodes the position, so a pixel copied from the wrong place shows: (3, 2) gives
// 0xff000203. Both coordinates must stay below 256.
std::uint32_t FramePixel(int x, int y) {
    return 0xff000000u | static_cast<std::uint32_t>(y << 8 | x);
}

} // namespace

class WaylandPixelsTest : public QObject {
    Q_OBJECT
  private slots:
    void copy_data();
    void copy();
    void unite_data();
    void unite();
};

// The target is 8x6 in every row, so the rectangles are chosen against that size as well as
// against the frame's.
void WaylandPixelsTest::copy_data() {
    QTest::addColumn<QSize>("frame");  // empty: no frame
    QTest::addColumn<int>("framePad"); // extra bytes per frame row
    QTest::addColumn<QRect>("rect");
    const QSize small(5, 4);
    QTest::newRow("inside the frame") << small << 0 << QRect(1, 1, 3, 2);
    QTest::newRow("the whole target") << small << 0 << QRect(0, 0, 8, 6);
    // Covers x 3 to 6 and y 2 to 4. The 5x4 frame has only x 3 to 4 and y 2 to 3 of that; the rest
    // must turn black.
    QTest::newRow("past the frame's right and bottom") << small << 0 << QRect(3, 2, 4, 3);
    QTest::newRow("beside the frame") << small << 0 << QRect(6, 0, 2, 6);
    QTest::newRow("below the frame") << small << 0 << QRect(0, 4, 8, 2);
    QTest::newRow("reaching past the target") << small << 0 << QRect(-3, -2, 20, 20);
    QTest::newRow("outside the target") << small << 0 << QRect(9, 7, 4, 4);
    QTest::newRow("empty") << small << 0 << QRect(1, 1, 0, 3);
    // 12 bytes are three more pixels: a row of 5 pixels then takes 32 bytes, so a copy that steps
    // by width instead of stride goes wrong from the second row.
    QTest::newRow("padded frame rows") << small << 12 << QRect(0, 0, 8, 6);
    QTest::newRow("frame larger than the target") << QSize(12, 9) << 0 << QRect(2, 2, 10, 10);
    QTest::newRow("no frame: black") << QSize() << 0 << QRect(2, 1, 3, 3);
}

void WaylandPixelsTest::copy() {
    QFETCH(QSize, frame);
    QFETCH(int, framePad);
    QFETCH(QRect, rect);
    const int tw = 8, th = 6;
    std::vector<std::uint32_t> target(tw * th, Untouched);
    const int frameStride = frame.width() * 4 + framePad;
    std::vector<std::uint32_t> source(frame.isEmpty() ? 0 : frameStride / 4 * frame.height() + 4);
    // Padding and spare elements keep the value 0, which is never an expected colour, so a copy
    // that strays into them fails the comparison.
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            source[static_cast<std::size_t>(y * frameStride / 4 + x)] = FramePixel(x, y);
    const ConstPixelView view =
        frame.isEmpty() ? ConstPixelView{}
                        : ConstPixelView{source.data(), frame.width(), frame.height(), frameStride};
    CopyFrameRect(view, {target.data(), tw, th, tw * 4},
                  {rect.x(), rect.y(), rect.width(), rect.height()});
    // Every target pixel is checked, not just the rectangle's, so a write outside the rectangle is
    // caught too.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            std::uint32_t expected = Untouched;
            if (rect.contains(x, y))
                expected = x < frame.width() && y < frame.height() ? FramePixel(x, y) : Black;
            QCOMPARE(target[static_cast<std::size_t>(y * tw + x)], expected);
        }
}

void WaylandPixelsTest::unite_data() {
    QTest::addColumn<QRect>("a");
    QTest::addColumn<QRect>("b");
    QTest::addColumn<QRect>("expected");
    // An empty rectangle must add nothing. Counting its corner at (0, 0) would give (0, 0, 6, 8)
    // instead.
    QTest::newRow("empty and a rect") << QRect() << QRect(2, 3, 4, 5) << QRect(2, 3, 4, 5);
    // Zero width is enough to be empty, even with a height of 9.
    QTest::newRow("a rect and empty")
        << QRect(2, 3, 4, 5) << QRect(0, 0, 0, 9) << QRect(2, 3, 4, 5);
    // The result is the bounding box, gap included: the right edge is max(2, 10 + 5) = 15 and the
    // bottom max(2, 20 + 5) = 25.
    QTest::newRow("apart") << QRect(0, 0, 2, 2) << QRect(10, 20, 5, 5) << QRect(0, 0, 15, 25);
    QTest::newRow("one in the other")
        << QRect(0, 0, 10, 10) << QRect(2, 2, 3, 3) << QRect(0, 0, 10, 10);
}

void WaylandPixelsTest::unite() {
    QFETCH(QRect, a);
    QFETCH(QRect, b);
    QFETCH(QRect, expected);
    const Rect r =
        Unite({a.x(), a.y(), a.width(), a.height()}, {b.x(), b.y(), b.width(), b.height()});
    QCOMPARE(QRect(r.x, r.y, r.w, r.h), expected);
}

QTEST_GUILESS_MAIN(WaylandPixelsTest)
#include "wayland_pixels_test.moc"
