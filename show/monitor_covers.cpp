#include "show/monitor_covers.h"

#include "runtime/traps.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace pelorix {

namespace {

// A black window over one monitor that never takes the focus.
QWidget* MakeCover(QScreen* screen) {
    auto* cover =
        new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    cover->setAttribute(Qt::WA_ShowWithoutActivating);
    cover->setAttribute(Qt::WA_DeleteOnClose, false);
    cover->setFocusPolicy(Qt::NoFocus);
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, Qt::black);
    cover->setPalette(palette);
    cover->setCursor(Qt::BlankCursor);
    cover->setWindowTitle(QLatin1String(MonitorCovers::Title));
    cover->setGeometry(screen->geometry());
    // Asking for the id creates the native window; before that windowHandle() may be null and the
    // screen could not be set.
    cover->winId();
    if (QWindow* handle = cover->windowHandle())
        handle->setScreen(screen);
    cover->setGeometry(screen->geometry());
    cover->setWindowState(Qt::WindowFullScreen);
    cover->show();
    return cover;
}

} // namespace

MonitorCovers::MonitorCovers(QWidget* show) : show_(show) {}

MonitorCovers::~MonitorCovers() {
    stop();
}

void MonitorCovers::start() {
    if (running_ || !show_)
        return;
    // Set before cover(), which returns at once while this is false.
    running_ = true;
    cover();
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &MonitorCovers::coverLater);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MonitorCovers::coverLater);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &MonitorCovers::coverLater);
}

void MonitorCovers::stop() {
    if (!running_)
        return;
    running_ = false;
    disconnect(qGuiApp, nullptr, this, nullptr);
    for (QScreen* screen : QGuiApplication::screens())
        disconnect(screen, nullptr, this, nullptr);
    release();
}

void MonitorCovers::coverLater() {
    // Queued: a monitor that is going away is still listed while its signal is delivered.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { cover(); }); }, Qt::QueuedConnection);
}

// Safe to call repeatedly, because the old set goes first. The hooks therefore see each surviving
// monitor's cover go and a new one come.
void MonitorCovers::cover() {
    if (!running_ || !show_)
        return;
    release();
    const QScreen* own = show_->screen();
    const QRect shown = own ? own->geometry() : show_->geometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        // A monitor that shows part of the show's own (a mirror, or a desk-wide one that
        // contains it) would put its cover over the show.
        disconnect(screen, nullptr, this, nullptr);
        connect(screen, &QScreen::geometryChanged, this, &MonitorCovers::coverLater);
        // Sharing even one pixel counts: with the show at x 0 to 1919, a neighbour starting at
        // 1920 is covered, one starting at 1900 is not.
        if (screen == own || screen->geometry().intersects(shown))
            continue;
        QWidget* cover = MakeCover(screen);
        covers_.emplace_back(cover);
        if (made_)
            made_(cover);
    }
}

void MonitorCovers::release() {
    for (auto& cover : covers_) {
        // The pointer is null if something else has already deleted the cover; the hook is then
        // skipped too.
        if (!cover)
            continue;
        if (gone_)
            gone_(cover);
        cover->hide();
        delete cover.data();
    }
    covers_.clear();
}

} // namespace pelorix
