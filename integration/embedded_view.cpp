#include "integration/embedded_view.h"

#include "integration/x11_window.h"
#include "runtime/traps.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

namespace pelorix {

namespace {

constexpr QSize PictureSize(640, 480);
// How often the foreign window is asked whether it still exists and how big it is.
constexpr int WatchMs = 250;

} // namespace

QSize EmbeddedView::ShowSizeFor(const QSize& hostSize) {
    if (hostSize.isEmpty())
        return PictureSize;
    // A 320 x 480 host needs a factor of 2 for the width and 1 for the height; the larger one wins
    // and gives 640 x 960. Rounding up keeps a fraction from leaving the show a pixel short.
    const double grow = std::max({1.0, double(PictureSize.width()) / hostSize.width(),
                                  double(PictureSize.height()) / hostSize.height()});
    return QSize(static_cast<int>(std::ceil(hostSize.width() * grow)),
                 static_cast<int>(std::ceil(hostSize.height() * grow)));
}

EmbeddedView::EmbeddedView(QWidget& source, quint32 host)
    : QWidget(nullptr, Qt::FramelessWindowHint), show_(source), host_(host) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Every frame the show paints is a frame for the view.
    show_.installEventFilter(this);
    // A filter on the show does not see its children's events, so each existing descendant gets
    // its own.
    for (QWidget* child : show_.findChildren<QWidget*>())
        child->installEventFilter(this);

    // Creates the native window; before that windowHandle() is null. The move into the host comes
    // before show(), so the view never appears as a window of its own.
    winId();
    windowHandle()->setParent(QWindow::fromWinId(host_));
    setGeometry(QRect(QPoint(0, 0), X11WindowSize(host_).value_or(PictureSize)));
    show();

    connect(&watch_, &QTimer::timeout, this, [this] { Guarded([this] { watchHost(); }); });
    watch_.start(WatchMs);
}

// Uses the show, which therefore has to outlive the view.
EmbeddedView::~EmbeddedView() {
    show_.removeEventFilter(this);
    for (QWidget* child : show_.findChildren<QWidget*>())
        child->removeEventFilter(this);
}

void EmbeddedView::watchHost() {
    const std::optional<QSize> size = X11WindowSize(host_);
    if (!size) {
        // Without this the signal would come again at every tick.
        watch_.stop();
        emit hostGone();
        return;
    }
    if (*size != this->size())
        resize(*size);
}

bool EmbeddedView::eventFilter(QObject*, QEvent* event) {
    // render() sends paint events to the filtered widgets. Without the flag each frame of the view
    // would request the next, without end.
    if (!rendering_ && (event->type() == QEvent::Paint || event->type() == QEvent::Resize))
        update();
    return false;
}

void EmbeddedView::paintEvent(QPaintEvent*) {
    Guarded([this] {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QSize source = show_.size();
        if (source.isEmpty())
            return;
        // One scale for both directions, so the pictures keep their shape; centred.
        const double scale =
            std::min(double(width()) / source.width(), double(height()) / source.height());
        // A show of 640 x 480 in a view of 800 x 480 gets scale 1 and 80 black pixels on either
        // side.
        painter.translate((width() - source.width() * scale) / 2,
                          (height() - source.height() * scale) / 2);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
        rendering_ = true;
        show_.render(&painter, QPoint(), QRegion(),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
        rendering_ = false;
    });
}

} // namespace pelorix
