#include "form.h"

#include "runtime/runtime_error.h"
#include "screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace pelorix {

int ShiftBits(Qt::KeyboardModifiers modifiers) {
    int bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        bits |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        bits |= AltMask;
    return bits;
}

int KeyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key; // Qt's letter keys are the upper-case ASCII codes, as the runtime's are
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    default:
        return 256 + (key & 0xffff);
    }
}

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    qApp->installEventFilter(this);
}

Form::~Form() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void Form::setBackColor(const QColor& color) {
    backColor_ = color;
    update();
}

void Form::setScaleMode(int mode) {
    if (mode != ScaleTwips && mode != ScalePixels)
        Raise(ErrInvalidPropertyValue);
    scaleMode_ = mode;
}

void Form::setDrawWidth(int width) {
    if (width < 1 || width > 32767)
        Raise(ErrInvalidPropertyValue);
    drawWidth_ = width;
}

int Form::toPixelsX(int v) const {
    if (scaleMode_ != ScaleTwips)
        return v;
    const int tpp = TwipsPerPixelX();
    return v >= 0 ? v / tpp : -((-v + tpp - 1) / tpp);
}

int Form::toPixelsY(int v) const {
    if (scaleMode_ != ScaleTwips)
        return v;
    const int tpp = TwipsPerPixelY();
    return v >= 0 ? v / tpp : -((-v + tpp - 1) / tpp);
}

int Form::scaleWidth() const {
    return scaleMode_ == ScaleTwips ? width() * TwipsPerPixelX() : width();
}
int Form::scaleHeight() const {
    return scaleMode_ == ScaleTwips ? height() * TwipsPerPixelY() : height();
}

int Form::widthTwips() const {
    return frameGeometry().width() * TwipsPerPixelX();
}
int Form::heightTwips() const {
    return frameGeometry().height() * TwipsPerPixelY();
}
void Form::resizeTwips(int w, int h) {
    // Outer size in twips; before the window is shown the frame is not known, so the
    // outer size is taken as the inner one.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(std::max(1, w / TwipsPerPixelX() - frameExtra.width()),
           std::max(1, h / TwipsPerPixelY() - frameExtra.height()));
}

void Form::ensureLayer() {
    // In the device's pixels, so that the drawings stay sharp on a screen of twice the density.
    const qreal ratio = devicePixelRatioF();
    const QSize want = size().expandedTo(QSize(1, 1));
    const QSize have = layer_.isNull() ? QSize() : layer_.deviceIndependentSize().toSize();
    if (have == want && layer_.devicePixelRatio() == ratio)
        return;
    const QSize grownSize = want.expandedTo(have);
    QImage grown(grownSize * ratio, QImage::Format_ARGB32_Premultiplied);
    grown.setDevicePixelRatio(ratio);
    grown.fill(Qt::transparent);
    if (!layer_.isNull()) {
        QPainter p(&grown);
        p.drawImage(QRectF(QPointF(0, 0), layer_.deviceIndependentSize()), layer_);
    }
    layer_ = grown;
}

void Form::line(int x1, int y1, int x2, int y2, QRgb color, bool box) {
    ensureLayer();
    const int px1 = toPixelsX(x1), py1 = toPixelsY(y1), px2 = toPixelsX(x2), py2 = toPixelsY(y2);
    // The runtime's colours are &H00BBGGRR; QRgb is 0xAARRGGBB.
    const QColor c(qBlue(color), qGreen(color), qRed(color));
    QPainter p(&layer_);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (drawWidth_ == 1) {
        if (box) {
            // Four one-pixel rows and columns, both corners included: as many device pixels
            // thick as a form pixel is.
            const int left = std::min(px1, px2), right = std::max(px1, px2);
            const int top = std::min(py1, py2), bottom = std::max(py1, py2);
            p.fillRect(QRect(left, top, right - left + 1, 1), c);
            p.fillRect(QRect(left, bottom, right - left + 1, 1), c);
            p.fillRect(QRect(left, top, 1, bottom - top + 1), c);
            p.fillRect(QRect(right, top, 1, bottom - top + 1), c);
        } else if (py1 == py2) {
            if (px1 != px2)
                p.fillRect(QRect(std::min(px1, px2 + 1), py1, std::abs(px2 - px1), 1), c);
        } else if (px1 == px2) {
            p.fillRect(QRect(px1, std::min(py1, py2 + 1), 1, std::abs(py2 - py1)), c);
        } else {
            // A form pixel wide: a cosmetic pen would be one device pixel on a denser screen.
            p.setPen(QPen(c, layer_.devicePixelRatio() == 1.0 ? 0 : 1));
            p.drawLine(px1, py1, px2, py2);
        }
    } else {
        QPen pen(c, drawWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        // As with the thin pen: the box's lines run through both corners, not one pixel past
        // the second.
        if (box)
            p.drawRect(
                QRect(QPoint(px1, py1), QPoint(px2, py2)).normalized().adjusted(0, 0, -1, -1));
        else
            p.drawLine(px1, py1, px2, py2);
    }
    update();
}

void Form::showModal() {
    exec();
}

bool Form::previewKeyDown(int, int) {
    return false;
}
bool Form::previewKeyUp(int, int) {
    return false;
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    if (keyPreview_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool ours =
            widget && widget->window() == this && (widget == focus || (!focus && widget == this));
        if (ours) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int code = KeyCodeOf(*key);
            const int shift = ShiftBits(key->modifiers());
            return event->type() == QEvent::KeyPress ? previewKeyDown(code, shift)
                                                     : previewKeyUp(code, shift);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Form::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect area = event->rect();
    p.fillRect(area, backColor_);
    if (!layer_.isNull()) {
        const qreal ratio = layer_.devicePixelRatio();
        p.drawImage(QRectF(area), layer_,
                    QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                           area.height() * ratio));
    }
}

void Form::resizeEvent(QResizeEvent* event) {
    // Only a layer that holds drawings grows with the form: the saver window, which draws
    // none, would otherwise carry a screen-sized buffer (32 MB at 3840 x 2160).
    if (!layer_.isNull())
        ensureLayer();
    QDialog::resizeEvent(event);
}

} // namespace pelorix
