#include "fx_image.h"

#include "imagecontrol/effects/effect.h"
#include "imagecontrol/picture_loader.h"
#include "platform/core/events.h"
#include "platform/core/traps.h"
#include "platform/form.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <exception>

namespace pelorix {

namespace {

constexpr int MaxLength = 100;               // tenths of a second
constexpr qint64 LengthUnitNs = 100'000'000; // one tenth of a second
constexpr double FallbackRefreshRate = 60.0;
// A transition never waits for less than this; below it a wait is not worth a sleep.
constexpr qint64 MinWaitNs = 500'000;

int MouseButtonBits(Qt::MouseButtons buttons) {
    int bits = 0;
    if (buttons & Qt::LeftButton)
        bits |= 1;
    if (buttons & Qt::RightButton)
        bits |= 2;
    if (buttons & Qt::MiddleButton)
        bits |= 4;
    return bits;
}

} // namespace

FXImage::FXImage(QWidget* parent) : QWidget(parent) {
    // What lies beneath must show through wherever the frame buffer is transparent.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

FXImage::~FXImage() = default;

void FXImage::setSeed(quint32 seed) {
    seed_ = seed;
    transitionsSinceSeed_ = 0;
}

void FXImage::setEffectSwitch(bool on) {
    effectSwitch_ = on;
    if (!on)
        endTransition();
}

void FXImage::setExitSwitches(bool on) {
    exitSwitch1_ = exitSwitch2_ = on;
}

void FXImage::setEntrySwitch(bool on) {
    entrySwitch_ = on;
    // The program turns the entry switches off only when the show stops or the window
    // unloads, and then no transition of any kind may hold it up.
    if (!on)
        endTransition();
}

void FXImage::setHaltSwitch(bool on) {
    haltSwitch_ = on;
    // The switch is a stop signal: turning it on ends what runs now, it does not forbid later
    // transitions (three of the window's controls start with it on).
    if (on)
        endTransition();
}

void FXImage::setColors(QRgb c1, QRgb c2, QRgb c3, QRgb c4) {
    colors_[0] = c1;
    colors_[1] = c2;
    colors_[2] = c3;
    colors_[3] = c4;
}

void FXImage::ZOrder(int position) {
    if (position == 0)
        raise();
    else
        lower();
}

void FXImage::setPictureFile(const QString& path) {
    if (path.isEmpty()) {
        endTransition();
        pictureFile_.clear();
        picture_ = QImage();
        clearAtOnce();
        // A hidden, empty control needs no frame until it is next shown; at the size of a
        // photo on a large screen that is tens of megabytes.
        if (isHidden())
            frame_ = QImage();
        return;
    }
    pictureFile_ = path;
    // A running transition keeps its own reference to the picture it draws.
    picture_ = LoadControlPicture(path, size());
}

void FXImage::setPicture(const QImage& picture) {
    if (picture.isNull()) {
        setPictureFile(QString());
        return;
    }
    pictureFile_.clear();
    picture_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void FXImage::setVisibleProperty(bool visible) {
    if (!visible) {
        endTransition();
        hide();
        return;
    }
    const bool nested = running_;
    endTransition();
    show();
    // A transition is only worth its time when it can be seen, and never starts inside one.
    if (!nested && effectSwitch_ && entrySwitch_ && !picture_.isNull() && isVisible())
        runTransition(entryEffect_, entryGrain_, entryLength_, true);
    else
        showAtOnce(picture_);
}

void FXImage::Refresh() {
    const bool nested = running_;
    endTransition();
    if (!exitSwitches()) {
        showAtOnce(picture_);
        return;
    }
    if (!nested && effectSwitch_ && !shown_.isNull() && isVisible())
        runTransition(exitEffect_, exitGrain_, exitLength_, false);
    else
        clearAtOnce();
}

qint64 FXImage::framePeriodNs() const {
    const QScreen* display = screen();
    double rate = display ? display->refreshRate() : 0.0;
    if (!(rate >= 20.0 && rate <= 500.0))
        rate = FallbackRefreshRate;
    return static_cast<qint64>(1e9 / rate);
}

void FXImage::runTransition(int effect, int grain, int length, bool entry) {
    const QImage source = entry ? picture_ : shown_;
    const qint64 extent = std::max(0, EffectExtent(effect, size()));
    const qint64 step = std::max(1, grain);
    const int passes = static_cast<int>((extent + step - 1) / step);
    lastPasses_ = passes;
    lastSeed_ = seed_ + transitionsSinceSeed_ * 0x9E3779B9u;
    ++transitionsSinceSeed_;
    if (passes == 0) {
        entry ? showAtOnce(source) : clearAtOnce();
        return;
    }

    // Maps are built before the clock starts, so the first pass is as quick as the others.
    PrepareEffect(effect, size(), lastSeed_);
    const qint64 durationNs = std::clamp(length, 0, MaxLength) * LengthUnitNs;
    const qint64 intervalNs = std::max(framePeriodNs(), durationNs / passes);
    const quint64 id = ++transitionId_;
    running_ = true;
    runningEntry_ = entry;
    runningSource_ = source;
    if (entry)
        clearAtOnce();
    else
        copyIntoFrame(source);
    shown_ = QImage();

    EffectFrame frame;
    frame.picture = &source;
    frame.target = &frame_;
    frame.phase = entry ? EffectPhase::Entry : EffectPhase::Exit;
    frame.seed = lastSeed_;

    // The control may be ended, changed or even deleted by a handler that runs while events
    // are processed between passes.
    const QPointer<FXImage> self(this);
    auto stillOurs = [&] { return self && running_ && transitionId_ == id; };
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    qint64 workNs = 0;
    int drawn = 0;
    lastPassWorkMs_ = 0;
    try {
        for (int pass = 1; pass <= passes && stillOurs(); ++pass) {
            frame.progress = static_cast<double>(pass) / passes;
            const qint64 started = clock.nsecsElapsed();
            DrawEffectFrame(effect, frame);
            frameEmpty_ = false;
            repaint();
            workNs += clock.nsecsElapsed() - started;
            ++drawn;
            next += intervalNs;
            // Behind schedule by more than a pass (a slow frame, a long handler): start the
            // schedule afresh instead of rushing the next passes out.
            if (clock.nsecsElapsed() > next + intervalNs)
                next = clock.nsecsElapsed();
            do {
                const qint64 remaining = next - clock.nsecsElapsed();
                DoEventsAndWait(remaining >= MinWaitNs
                                    ? static_cast<int>((remaining + 999'999) / 1'000'000)
                                    : 0);
            } while (stillOurs() && next - clock.nsecsElapsed() >= MinWaitNs);
        }
    } catch (...) {
        // A failed frame must not reach the show: the transition simply ends, leaving a trace.
        LogSwallowedError(std::source_location::current());
    }
    if (!self)
        return;
    if (drawn > 0)
        lastPassWorkMs_ = static_cast<double>(workNs) / drawn / 1e6;
    if (stillOurs())
        endTransition();
}

void FXImage::endTransition() {
    if (!running_)
        return;
    running_ = false;
    ++transitionId_;
    const QImage source = runningSource_;
    runningSource_ = QImage();
    if (runningEntry_)
        showAtOnce(source);
    else
        clearAtOnce();
}

void FXImage::copyIntoFrame(const QImage& picture) {
    if (picture.isNull()) {
        clearAtOnce();
        return;
    }
    if (frame_.size() != size() || frame_.format() != QImage::Format_ARGB32_Premultiplied)
        frame_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.size() == frame_.size() && picture.format() == frame_.format() &&
        picture.bytesPerLine() == frame_.bytesPerLine()) {
        std::memcpy(frame_.bits(), picture.constBits(), static_cast<size_t>(frame_.sizeInBytes()));
    } else {
        frame_.fill(Qt::transparent);
        QPainter painter(&frame_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, picture);
    }
    frameEmpty_ = false;
}

void FXImage::showAtOnce(const QImage& picture) {
    if (picture.isNull()) {
        clearAtOnce();
        return;
    }
    copyIntoFrame(picture);
    shown_ = picture;
    repaint();
}

void FXImage::clearAtOnce() {
    if (frame_.size() != size() || frame_.format() != QImage::Format_ARGB32_Premultiplied)
        frame_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    frame_.fill(Qt::transparent);
    const bool wasEmpty = frameEmpty_;
    frameEmpty_ = true;
    shown_ = QImage();
    if (!wasEmpty)
        repaint();
}

void FXImage::paintEvent(QPaintEvent* event) {
    Guarded([&] {
        if (frameEmpty_ || frame_.isNull())
            return;
        QPainter painter(this);
        const QRect area = event->rect();
        painter.drawImage(area.topLeft(), frame_, area);
    });
}

void FXImage::mouseMoveEvent(QMouseEvent* event) {
    Guarded([&] {
        // Taken here, so the window beneath does not see the same movement again.
        event->accept();
        const QPointF at = event->position();
        emit MouseMove(MouseButtonBits(event->buttons()), ShiftBits(event->modifiers()),
                       static_cast<float>(at.x()), static_cast<float>(at.y()));
    });
}

void FXImage::resizeEvent(QResizeEvent* event) {
    Guarded([&] {
        QWidget::resizeEvent(event);
        // A hidden control gets its first resize only when it is shown: nothing to redo then.
        const bool refit = !pictureFile_.isEmpty() && picture_.size() != size();
        if (!refit && frame_.size() == size())
            return;
        endTransition();
        // The picture is kept at the control's size: fit it again from its file.
        if (refit)
            picture_ = LoadControlPicture(pictureFile_, size());
        if (!shown_.isNull())
            showAtOnce(picture_);
        else
            clearAtOnce();
    });
}

} // namespace pelorix
