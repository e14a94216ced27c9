// The image control as the show drives it: transitions that run inside the call that starts
// them while events keep flowing, the switches that end them, the stacking of controls, and
// picture files that must never hurt the show.
#include "effects/effect.h"
#include "imagecontrol/fx_image.h"
#include "imagecontrol/picture_loader.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>
#include <random>

using namespace pelorix;

namespace {

constexpr int LeftToRight = 1;
const QSize FullSize(640, 480);

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray JpegBytes(const QImage& image, int quality = 90, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QImage Solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture with detail in both directions, so that a cut or shifted copy differs from it.
QImage Gradient(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    return image;
}

// A valid JPEG whose frame header claims width x height: decoding it would need that much
// memory, while the file stays a few hundred bytes.
QByteArray JpegClaiming(int width, int height, bool progressive = false) {
    QByteArray bytes = JpegBytes(Solid(QSize(16, 16), Qt::gray), 10, progressive);
    for (int i = 2; i + 8 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            return bytes;
        }
    }
    return {};
}

// The picture as the control shows it: the loaded pixels, in the frame buffer's format.
QImage Loaded(const QString& path, QSize size) {
    return LoadControlPicture(path, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool AllAlpha(const QImage& image, int alpha) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != alpha)
                return false;
    }
    return true;
}

// Records key presses and whether the control was inside a transition when they arrived.
class KeyWatch : public QObject {
  public:
    explicit KeyWatch(FXImage* control) : control_(control) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            ++keys;
            runningAtKey = control_->transitionRunning();
            control_->setHaltSwitch(true);
            return true;
        }
        return false;
    }
    int keys = 0;
    bool runningAtKey = false;

  private:
    FXImage* control_;
};

class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

} // namespace

class FXImageTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyReachesHandlerDuringTransition();
    void mouseMoveReachesHandlerDuringTransition();
    void haltSwitchEndsTransitionAtOnce();
    void switchesEndTransition_data();
    void switchesEndTransition();
    void grainSetsPassCount_data();
    void grainSetsPassCount();
    void lengthSetsDuration_data();
    void lengthSetsDuration();
    void scheduleShowsLatestDuePass_data();
    void scheduleShowsLatestDuePass();
    void showAndRemoveSequence();
    void loadingIntoVisibleControlWaitsForShowing();
    void stoppedControlShowsAtOnce();
    void lowerControlShowsThroughDuringTransition();
    void nestedRequestNeverNests();
    void deletedDuringTransition();
    void successiveTransitionsUseNewSeeds();
    void mouseMoveReportsControlPixels();
    void badPictureLeavesControlEmpty_data();
    void badPictureLeavesControlEmpty();
    void pictureKeepsItsOwnSize_data();
    void pictureKeepsItsOwnSize();
    void pictureAtDeviceResolution();
    void pictureEdgesStayInPlace_data();
    void pictureEdgesStayInPlace();
    void stageKeepsDesignPixels();
    void resizedControlFitsPictureAgain();

  private:
    FXImage* addControl(QSize size, const QString& picture);

    QTemporaryDir dir_;
    QString full_;  // 640 x 480
    QString red_;   // 640 x 480 solid
    QString blue_;  // 640 x 480 solid
    QString small_; // 48 x 32
    QWidget* window_ = nullptr;
};

void FXImageTest::initTestCase() {
    QVERIFY(dir_.isValid());
    full_ = dir_.filePath("full.jpg");
    red_ = dir_.filePath("red.jpg");
    blue_ = dir_.filePath("blue.jpg");
    small_ = dir_.filePath("small.jpg");
    QVERIFY(WriteFile(full_, JpegBytes(Gradient(FullSize))));
    QVERIFY(WriteFile(red_, JpegBytes(Solid(FullSize, Qt::red))));
    QVERIFY(WriteFile(blue_, JpegBytes(Solid(FullSize, Qt::blue))));
    QVERIFY(WriteFile(small_, JpegBytes(Gradient(QSize(48, 32)))));
    QVERIFY(EffectExtent(LeftToRight, FullSize) > 0);
}

void FXImageTest::init() {
    window_ = new QWidget;
    window_->resize(800, 600);
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window_->setPalette(palette);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void FXImageTest::cleanup() {
    delete window_;
    window_ = nullptr;
}

FXImage* FXImageTest::addControl(QSize size, const QString& picture) {
    auto* control = new FXImage(window_);
    control->resize(size);
    control->move(10, 10);
    control->setEntryEffect(LeftToRight);
    control->setExitEffect(LeftToRight);
    control->setVisibleProperty(false);
    control->setPictureFile(picture);
    return control;
}

void FXImageTest::keyReachesHandlerDuringTransition() {
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setEntryLength(50); // five seconds unless the key ends it
    KeyWatch watch(control);
    window_->installEventFilter(&watch);
    QTimer::singleShot(50, window_, [this] {
        QCoreApplication::postEvent(window_,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
    });
    QElapsedTimer clock;
    clock.start();
    control->setVisibleProperty(true);
    QCOMPARE(watch.keys, 1);
    QVERIFY(watch.runningAtKey);
    QVERIFY2(clock.elapsed() < 2000, "the key's handler ended the transition");
    window_->removeEventFilter(&watch);
}

void FXImageTest::mouseMoveReachesHandlerDuringTransition() {
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setEntryLength(50);
    int moves = 0;
    bool runningAtMove = false;
    connect(control, &FXImage::MouseMove, window_, [&](int, int, float x, float y) {
        ++moves;
        runningAtMove = control->transitionRunning() && x == 20.0f && y == 30.0f;
        control->setHaltSwitch(true);
    });
    QTimer::singleShot(50, window_, [control] {
        QCoreApplication::postEvent(control, new QMouseEvent(QEvent::MouseMove, QPointF(20, 30),
                                                             control->mapToGlobal(QPointF(20, 30)),
                                                             Qt::NoButton, {}, {}));
    });
    control->setVisibleProperty(true);
    QCOMPARE(moves, 1);
    QVERIFY(runningAtMove);
}

void FXImageTest::haltSwitchEndsTransitionAtOnce() {
    FXImage* control = addControl(FullSize, full_);
    control->setHaltSwitch(true); // on beforehand, as three of the window's controls start
    control->setEntryGrain(1);
    control->setEntryLength(50);
    QElapsedTimer clock;
    qint64 haltedAt = -1;
    bool runningWhenHalted = false;
    QTimer::singleShot(200, window_, [&] {
        runningWhenHalted = control->transitionRunning();
        haltedAt = clock.elapsed();
        control->setHaltSwitch(true);
    });
    clock.start();
    control->setVisibleProperty(true);
    const qint64 returnedAt = clock.elapsed();
    QVERIFY(runningWhenHalted);
    QVERIFY(haltedAt >= 0);
    QVERIFY2(returnedAt - haltedAt < 200, qPrintable(QString::number(returnedAt - haltedAt)));
    QVERIFY(!control->transitionRunning());
    // The end state of an entry: the whole picture.
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
}

void FXImageTest::switchesEndTransition_data() {
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QString>("switchName");
    QTest::newRow("entry, entry switch off") << true << "entry";
    QTest::newRow("entry, effect switch off") << true << "effect";
    QTest::newRow("exit, effect switch off") << false << "effect";
    QTest::newRow("exit, entry switch off") << false << "entry";
    QTest::newRow("exit, halt switch on") << false << "halt";
}

void FXImageTest::switchesEndTransition() {
    QFETCH(bool, entry);
    QFETCH(QString, switchName);
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setExitGrain(1);
    control->setEntryLength(50);
    control->setExitLength(50);
    if (!entry) {
        control->setEntrySwitch(false);
        control->setVisibleProperty(true); // at once
        control->setExitSwitches(true);
    }
    bool running = false;
    QTimer::singleShot(100, window_, [&] {
        running = control->transitionRunning();
        if (switchName == "entry")
            control->setEntrySwitch(false);
        else if (switchName == "effect")
            control->setEffectSwitch(false);
        else
            control->setHaltSwitch(true);
    });
    QElapsedTimer clock;
    clock.start();
    entry ? control->setVisibleProperty(true) : control->Refresh();
    QVERIFY(running);
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(AllAlpha(control->frameBuffer(), entry ? 255 : 0));
}

void FXImageTest::grainSetsPassCount_data() {
    QTest::addColumn<int>("grain");
    QTest::addColumn<int>("expectedPerExtent"); // 0: one pass per pixel of the extent
    QTest::newRow("grain 1") << 1 << 0;
    QTest::newRow("grain 0 counts as 1") << 0 << 0;
    QTest::newRow("negative grain counts as 1") << -7 << 0;
    QTest::newRow("grain 5") << 5 << 5;
    QTest::newRow("grain 16") << 16 << 16;
    QTest::newRow("grain beyond the extent") << 30000 << 30000;
}

void FXImageTest::grainSetsPassCount() {
    QFETCH(int, grain);
    QFETCH(int, expectedPerExtent);
    const QSize size(48, 32);
    const int extent = EffectExtent(LeftToRight, size);
    const int step = expectedPerExtent == 0 ? 1 : expectedPerExtent;
    const int expected = (extent + step - 1) / step;
    FXImage* control = addControl(size, small_);
    control->setEntryGrain(grain);
    // A second for at most 48 passes: each one falls due after the display's next frame, so
    // each is a painted frame of its own, unless a busy machine makes a frame late and the
    // next shows two passes at once.
    control->setEntryLength(10);
    PaintCounter counter;
    control->installEventFilter(&counter);
    control->setVisibleProperty(true);
    QCOMPARE(control->lastPassCount(), expected);
    const QString frames = QString("%1 frames, %2 paints for %3 passes")
                               .arg(control->lastFrameCount())
                               .arg(counter.paints)
                               .arg(expected);
    QVERIFY2(control->lastFrameCount() <= expected, qPrintable(frames));
    QVERIFY2(control->lastFrameCount() >= (expected + 1) / 2, qPrintable(frames));
    // Each frame is one paint (the start and the end may add one each).
    QVERIFY2(counter.paints <= control->lastFrameCount() + 3, qPrintable(frames));
    control->removeEventFilter(&counter);
}

void FXImageTest::lengthSetsDuration_data() {
    QTest::addColumn<int>("grain");
    QTest::addColumn<int>("length");
    const int extent = EffectExtent(LeftToRight, FullSize);
    // Whatever the number of passes, the length decides.
    QTest::newRow("length 5, 4 passes") << (extent + 3) / 4 << 5;
    QTest::newRow("length 5, one pass per pixel") << 1 << 5;
    QTest::newRow("length 10, 2 pixels a pass") << 2 << 10;
    // A pass a display frame: 30 passes, half a second at 60 frames a second.
    QTest::newRow("length 0: a frame a pass") << (extent + 29) / 30 << 0;
}

void FXImageTest::lengthSetsDuration() {
    QFETCH(int, grain);
    QFETCH(int, length);
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(grain);
    control->setEntryLength(length);
    QElapsedTimer clock;
    clock.start();
    control->setVisibleProperty(true);
    const qint64 took = clock.elapsed();
    const int passes = control->lastPassCount();
    // Without a length, as long as its passes take at one a display frame (60 a second here).
    const int lengthMs = length > 0 ? length * 100 : passes * 1000 / 60;
    const QString why = QString("%1 ms for a length of %2 ms, %3 frames")
                            .arg(took)
                            .arg(lengthMs)
                            .arg(control->lastFrameCount());
    QVERIFY2(control->lastTransitionMs() >= lengthMs * 0.95, qPrintable(why));
    // Generous: the machine may be busy; a frame per pass would take far longer.
    QVERIFY2(took < lengthMs + 400, qPrintable(why));
    // At most one frame per display frame (60 a second here), however many passes are due.
    QVERIFY2(control->lastFrameCount() <= lengthMs * 60 / 1000 + 3, qPrintable(why));
    if (length == 0)
        QCOMPARE(control->lastFrameCount(), passes);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
}

void FXImageTest::scheduleShowsLatestDuePass_data() {
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("paintMs"); // how long each frame takes to draw and paint
    QTest::addColumn<int>("frames");  // how many frames, or -1: one per display frame
    QTest::newRow("title strip, 221 passes in 1 s") << 221 << 1000 << 2 << -1;
    QTest::newRow("title exit, 200 passes in 0.1 s") << 200 << 100 << 2 << -1;
    QTest::newRow("4 passes in 0.5 s: one frame each") << 4 << 500 << 2 << 4;
    QTest::newRow("length 0: a frame a pass") << 50 << 0 << 2 << 50;
    QTest::newRow("length 0, slow frames: still a frame a pass") << 20 << 0 << 40 << 20;
    QTest::newRow("slow frames skip passes") << 400 << 1000 << 40 << -1;
}

// The schedule alone: a simulated display, each frame shows the pass due at its moment.
void FXImageTest::scheduleShowsLatestDuePass() {
    QFETCH(int, passes);
    QFETCH(int, lengthMs);
    QFETCH(int, paintMs);
    QFETCH(int, frames);
    constexpr qint64 Period = 16'666'667;
    const qint64 length = qint64(lengthMs) * 1'000'000;
    const TransitionSchedule schedule{passes, length, Period};
    qint64 slot = 0;
    int shown = 0;
    int painted = 0;
    qint64 at = 0;
    QList<qint64> moments;
    while (shown < passes && painted < 10000) {
        const qint64 wake = schedule.nextFrame(shown, slot);
        QVERIFY(wake >= at);
        const int due = schedule.passAt(shown, wake);
        QVERIFY(due > shown);
        if (length > 0)
            QCOMPARE(due, std::min(passes, std::max(shown + 1, schedule.dueAt(wake))));
        else
            QCOMPARE(due, shown + 1);
        // Never two frames in one display frame.
        if (!moments.isEmpty())
            QVERIFY(wake - moments.last() >= Period);
        shown = due;
        at = wake + qint64(paintMs) * 1'000'000;
        moments << wake;
        slot = schedule.slotAfter(wake, at);
        ++painted;
    }
    QCOMPARE(shown, passes);
    // The last pass shows at the length's end, give or take a frame and a paint; without a
    // length, the passes' frames end it.
    const qint64 frameTime = std::max<qint64>(Period, qint64(paintMs) * 1'000'000);
    const qint64 end = length > 0 ? length : (passes - 1) * frameTime;
    QVERIFY(moments.last() >= end - Period);
    QVERIFY(at <= end + Period + qint64(paintMs) * 2'000'000);
    if (frames >= 0) {
        QCOMPARE(painted, frames);
    } else {
        QVERIFY2(painted <= length / frameTime + 2, qPrintable(QString::number(painted)));
        QVERIFY2(painted >= length / frameTime - 2, qPrintable(QString::number(painted)));
    }
}

// The order in which the show prepares, shows and removes a full picture.
void FXImageTest::showAndRemoveSequence() {
    FXImage* control = addControl(FullSize, QString());
    control->setEntryGrain(64);
    control->setExitGrain(64);
    // Prepared while hidden, exit switches off.
    control->setVisibleProperty(false);
    control->setExitSwitches(false);
    control->setPictureFile(full_);
    QVERIFY(control->hasPicture());
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
    // Shown.
    control->ZOrder(0);
    control->setEffectSwitch(true);
    control->setEntrySwitch(true);
    control->setVisibleProperty(true);
    QVERIFY(control->lastPassCount() > 1);
    QVERIFY(!control->transitionRunning());
    QVERIFY(control->visibleProperty());
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
    QCOMPARE(window_->grab(control->geometry()).toImage().pixel(5, 5),
             control->frameBuffer().pixel(5, 5));
    // Removed.
    const quint32 entrySeed = control->lastTransitionSeed();
    control->setEffectSwitch(true);
    control->setExitSwitches(true);
    control->Refresh();
    QVERIFY(control->lastTransitionSeed() != entrySeed); // the exit ran as a transition
    QVERIFY(!control->transitionRunning());
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
    control->setVisibleProperty(false);
    control->setPictureFile(QString());
    QVERIFY(!control->visibleProperty());
    QVERIFY(!control->hasPicture());
    QVERIFY(control->pictureFile().isEmpty());
    // An empty control removed again stays empty, with no transition.
    control->setVisibleProperty(true);
    const quint32 seed = control->lastTransitionSeed();
    control->Refresh();
    QCOMPARE(control->lastTransitionSeed(), seed);
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
}

// The title picture is loaded into a control that is already visible and only then shown:
// it must still arrive with its entry effect, not appear at the moment of loading.
void FXImageTest::loadingIntoVisibleControlWaitsForShowing() {
    FXImage* control = addControl(FullSize, QString());
    control->setEntryGrain(64);
    control->setEffectSwitch(false);
    control->setVisibleProperty(true);
    control->setPictureFile(full_);
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
    const quint32 seed = control->lastTransitionSeed();
    control->setExitSwitches(false);
    control->ZOrder(0);
    control->setEffectSwitch(true);
    control->setVisibleProperty(true);
    QVERIFY(control->lastTransitionSeed() != seed);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
    // Refresh with the exit switches off draws a newly loaded picture at once.
    control->setPictureFile(red_);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
    const quint32 before = control->lastTransitionSeed();
    control->Refresh();
    QCOMPARE(control->lastTransitionSeed(), before);
    QCOMPARE(control->frameBuffer(), Loaded(red_, FullSize));
}

// After the show has stopped the effects, showing a picture is no transition at all.
void FXImageTest::stoppedControlShowsAtOnce() {
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setEntryLength(50);
    control->setHaltSwitch(true);
    control->setEntrySwitch(false);
    QElapsedTimer clock;
    clock.start();
    control->setVisibleProperty(true);
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
}

// A text strip arriving over the title: where it has not arrived yet the title shows, not the
// window's background.
void FXImageTest::lowerControlShowsThroughDuringTransition() {
    FXImage* lower = addControl(FullSize, red_);
    lower->setEntrySwitch(false);
    lower->setVisibleProperty(true);
    FXImage* upper = addControl(FullSize, blue_);
    upper->ZOrder(0);
    upper->setEntryGrain(1);
    upper->setEntryLength(20);
    QImage midway;
    QTimer::singleShot(700, window_, [&] {
        midway = window_->grab(upper->geometry()).toImage();
        upper->setHaltSwitch(true);
    });
    upper->setVisibleProperty(true);
    QVERIFY(!midway.isNull());
    int red = 0, blue = 0, other = 0;
    for (int y = 0; y < midway.height(); y += 4)
        for (int x = 0; x < midway.width(); x += 4) {
            const QRgb c = midway.pixel(x, y);
            if (qRed(c) > 200 && qBlue(c) < 60)
                ++red;
            else if (qBlue(c) > 200 && qRed(c) < 60)
                ++blue;
            else
                ++other;
        }
    QVERIFY2(red > 0 && blue > 0, qPrintable(QString("red %1 blue %2").arg(red).arg(blue)));
    QVERIFY2(other < (red + blue) / 20, qPrintable(QString("other %1").arg(other)));
    // Removed again, the strip uncovers the title completely.
    upper->setExitGrain(128);
    upper->setExitSwitches(true);
    upper->Refresh();
    const QImage after = window_->grab(upper->geometry()).toImage();
    QCOMPARE(after.pixel(320, 240), lower->frameBuffer().pixel(320, 240));
}

// A handler that runs between passes and asks the same control for another showing or a
// removal gets its result at once; no second transition starts inside the first.
void FXImageTest::nestedRequestNeverNests() {
    FXImage* control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setEntryLength(50);
    quint32 seedInside = 0;
    QTimer::singleShot(100, window_, [&] {
        seedInside = control->lastTransitionSeed();
        control->setExitSwitches(true);
        control->Refresh();
    });
    QElapsedTimer clock;
    clock.start();
    control->setVisibleProperty(true);
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(control->lastTransitionSeed(), seedInside);
    QVERIFY(AllAlpha(control->frameBuffer(), 0)); // the removal, not the entry's end, holds
}

void FXImageTest::deletedDuringTransition() {
    QPointer<FXImage> control = addControl(FullSize, full_);
    control->setEntryGrain(1);
    control->setEntryLength(50);
    QTimer::singleShot(100, window_, [&] { delete control.data(); });
    control->setVisibleProperty(true);
    QVERIFY(control.isNull());
}

void FXImageTest::successiveTransitionsUseNewSeeds() {
    FXImage* a = addControl(QSize(48, 32), small_);
    FXImage* b = addControl(QSize(48, 32), small_);
    a->setEntryGrain(48);
    b->setEntryGrain(48);
    a->setSeed(77);
    b->setSeed(77);
    a->setVisibleProperty(true);
    b->setVisibleProperty(true);
    QCOMPARE(a->lastTransitionSeed(), b->lastTransitionSeed());
    const quint32 first = a->lastTransitionSeed();
    a->setVisibleProperty(true);
    QVERIFY(a->lastTransitionSeed() != first);
    a->setSeed(77);
    a->setVisibleProperty(true);
    QCOMPARE(a->lastTransitionSeed(), first);
}

void FXImageTest::mouseMoveReportsControlPixels() {
    FXImage* control = addControl(FullSize, full_);
    control->move(100, 50);
    control->setEntrySwitch(false);
    control->setVisibleProperty(true);
    QVERIFY(control->hasMouseTracking());
    QSignalSpy spy(control, &FXImage::MouseMove);
    QMouseEvent move(QEvent::MouseMove, QPointF(12, 34), control->mapToGlobal(QPointF(12, 34)),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(control, &move);
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args.at(0).toInt(), 1);
    QCOMPARE(args.at(1).toInt(), 1);
    QCOMPARE(args.at(2).toFloat(), 12.0f);
    QCOMPARE(args.at(3).toFloat(), 34.0f);
    QVERIFY(move.isAccepted()); // the window beneath does not see it again
}

void FXImageTest::badPictureLeavesControlEmpty_data() {
    QTest::addColumn<QString>("path");
    const QByteArray good = JpegBytes(Gradient(FullSize));
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        WriteFile(path, bytes);
        return path;
    };
    QByteArray noise(4096, 0);
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = static_cast<char>(random() & 0xFF);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Gradient(FullSize).save(&buffer, "PNG");
    QByteArray badHeader = good;
    for (int i = 2; i < 200; ++i)
        badHeader[i] = static_cast<char>(0x5A);
    QTest::newRow("missing") << dir_.filePath("missing.jpg");
    QTest::newRow("empty") << file("empty.jpg", QByteArray());
    QTest::newRow("truncated") << file("truncated.jpg", good.left(good.size() / 2));
    QTest::newRow("corrupt bytes") << file("noise.jpg", noise);
    QTest::newRow("corrupt header") << file("header.jpg", badHeader);
    QTest::newRow("PNG named .jpg") << file("png.jpg", png);
    QTest::newRow("20000 x 20000 JPEG") << file("huge.jpg", JpegClaiming(20000, 20000));
    QTest::newRow("9000 x 16 JPEG") << file("wide.jpg", JpegClaiming(9000, 16));
    // Both would need a 72 MB coefficient buffer if they were multi-scan files.
    QTest::newRow("6000 x 4000 progressive JPEG")
        << file("progressive.jpg", JpegClaiming(6000, 4000, true));
    QTest::newRow("6000 x 4000 JPEG") << file("photo.jpg", JpegClaiming(6000, 4000));
    QTest::newRow("folder") << dir_.path();
    const QString pipe = dir_.filePath("pipe.jpg");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QTest::newRow("named pipe") << pipe;
}

void FXImageTest::badPictureLeavesControlEmpty() {
    QFETCH(QString, path);
    FXImage* control = addControl(FullSize, QString());
    control->setEntryGrain(64);
    // What the show does with it: loaded while hidden, then shown with its effect.
    control->setPictureFile(path);
    QVERIFY(!control->hasPicture());
    control->setVisibleProperty(true);
    QVERIFY(control->visibleProperty());
    QCOMPARE(control->frameBuffer().size(), FullSize);
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
    control->setExitSwitches(true);
    control->Refresh();
    QVERIFY(AllAlpha(control->frameBuffer(), 0));
    // And the next good picture still works.
    control->setExitSwitches(false);
    control->setPictureFile(full_);
    control->setVisibleProperty(true);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
}

void FXImageTest::pictureKeepsItsOwnSize_data() {
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<double>("density"); // picture pixels per control pixel
    QTest::newRow("same size") << FullSize << false << 1.0;
    QTest::newRow("same size, progressive") << FullSize << true << 1.0;
    QTest::newRow("larger, the control's shape: drawn for it") << QSize(800, 600) << false << 1.25;
    QTest::newRow("larger, progressive") << QSize(2000, 1500) << true << 2000.0 / 640;
    QTest::newRow("wider only: cut at the right") << QSize(1000, 480) << false << 1.0;
    QTest::newRow("smaller: transparent beyond") << QSize(320, 200) << false << 1.0;
}

void FXImageTest::pictureKeepsItsOwnSize() {
    QFETCH(QSize, pictureSize);
    QFETCH(bool, progressive);
    QFETCH(double, density);
    const QImage source = Gradient(pictureSize);
    const QString path =
        dir_.filePath(QString("size%1-%2.jpg").arg(pictureSize.width()).arg(progressive));
    QVERIFY(WriteFile(path, JpegBytes(source, 100, progressive)));
    QCOMPARE(PictureDensity(pictureSize, FullSize), density);
    const QImage loaded = LoadControlPicture(path, FullSize);
    QCOMPARE(loaded.size(), FullSize);
    const QSize shown = (QSizeF(pictureSize) / density).toSize();
    const bool fills = shown.width() >= 640 && shown.height() >= 480;
    QCOMPARE(loaded.format(), fills ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    const QList<QPoint> probes{{5, 5}, {300, 100}, {630, 470}, {319, 199}};
    for (const QPoint& at : probes) {
        const QRgb got = loaded.pixel(at);
        if (at.x() < shown.width() && at.y() < shown.height()) {
            const QRgb want = source.pixel((QPointF(at) * density).toPoint());
            QCOMPARE(qAlpha(got), 255);
            QVERIFY2(std::abs(qRed(got) - qRed(want)) < 12 &&
                         std::abs(qGreen(got) - qGreen(want)) < 12,
                     qPrintable(QString("at %1,%2").arg(at.x()).arg(at.y())));
        } else {
            QCOMPARE(qAlpha(got), 0);
        }
    }
}

// A control larger on the screen than in its design loads its picture at the screen's pixels:
// once, smoothly scaled, not enlarged pixel by pixel.
void FXImageTest::pictureAtDeviceResolution() {
    const QImage source = Gradient(QSize(1280, 960));
    const QString path = dir_.filePath("double.jpg");
    QVERIFY(WriteFile(path, JpegBytes(source, 100)));
    // Drawn for the design at twice its size, shown at three times: scaled by 1.5.
    const QImage loaded = LoadControlPicture(path, FullSize, FullSize * 3);
    QCOMPARE(loaded.size(), FullSize * 3);
    QCOMPARE(loaded.format(), QImage::Format_RGB32);
    for (const QPoint at : {QPoint(30, 30), QPoint(1000, 700), QPoint(1900, 1400)}) {
        const QRgb want = source.pixel((QPointF(at) / 1.5).toPoint());
        QVERIFY(std::abs(qRed(loaded.pixel(at)) - qRed(want)) < 12);
    }
    // A design-sized picture shown at three times fills the control too, filtered: a sharp
    // edge between two stripes gets pixels in between, not a step three pixels wide.
    QImage stripes(FullSize, QImage::Format_RGB32);
    for (int x = 0; x < FullSize.width(); ++x)
        for (int y = 0; y < FullSize.height(); ++y)
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString striped = dir_.filePath("stripes.jpg");
    QVERIFY(WriteFile(striped, JpegBytes(stripes, 100)));
    const QImage enlarged = LoadControlPicture(striped, FullSize, FullSize * 3);
    QCOMPARE(enlarged.size(), FullSize * 3);
    int between = 0;
    for (int x = 8 * 3 * 10 - 4; x < 8 * 3 * 10 + 4; ++x)
        between += qGray(enlarged.pixel(x, 900)) > 40 && qGray(enlarged.pixel(x, 900)) < 215;
    QVERIFY2(between >= 1, "the edge between two stripes is a hard step");
}

// A strip drawn at 4.5 pixels per design pixel is 1985 pixels wide for its 441, the half pixel
// past its end dark (it lies over the black screen): scaled to any stage, the dark part stays
// past the last design pixel and does not creep into the picture.
void FXImageTest::pictureEdgesStayInPlace_data() {
    QTest::addColumn<QSize>("deviceSize");
    QTest::addColumn<double>("scale");   // the stage's device pixels per design pixel
    QTest::addColumn<int>("lastColumn"); // the last device column inside the design's 440
    QTest::newRow("640 x 480 stage") << QSize(441, 36) << 1.0 << 439;
    QTest::newRow("1920 x 1080 stage") << QSize(992, 81) << 2.25 << 989;
    QTest::newRow("2880 x 2160 stage") << QSize(1985, 162) << 4.5 << 1979;
}

void FXImageTest::pictureEdgesStayInPlace() {
    QFETCH(QSize, deviceSize);
    QFETCH(double, scale);
    QFETCH(int, lastColumn);
    const QString path = dir_.filePath("strip.jpg");
    if (!QFile::exists(path)) {
        QImage strip(1985, 162, QImage::Format_RGB32);
        strip.fill(qRgb(160, 160, 160));
        for (int x = 1980; x < strip.width(); ++x)
            for (int y = 0; y < strip.height(); ++y)
                strip.setPixel(x, y, qRgb(0, 0, 0));
        QVERIFY(WriteFile(path, JpegBytes(strip, 95)));
    }
    const QImage loaded =
        LoadControlPicture(path, QSize(441, 36), deviceSize, QSizeF(scale, scale));
    QCOMPARE(loaded.size(), deviceSize);
    for (const int y : {0, deviceSize.height() / 2, deviceSize.height() - 1}) {
        const int grey = qGray(loaded.pixel(lastColumn, y));
        QVERIFY2(grey > 140,
                 qPrintable(QString("column %1 row %2 is %3").arg(lastColumn).arg(y).arg(grey)));
        QVERIFY(qGray(loaded.pixel(deviceSize.width() - 1, y)) < 60);
    }
}

// On a stage the control is placed and sized in design pixels, draws at the window's pixels,
// counts its passes in design pixels and reports movements in design pixels.
void FXImageTest::stageKeepsDesignPixels() {
    auto* control = new FXImage(window_);
    control->setDesignSize(QSize(48, 32));
    control->setStage(StageMap::Between(QRect(0, 0, 80, 60), QRect(20, 10, 240, 180)));
    control->Move(10, 20);
    QCOMPARE(control->geometry(), QRect(50, 70, 144, 96));
    QCOMPARE(control->designPosition(), QPoint(10, 20));
    QCOMPARE(control->designSize(), QSize(48, 32));
    QCOMPARE(control->deviceSize(), QSize(144, 96));
    control->setEntryEffect(LeftToRight);
    control->setEntryGrain(4);
    control->setPictureFile(small_);
    control->setVisibleProperty(true);
    QCOMPARE(control->lastPassCount(), (EffectExtent(LeftToRight, QSize(48, 32)) + 3) / 4);
    QCOMPARE(control->frameBuffer().size(), QSize(144, 96));
    QVERIFY(AllAlpha(control->frameBuffer(), 255));
    QSignalSpy spy(control, &FXImage::MouseMove);
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 45), control->mapToGlobal(QPointF(30, 45)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control, &move);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toFloat(), 10.0f);
    QCOMPARE(spy.at(0).at(3).toFloat(), 15.0f);
}

// A control loaded before it got its design size still shows the whole picture.
void FXImageTest::resizedControlFitsPictureAgain() {
    auto* control = new FXImage(window_);
    control->setPictureFile(full_);
    control->setEntrySwitch(false);
    control->setVisibleProperty(true);
    control->resize(FullSize);
    QCOMPARE(control->frameBuffer(), Loaded(full_, FullSize));
    control->resize(QSize(48, 32));
    QCOMPARE(control->frameBuffer(), Loaded(full_, QSize(48, 32)));
}

QTEST_MAIN(FXImageTest)
#include "fximage_test.moc"
