#include "drawing/panel_drawing.h"

#include "forms/screen.h"
#include "runtime/runtime_error.h"

#include <QWidget>
#include <limits>

namespace pelorix {

namespace {

constexpr QRgb DefaultHighlight = 0x00FFFFFF;
constexpr QRgb DefaultFace = 0x00C0C0C0;
constexpr QRgb DefaultShadow = 0x00808080;

// A 120-dpi display (12 twips per pixel) lays the frames out on the 96-dpi grid.
qint16 PixelTwipsFor(int twipsPerPixel) {
    return static_cast<qint16>(twipsPerPixel == 12 ? 15 : twipsPerPixel);
}

// The frame geometry is 16-bit, as the forms were laid out: a value outside that range is an
// overflow, not a silently wrapped rectangle.
qint16 Checked16(long long value) {
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        Raise(ErrOverflow);
    return static_cast<qint16>(value);
}

// Puts the target's scale mode and pen width back however the drawing ends.
class TargetStateGuard {
  public:
    explicit TargetStateGuard(LineTarget& target)
        : target_(target), scaleMode_(target.scaleMode()), drawWidth_(target.drawWidth()) {}
    ~TargetStateGuard() {
        try {
            target_.setScaleMode(scaleMode_);
            target_.setDrawWidth(drawWidth_);
        } catch (...) {
            // The values were the target's own a moment ago; nothing sensible to report.
        }
    }
    TargetStateGuard(const TargetStateGuard&) = delete;
    TargetStateGuard& operator=(const TargetStateGuard&) = delete;

  private:
    LineTarget& target_;
    int scaleMode_;
    int drawWidth_;
};

struct Edges {
    QRgb topLeft;
    QRgb bottomRight;
};

// Styles 0 and 1: `width` one-pixel rings, each one pixel further out. The shaded lines run one
// pixel past the corner, so that the corner pixel (a line's end point is not drawn) is set.
void DrawRings(LineTarget& t, int width, int L, int T, int R, int B, int pX, int pY, Edges c) {
    t.setDrawWidth(1);
    int ox = 0;
    int oy = 0;
    for (int ring = 0; ring < width; ++ring) {
        t.line(L - ox, T - oy, L - ox, B + oy, c.topLeft, false);
        t.line(L - ox, T - oy, R + ox, T - oy, c.topLeft, false);
        t.line(R + ox, T - oy, R + ox, B + oy + pY, c.bottomRight, false);
        t.line(L - ox, B + oy, R + ox + pX, B + oy, c.bottomRight, false);
        ox += pX;
        oy += pY;
    }
}

// Styles 2 and 3: two boxes of the pen width, the first one pixel right of and below the
// second, which is drawn over it.
void DrawGroove(LineTarget& t, int width, int L, int T, int R, int B, int pX, int pY, QRgb first,
                QRgb second) {
    const int m = (width / 2) + (width % 2) - 1;
    const int ox = m * pX;
    const int oy = m * pY;
    const int k = width % 2 == 0 ? 1 : 0;
    t.line(L - ox, T - oy, R + 2 * pX + ox + k * pX, B + 2 * pY + oy + k * pY, first, true);
    t.line(L - pX - ox, T - pY - oy, R + ox + k * pX + pX, B + oy + k * pY + pY, second, true);
}

} // namespace

PanelDrawingState& PanelDrawing() {
    static PanelDrawingState state;
    return state;
}

void InitPanelDrawing() {
    PanelDrawingState& s = PanelDrawing();
    if (s.bevelHighlight == 0) {
        s.bevelHighlight = DefaultHighlight;
        s.bevelFace = DefaultFace;
        s.bevelShadow = DefaultShadow;
    }
    s.pixelTwipsX = PixelTwipsFor(TwipsPerPixelX());
    s.pixelTwipsY = PixelTwipsFor(TwipsPerPixelY());
}

void DrawPanel(LineTarget& target, int style, int width, const PanelRect& rect) {
    const PanelDrawingState& s = PanelDrawing();
    const TargetStateGuard keep(target);
    target.setScaleMode(ScaleTwips);

    const int pX = s.pixelTwipsX;
    const int pY = s.pixelTwipsY;
    const int T = Checked16(static_cast<long long>(rect.Top) * pY);
    const int B = Checked16(static_cast<long long>(rect.Bottom) * pY);
    const int L = Checked16(static_cast<long long>(rect.Left) * pX);
    const int R = Checked16(static_cast<long long>(rect.Right) * pX);

    target.setDrawWidth(width); // a width below 1 fails here, before anything is drawn

    switch (style) {
    case PanelRaised:
        DrawRings(target, width, L, T, R, B, pX, pY, {s.bevelHighlight, s.bevelShadow});
        break;
    case PanelSunken:
        DrawRings(target, width, L, T, R, B, pX, pY, {s.bevelShadow, s.bevelHighlight});
        break;
    case PanelGroove:
        DrawGroove(target, width, L, T, R, B, pX, pY, s.bevelHighlight, s.bevelShadow);
        break;
    case PanelRidge:
        DrawGroove(target, width, L, T, R, B, pX, pY, s.bevelShadow, s.bevelHighlight);
        break;
    case PanelDropShadow:
        target.setDrawWidth(1);
        target.line(L, T, R, B, s.bevelHighlight, true);
        target.setDrawWidth(4);
        target.line(R + 3 * pX, T + 8 * pY, R + 3 * pX, B, s.bevelShadow, false);
        target.line(L + 8 * pX, B + 3 * pY, R + 3 * pX, B + 3 * pY, s.bevelShadow, false);
        break;
    case PanelFlat: {
        target.setDrawWidth(1);
        int ox = 0;
        int oy = 0;
        for (int ring = 0; ring < width; ++ring) {
            target.line(L - ox, T - oy, R + ox, B + oy, s.bevelFace, true);
            ox += pX;
            oy += pY;
        }
        break;
    }
    default:
        break;
    }
}

void FrameControl(QWidget& ctl, int margin, int style, int width) {
    // The nearest form above the control; on every dialog that is its direct parent.
    QWidget* parent = ctl.parentWidget();
    LineTarget* target = nullptr;
    while (parent && !(target = dynamic_cast<LineTarget*>(parent)))
        parent = parent->parentWidget();
    if (!target)
        Raise(ErrIllegalFunctionCall);

    // The pixel size comes from InitPanelDrawing; without it there is no grid to draw on.
    const long long p = PanelDrawing().pixelTwipsX;
    if (p == 0)
        Raise(ErrIllegalFunctionCall);

    const TargetStateGuard keep(*target);
    target->setScaleMode(ScaleTwips);
    const QPoint pos = ctl.mapTo(parent, QPoint(0, 0));
    const long long left = static_cast<long long>(pos.x()) * TwipsPerPixelX();
    const long long top = static_cast<long long>(pos.y()) * TwipsPerPixelY();
    const long long w = static_cast<long long>(ctl.width()) * TwipsPerPixelX();
    const long long h = static_cast<long long>(ctl.height()) * TwipsPerPixelY();
    // The horizontal pixel size serves all four sides, as the frames have always been laid out.
    static PanelRect rect;
    rect.Left = Checked16(left / p - margin);
    rect.Top = Checked16(top / p - margin);
    rect.Right = Checked16((left + w - 1) / p + margin);
    rect.Bottom = Checked16((top + h - 1) / p + margin);
    DrawPanel(*target, style, width, rect);
}

} // namespace pelorix
