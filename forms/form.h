#pragma once
// A form of the forms runtime on Qt: a dialog with a background colour, a persistent drawing
// layer for its Line method (drawings stay visible through repaints), a scale mode, key
// preview (the form sees keys before the focused control) and the runtime's key codes.
#include "line_target.h"

#include <QColor>
#include <QDialog>
#include <QImage>

class QKeyEvent;

namespace pelorix {

// Shift argument bits of the runtime's key events.
inline constexpr int ShiftMask = 1;
inline constexpr int CtrlMask = 2;
inline constexpr int AltMask = 4;

int ShiftBits(Qt::KeyboardModifiers modifiers);
// The runtime's key code for a Qt key: letters and digits are their upper-case ASCII codes,
// Enter 13, Esc 27, Tab 9, Space 32; other keys map to a code of their own above 255.
int KeyCodeOf(const QKeyEvent& event);

class Form : public QDialog, public LineTarget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Form() override;

    void setBackColor(const QColor& color);
    QColor backColor() const { return backColor_; }

    // LineTarget
    int scaleMode() const override { return scaleMode_; }
    void setScaleMode(int mode) override;
    int drawWidth() const override { return drawWidth_; }
    void setDrawWidth(int width) override;
    void line(int x1, int y1, int x2, int y2, QRgb color, bool box) override;

    // The inner area in the current scale units (ScaleLeft, ScaleTop are 0).
    int scaleLeft() const { return 0; }
    int scaleTop() const { return 0; }
    int scaleWidth() const;
    int scaleHeight() const;

    // Outer size in twips (Width, Height of the runtime).
    int widthTwips() const;
    int heightTwips() const;
    void resizeTwips(int width, int height);

    // The persistent drawings, for tests and screenshots.
    const QImage& persistentLayer() const { return layer_; }

    void setKeyPreview(bool on) { keyPreview_ = on; }

    // Shows the form modally; returns when it has closed (the runtime's Show vbModal).
    void showModal();

protected:
    // Key preview: return true to swallow the key (the runtime's KeyCode = 0).
    virtual bool previewKeyDown(int keyCode, int shift);
    virtual bool previewKeyUp(int keyCode, int shift);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int toPixelsX(int v) const;
    int toPixelsY(int v) const;
    void ensureLayer();

    QColor backColor_{192, 192, 192};
    QImage layer_;
    int scaleMode_ = ScalePixels;
    int drawWidth_ = 1;
    bool keyPreview_ = false;
};

} // namespace pelorix
