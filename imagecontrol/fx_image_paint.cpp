// How the image control paints: a resting picture is copied (or, where it has holes, blended)
// into the window; a transition's frame over the window's own colour is drawn straight into the
// window's pixels where the window is an image, else through the frame buffer.
#include "fx_image.h"

#include "effects/effect.h"
#include "imagecontrol/server_fences.h"
#include "runtime/traps.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace pelorix {

QRect FXImage::toDevice(const QRect& logical) const {
    const qreal ratio = devicePixelRatioF();
    return QRectF(logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                  logical.height() * ratio)
               .toAlignedRect() &
           QRect(QPoint(0, 0), deviceSize());
}

QRect FXImage::toLogical(const QRect& device) const {
    const qreal ratio = devicePixelRatioF();
    return QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                  device.height() / ratio)
        .toAlignedRect();
}

QRegion FXImage::toLogical(const QRegion& device) const {
    QRegion logical;
    for (const QRect& part : device)
        logical += toLogical(part);
    return logical;
}

// The window's backing store, painted by hand: the frame is drawn into it ahead of its moment
// and flushed to the screen at that moment. On an X server the flush goes out in bands with
// fences, and the next frame is drawn into each band as soon as the server has read it. Only for a
// control in a window on the screen with nothing above the changed part; whatever Qt paints there
// later is this same frame.
bool FXImage::drawIntoStore(const QRegion& change,
                            const std::function<void(QImage&, const QRect&)>& draw) {
    // Off the screen (the lock's child draws there) a window reaches the display only through
    // what is painted, which the lock's frame copier follows: there every frame is painted.
    static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    QWidget* top = window();
    QBackingStore* store = top ? top->backingStore() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (offscreen || !store || !handle || !handle->isExposed() ||
        top->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const QRect logical = toLogical(change.boundingRect());
    const QRect inWindow = logical.translated(mapTo(top, QPoint(0, 0)));
    if (siblingShowsIn(logical.translated(pos()), true) || !top->rect().contains(inWindow))
        return false;
    const QRegion region = toLogical(change).translated(mapTo(top, QPoint(0, 0)));
    // Drawn band by band behind the server's reading of the last frame, the paint is opened on
    // no region (which waits for nothing) and told to Qt once the bands are done.
    const bool banded = useFences(handle);
    store->beginPaint(banded ? QRegion() : region);
    bool drawn = false;
    QPaintDevice* device = store->paintDevice();
    if (device && device->devType() == QInternal::Image) {
        auto* image = static_cast<QImage*>(device);
        const qreal ratio = image->devicePixelRatio();
        const QPoint corner = mapTo(top, QPoint(0, 0));
        const QPoint at(qRound(corner.x() * ratio), qRound(corner.y() * ratio));
        const QSize size = deviceSize();
        const bool fits = (image->format() == QImage::Format_RGB32 ||
                           image->format() == QImage::Format_ARGB32_Premultiplied) &&
                          std::abs(ratio - devicePixelRatioF()) < 0.01 &&
                          image->rect().contains(QRect(at, size));
        if (fits) {
            const qsizetype line = image->bytesPerLine();
            QImage view(image->bits() + at.y() * line + at.x() * 4, size.width(), size.height(),
                        line, QImage::Format_ARGB32_Premultiplied);
            if (banded) {
                fences_->beginFrame();
                for (const QRect& band : StoreBands(size)) {
                    const QRegion part = change & band;
                    if (part.isEmpty())
                        continue;
                    fences_->waitFor(band.translated(at));
                    for (const QRect& rect : part)
                        draw(view, rect);
                }
            } else {
                for (const QRect& part : change)
                    draw(view, part);
            }
            drawn = true;
        }
    }
    store->endPaint();
    if (banded && drawn) {
        // Qt's own record of the paint: a quick round trip now that the server has read all.
        store->beginPaint(region);
        store->endPaint();
    }
    return drawn;
}

bool FXImage::useFences(QWindow* handle) {
    // A window with an alpha channel has its paint area cleared when a paint begins.
    if (handle->format().hasAlpha() || window()->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (!fences_)
        fences_ = ServerFences::ForApplication();
    return fences_ != nullptr;
}

std::vector<QRect> FXImage::StoreBands(QSize size) {
    std::vector<QRect> bands;
    for (int i = 0; i < StoreBandCount; ++i) {
        const int top = size.height() * i / StoreBandCount;
        const int bottom = size.height() * (i + 1) / StoreBandCount;
        if (bottom > top)
            bands.emplace_back(0, top, size.width(), bottom - top);
    }
    return bands;
}

bool FXImage::presentStore(const QRegion& change) {
    QWidget* top = window();
    QBackingStore* store = top ? top->backingStore() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!store || !handle || !handle->isExposed())
        return false;
    const QPoint corner = mapTo(top, QPoint(0, 0));
    if (!useFences(handle)) {
        store->flush(QRegion(toLogical(change).translated(corner)), handle);
        return true;
    }
    const qreal ratio = devicePixelRatioF();
    const QPoint at(qRound(corner.x() * ratio), qRound(corner.y() * ratio));
    for (const QRect& band : StoreBands(deviceSize())) {
        const QRegion part = change & band;
        if (part.isEmpty())
            continue;
        store->flush(toLogical(part).translated(corner), handle);
        fences_->fence(band.translated(at));
    }
    fences_->send();
    return true;
}

void FXImage::paintEvent(QPaintEvent* event) {
    Guarded([&] {
        QPainter painter(this);
        const QRegion region = event->region();
        if (running_) {
            paintTransition(painter, region);
            return;
        }
        if (shown_.isNull())
            return; // nothing shown: what lies beneath shows through
        freshenShown();
        // An opaque picture replaces what is beneath; no blending is needed.
        if (shown_.format() == QImage::Format_RGB32)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : region)
            painter.drawImage(QPointF(area.topLeft()), shown_, QRectF(toDevice(area)));
    });
}

void FXImage::paintTransition(QPainter& painter, const QRegion& region) {
    if (!opaqueFrames_) {
        for (const QRect& area : region)
            painter.drawImage(QPointF(area.topLeft()), frame_, QRectF(toDevice(area)));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    if (!drawIntoDevice(painter, region)) {
        // Not an image beneath the painter (a grab, a scaled view): through the frame buffer.
        if (frame_.size() != deviceSize())
            frame_ = deviceImage();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : region) {
            const QRect device = toDevice(area);
            drawFrame(frame_, device);
            painter.drawImage(QPointF(area.topLeft()), frame_, QRectF(device));
        }
    }
    effectNs_ += clock.nsecsElapsed();
}

bool FXImage::drawIntoDevice(QPainter& painter, const QRegion& region) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_RGB32 &&
        image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // The control must lie on whole pixels of the image, at the device's pixel size.
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale)
        return false;
    const QSize size = deviceSize();
    const QPointF corner = transform.map(QPointF(0, 0));
    const QPoint at(qRound(corner.x()), qRound(corner.y()));
    if (std::abs(corner.x() - at.x()) > 0.01 || std::abs(corner.y() - at.y()) > 0.01 ||
        std::abs(transform.m11() * width() - size.width()) > 0.5 ||
        std::abs(transform.m22() * height() - size.height()) > 0.5 ||
        !image->rect().contains(QRect(at, size)))
        return false;
    // The frame's pixels are opaque, which the window's image takes as they are.
    const qsizetype line = image->bytesPerLine();
    QImage view(image->bits() + at.y() * line + at.x() * 4, size.width(), size.height(), line,
                QImage::Format_ARGB32_Premultiplied);
    for (const QRect& area : region)
        drawFrame(view, toDevice(area));
    return true;
}

QImage FXImage::frameBuffer() const {
    if (running_) {
        if (!opaqueFrames_)
            return frame_;
        QImage frame(deviceSize(), QImage::Format_ARGB32_Premultiplied);
        drawFrame(frame, frame.rect());
        return frame;
    }
    if (!shown_.isNull())
        return shown_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A hidden, empty control holds no frame at all.
    if (isHidden())
        return {};
    QImage empty(deviceSize(), QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
}

} // namespace pelorix
