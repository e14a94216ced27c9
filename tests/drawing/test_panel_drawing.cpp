// The panel frames, line by line against a recording target, and on a real form's layer.
#include "drawing/panel_drawing.h"
#include "forms/form.h"
#include "forms/screen.h"
#include "runtime/runtime_error.h"

#include <QtTest>
#include <vector>

using namespace pelorix;

namespace {

// The alpha byte is zero, as in the colours InitPanelDrawing sets. The pixel tests further down
// compare with opaque qRgb values instead.
constexpr QRgb White = 0x00FFFFFF;
constexpr QRgb Grey = 0x00C0C0C0;
constexpr QRgb Dark = 0x00808080;

// One recorded line call together with the state it was drawn under. The defaulted comparison
// covers that state too, so the right line with the wrong pen or scale counts as a mismatch.
struct Drawn {
    int x1, y1, x2, y2;
    QRgb color;
    bool box;
    int width; // the pen width in force
    int scale; // the scale mode in force
    bool operator==(const Drawn&) const = default;
};

// Stands in for a form: it stores the calls instead of painting, and its scale and pen width are
// plain members that a test can preset and read back after DrawPanel.
class Recorder : public LineTarget {
  public:
    int scaleMode() const override { return scale; }
    void setScaleMode(int mode) override { scale = mode; }
    int drawWidth() const override { return width; }
    void setDrawWidth(int w) override {
        // The check precedes the assignment, so a refused width leaves the old one in force.
        if (w < 1)
            Raise(ErrInvalidPropertyValue);
        width = w;
    }
    void line(int x1, int y1, int x2, int y2, QRgb color, bool box) override {
        lines.push_back({x1, y1, x2, y2, color, box, width, scale});
    }
    int scale = ScalePixels;
    int width = 1;
    std::vector<Drawn> lines;
};

// Pixels to twips on the 15-twip grid.
constexpr int t(int pixels) {
    // t(102) is 1530. It fits 15 twips per pixel only, so rows of 10 twips are multiplied out
    // where they occur.
    return pixels * 15;
}

// The order counts. The override comes first because InitPanelDrawing takes the pixel sizes from
// the screen, and the state is emptied in between because colours that are already set would be
// kept.
void UseScreen(int tppX, int tppY) {
    SetScreenOverride(ScreenGeometry{QSize(1024, 768), tppX, tppY});
    PanelDrawing() = PanelDrawingState{};
    InitPanelDrawing();
}

// A form that records its Line calls and still draws them on its layer.
class RecordingForm : public Form {
  public:
    void line(int x1, int y1, int x2, int y2, QRgb color, bool box) override {
        // Pen width and scale mode are taken at the moment of the call, since DrawPanel puts both
        // back before it returns.
        lines.push_back({x1, y1, x2, y2, color, box, drawWidth(), scaleMode()});
        Form::line(x1, y1, x2, y2, color, box);
    }
    std::vector<Drawn> lines;
};

} // namespace

// Makes the vector a Qt metatype, so that it can be the "want" column of styles_data.
Q_DECLARE_METATYPE(std::vector<Drawn>)

class TestPanelDrawing : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test runs this after each test function and each of its data rows, so one screen override
    // does not leak into the next test.
    void cleanup() { SetScreenOverride(std::nullopt); }

    // Only 12 twips per pixel is changed, to 15. The mixed row shows that each axis is decided by
    // itself: 12 by 10 becomes 15 by 10.
    void initPixelSize_data() {
        QTest::addColumn<int>("tppX");
        QTest::addColumn<int>("tppY");
        QTest::addColumn<int>("wantX");
        QTest::addColumn<int>("wantY");
        QTest::newRow("120 dpi") << 12 << 12 << 15 << 15;
        QTest::newRow("96 dpi") << 15 << 15 << 15 << 15;
        QTest::newRow("144 dpi") << 10 << 10 << 10 << 10;
        QTest::newRow("mixed") << 12 << 10 << 15 << 10;
    }
    void initPixelSize() {
        QFETCH(int, tppX);
        QFETCH(int, tppY);
        QFETCH(int, wantX);
        QFETCH(int, wantY);
        UseScreen(tppX, tppY);
        QCOMPARE(PanelDrawing().pixelTwipsX, wantX);
        QCOMPARE(PanelDrawing().pixelTwipsY, wantY);
        QCOMPARE(PanelDrawing().bevelHighlight, White);
        QCOMPARE(PanelDrawing().bevelFace, Grey);
        QCOMPARE(PanelDrawing().bevelShadow, Dark);
    }

    void initKeepsColoursOnceSet() {
        PanelDrawing() = PanelDrawingState{};
        PanelDrawing().bevelHighlight = 0x00112233;
        PanelDrawing().bevelShadow = 0x00010101;
        // Called directly, because UseScreen would empty the state and with it the colours set
        // above.
        InitPanelDrawing();
        QCOMPARE(PanelDrawing().bevelHighlight, QRgb(0x00112233));
        QCOMPARE(PanelDrawing().bevelShadow, QRgb(0x00010101));
        QCOMPARE(PanelDrawing().bevelFace, QRgb(0)); // the test looks at the highlight alone
    }

    void styles_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<std::vector<Drawn>>("want");
        // rect (10, 20)-(100, 50) in pixels
        const int L = t(10), T = t(20), R = t(100), B = t(50), p = 15;
        // One frame of four lines, o twips outside the rectangle, in the order left, top, right,
        // bottom. The right and bottom sides run one pixel further, so the corner where they meet
        // takes their colour. With o = 15 the left side stands at x = 135 from 285 to 765, and the
        // right side at x = 1515 from 285 to 780.
        auto ring = [&](int o, QRgb tl, QRgb br) {
            return std::vector<Drawn>{
                {L - o, T - o, L - o, B + o, tl, false, 1, ScaleTwips},
                {L - o, T - o, R + o, T - o, tl, false, 1, ScaleTwips},
                {R + o, T - o, R + o, B + o + p, br, false, 1, ScaleTwips},
                {L - o, B + o, R + o + p, B + o, br, false, 1, ScaleTwips},
            };
        };
        auto join = [](std::vector<Drawn> a, const std::vector<Drawn>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        QTest::newRow("raised 1") << 0 << 1 << ring(0, White, Dark);
        // The inner ring comes first and the next lies one pixel further out. Sunken differs from
        // raised just by the exchanged colours.
        QTest::newRow("raised 2") << 0 << 2 << join(ring(0, White, Dark), ring(p, White, Dark));
        QTest::newRow("sunken 2") << 1 << 2 << join(ring(0, Dark, White), ring(p, Dark, White));
        // Two boxes, the second one pixel up and left of the first and drawn over it; both use the
        // panel width as their pen.
        QTest::newRow("groove 1") << 2 << 1
                                  << std::vector<Drawn>{
                                         {L, T, t(102), t(52), White, true, 1, ScaleTwips},
                                         {t(9), t(19), t(101), t(51), Dark, true, 1, ScaleTwips}};
        QTest::newRow("groove 2") << 2 << 2
                                  << std::vector<Drawn>{
                                         {L, T, t(103), t(53), White, true, 2, ScaleTwips},
                                         {t(9), t(19), t(102), t(52), Dark, true, 2, ScaleTwips}};
        // The corners move outwards as the pen grows, so the inner edges stay put. A pen of 3
        // reaches one pixel to either side of its line: the white box at 9 and 103 has its inner
        // edges at 10 and 102, the same columns as the box of width 1.
        QTest::newRow("groove 3") << 2 << 3
                                  << std::vector<Drawn>{
                                         {t(9), t(19), t(103), t(53), White, true, 3, ScaleTwips},
                                         {t(8), t(18), t(102), t(52), Dark, true, 3, ScaleTwips}};
        // The same corners as groove 2 with the two colours exchanged.
        QTest::newRow("ridge 2") << 3 << 2
                                 << std::vector<Drawn>{
                                        {L, T, t(103), t(53), Dark, true, 2, ScaleTwips},
                                        {t(9), t(19), t(102), t(52), White, true, 2, ScaleTwips}};
        // The shadow pen is twice the panel width, here 4. Centred on x = 103 it covers columns
        // 101 to 104 and so starts right beside the frame at 100. Both shadow lines begin 8 pixels
        // in from the frame's top or left corner.
        QTest::newRow("drop shadow")
            << 4 << 2
            << std::vector<Drawn>{{L, T, R, B, White, true, 1, ScaleTwips},
                                  {t(103), t(28), t(103), B, Dark, false, 4, ScaleTwips},
                                  {t(18), t(53), t(103), t(53), Dark, false, 4, ScaleTwips}};
        // The width gives the number of boxes here, each one pixel further out, and the pen stays
        // at 1.
        QTest::newRow("flat 2") << 5 << 2
                                << std::vector<Drawn>{
                                       {L, T, R, B, Grey, true, 1, ScaleTwips},
                                       {t(9), t(19), t(101), t(51), Grey, true, 1, ScaleTwips}};
        // A style below 0 or above 5 draws nothing and raises no error.
        QTest::newRow("style 6") << 6 << 2 << std::vector<Drawn>{};
        QTest::newRow("style -1") << -1 << 2 << std::vector<Drawn>{};
    }
    void styles() {
        QFETCH(int, style);
        QFETCH(int, width);
        QFETCH(std::vector<Drawn>, want);
        UseScreen(15, 15);
        Recorder target;
        // A state unlike the twips and the one-pixel pen that many rows expect, so the comparisons
        // at the end show that DrawPanel puts both back.
        target.scale = ScalePixels;
        target.width = 3;
        DrawPanel(target, style, width, PanelRect{10, 20, 100, 50});
        // QCOMPARE leaves the function on failure, so the loop below cannot index past the
        // recorded lines.
        QCOMPARE(target.lines.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const Drawn& got = target.lines[i];
            // The message shows what was drawn. If its numbers look right, the difference lies in
            // box or scale, which it leaves out.
            QVERIFY2(got == want[i], qPrintable(QStringLiteral("line %1: (%2,%3)-(%4,%5) %6 w%7")
                                                    .arg(i)
                                                    .arg(got.x1)
                                                    .arg(got.y1)
                                                    .arg(got.x2)
                                                    .arg(got.y2)
                                                    .arg(got.color, 6, 16)
                                                    .arg(got.width)));
        }
        QCOMPARE(target.scale, ScalePixels);
        QCOMPARE(target.width, 3);
    }

    // Columns and rows have different sizes here: x = 1 and 3 become 15 and 45 twips, y = 2 and 4
    // become 20 and 40.
    void verticalPixelSizeForRows() {
        UseScreen(15, 10);
        Recorder target;
        DrawPanel(target, PanelFlat, 1, PanelRect{1, 2, 3, 4});
        QCOMPARE(target.lines.size(), size_t(1));
        QCOMPARE(target.lines[0], (Drawn{15, 20, 45, 40, Grey, true, 1, ScaleTwips}));
    }

    void widthBelowOneFailsBeforeDrawing() {
        UseScreen(15, 15);
        Recorder target;
        target.width = 2;
        try {
            DrawPanel(target, PanelRaised, 0, PanelRect{10, 10, 50, 50});
            QFAIL("no error");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number(), int(ErrInvalidPropertyValue));
        }
        // The error has to come ahead of the first line and leave scale and pen as they were, so a
        // caller that traps it can go on drawing.
        QVERIFY(target.lines.empty());
        QCOMPARE(target.scale, ScalePixels);
        QCOMPARE(target.width, 2);
    }

    void twipsOutside16BitsOverflow_data() {
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("fails");
        // 2184 * 15 is 32760 and still fits 16 bits; 2185 * 15 is 32775 and exceeds 32767.
        QTest::newRow("2184 fits") << 2184 << 100 << false;
        QTest::newRow("2185 wide") << 2185 << 100 << true;
        QTest::newRow("2185 high") << 100 << 2185 << true;
    }
    void twipsOutside16BitsOverflow() {
        QFETCH(int, right);
        QFETCH(int, bottom);
        QFETCH(bool, fails);
        UseScreen(15, 15);
        Recorder target;
        int number = 0;
        try {
            DrawPanel(target, PanelFlat, 1,
                      PanelRect{0, 0, static_cast<qint16>(right), static_cast<qint16>(bottom)});
        } catch (const RuntimeError& e) {
            number = e.number();
        }
        QCOMPARE(number, fails ? int(ErrOverflow) : 0);
        // An overflow on one side suppresses the whole box; nothing is drawn in part.
        QCOMPARE(target.lines.empty(), fails);
        QCOMPARE(target.scale, ScalePixels);
    }

    // The control's twips are divided by the horizontal pixel size on all four sides, and
    // 12 twips per pixel reads them on the 15-twip grid.
    void frameControlRectangle_data() {
        QTest::addColumn<int>("tppX");
        QTest::addColumn<int>("tppY");
        QTest::addColumn<QRect>("twips"); // the box drawn, corners as (left, top, right, bottom)
        // Built from two corner points because right() and bottom() then return the second point
        // exactly. Given a width, QRect would report a right edge one less than left plus width.
        QTest::newRow("15 twips") << 15 << 15 << QRect(QPoint(t(9), t(9)), QPoint(t(110), t(30)));
        // The left edge is 10 * 12 = 120 twips, which is 8 on the 15-twip grid and 7 after the
        // offset of 1. The right edge is 110 * 12 = 1320 twips, or 88; the bottom is 360 twips, or
        // 24.
        QTest::newRow("120 dpi") << 12 << 12
                                 << QRect(QPoint(7 * 15, 7 * 15), QPoint(88 * 15, 24 * 15));
        // The top is 10 * 10 = 100 twips; divided by 15 it gives 6 without the fraction, and 5
        // after the offset. The bottom is 300 / 15 = 20. Both return to twips at 10 per row.
        QTest::newRow("rows too use the horizontal size")
            << 15 << 10 << QRect(QPoint(9 * 15, 5 * 10), QPoint(110 * 15, 20 * 10));
    }
    void frameControlRectangle() {
        QFETCH(int, tppX);
        QFETCH(int, tppY);
        QFETCH(QRect, twips);
        UseScreen(tppX, tppY);
        RecordingForm form;
        form.resize(200, 100);
        // Declared after the form, so it is destroyed first and the parent does not try to delete
        // a stack object.
        QWidget ctl(&form);
        ctl.setGeometry(10, 10, 100, 20);
        FrameControl(ctl, 1, PanelFlat, 1);
        QCOMPARE(form.lines.size(), size_t(1));
        QCOMPARE(form.lines[0], (Drawn{twips.left(), twips.top(), twips.right(), twips.bottom(),
                                       Grey, true, 1, ScaleTwips}));
        QCOMPARE(form.scaleMode(), ScalePixels);
    }

    // Groove and ridge with a wide pen on a form's layer: a side w pixels wide is centred on its
    // line, an even width one more pixel left of (above) the line than right of (below) it, on
    // the right and bottom sides as on the left and top ones.
    void wideBoxesOnFormSitOnTheirLines_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("width");
        for (int style : {2, 3})
            for (int width : {1, 2, 3, 4})
                QTest::addRow("%s %d", style == 2 ? "groove" : "ridge", width) << style << width;
    }
    void wideBoxesOnFormSitOnTheirLines() {
        QFETCH(int, style);
        QFETCH(int, width);
        UseScreen(15, 15);
        RecordingForm form;
        form.resize(200, 100);
        DrawPanel(form, style, width, PanelRect{40, 30, 120, 60});
        QCOMPARE(form.lines.size(), size_t(2));
        // The corners of the two boxes, in pixels.
        int left = 1000, top = 1000, right = -1000, bottom = -1000;
        // Takes the outermost line on each side over both boxes: the second box supplies left and
        // top, the first one right and bottom.
        for (const Drawn& box : form.lines) {
            left = std::min(left, box.x1 / 15);
            top = std::min(top, box.y1 / 15);
            right = std::max(right, box.x2 / 15);
            bottom = std::max(bottom, box.y2 / 15);
        }
        // What the pens covered.
        const QImage& layer = form.persistentLayer();
        // The starting values lie outside the 200 by 100 layer, so the first painted pixel
        // replaces them, and a layer left empty fails the comparisons.
        int minX = 1000, minY = 1000, maxX = -1000, maxY = -1000;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                if (qAlpha(layer.pixel(x, y)) != 0) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        // Integer division gives the uneven split of an even pen: width 4 reaches 2 pixels before
        // the line and 1 after it, while width 3 reaches 1 on both sides.
        QCOMPARE(left - minX, width / 2);
        QCOMPARE(top - minY, width / 2);
        QCOMPARE(maxX - right, (width - 1) / 2);
        QCOMPARE(maxY - bottom, (width - 1) / 2);
    }

    // The sunken frame as it lands on a form's persistent layer: two rings, shadow on the
    // top and left, highlight on the bottom and right, corners included, control untouched.
    void sunkenFrameOnForm() {
        UseScreen(15, 15);
        RecordingForm form;
        form.resize(200, 100);
        QWidget ctl(&form);
        ctl.setGeometry(10, 10, 100, 20);
        FrameControl(ctl, 1, PanelSunken, 2);
        const QImage& layer = form.persistentLayer();
        const QRgb shadow = qRgb(128, 128, 128), light = qRgb(255, 255, 255);
        // Forces the alpha byte to opaque so that just the colour is compared; whether a pixel was
        // painted at all is the question of the next helper.
        auto at = [&](int x, int y) { return layer.pixel(x, y) | 0xff000000u; };
        auto empty = [&](int x, int y) { return qAlpha(layer.pixel(x, y)) == 0; };
        for (int ring = 0; ring < 2; ++ring) {
            // The control covers columns 10 to 109 and rows 10 to 29. Ring 0 therefore runs from 9
            // to 110 and from 9 to 30, and ring 1 lies one pixel outside it.
            const int l = 9 - ring, tp = 9 - ring, r = 110 + ring, b = 30 + ring;
            QCOMPARE(at(l, tp), shadow);
            // The last shadow pixel of the left side; the one below it already belongs to the
            // bottom side and is light. The top side ends in the same way at r - 1.
            QCOMPARE(at(l, b - 1), shadow);
            QCOMPARE(at(r - 1, tp), shadow);
            QCOMPARE(at(r, tp), light);
            QCOMPARE(at(r, b), light); // the corner pixel
            QCOMPARE(at(l, b), light);
            QCOMPARE(at(50, b), light);
            QCOMPARE(at(r, 20), light);
        }
        // The control's first and last pixel stay unpainted. The other three points lie beyond the
        // outer ring, which ends at 8 on the top and left, at 111 on the right and at 31 below.
        QVERIFY(empty(10, 10));
        QVERIFY(empty(109, 29));
        QVERIFY(empty(6, 6));
        QVERIFY(empty(113, 33));
        QVERIFY(empty(112, 20));
    }
};

// The forms and controls need a QApplication, which this main creates before the slots run.
QTEST_MAIN(TestPanelDrawing)
#include "test_panel_drawing.moc"
