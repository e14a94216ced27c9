#include "show/show_protection.h"

#include "platform/core/traps.h"
#include "show/input_grab.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace pelorix {

namespace {

// A black window over one screen that never takes the focus.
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
    cover->setWindowTitle(QStringLiteral("Pelorix cover"));
    cover->setGeometry(screen->geometry());
    cover->winId();
    if (QWindow* handle = cover->windowHandle())
        handle->setScreen(screen);
    cover->setGeometry(screen->geometry());
    cover->setWindowState(Qt::WindowFullScreen);
    cover->show();
    return cover;
}

} // namespace

ShowProtection::ShowProtection(QWidget* show) : show_(show) {}

ShowProtection::~ShowProtection() {
    stop();
}

void ShowProtection::ForbidCoreDumps() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void ShowProtection::start() {
    if (running_ || !show_)
        return;
    running_ = true;
    ForbidCoreDumps();
    InputGrab& grab = InputGrab::instance();
    grab.keepOnTop(show_);
    grab.push(show_);
    coverScreens();
    // Queued: a screen that is going away is still listed while its signal is delivered.
    auto recover = [this] {
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { coverScreens(); }); }, Qt::QueuedConnection);
    };
    connect(qGuiApp, &QGuiApplication::screenAdded, this, recover);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, recover);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, recover);
}

void ShowProtection::stop() {
    if (!running_)
        return;
    running_ = false;
    disconnect(qGuiApp, nullptr, this, nullptr);
    releaseCovers();
    InputGrab& grab = InputGrab::instance();
    grab.releaseOnTop(show_);
    grab.remove(show_);
}

bool ShowProtection::inputHeld() const {
    const InputGrab& grab = InputGrab::instance();
    return running_ && grab.held();
}

void ShowProtection::coverScreens() {
    if (!running_ || !show_)
        return;
    releaseCovers();
    QScreen* own = show_->screen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == own || screen->geometry() == own->geometry())
            continue;
        QWidget* cover = MakeCover(screen);
        covers_.emplace_back(cover);
        InputGrab::instance().keepOnTop(cover);
    }
}

void ShowProtection::releaseCovers() {
    for (auto& cover : covers_) {
        if (!cover)
            continue;
        InputGrab::instance().releaseOnTop(cover);
        cover->hide();
        delete cover.data();
    }
    covers_.clear();
}

} // namespace pelorix
