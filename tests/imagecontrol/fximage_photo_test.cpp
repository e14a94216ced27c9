// The image control going from photo to photo: an entry over the picture another control
// shows comes in over that picture, never over black, and only that once; and a photo at rest
// pans and zooms at the display's rate, ending (or stopped) on a frame it keeps.
#include "effects/effect.h"
#include "effects/pan_zoom.h"
#include "imagecontrol/fx_image.h"

#include <QTimer>
#include <QtTest>

using namespace pelorix;

namespace {

constexpr int LeftToRight = 1;
const QSize Size(320, 240);

QImage Solid(QColor colour, QSize size = Size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Pixels of the frame that are neither of the two pictures' colours.
int Strangers(const QImage& frame, QRgb a, QRgb b) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb c = frame.pixel(x, y) | 0xFF000000u;
            count += c != a && c != b;
        }
    return count;
}

QImage Ramp(QSize size) {
    QImage ramp(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 90));
    return ramp;
}

} // namespace

class FXImagePhotoTest : public QObject {
    Q_OBJECT
    QWidget* window_ = nullptr;

    FXImage* addControl(const QImage& picture) {
        auto* control = new FXImage(window_);
        control->setBackdrop(Qt::black);
        control->setGeometry(QRect(QPoint(20, 20), Size));
        control->setEntryEffect(LeftToRight);
        control->setVisibleProperty(false);
        control->setPicture(picture);
        return control;
    }

  private slots:
    void init() {
        window_ = new QWidget;
        window_->resize(400, 300);
        window_->setAutoFillBackground(true);
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        window_->setPalette(palette);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }
    void cleanup() {
        delete window_;
        window_ = nullptr;
    }

    // Half way, the new picture covers the left and the old one still shows on the right: on
    // the screen and in the frame, no black and nothing else, whether the frames are opaque
    // (drawn straight into the window) or blended.
    void entryComesInOverTheBackdrop_data() {
        QTest::addColumn<bool>("opaque");
        QTest::newRow("opaque") << true;
        QTest::newRow("blended") << false;
    }
    void entryComesInOverTheBackdrop() {
        QFETCH(bool, opaque);
        const QRgb red = qRgb(220, 30, 30), blue = qRgb(20, 40, 230);
        FXImage* old = addControl(Solid(red));
        old->setEntrySwitch(false);
        old->setVisibleProperty(true);
        QImage next = Solid(blue);
        if (!opaque)
            next = next.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        FXImage* control = addControl(next);
        control->setEntryGrain(1);
        control->setEntryLength(10);
        control->setEntryBackdrop(old->restingPicture());
        // The old control is hidden: only the backdrop can put red on the screen.
        old->setVisibleProperty(false);
        QList<QImage> screens, frames;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, window_, [&] {
            if (!control->transitionRunning())
                return;
            screens << window_->grab(control->geometry()).toImage();
            frames << control->frameBuffer();
        });
        sampler.start(120);
        control->ZOrder(0);
        control->setVisibleProperty(true);
        sampler.stop();
        QVERIFY(screens.size() >= 3);
        bool sawBoth = false;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            for (const QImage& image : {screens[i], frames[i]}) {
                QCOMPARE(Strangers(image, red, blue), 0);
                const QRgb left = image.pixel(2, Size.height() / 2) | 0xFF000000u;
                const QRgb right = image.pixel(Size.width() - 3, Size.height() / 2) | 0xFF000000u;
                QVERIFY(left == blue || right == red);
                sawBoth = sawBoth || (left == blue && right == red);
            }
        }
        QVERIFY(sawBoth);
        QCOMPARE(control->frameBuffer(), next.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // The backdrop serves one entry: the next comes in over what lies beneath again. One of
    // another size is not used at all.
    void backdropServesOneEntry() {
        const QRgb red = qRgb(220, 30, 30);
        FXImage* control = addControl(Solid(Qt::blue));
        control->setEntryGrain(1);
        control->setEntryLength(5);
        auto blackHalfWay = [&] {
            int black = -1;
            QTimer::singleShot(250, window_, [&] {
                const QImage screen = window_->grab(control->geometry()).toImage();
                black = screen.pixel(Size.width() - 3, Size.height() / 2) == qRgb(0, 0, 0);
            });
            control->setVisibleProperty(false);
            control->setVisibleProperty(true);
            return black;
        };
        control->setEntryBackdrop(Solid(red));
        QCOMPARE(blackHalfWay(), 0);
        QCOMPARE(blackHalfWay(), 1);
        control->setEntryBackdrop(Solid(red, Size / 2));
        QCOMPARE(blackHalfWay(), 1);
    }

    // A pan draws its frames at the display's rate and ends on the crop it ends with; the
    // resting picture is that last frame.
    void panEndsOnItsLastCrop() {
        const QImage photo = Ramp(PanDecodeArea(Size));
        const QRect place(0, 0, Size.width(), Size.height());
        const PanZoom pan = ChoosePanZoom(photo.size(), place.size(), 3, true);
        QImage first = Solid(Qt::black);
        DrawPanZoom(photo, pan.at(0), first, place);
        FXImage* control = addControl(first);
        control->setEntrySwitch(false);
        control->setVisibleProperty(true);
        QList<QImage> seen;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, window_,
                [&] { seen << control->restingPicture().copy(); });
        sampler.start(100);
        control->startPan(photo, place, pan, 600);
        QVERIFY(control->panRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!control->panRunning(), 5000);
        sampler.stop();
        QImage last = Solid(Qt::black);
        DrawPanZoom(photo, pan.to, last, place);
        QCOMPARE(control->restingPicture(), last);
        // Frames all along, not only at the ends: at 60 Hz some 36, fewer on a busy machine.
        QVERIFY2(control->lastPanIntervalsMs().size() >= 8,
                 qPrintable(QString::number(control->lastPanIntervalsMs().size())));
        bool between = false;
        for (const QImage& image : seen)
            between = between || (image != first && image != last);
        QVERIFY(between);
        // On the screen too.
        QCOMPARE(window_->grab(control->geometry()).toImage().convertToFormat(QImage::Format_RGB32),
                 last);
    }

    // Stopped (as the next photo comes in), a pan stays where it is; hiding or a new picture
    // stops it too.
    void stoppedPanKeepsItsFrame_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("stopPan") << 0;
        QTest::newRow("hidden") << 1;
        QTest::newRow("new picture") << 2;
    }
    void stoppedPanKeepsItsFrame() {
        QFETCH(int, how);
        const QImage photo = Ramp(PanDecodeArea(Size));
        const QRect place(0, 0, Size.width(), Size.height());
        const PanZoom pan = ChoosePanZoom(photo.size(), place.size(), 6, false);
        QImage first = Solid(Qt::black);
        DrawPanZoom(photo, pan.at(0), first, place);
        FXImage* control = addControl(first);
        control->setEntrySwitch(false);
        control->setVisibleProperty(true);
        control->startPan(photo, place, pan, 5000);
        QTRY_VERIFY(control->lastPanIntervalsMs().size() >= 3);
        if (how == 0)
            control->stopPan();
        else if (how == 1)
            control->setVisibleProperty(false);
        else
            control->setPicture(first);
        QVERIFY(!control->panRunning());
        const QImage stopped = control->restingPicture().copy();
        const auto frames = control->lastPanIntervalsMs().size();
        QTest::qWait(200);
        QCOMPARE(control->lastPanIntervalsMs().size(), frames);
        QCOMPARE(control->restingPicture(), stopped);
    }
};

QTEST_MAIN(FXImagePhotoTest)
#include "fximage_photo_test.moc"
