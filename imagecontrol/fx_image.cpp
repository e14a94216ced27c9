#include "fx_image.h"

#include "effects/effect.h"
#include "forms/form.h"
#include "imagecontrol/picture_loader.h"
#include "imagecontrol/server_fences.h"
#include "runtime/events.h"
#include "runtime/traps.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

namespace pelorix {

namespace {

constexpr int MaxLength = 100;               // tenths of a second
constexpr qint64 LengthUnitNs = 100'000'000; // one tenth of a second
constexpr double FallbackRefreshRate = 60.0;
// The last part of a wait for a frame's moment, slept through without handling events.
constexpr qint64 FineWaitNs = 2'000'000;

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
    panTimer_.setTimerType(Qt::PreciseTimer);
    connect(&panTimer_, &QTimer::timeout, this, [this] { Guarded([this] { panStep(); }); });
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
    const qreal ratio = devicePixelRatioF();
    const QSizeF scale = stage_ ? QSizeF(stage_->scaleX * ratio, stage_->scaleY * ratio) : QSizeF();
    QImage picture = LoadControlPicture(pictureFile_, designSize(), deviceSize(), scale);
    // Its pixels are the device's: painted one for one on a screen of any density.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void FXImage::ZOrder(int position) {
    if (position == 0)
        raise();
    else
        lower();
}

void FXImage::setPictureFile(const QString& path) {
    stopPan();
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
    picture_ = loadPicture();
}

void FXImage::setPicture(const QImage& picture) {
    stopPan();
    if (picture.isNull()) {
        setPictureFile(QString());
        return;
    }
    pictureFile_.clear();
    // An opaque picture stays RGB32 (the opaque premultiplied pixels): its frames then need no
    // blending.
    picture_ = picture.format() == QImage::Format_RGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(devicePixelRatioF());
}

void FXImage::leaveStage() {
    stage_.reset();
    designSize_ = QSize();
}

void FXImage::setVisibleProperty(bool visible) {
    stopPan();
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
    stopPan();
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

int TransitionSchedule::passAt(int shownPass, qint64 moment) const {
    const int next = std::min(passes, shownPass + 1);
    return durationNs > 0 ? std::max(next, dueAt(moment)) : next;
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
    // Over the picture given for this entry, if it has the picture's size (as the frames do).
    QImage backdrop = entry ? entryBackdrop_ : QImage();
    entryBackdrop_ = QImage();
    if (backdrop.size() != source.size())
        backdrop = QImage();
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
    runningBackdrop_ = backdrop;

    // Maps are built before the clock starts, so the first pass is as quick as the others.
    const double scale = deviceScale();
    PrepareEffect(effect, deviceSize(), lastSeed_, scale);
    const qint64 durationNs = std::clamp(length, 0, MaxLength) * LengthUnitNs;
    const qint64 periodNs = framePeriodNs();
    const quint64 id = ++transitionId_;
    const bool wasShowing = !shown_.isNull();
    running_ = true;
    runningEntry_ = entry;
    runningSource_ = source;
    runningEffect_ = effect;
    progress_ = 0;
    shown_ = QImage();
    // Over the window's own colour with nothing beneath, an opaque picture's frames are opaque
    // too: they are drawn straight into the window, without a frame buffer or blending.
    // Over an opaque picture of its own, whatever lies beneath is hidden all the while.
    const bool opaqueSource = source.format() == QImage::Format_RGB32;
    opaqueFrames_ = opaqueSource && (backdrop.isNull() ? overBackdrop()
                                                       : backdrop.format() == QImage::Format_RGB32);
    setAttribute(Qt::WA_OpaquePaintEvent, opaqueFrames_);
    if (!opaqueFrames_) {
        // The frame buffer holds the frame, blended over what lies beneath.
        frame_ = deviceImage();
        drawFrame(frame_, frame_.rect());
    }
    // An entry starts from nothing (or from its backdrop): a picture shown before goes at once.
    if (entry && (wasShowing || !backdrop.isNull()))
        repaint();

    // The control may be ended, changed or even deleted by a handler that runs while events
    // are processed between frames.
    const QPointer<FXImage> self(this);
    auto stillOurs = [&] { return self && running_ && transitionId_ == id; };
    // Pass p (1 to passes) is due p / passes of the length after the start. Frames come at the
    // display's rate, each showing the latest pass that is due, so the transition lasts its
    // length whatever the grain and the screen. A length of 0 (the design's fixed steps) gives
    // each pass a display frame of its own, so that its motion stays visible.
    const TransitionSchedule schedule{passes, durationNs, periodNs};
    QElapsedTimer clock;
    clock.start();
    // Waits until a moment of the transition, handling events meanwhile. The event loop's
    // timers count whole milliseconds and often wake a millisecond or two late, so they wait
    // to within two milliseconds of the moment; a plain sleep (precise to a few tens of
    // microseconds, and too short to keep an event waiting) does the rest.
    auto waitUntil = [&](qint64 moment) {
        while (stillOurs() && moment - clock.nsecsElapsed() >= FineWaitNs) {
            const qint64 coarse = moment - clock.nsecsElapsed() - FineWaitNs;
            DoEventsAndWait(std::max<int>(1, static_cast<int>(coarse / 1'000'000)));
        }
        const qint64 rest = moment - clock.nsecsElapsed();
        if (stillOurs() && rest > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(rest));
    };
    // A frame is drawn ahead of its moment by as long as the last few took, and goes on the
    // screen at its moment: the frames keep the display's pace however long each one draws.
    DrawTimes drawTimes;
    qint64 slot = 0; // the next frame's moment on the display's grid
    qint64 workNs = 0;
    int shownPass = 0;
    int frames = 0;
    qint64 lastFrameNs = 0;
    effectNs_ = 0;
    lastPassWorkMs_ = 0;
    lastPassEffectMs_ = 0;
    lastTransitionMs_ = 0;
    lastFrameIntervalsMs_.clear();
    ++transitionCount_;
    try {
        while (shownPass < passes && stillOurs()) {
            const qint64 moment = schedule.nextFrame(shownPass, slot);
            waitUntil(moment - drawTimes.lead(periodNs));
            if (!stillOurs())
                break;
            const qint64 started = clock.nsecsElapsed();
            // The latest pass due when the frame goes on the screen.
            shownPass = schedule.passAt(shownPass, std::max(moment, started));
            prepareProgress(static_cast<double>(shownPass) / passes);
            const qint64 drawn = clock.nsecsElapsed();
            drawTimes.add(drawn - started);
            waitUntil(moment);
            if (!stillOurs())
                break;
            const qint64 presenting = clock.nsecsElapsed();
            presentProgress();
            const qint64 painted = clock.nsecsElapsed();
            workNs += (drawn - started) + (painted - presenting);
            lastFrameIntervalsMs_.push_back(
                static_cast<float>(static_cast<double>(painted - lastFrameNs) / 1e6));
            lastFrameNs = painted;
            lastTransitionMs_ = static_cast<double>(painted) / 1e6;
            ++frames;
            slot = schedule.slotAfter(moment, painted);
            DoEvents();
        }
    } catch (...) {
        // A failed frame must not reach the show: the transition simply ends, leaving a trace.
        LogSwallowedError(std::source_location::current());
    }
    if (!self)
        return;
    if (frames > 0) {
        lastPassWorkMs_ = static_cast<double>(workNs) / frames / 1e6;
        lastPassEffectMs_ = static_cast<double>(effectNs_) / frames / 1e6;
    }
    if (stillOurs())
        finishTransition();
}

void FXImage::prepareProgress(double progress) {
    EffectFrame frame = frameAt(progress);
    const QRegion change = EffectChange(runningEffect_, frame, progress_);
    progress_ = progress;
    pendingChange_ = change;
    pendingInStore_ = false;
    if (change.isEmpty())
        return;
    QElapsedTimer clock;
    clock.start();
    if (!opaqueFrames_) {
        for (const QRect& part : change)
            drawFrame(frame_, part);
    } else {
        pendingInStore_ = drawIntoStore(
            change, [this](QImage& view, const QRect& part) { drawFrame(view, part); });
    }
    effectNs_ += clock.nsecsElapsed();
}

void FXImage::presentProgress() {
    const QRegion change = pendingChange_;
    pendingChange_ = QRegion();
    if (change.isEmpty())
        return;
    if (pendingInStore_) {
        pendingInStore_ = false;
        if (presentStore(change))
            return;
    }
    // Only what changed is painted, in the control's own (logical) pixels.
    repaint(toLogical(change));
}

void FXImage::DrawTimes::add(qint64 ns) {
    times[next] = ns;
    next = (next + 1) % times.size();
    count = std::min(count + 1, times.size());
}

qint64 FXImage::DrawTimes::lead(qint64 periodNs) const {
    qint64 longest = 0;
    for (std::size_t i = 0; i < count; ++i)
        longest = std::max(longest, times[i]);
    // A little more than the longest of the last frames, and never a frame or more.
    return std::clamp<qint64>(longest + 500'000, 1'000'000, periodNs - 1'000'000);
}

EffectFrame FXImage::frameAt(double progress) const {
    EffectFrame frame;
    frame.picture = &runningSource_;
    frame.phase = runningEntry_ ? EffectPhase::Entry : EffectPhase::Exit;
    frame.progress = progress;
    frame.seed = lastSeed_;
    frame.scale = deviceScale();
    frame.empty = opaqueFrames_ && runningBackdrop_.isNull() ? backdrop_.rgba() : 0u;
    frame.backdrop = runningBackdrop_.isNull() ? nullptr : &runningBackdrop_;
    return frame;
}

void FXImage::drawFrame(QImage& target, QRect clip) const {
    EffectFrame frame = frameAt(progress_);
    frame.target = &target;
    frame.clip = clip;
    DrawEffectFrame(runningEffect_, frame);
}

void FXImage::finishTransition() {
    // Ended early by a failed frame: the end state, at once.
    if (progress_ < 1.0) {
        endTransition();
        return;
    }
    // The last frame on the screen is the end state already.
    running_ = false;
    ++transitionId_;
    fences_.reset();
    frame_ = QImage();
    if (runningEntry_)
        shown_ = runningSource_;
    setAttribute(Qt::WA_OpaquePaintEvent, runningEntry_ && shown_.format() == QImage::Format_RGB32);
    runningSource_ = QImage();
    runningBackdrop_ = QImage();
    // From a blended frame to the resting picture (or to nothing): Qt paints it so.
    if (!opaqueFrames_)
        repaint();
}

void FXImage::endTransition() {
    if (!running_)
        return;
    running_ = false;
    ++transitionId_;
    fences_.reset();
    frame_ = QImage();
    const QImage source = runningSource_;
    runningSource_ = QImage();
    runningBackdrop_ = QImage();
    if (runningEntry_)
        showAtOnce(source);
    else
        clearAtOnce();
}

void FXImage::showAtOnce(const QImage& picture) {
    if (picture.isNull()) {
        clearAtOnce();
        return;
    }
    shown_ = picture;
    setAttribute(Qt::WA_OpaquePaintEvent, shown_.format() == QImage::Format_RGB32);
    repaint();
}

void FXImage::clearAtOnce() {
    const bool wasShowing = !shown_.isNull();
    shown_ = QImage();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // What lies beneath is painted again where the picture was.
    if (wasShowing)
        repaint();
}

QImage FXImage::deviceImage() const {
    QImage image(deviceSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    return image;
}

bool FXImage::overBackdrop() const {
    return backdrop_.isValid() && backdrop_.alpha() == 255 && parentWidget() &&
           !siblingShowsIn(geometry(), false);
}

bool FXImage::siblingShowsIn(const QRect& area, bool above) const {
    if (!parentWidget())
        return false;
    // The parent's children are in stacking order, the lowest first.
    bool pastThis = false;
    for (QObject* child : parentWidget()->children()) {
        if (child == this) {
            if (!above)
                return false;
            pastThis = true;
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(child);
        if (pastThis != above || !widget || widget->isWindow() || widget->isHidden() ||
            !widget->geometry().intersects(area))
            continue;
        const auto* image = qobject_cast<FXImage*>(widget);
        if (!image || image->showsSomething())
            return true;
    }
    return false;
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
        if (!refit && (shown_.isNull() || shown_.size() == deviceSize()))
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
