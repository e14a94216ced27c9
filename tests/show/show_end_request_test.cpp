// The show's end request: a key or a counted movement ends the running show at once, in every
// phase of the script, however long its transitions are.
#include "../photos/photo_fixtures.h"
#include "show_fixture.h"

#include "forms/cursor.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "settings/globals.h"
#include "show/frm_save.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pelorix;

namespace {

enum class Input { Key, Movement };

// The longest transition the control plays: ten seconds.
constexpr int LongLength = 100;
// What the show may take from the input to its closing, on a machine busy with other work.
constexpr qint64 AllowedMs = 3000;

void SendInput(FrmSave& save, Input input) {
    if (input == Input::Key) {
        QTest::keyClick(&save, Qt::Key_Space);
        return;
    }
    // A counted movement over the background: the grace is used up, the position is new.
    ignoreFirstMove = false;
    const QPointF at(5, 7);
    QMouseEvent move(QEvent::MouseMove, at, save.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&save, &move);
}

} // namespace

Q_DECLARE_METATYPE(Input)

class ShowEndRequestTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString pictures_;

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        pictures_ = dir_.path() + "/";
        test::WritePictures(pictures_);
        SetCursorPosHook([](QPoint) {});
        SetScreenOverride(ScreenGeometry{QSize(800, 600), 15, 15});
    }
    void init() {
        test::ResetShowGlobals(pictures_);
        effectNum = 22; // Explode: a transition with many passes
    }

    void endsAtOnceInEveryPhase_data() {
        QTest::addColumn<int>("step");        // the step of the phase
        QTest::addColumn<QString>("op");      // the operation that starts it
        QTest::addColumn<int>("image");       // the control whose transition is long (0: none)
        QTest::addColumn<bool>("entry");      // its entry (or else exit) transition
        QTest::addColumn<int>("displayTime"); // tmrSpeed
        QTest::addColumn<Input>("input");
        const struct {
            const char* phase;
            int step;
            const char* op;
            int image;
            bool entry;
            int displayTime;
        } phases[] = {
            {"title zoom", 1, "1.visible 1", 1, true, 1},
            {"strip zoom", 1, "2.visible 1", 2, true, 1},
            {"strip exit", 2, "2.refresh", 2, false, 1},
            {"title implode", 2, "1.refresh", 1, false, 1},
            {"picture entry", 2, "3.visible 1", 3, true, 1},
            {"picture exit", 3, "3.refresh", 3, false, 1},
            {"wait", 1, "2.visible 1", 0, true, 30},
        };
        for (const auto& p : phases) {
            for (Input input : {Input::Key, Input::Movement}) {
                QTest::addRow("%s, %s", p.phase, input == Input::Key ? "key" : "movement")
                    << p.step << QString::fromLatin1(p.op) << p.image << p.entry << p.displayTime
                    << input;
            }
        }
    }
    void endsAtOnceInEveryPhase() {
        QFETCH(int, step);
        QFETCH(QString, op);
        QFETCH(int, image);
        QFETCH(bool, entry);
        QFETCH(int, displayTime);
        QFETCH(Input, input);
        tmrSpeed = static_cast<qint16>(displayTime);
        FrmSave save;
        // Every transition one pass, but the phase's own: ten seconds.
        for (int n = 1; n <= 4; ++n) {
            FXImage* fx = save.fxImage(n);
            const bool slow = n == image;
            fx->setEntryGrain(slow && entry ? 1 : 32000);
            fx->setExitGrain(slow && !entry ? 1 : 32000);
            fx->setEntryLength(slow && entry ? LongLength : 0);
            fx->setExitLength(slow && !entry ? LongLength : 0);
        }
        QElapsedTimer sinceInput;
        bool sent = false;
        bool duringTransition = false;
        QTimer later;
        later.setSingleShot(true);
        // Well inside the phase: its transition (or the wait) has run for a while.
        later.setInterval(image ? 150 : 300);
        connect(&later, &QTimer::timeout, this, [&] {
            duringTransition = image && save.fxImage(image)->transitionRunning();
            sent = true;
            sinceInput.start();
            SendInput(save, input);
        });
        save.setTraceHook([&](const QString& next) {
            if (!sent && !later.isActive() && next == op && save.pictureStep() == step)
                later.start();
        });
        qint64 tookMs = -1;
        connect(&save, &QDialog::finished, this, [&] {
            if (sent)
                tookMs = sinceInput.elapsed();
        });
        save.show();
        // The show loop runs inside the event processing until the window has closed.
        QTRY_VERIFY_WITH_TIMEOUT(!save.isVisible(), 60000);
        QVERIFY2(sent, "the phase was never reached");
        if (image)
            QVERIFY2(duringTransition, "the input came after the phase's transition");
        QVERIFY2(tookMs >= 0 && tookMs < AllowedMs,
                 qPrintable(QStringLiteral("closed %1 ms after the input").arg(tookMs)));
        QVERIFY(endShow);
    }

    // A folder's own photos come in with the chosen effect: a key or a movement during a
    // photo's entry ends the show as at once.
    void endsAtOnceDuringAPhoto_data() {
        QTest::addColumn<Input>("input");
        QTest::newRow("key") << Input::Key;
        QTest::newRow("movement") << Input::Movement;
    }
    void endsAtOnceDuringAPhoto() {
        QFETCH(Input, input);
        QTemporaryDir photos;
        QVERIFY(photos.isValid());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(test::WriteBytes(photos.filePath(QLatin1String(name)),
                                     test::JpegOf(test::RedOverBlue(QSize(400, 300)))));
        imageDir = photos.path() + "/";
        FrmSave save;
        QVERIFY(save.playsPhotos());
        for (int n = 3; n <= 4; ++n) {
            save.fxImage(n)->setEntryGrain(1);
            save.fxImage(n)->setEntryLength(LongLength);
        }
        QElapsedTimer sinceInput;
        bool photoCame = false, sent = false, duringTransition = false;
        int entering = 0;
        QTimer later;
        later.setSingleShot(true);
        later.setInterval(150);
        connect(&later, &QTimer::timeout, this, [&] {
            duringTransition = save.fxImage(entering)->transitionRunning();
            sent = true;
            sinceInput.start();
            SendInput(save, input);
        });
        save.setTraceHook([&](const QString& next) {
            if (next.contains(QLatin1String(".photo ")))
                photoCame = true;
            if (photoCame && !sent && !later.isActive() && next.endsWith(".visible 1")) {
                entering = next.left(1).toInt();
                later.start();
            }
        });
        qint64 tookMs = -1;
        connect(&save, &QDialog::finished, this, [&] {
            if (sent)
                tookMs = sinceInput.elapsed();
        });
        save.show();
        QTRY_VERIFY_WITH_TIMEOUT(!save.isVisible(), 60000);
        QVERIFY2(sent, "no photo came in");
        QVERIFY2(duringTransition, "the input came after the photo's entry");
        QVERIFY2(tookMs >= 0 && tookMs < AllowedMs,
                 qPrintable(QStringLiteral("closed %1 ms after the input").arg(tookMs)));
    }
};

QTEST_MAIN(ShowEndRequestTest)
#include "show_end_request_test.moc"
