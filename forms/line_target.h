#pragma once
// What the panel drawing needs of a form: its scale mode, its pen width and its Line method.
// Forms implement it; tests implement it with a recorder.
#include <QRgb>

namespace pelorix {

inline constexpr int ScaleTwips = 1;
inline constexpr int ScalePixels = 3;

class LineTarget {
public:
    virtual ~LineTarget() = default;
    virtual int scaleMode() const = 0;
    virtual void setScaleMode(int mode) = 0;
    virtual int drawWidth() const = 0;
    // A width below 1 raises error 380 (invalid property value).
    virtual void setDrawWidth(int width) = 0;
    // Coordinates in the current scale units. box == false: a straight line from (x1, y1)
    // towards (x2, y2), the last point not drawn; box == true: an unfilled rectangle with both
    // corners drawn.
    virtual void line(int x1, int y1, int x2, int y2, QRgb color, bool box) = 0;
};

} // namespace pelorix
