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

void FXImage::setStage(const StageMap& map) {
    stage_ = map;
    if (!designSize_.isValid())
        designSize_ = size();
    placeOnStage();
}

void FXImage::setDesignSize(QSize size) {
    designSize_ = size;
    if (stage_)
        placeOnStage();
    else
        resize(size);
}

QSize FXImage::designSize() const {
    return stage_ && designSize_.isValid() ? designSize_ : size();
}

QPoint FXImage::designPosition() const {
    return stage_ ? designPosition_ : pos();
}

QSize FXImage::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

double FXImage::deviceScale() const {
    const QSize design = designSize();
    return design.width() > 0 ? static_cast<double>(deviceSize().width()) / design.width() : 1.0;
}

void FXImage::Move(int left, int top) {
    designPosition_ = QPoint(left, top);
    if (stage_)
        placeOnStage();
    else
        move(left, top);
}

void FXImage::placeOnStage() {
    setGeometry(stage_->toWindow(QRect(designPosition_, designSize_)));
}

QImage FXImage::loadPicture() const {
    return LoadControlPicture(pictureFile_, designSize(), deviceSize());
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
        return;
    }
    pictureFile_ = path;
    // A running transition keeps its own reference to the picture it draws.
    picture_ = loadPicture();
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

int TransitionSchedule::dueAt(qint64 elapsedNs) const {
    if (passes <= 0)
        return 0;
    if (durationNs <= 0 || elapsedNs >= durationNs)
        return passes;
    return static_cast<int>(std::max<qint64>(0, elapsedNs) * passes / durationNs);
}

qint64 TransitionSchedule::dueTime(int pass) const {
    if (durationNs <= 0 || passes <= 0)
        return 0;
    // The first moment at which dueAt() reaches the pass.
    const qint64 product = static_cast<qint64>(pass) * durationNs;
    return (product + passes - 1) / passes;
}

qint64 TransitionSchedule::nextFrame(int shownPass, qint64 slot) const {
    return std::max(slot, dueTime(shownPass + 1));
}

qint64 TransitionSchedule::slotAfter(qint64 frameSlot, qint64 paintedNs) const {
    const qint64 next = frameSlot + periodNs;
    // Behind by more than a frame (a slow frame, a long handler): a new grid from now, rather
    // than frames rushed out to catch up.
    return paintedNs > next ? paintedNs : next;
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
    // The grain moves the effect by design pixels, whatever the screen's resolution.
    const qint64 extent = std::max(0, EffectExtent(effect, designSize()));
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
    const double scale = deviceScale();
    PrepareEffect(effect, deviceSize(), lastSeed_, scale);
    const qint64 durationNs = std::clamp(length, 0, MaxLength) * LengthUnitNs;
    const qint64 periodNs = framePeriodNs();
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
    frame.scale = scale;

    // The control may be ended, changed or even deleted by a handler that runs while events
    // are processed between frames.
    const QPointer<FXImage> self(this);
    auto stillOurs = [&] { return self && running_ && transitionId_ == id; };
    // Pass p (1 to passes) is due p / passes of the length after the start. Frames come at the
    // display's rate, each showing the latest pass that is due, so the transition lasts its
    // length whatever the grain and the screen; a length of 0 shows the last pass at once.
    const TransitionSchedule schedule{passes, durationNs, periodNs};
    QElapsedTimer clock;
    clock.start();
    qint64 slot = 0; // the next frame's moment on the display's grid
    qint64 workNs = 0;
    int shownPass = 0;
    int frames = 0;
    qint64 lastFrameNs = 0;
    lastPassWorkMs_ = 0;
    lastTransitionMs_ = 0;
    lastFrameIntervalsMs_.clear();
    ++transitionCount_;
    try {
        while (shownPass < passes && stillOurs()) {
            const qint64 wake = schedule.nextFrame(shownPass, slot);
            while (stillOurs() && wake - clock.nsecsElapsed() >= MinWaitNs) {
                const qint64 remaining = wake - clock.nsecsElapsed();
                DoEventsAndWait(static_cast<int>((remaining + 999'999) / 1'000'000));
            }
            if (!stillOurs())
                break;
            const qint64 now = clock.nsecsElapsed();
            shownPass = std::max(shownPass + 1, schedule.dueAt(now));
            frame.progress = static_cast<double>(shownPass) / passes;
            DrawEffectFrame(effect, frame);
            frameEmpty_ = false;
            repaint();
            const qint64 painted = clock.nsecsElapsed();
            workNs += painted - now;
            lastFrameIntervalsMs_.push_back(
                static_cast<float>(static_cast<double>(painted - lastFrameNs) / 1e6));
            lastFrameNs = painted;
            lastTransitionMs_ = static_cast<double>(painted) / 1e6;
            ++frames;
            slot = schedule.slotAfter(wake, painted);
            DoEvents();
        }
    } catch (...) {
        // A failed frame must not reach the show: the transition simply ends.
    }
    const int drawn = frames;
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
    if (frame_.size() != deviceSize() || frame_.format() != QImage::Format_ARGB32_Premultiplied)
        frame_ = QImage(deviceSize(), QImage::Format_ARGB32_Premultiplied);
    // RGB32 pixels are opaque ARGB32_Premultiplied ones.
    const bool sameLayout =
        picture.format() == frame_.format() || picture.format() == QImage::Format_RGB32;
    if (picture.size() == frame_.size() && sameLayout &&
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

void FXImage::clearFrame() {
    if (frame_.size() != deviceSize() || frame_.format() != QImage::Format_ARGB32_Premultiplied)
        frame_ = QImage(deviceSize(), QImage::Format_ARGB32_Premultiplied);
    frame_.fill(Qt::transparent);
}

void FXImage::clearAtOnce() {
    clearFrame();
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
        const qreal ratio = devicePixelRatioF();
        const QRectF source(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                            area.height() * ratio);
        painter.drawImage(QRectF(area), frame_, source);
    });
}

void FXImage::mouseMoveEvent(QMouseEvent* event) {
    Guarded([&] {
        // Taken here, so the window beneath does not see the same movement again.
        event->accept();
        // In design pixels from the control's corner.
        const QPointF at = event->position();
        const QSize design = designSize();
        const double toDesignX = width() > 0 ? static_cast<double>(design.width()) / width() : 1;
        const double toDesignY = height() > 0 ? static_cast<double>(design.height()) / height() : 1;
        emit MouseMove(MouseButtonBits(event->buttons()), ShiftBits(event->modifiers()),
                       static_cast<float>(at.x() * toDesignX),
                       static_cast<float>(at.y() * toDesignY));
    });
}

void FXImage::resizeEvent(QResizeEvent* event) {
    Guarded([&] {
        QWidget::resizeEvent(event);
        // A hidden control gets its first resize only when it is shown: nothing to redo then.
        const bool refit = !pictureFile_.isEmpty() && picture_.size() != deviceSize();
        if (!refit && frame_.size() == deviceSize())
            return;
        endTransition();
        // The picture is kept at the control's size: fit it again from its file.
        if (refit)
            picture_ = loadPicture();
        if (!shown_.isNull())
            showAtOnce(picture_);
        else
            clearAtOnce();
    });
}

} // namespace pelorix
