#include "show/frm_save.h"

#include "forms/active_window.h"
#include "forms/dialog_zoom.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "runtime/events.h"
#include "runtime/traps.h"
#include "settings/globals.h"
#include "settings/shared_routines.h"
#include "show/frm_get_pwd.h"
#include "show/input_grab.h"
#include "show/monitor_covers.h"
#include "show/photo_show.h"
#include "show/picture_script.h"
#include "show/random_effect.h"
#include "show/show_protection.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace pelorix {

namespace {

// Design values of the four image controls.
struct ImageDesign {
    int width, height;
    int entryEffect, entryGrain, exitEffect, exitGrain;
    int entryLength, exitLength;
    bool halt;
};

constexpr ImageDesign ImageDesigns[4] = {
    {640, 480, 24, 10, 23, 2, 0, 1, false}, // FXImage1: the title picture
    {441, 36, 24, 1, 23, 1, 10, 10, true},  // FXImage2: the text strips
    {640, 480, 0, 1, 0, 1, 0, 0, true},     // FXImage3: full pictures, closing text
    {640, 480, 0, 1, 0, 1, 0, 0, true},     // FXImage4: full pictures
};

// The text strip's colour settings (&H00808080, &H00C0C0C0, &H00808080, &H00FFFFFF).
constexpr QRgb TextStripColors[4] = {0xff808080, 0xffc0c0c0, 0xff808080, 0xffffffff};

// How long a shown window waits for its first activation before the show starts anyway.
constexpr int ActivationGraceMs = 1000;

bool Protected() {
    return pwdEnabled == QLatin1String("True");
}

// The measuring script (tools/show_perf) asks for the moments it times on standard error.
bool TraceShow() {
    return qEnvironmentVariableIsSet("PELORIX_SHOW_TRACE");
}

void TraceMoment(const char* what) {
    std::fprintf(stderr, "pelorix: %s at %lld ms\n", what,
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stderr);
}

class FirstFrameProbe : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* image = qobject_cast<FXImage*>(watched);
            if (image && image->transitionRunning() && !done_) {
                done_ = true;
                TraceMoment("first transition frame");
            }
        }
        return false;
    }

  private:
    bool done_ = false;
};

// The first painting of a window: for the prompt, the moment it is on the screen.
class FirstPaintProbe : public QObject {
  public:
    FirstPaintProbe(QObject* parent, const char* moment) : QObject(parent), moment_(moment) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            TraceMoment(moment_);
        }
        return false;
    }

  private:
    const char* moment_;
    bool done_ = false;
};

} // namespace

FrmSave::FrmSave(QWidget* parent, QSize embeddedSize)
    : Form(parent, Qt::FramelessWindowHint), embedded_(embeddedSize.isValid()) {
    setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
    if (embedded_) {
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(embeddedSize);
    }
    setBackColor(Qt::black);
    setKeyPreview(false);
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);

    FirstFrameProbe* probe = TraceShow() ? new FirstFrameProbe(this) : nullptr;
    for (int i = 0; i < 4; ++i) {
        const ImageDesign& d = ImageDesigns[i];
        auto* image = new FXImage(this);
        image->setDesignSize(QSize(d.width, d.height));
        image->setEntryEffect(d.entryEffect);
        image->setEntryGrain(d.entryGrain);
        image->setExitEffect(d.exitEffect);
        image->setExitGrain(d.exitGrain);
        image->setEntryLength(d.entryLength);
        image->setExitLength(d.exitLength);
        image->setHaltSwitch(d.halt);
        image->setMouseTracking(true);
        image->setCursor(Qt::BlankCursor);
        // The window beneath is black: over it the pictures need no blending.
        image->setBackdrop(Qt::black);
        if (probe)
            image->installEventFilter(probe);
        images_[i] = image;
    }
    images_[1]->setColors(TextStripColors[0], TextStripColors[1], TextStripColors[2],
                          TextStripColors[3]);

    using Handler = void (FrmSave::*)(int, int, float, float);
    const Handler handlers[4] = {&FrmSave::FXImage1_MouseMove, &FrmSave::FXImage2_MouseMove,
                                 &FrmSave::FXImage3_MouseMove, &FrmSave::FXImage4_MouseMove};
    for (int i = 0; i < 4; ++i) {
        FXImage* image = images_[i];
        const Handler handler = handlers[i];
        connect(image, &FXImage::MouseMove, this,
                [this, image, handler](int b, int s, float x, float y) {
                    if (prompt_)
                        return;
                    Guarded([&] {
                        if (!onWindowEdge(*image, x, y))
                            (this->*handler)(b, s, x, y);
                    });
                });
    }

    // Inside the daemon's window the daemon locks the screen. Every other monitor goes black,
    // protected (with the protection's covers) or not.
    if (Protected() && !embedded_)
        protection_ = std::make_unique<ShowProtection>(this);
    else if (!embedded_)
        covers_ = std::make_unique<MonitorCovers>(this);

    Guarded([this] { Form_Load(); });
}

FrmSave::~FrmSave() {
    if (!embedded_)
        SetDialogZoom(1.0);
    if (protection_)
        protection_->stop();
    if (covers_)
        covers_->stop();
}

FXImage* FrmSave::fxImage(int number) const {
    return number >= 1 && number <= 4 ? images_[number - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Loading

void FrmSave::Form_Load() {
    ReportingTrap({
        [this] {
            if (embedded_)
                return; // its size is the view's
            // Over the whole primary screen; the sizes stay 32-bit, however large the screen.
            const QSize size = Screen().pixels;
            QPoint origin(0, 0);
            if (QScreen* s = QGuiApplication::primaryScreen())
                origin = s->geometry().topLeft();
            setGeometry(QRect(origin, size));
            setWindowState(windowState() | Qt::WindowFullScreen);
        },
        [] { DoEvents(); },
        [this] { images_[0]->setHaltSwitch(false); },
        [this] { placeStage(); },
        [] { DoEvents(); },
        [this] {
            for (FXImage* image : {images_[2], images_[3]}) {
                image->setEntryEffect(effectNum);
                image->setExitEffect(effectNum);
                image->setEntryGrain(effGrain);
                image->setExitGrain(effGrain);
                // The effect speed is the length of the chosen transitions.
                image->setEntryLength(effSpeed);
                image->setExitLength(effSpeed);
            }
        },
        [] { DoEvents(); },
        [this] {
            if (!embedded_)
                ParkMouseCursor();
        },
        [this] { pictureStep_ = 0; },
        [this] { ChoosePictures(); },
    });
}

void FrmSave::placeStage() {
    const QRect window = rect();
    const QRect fitted = FitScreenOn() ? FitStage(DesignStage, window) : QRect();
    // The window in design pixels: its size at the stage's scale (the design's own pixels when
    // the stage keeps its size).
    const double sx = fitted.isEmpty() ? 1.0 : double(fitted.width()) / DesignStage.width();
    const double sy = fitted.isEmpty() ? 1.0 : double(fitted.height()) / DesignStage.height();
    designWindow_ = QSize(static_cast<int>(window.width() / sx + 1e-9),
                          static_cast<int>(window.height() / sy + 1e-9));
    const int h = designWindow_.width() / 2;
    const int v = designWindow_.height() / 2;
    const QRect designStage(QPoint(h - 320, v - 240), DesignStage);
    stage_ = StageMap::Between(designStage, fitted.isEmpty() ? designStage : fitted);
    for (FXImage* image : images_)
        image->setStage(stage_);
    // The prompt and the show's message boxes are drawn at the stage's scale.
    if (!embedded_)
        SetDialogZoom(fitted.isEmpty() ? 1.0 : std::min(stage_.scaleX, stage_.scaleY));
    images_[0]->Move(h - 320, v - 240);
    const QPoint title = images_[0]->designPosition();
    images_[1]->Move(title.x() + 200, v);
    images_[2]->Move(title.x(), title.y());
    images_[3]->Move(title.x(), title.y());
    placed_ = true;
}

void FrmSave::resizeEvent(QResizeEvent* e) {
    Form::resizeEvent(e);
    // A window manager may give the window its full size only after loading. (Photos are
    // placed one by one in the window's pixels.)
    if (placed_ && !photos_)
        Guarded([this] { placeStage(); });
}

void FrmSave::ChoosePictures() {
    pictureFolder_ = imageDir;
    // Listing and decoding start now, so the first photo is ready when the show starts.
    // A photo that pans is decoded larger than the screen, so its zoom stays sharp.
    const QSize window(scaleWidth(), scaleHeight());
    if (!HoldsScriptPictures(imageDir))
        photos_ =
            std::make_unique<PhotoShow>(imageDir, PanZoomOn() ? PanDecodeArea(window) : window);
}

// ---------------------------------------------------------------------------------------
// The show loop

bool FrmSave::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        // Every key belongs to the show: no focus change, no shortcut, no dialog default.
        if (e->type() == QEvent::KeyPress)
            Guarded([&] {
                keepTypedAhead(*static_cast<QKeyEvent*>(e));
                Form_KeyDown();
            });
        e->accept();
        return true;
    case QEvent::KeyRelease:
        e->accept();
        return true;
    case QEvent::WindowActivate: {
        const bool handled = Form::event(e);
        Guarded([this] { Form_Activate(); });
        return handled;
    }
    default:
        return Form::event(e);
    }
}

void FrmSave::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    Guarded([this] {
        if (protection_)
            protection_->start();
        if (covers_)
            covers_->start();
        if (!embedded_) {
            activateWindow();
            raise();
        }
        // A window manager may refuse the focus; the show must still run (and end on a key).
        // Off the screen there is no activation to wait for.
        QTimer::singleShot(embedded_ ? 0 : ActivationGraceMs, this,
                           [this] { Guarded([this] { Form_Activate(); }); });
    });
}

void FrmSave::Form_Activate() {
    // The loop starts at the first activation only; later activations (after the prompt,
    // after a second start raised the window) find it running.
    if (loopStarted_ || closed_)
        return;
    loopStarted_ = true;
    // Run from the event loop rather than inside the activation's delivery.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { runShowLoop(); }); }, Qt::QueuedConnection);
}

void FrmSave::runShowLoop() {
    // Never while the window closes: its unload handles events, and a start put off below
    // may come then.
    if (loopRunning_ || closing_ || closed_)
        return;
    // A key before the loop began has opened the prompt: the loop starts once it is answered,
    // not inside it (where the close request it would make cannot be had).
    if (queryingUnload_) {
        QTimer::singleShot(InputGrab::TickMs, this, [this] { Guarded([this] { runShowLoop(); }); });
        return;
    }
    loopRunning_ = true;
    DoEvents();
    // A protected show shows nothing before it holds all input.
    while (protection_ && !protection_->inputHeld() && !closed_)
        DoEventsAndWait(InputGrab::TickMs);
    while (!closed_) {
        while (!endShow && !closed_) {
            // Each pass is guarded by itself: no failure may end a protected show.
            Guarded([this] {
                if (photos_) {
                    ShowPhotoStep();
                } else {
                    pictureStep_ = NextPictureStep(pictureStep_);
                    if (TraceShow())
                        TraceMoment(qPrintable(QStringLiteral("step %1").arg(pictureStep_)));
                    DoEvents();
                    ShowStep(pictureStep_);
                }
                // A protected show also asks the display: another client may hold the
                // focus while the grab keeps every key here.
                if (!embedded_ &&
                    (GetActiveWindow() != this || (protection_ && InputGrab::FocusIsElsewhere())))
                    endShow = true;
                DoEvents();
                if (TraceShow())
                    TraceMoment("display time starts");
                Pause(tmrSpeed - 1);
            });
        }
        if (closed_)
            break;
        // The close request; a refused password resets the flags and the loop goes on with
        // the step after the one shown last.
        close();
    }
    loopRunning_ = false;
}

// ---------------------------------------------------------------------------------------
// One step of the script

void FrmSave::ShowStep(int step) {
    if (endShow)
        return;
    const std::optional<ScriptStep> entry = ScriptStepOf(step);
    if (!entry)
        return;
    switch (entry->group) {
    case ScriptGroup::Title:
        titleGroup(step, entry->removeFrom);
        break;
    case ScriptGroup::Picture3:
        pictureGroup(step, 3, 2);
        break;
    case ScriptGroup::Picture4:
        pictureGroup(step, 4, 3);
        break;
    case ScriptGroup::Closing:
        closingGroup(step);
        break;
    }
}

bool FrmSave::stopCheck() {
    DoEvents();
    if (!endShow)
        return false;
    StopEffects();
    return true;
}

void FrmSave::titleGroup(int step, int removeFrom) {
    setEffect(1, false);
    setEffect(3, false);
    setEffect(4, false);
    setFile(1, QStringLiteral("pelorix.jpg"));
    if (stopCheck())
        return;
    // The previous picture leaves.
    setExits(removeFrom, true);
    setEffect(removeFrom, true);
    refresh(removeFrom);
    setShown(removeFrom, false);
    setFile(removeFrom, QString());
    if (stopCheck())
        return;
    // The title arrives, then stays still while the text strip comes in over it.
    setExits(1, false);
    toFront(1);
    setEffect(1, true);
    setShown(1, true);
    setEffect(1, false);
    setExits(2, false);
    toFront(2);
    setFile(2, QStringLiteral("text%1.jpg").arg(step));
    if (stopCheck())
        return;
    setEffect(2, true);
    setShown(2, true);
    stopCheck();
}

// A full picture into `into` (3 or 4). Into FXImage3 the text strip and the title leave;
// into FXImage4 the picture of FXImage3 leaves.
void FrmSave::pictureGroup(int step, int into, int removeFrom) {
    setEffect(removeFrom, false);
    setShown(into, false);
    setExits(into, false);
    setFile(into, QStringLiteral("pic%1.jpg").arg(step));
    if (stopCheck())
        return;
    if (into == 3) {
        setEffect(2, true);
        setExits(2, true);
        refresh(2);
        setShown(2, false);
        setFile(2, QString());
        if (stopCheck())
            return;
        setExits(1, true);
        setEffect(1, true);
        refresh(1);
        setShown(1, false);
        setFile(1, QString());
        if (stopCheck())
            return;
    } else {
        setExits(3, true);
        setEffect(3, true);
        refresh(3);
        setShown(3, false);
        setFile(3, QString());
        if (stopCheck())
            return;
    }
    toFront(into);
    setEffect(into, true);
    setEntry(into, true);
    setShown(into, true);
}

void FrmSave::closingGroup(int) {
    setEffect(4, false);
    setShown(3, false);
    setExits(3, false);
    setFile(3, QStringLiteral("text16.jpg"));
    if (stopCheck())
        return;
    setExits(4, true);
    setEffect(4, true);
    refresh(4);
    setShown(4, false);
    if (stopCheck())
        return;
    setFile(4, QString());
    setEffect(4, false);
    // FXImage3's effect switch is still on from the step before.
    toFront(3);
    setEntry(3, true);
    setShown(3, true);
    stopCheck();
}

// One photo: it is prepared in the control that is free, then comes in with the entry effect
// straight over the photo shown before (as that photo stands, where its pan has brought it),
// which then goes without an effect of its own. Title steps have no place here.
void FrmSave::ShowPhotoStep() {
    if (endShow)
        return;
    std::optional<Photo> photo = photos_->waitForNext();
    if (!photo) {
        if (!photos_->exhausted())
            return; // the show is ending
        // Nothing in the folder can be shown: the shipped pictures play instead, at once.
        trace(0, "script", appPath);
        const int shown = photoControl_;
        photos_.reset();
        pictureFolder_ = appPath;
        setShown(shown, false);
        setFile(shown, QString());
        pictureStep_ = NextPictureStep(pictureStep_);
        ShowStep(pictureStep_);
        return;
    }
    if (TraceShow())
        TraceMoment(qPrintable(QStringLiteral("photo ") +
                               QDir(pictureFolder_).relativeFilePath(photo->path)));
    const int from = photoControl_;
    const int into = from == 3 ? 4 : 3;
    // The transitions have the processor and the memory to themselves (decoding has been
    // held since the photo was taken); the next photo is decoded during the display time.
    struct Release {
        PhotoShow* photos;
        ~Release() {
            if (photos)
                photos->hold(false);
        }
    } release{photos_.get()};
    setEffect(from, false);
    setShown(into, false);
    setExits(into, false);
    // Kept for the rest only: the control holds the photo's first frame.
    PhotoOnScreen shown = setPhoto(into, *photo);
    photo.reset();
    if (stopCheck())
        return;
    // Both controls cover the window: the new photo's frames are whole pictures over the old
    // one, and what lies outside the new photo's place goes to black with the same effect.
    // The old photo stands where its pan has brought it.
    images_[from - 1]->stopPan();
    tracePan(from);
    const QImage before = images_[from - 1]->restingPicture();
    if (!before.isNull()) {
        trace(into, "over", QString::number(from));
        images_[into - 1]->setEntryBackdrop(before);
    }
    toFront(into);
    setEffect(into, true);
    setEntry(into, true);
    photoControl_ = into;
    setShown(into, true);
    // The old photo is hidden beneath the new one: it goes at once.
    setShown(from, false);
    setFile(from, QString());
    if (stopCheck())
        return;
    startRest(into, shown);
}

void FrmSave::startRest(int n, const PhotoOnScreen& shown) {
    const int restMs = (tmrSpeed - 1) * 1000;
    if (!PanZoomOn() || restMs <= 0 || shown.pan.from == shown.pan.to)
        return;
    trace(n, "pan", QString::number(restMs));
    images_[n - 1]->startPan(shown.photo, shown.place, shown.pan, restMs);
}

PhotoOnScreen FrmSave::setPhoto(int n, const Photo& photo) {
    trace(n, "photo", QDir(pictureFolder_).relativeFilePath(photo.path));
    FXImage* image = images_[n - 1];
    // A photo has the window's pixels, not the stage's: the control covers the window, the
    // photo fitted inside it keeping its shape, centred on black.
    const QSize window(scaleWidth(), scaleHeight());
    std::optional<PanChoice> pan;
    if (PanZoomOn()) {
        // Another way each photo, zooming in and out in turn.
        pan = PanChoice{
            (lastPan_.direction + 1 + static_cast<int>(effectRandom_.bounded(PanDirections - 1))) %
                PanDirections,
            !lastPan_.zoomIn};
        lastPan_ = *pan;
    }
    PhotoOnScreen shown = PlacePhoto(photo.image, window, pan);
    image->leaveStage();
    image->setGeometry(QRect(QPoint(0, 0), window));
    image->setPicture(shown.first);
    shown.first = QImage(); // the control holds it
    DoEvents();
    return shown;
}

void FrmSave::pickRandomEffect(int n) {
    if (randomEffect != QLatin1String("True") || (n != 3 && n != 4))
        return;
    lastRandomEffect_ = NextRandomEffect(lastRandomEffect_, effectRandom_);
    trace(n, "random", QString::number(lastRandomEffect_));
    images_[n - 1]->setEntryEffect(lastRandomEffect_);
    images_[n - 1]->setExitEffect(lastRandomEffect_);
}

void FrmSave::StopEffects() {
    trace(1, "halt", QStringLiteral("1"));
    images_[0]->setHaltSwitch(true);
    DoEvents();
    for (int n = 1; n <= 4; ++n) {
        trace(n, "entry", QStringLiteral("0"));
        images_[n - 1]->setEntrySwitch(false);
    }
}

// ---------------------------------------------------------------------------------------
// Image operations. Pending events are handled after each, so a key or a movement is seen
// within one removal or showing.

void FrmSave::trace(int n, const char* what, const QString& value) {
    const bool transitionOp = (qstrcmp(what, "visible") == 0 && value == QLatin1String("1")) ||
                              qstrcmp(what, "refresh") == 0;
    if (!trace_ && !(transitionOp && TraceShow()))
        return;
    const QString op = QStringLiteral("%1.%2 %3").arg(n).arg(QLatin1String(what), value).trimmed();
    if (trace_)
        trace_(op);
    // The operations that may start a transition, so the measuring script knows the phase.
    if (transitionOp && TraceShow())
        TraceMoment(qPrintable(QStringLiteral("op ") + op));
}

void FrmSave::setFile(int n, const QString& name) {
    trace(n, "file", name);
    images_[n - 1]->setPictureFile(name.isEmpty() ? QString() : pictureFolder_ + name);
    DoEvents();
}

void FrmSave::setSwitch(int n, const char* what, void (FXImage::*change)(bool), bool on) {
    trace(n, what, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Named first: GCC 12 with -fsanitize=bounds calls a member pointer on images_[0]
    // whatever the index when the array element is the call's object expression.
    FXImage* image = images_[n - 1];
    const quint64 before = image->transitionCount();
    (image->*change)(on);
    traceTransition(n, before);
    DoEvents();
}

void FrmSave::traceTransition(int n, quint64 before) const {
    const FXImage& image = *images_[n - 1];
    if (!TraceShow() || image.transitionCount() == before)
        return;
    QStringList intervals;
    for (float ms : image.lastFrameIntervalsMs())
        intervals << QString::number(ms, 'f', 2);
    TraceMoment(qPrintable(QStringLiteral("transition %1 passes %2 frames %3 took %4 ms "
                                          "work %5 ms effect %6 ms intervals %7")
                               .arg(n)
                               .arg(image.lastPassCount())
                               .arg(image.lastFrameCount())
                               .arg(image.lastTransitionMs(), 0, 'f', 1)
                               .arg(image.lastPassWorkMs(), 0, 'f', 3)
                               .arg(image.lastPassEffectMs(), 0, 'f', 3)
                               .arg(intervals.join(QLatin1Char(',')))));
}

void FrmSave::tracePan(int n) const {
    const FXImage& image = *images_[n - 1];
    if (!TraceShow() || image.lastPanIntervalsMs().empty())
        return;
    QStringList intervals;
    for (float ms : image.lastPanIntervalsMs())
        intervals << QString::number(ms, 'f', 2);
    TraceMoment(qPrintable(QStringLiteral("pan %1 frames %2 work %3 ms intervals %4")
                               .arg(n)
                               .arg(image.lastPanIntervalsMs().size())
                               .arg(image.lastPanWorkMs(), 0, 'f', 3)
                               .arg(intervals.join(QLatin1Char(',')))));
}

void FrmSave::setShown(int n, bool on) {
    if (on)
        pickRandomEffect(n);
    setSwitch(n, "visible", &FXImage::setVisibleProperty, on);
}
void FrmSave::setEffect(int n, bool on) {
    setSwitch(n, "effect", &FXImage::setEffectSwitch, on);
}
void FrmSave::setExits(int n, bool on) {
    setSwitch(n, "exits", &FXImage::setExitSwitches, on);
}
void FrmSave::setEntry(int n, bool on) {
    setSwitch(n, "entry", &FXImage::setEntrySwitch, on);
}

void FrmSave::refresh(int n) {
    pickRandomEffect(n);
    trace(n, "refresh");
    const quint64 before = images_[n - 1]->transitionCount();
    images_[n - 1]->Refresh();
    traceTransition(n, before);
    DoEvents();
}

void FrmSave::toFront(int n) {
    trace(n, "zorder");
    images_[n - 1]->ZOrder(0);
    DoEvents();
}

// ---------------------------------------------------------------------------------------
// Keys and the mouse

void FrmSave::keepTypedAhead(const QKeyEvent& key) {
    // Only a prompt to come can use what is typed after the show was asked to end; the key
    // that woke the show (and its repeats) only wakes it.
    if (!Protected() || embedded_ || closed_)
        return;
    if (!endShow) {
        wakingKey_ = key.key();
        return;
    }
    if (key.isAutoRepeat() && key.key() == wakingKey_)
        return;
    if (prompt_)
        prompt_->typeAhead(key);
    else
        typedAhead_.emplace_back(key.clone());
}

void FrmSave::Form_KeyDown() {
    if (TraceShow() && !endShow)
        TraceMoment("key pressed"); // the moment only, never which key
    endShow = true;
    HaltTransitions();
    closeIfNoLoop();
}

void FrmSave::HaltTransitions() {
    // The show is ending: the transition that runs now must not hold it up until the step's
    // next stop check. Each switch keeps the value the script gave it.
    for (int n = 1; n <= 4; ++n) {
        FXImage* image = images_[n - 1];
        if (!image->transitionRunning())
            continue;
        const bool halted = image->haltSwitch();
        trace(n, "halt", QStringLiteral("1"));
        image->setHaltSwitch(true);
        if (!halted) {
            trace(n, "halt", QStringLiteral("0"));
            image->setHaltSwitch(false);
        }
    }
}

void FrmSave::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    e->accept();
    // The prompt takes all input while it is open.
    if (prompt_)
        return;
    Guarded([&] { Form_MouseMove(static_cast<float>(p.x()), static_cast<float>(p.y())); });
}

bool FrmSave::onWindowEdge(QPointF at) const {
    return at.x() >= scaleWidth() - 1 - 1e-3 || at.y() >= scaleHeight() - 1 - 1e-3;
}

bool FrmSave::onWindowEdge(const FXImage& image, float x, float y) const {
    // A stage fitted to a screen of its own shape reaches the window's edges: the parked
    // pointer then lies over an image, and its events must not count there either.
    const QSize design = image.designSize();
    if (design.isEmpty())
        return false;
    const QPointF local(double(x) * image.width() / design.width(),
                        double(y) * image.height() / design.height());
    return onWindowEdge(image.mapTo(this, local));
}

void FrmSave::Form_MouseMove(float x, float y) {
    // The parked pointer sits on the window's last column and row: its own events never count.
    if (onWindowEdge(QPointF(x, y)))
        return;
    const QPointF design = stage_.toDesign(QPointF(x, y));
    float dx = static_cast<float>(design.x());
    float dy = static_cast<float>(design.y());
    CheckMouseMove(dx, dy);
}

void FrmSave::FXImage1_MouseMove(int, int shift, float x, float y) {
    CheckMouseMove(x, y);
    DoEvents();
    StopEffects();
    DoEvents();
    FXImage2_MouseMove(1, shift, x - ChainOffset, y - ChainOffset);
    DoEvents();
}

void FrmSave::FXImage2_MouseMove(int, int shift, float x, float y) {
    CheckMouseMove(x, y);
    FXImage3_MouseMove(1, shift, x - ChainOffset, y - ChainOffset);
}

void FrmSave::FXImage3_MouseMove(int, int shift, float x, float y) {
    CheckMouseMove(x, y);
    FXImage4_MouseMove(1, shift, x - ChainOffset, y - ChainOffset);
}

void FrmSave::FXImage4_MouseMove(int, int, float x, float y) {
    CheckMouseMove(x, y);
}

void FrmSave::CheckMouseMove(float& x, float& y) {
    // A movement that keeps either coordinate does not count.
    if (x == lastMouseX || y == lastMouseY)
        return;
    lastMouseX = x;
    lastMouseY = y;
    if (!ignoreFirstMove || lastMouseX == -1.0f) {
        stopNow = true;
        endShow = true;
        HaltTransitions();
        DoEvents();
        return;
    }
    // The first counted movement since the show started or resumed is tolerated.
    Pause(1);
    ignoreFirstMove = false;
}

// ---------------------------------------------------------------------------------------
// Closing

void FrmSave::reject() {
    // Esc and every other way of dismissing the dialog go through the close request.
    if (closing_)
        Form::reject();
    else
        close();
}

void FrmSave::closeEvent(QCloseEvent* e) {
    if (closing_) {
        Form::closeEvent(e);
        return;
    }
    bool cancel = false;
    queryingUnload_ = true;
    try {
        cancel = Form_QueryUnload();
        queryingUnload_ = false;
    } catch (...) {
        queryingUnload_ = false;
        // A protected show ends only on the right password.
        cancel = Protected();
        if (cancel)
            Guarded([this] { afterRefusedClose(); });
    }
    if (cancel) {
        e->ignore();
        return;
    }
    closing_ = true;
    Guarded([this] { Form_Unload(); });
    // Any wait or step still on the stack unwinds now.
    endShow = true;
    closed_ = true;
    if (protection_)
        protection_->stop();
    if (covers_)
        covers_->stop();
    Form::closeEvent(e);
    if (TraceShow())
        TraceMoment("show closed");
}

bool FrmSave::Form_QueryUnload() {
    if (!Protected() || embedded_ || acceptedEnd_)
        return false;
    {
        FrmGetPwd prompt(this);
        for (const auto& key : typedAhead_)
            prompt.typeAhead(*key);
        typedAhead_.clear();
        prompt_ = &prompt;
        if (TraceShow()) {
            prompt.installEventFilter(new FirstPaintProbe(&prompt, "prompt shown"));
            const auto trace = [](const QString& notice) {
                TraceMoment(qPrintable(QStringLiteral("prompt notice '%1'").arg(notice)));
            };
            connect(&prompt, &FrmGetPwd::capsNoticeChanged, &prompt, trace);
            if (!prompt.lblCaps()->text().isEmpty())
                trace(prompt.lblCaps()->text());
        }
        // OK and Cancel are not clicked blind: the pointer shows wherever it is while the
        // prompt is up, and only then.
        showPointer(true);
        const auto hidePointer = qScopeGuard([this] { showPointer(false); });
        prompt.showModal();
        prompt_ = nullptr;
    }
    // Only the right password ends a protected show (or the session, by a signal).
    if (pwdAccepted == QLatin1String("True") || acceptedEnd_)
        return false;
    afterRefusedClose();
    return true;
}

void FrmSave::showPointer(bool on) {
    const Qt::CursorShape shape = on ? Qt::ArrowCursor : Qt::BlankCursor;
    setCursor(shape);
    for (FXImage* image : images_)
        image->setCursor(shape);
}

void FrmSave::EndAccepted() {
    acceptedEnd_ = true;
    stopNow = true;
    endShow = true;
    HaltTransitions();
    for (FrmGetPwd* prompt : findChildren<FrmGetPwd*>())
        if (prompt->isVisible())
            prompt->done(QDialog::Rejected);
    closeIfNoLoop();
}

void FrmSave::closeIfNoLoop() {
    // Without a running loop nobody would act on the flags.
    if (!loopRunning_ && !closed_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                Guarded([this] {
                    if (!loopRunning_ && !closed_)
                        close();
                });
            },
            Qt::QueuedConnection);
}

void FrmSave::afterRefusedClose() {
    typedAhead_.clear();
    wakingKey_ = 0;
    endShow = false;
    stopNow = false;
    ignoreFirstMove = true;
    pauseBusy = false;
    ParkMouseCursor();
    activateWindow();
}

void FrmSave::Form_Unload() {
    // The workers stop, and the photos they hold go.
    ResumeNextIgnoring({[this] { photos_.reset(); }});
    for (FXImage* image : images_) {
        ResumeNextIgnoring({
            [image] { image->setVisibleProperty(false); },
            [image] { image->setEntrySwitch(false); },
            [image] { image->setPictureFile(QString()); },
            [] { DoEvents(); },
        });
    }
}

} // namespace pelorix
