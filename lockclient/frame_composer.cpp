#include "lockclient/frame_composer.h"

#include "forms/dialog_zoom.h"
#include "lockclient/shared_frame.h"
#include "runtime/traps.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace pelorix::lockclient {

namespace {

// No window manager draws frames inside the lock; dialogs get a plain title bar of ours, so
// that a box still says whose it is and what it is about. It grows with the dialogs.
constexpr int DesignTitleHeight = 20;
constexpr QRgb TitleColor = 0xff000080;
constexpr QRgb BorderColor = 0xff404040;

bool Decorated(const QWidget* window) {
    return window->windowType() == Qt::Dialog &&
           !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

int TitleHeight() {
    return Zoomed(DesignTitleHeight, DialogZoom());
}

// The window with its title bar and border.
QRect Outline(const QWidget* window) {
    const QRect g = window->geometry();
    return Decorated(window) ? g.adjusted(-1, -TitleHeight() - 1, 1, 1) : g;
}

void DrawTitleBar(QPainter& painter, const QWidget& window) {
    const QRect outline = Outline(&window);
    painter.fillRect(outline, QColor::fromRgb(BorderColor));
    const QRect bar(outline.left() + 1, outline.top() + 1, outline.width() - 2, TitleHeight());
    painter.fillRect(bar, QColor::fromRgb(TitleColor));
    QFont font = window.font();
    font.setBold(true);
    if (const double zoom = DialogZoom(); zoom != 1.0)
        font.setPointSizeF(font.pointSizeF() * zoom);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(
        bar.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(window.windowTitle(), Qt::ElideRight, bar.width() - 12));
}

// The classic arrow in design pixels, its tip at the origin.
const QPointF Arrow[] = {{0, 0},   {0, 16},     {4, 12.5},   {7.5, 19},
                         {10, 18}, {6.5, 11.5}, {11.5, 11.5}};
// Its area with the outline, which reaches half a pen beyond the corners: from (-1, -1) on.
constexpr QSize ArrowArea(14, 22);

double PointerZoom() {
    return std::max(1.0, DialogZoom());
}

} // namespace

QRect FrameComposer::PointerArea(QPoint at) {
    const double zoom = PointerZoom();
    const int margin = Zoomed(1, zoom);
    return QRect(at - QPoint(margin, margin),
                 QSize(Zoomed(ArrowArea.width(), zoom) + 1, Zoomed(ArrowArea.height(), zoom) + 1));
}

void FrameComposer::pointerMoved(QPoint at) {
    if (at == pointer_)
        return;
    damage(pointerDrawn_);
    pointer_ = at;
    damage(PointerArea(pointer_));
}

bool FrameComposer::pointerShows() const {
    const std::vector<QWidget*> windows = stack();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* window = *it;
        if (!Outline(window).contains(pointer_))
            continue;
        const QWidget* under = window;
        if (window->geometry().contains(pointer_))
            if (QWidget* child = window->childAt(pointer_ - window->geometry().topLeft()))
                under = child;
        // A widget without a cursor of its own shows its parent's.
        return under->cursor().shape() != Qt::BlankCursor;
    }
    return false;
}

void FrameComposer::drawPointer(QPainter& painter) const {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(pointer_);
    painter.scale(PointerZoom(), PointerZoom());
    painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    painter.setBrush(Qt::white);
    painter.drawPolygon(Arrow, static_cast<int>(std::size(Arrow)));
    painter.restore();
}

FrameComposer::FrameComposer(std::function<void(const QRect&)> announce, QObject* parent)
    : QObject(parent), announce_(std::move(announce)) {
    qApp->installEventFilter(this);
}

FrameComposer::~FrameComposer() {
    if (qApp)
        qApp->removeEventFilter(this);
}

// The frame is borrowed and may be null; damage then waits for a mapped one. An announcement still
// open for the previous frame must not block this one, so the wait ends here.
void FrameComposer::setFrame(SharedFrame* frame) {
    frame_ = frame;
    waitingForCopy_ = false;
    if (frame_ && frame_->isMapped())
        damage(QRect(QPoint(0, 0), frame_->size()));
}

void FrameComposer::frameDone() {
    waitingForCopy_ = false;
    // Adds no area of its own; the call queues the drawing of what was damaged during the wait.
    if (!damage_.isEmpty())
        damage(QRegion());
}

bool FrameComposer::OnFrame(const QWidget* window) {
    return window && window->isWindow() && window->isVisible() &&
           !window->testAttribute(Qt::WA_DontShowOnScreen) && window->windowHandle() &&
           window->windowType() != Qt::Desktop;
}

std::vector<QWidget*> FrameComposer::stack() const {
    std::vector<QWidget*> windows;
    for (const Shown& s : shown_)
        if (OnFrame(s.window))
            windows.push_back(s.window.data());
    const auto above = [](const QWidget* w) {
        return w->isModal() || w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    };
    // Stable, so both groups keep their order of showing: window A, modal P, then window B gives
    // A, B, P.
    std::stable_partition(windows.begin(), windows.end(),
                          [&](const QWidget* w) { return !above(w); });
    return windows;
}

bool FrameComposer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Paint: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            break;
        QWidget* window = widget->window();
        if (!OnFrame(window))
            break;
        const QPoint at = widget->mapTo(window, QPoint(0, 0)) + window->geometry().topLeft();
        damage(static_cast<QPaintEvent*>(event)->region().translated(at));
        break;
    }
    case QEvent::CursorChange:
        // The window under the pointer may show it now, or no longer.
        damage(PointerArea(pointer_));
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow())
            Guarded([&] { windowChanged(widget, event->type()); });
        break;
    }
    default:
        break;
    }
    return false;
}

void FrameComposer::windowChanged(QWidget* window, QEvent::Type change) {
    const auto known = std::find_if(shown_.begin(), shown_.end(),
                                    [window](const Shown& s) { return s.key == window; });
    const bool on = OnFrame(window);
    const auto trace = [&](const char* what) {
        if (traceWindows_)
            std::fprintf(stderr, "pelorix: lock child %s '%s' at %lld ms\n", what,
                         qPrintable(window->windowTitle()),
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    };
    if (known != shown_.end()) {
        damage(known->geometry);
        if (!on) {
            trace("hides");
            shown_.erase(known);
            return;
        }
        if (change != QEvent::Show) {
            // Moved or resized: it keeps its place in the stack.
            damage(Outline(window));
            return;
        }
        shown_.erase(known);
    }
    if (!on)
        return;
    // Shown (again): on top of the others, as a newly mapped window is.
    if (known == shown_.end()) {
        trace("shows");
        connect(window, &QObject::destroyed, this, &FrameComposer::windowDestroyed,
                Qt::UniqueConnection);
    }
    shown_.push_back({window, window, Outline(window)});
    damage(Outline(window));
}

// The object is being torn down, so it is matched by address alone and its place comes from the
// stored geometry.
void FrameComposer::windowDestroyed(QObject* gone) {
    // Deleted while shown, without a hide: its place is drawn again.
    const auto it = std::find_if(shown_.begin(), shown_.end(),
                                 [gone](const Shown& s) { return s.key == gone; });
    if (it == shown_.end())
        return;
    damage(it->geometry);
    shown_.erase(it);
}

void FrameComposer::damage(const QRegion& region) {
    // While a call is queued or the guard is still copying, the region merely grows, so many
    // paints end in one drawing.
    damage_ += region;
    if (composeQueued_ || waitingForCopy_ || damage_.isEmpty())
        return;
    // Drawn once the paints of this round are done, from the event loop.
    composeQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            composeQueued_ = false;
            Guarded([this] { compose(); });
        },
        Qt::QueuedConnection);
}

void FrameComposer::compose() {
    if (!frame_ || !frame_->isMapped() || waitingForCopy_)
        return;
    QImage& image = frame_->image();
    // An arrow that comes, goes or moves is drawn again whole, with what lies under it.
    const bool pointerOn = pointerShows();
    const QRect arrow = PointerArea(pointer_);
    if (pointerOn != !pointerDrawn_.isEmpty() || (pointerOn && arrow != pointerDrawn_))
        damage_ += QRegion(pointerDrawn_) + arrow;
    const QRegion todo = damage_ & image.rect();
    damage_ = QRegion();
    if (todo.isEmpty())
        return;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : todo)
        painter.fillRect(r, Qt::black);
    QScreen* screen = QGuiApplication::primaryScreen();
    for (QWidget* window : stack()) {
        const QRect geometry = window->geometry();
        if (Decorated(window) && todo.intersects(Outline(window))) {
            painter.setClipRegion(todo);
            DrawTitleBar(painter, *window);
        }
        const QRegion part = todo & geometry;
        if (part.isEmpty() || !screen)
            continue;
        const QRect box = part.boundingRect();
        // The window's own backing store, as the platform last flushed it.
        const QPixmap pixels =
            screen->grabWindow(window->winId(), box.x() - geometry.x(), box.y() - geometry.y(),
                               box.width(), box.height());
        if (pixels.isNull())
            continue;
        painter.setClipRegion(part);
        painter.drawPixmap(box.topLeft(), pixels);
    }
    // The pointer over everything, where its place was drawn again.
    if (pointerOn && todo.intersects(arrow)) {
        painter.setClipRegion(todo);
        drawPointer(painter);
    }
    pointerDrawn_ = pointerOn ? arrow : QRect();
    painter.end();
    // Each window's place now shows what it shows.
    for (Shown& s : shown_)
        if (OnFrame(s.window))
            s.geometry = Outline(s.window);
    waitingForCopy_ = true;
    announce_(todo.boundingRect());
}

} // namespace pelorix::lockclient
