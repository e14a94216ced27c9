// The saver window's close request: with protection on, the prompt decides; a refused close
// keeps the window and gives the show the flags of a fresh start, with the pointer parked
// again.
#include "drawing/panel_drawing.h"
#include "forms/cursor.h"
#include "forms/dialog_zoom.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "settings/globals.h"
#include "settings/password_record.h"
#include "show/frm_get_pwd.h"
#include "show/frm_save.h"
#include "show/input_grab.h"
#include "show_fixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace pelorix;

namespace {

enum class Answer { None, Right, Cancel, TimeOut };

// The prompt that is open, if any.
FrmGetPwd* OpenPrompt(FrmSave& save) {
    for (FrmGetPwd* prompt : save.findChildren<FrmGetPwd*>())
        if (prompt->isVisible())
            return prompt;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Answer)

class ShowCloseTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        InitPanelDrawing();
        SetScreenOverride(ScreenGeometry{QSize(800, 600), 15, 15});
    }
    void init() {
        test::ResetShowGlobals(QStringLiteral("/nonexistent/"));
        password = PasswordRecord::make(QStringLiteral("Open Sesame"), 1000);
        SetCursorPosHook([](QPoint) {});
    }
    void cleanup() {
        FrmGetPwd::setTimeoutMs(15000);
        SetCursorPosHook([](QPoint) {});
        InputGrab::SetHeldByGuard(false);
    }

    // A key before the show's loop began opens the prompt at once; the loop waits for the
    // answer instead of running (and spinning on a close it cannot have) inside the prompt:
    // after a Cancel the show goes on, after the right password the window closes without the
    // loop ever starting, even when the loop's start comes while the window unloads.
    void keyBeforeTheLoopBegan_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("Cancel") << false;
        QTest::newRow("right password") << true;
    }
    void keyBeforeTheLoopBegan() {
        QFETCH(bool, right);
        pwdEnabled = QStringLiteral("True");
        InputGrab::SetHeldByGuard(true); // no display grab to wait for here
        FrmSave save;
        save.show();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&save, &key);
        int ticksWithPrompt = 0;
        int stepDuringPrompt = -1;
        bool cancelled = false;
        bool ended = false;
        // The show's loop runs nested in whatever handles events: the checks run from a timer.
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            if (FrmGetPwd* prompt = OpenPrompt(save)) {
                stepDuringPrompt = std::max(stepDuringPrompt, save.pictureStep());
                // Events are handled while the prompt waits; after a while it is cancelled.
                if (++ticksWithPrompt == 15 && !cancelled) {
                    cancelled = true;
                    if (!right) {
                        prompt->cmdCancel()->click();
                        return;
                    }
                    // Slow events while the window unloads, so that the loop's start falls due.
                    QMetaObject::invokeMethod(
                        this, [] { QThread::msleep(3 * InputGrab::TickMs / 2); },
                        Qt::QueuedConnection);
                    prompt->txtPwd()->setText(QStringLiteral("Open Sesame"));
                    prompt->cmdOk()->click();
                }
                return;
            }
            // The show goes on after the Cancel: once a step has begun, it is ended.
            if (cancelled && !ended && save.pictureStep() >= 1) {
                ended = true;
                save.EndAccepted();
            }
        });
        answerer.start();
        QTRY_VERIFY_WITH_TIMEOUT(!save.isVisible(), 10000);
        answerer.stop();
        QVERIFY(ticksWithPrompt >= 15);
        QCOMPARE(stepDuringPrompt, 0);
        QCOMPARE(ended, !right);
        QCOMPARE(pwdAccepted, right ? QStringLiteral("True") : QStringLiteral("False"));
        QCOMPARE(save.pictureStep(), right ? 0 : save.pictureStep());
    }

    void closeRequest_data() {
        QTest::addColumn<QString>("pwdEnabledText");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("prompted");
        QTest::addColumn<bool>("closes");
        QTest::newRow("protection off") << "False" << Answer::None << false << true;
        // Only the exact text switches protection on.
        QTest::newRow("'true' in lower case") << "true" << Answer::None << false << true;
        QTest::newRow("'TRUE' in capitals") << "TRUE" << Answer::None << false << true;
        QTest::newRow("right password") << "True" << Answer::Right << true << true;
        QTest::newRow("Cancel") << "True" << Answer::Cancel << true << false;
        QTest::newRow("time-out") << "True" << Answer::TimeOut << true << false;
    }
    void closeRequest() {
        QFETCH(QString, pwdEnabledText);
        QFETCH(Answer, answer);
        QFETCH(bool, prompted);
        QFETCH(bool, closes);
        pwdEnabled = pwdEnabledText;
        FrmGetPwd::setTimeoutMs(answer == Answer::TimeOut ? 200 : 5000);
        FrmSave save;
        save.ShowStep(1); // a step has been shown before the show was asked to end
        // The show as it is when it asks to close: ended by a counted movement, with a wait
        // that never got to clear its guard and the grace used up.
        endShow = true;
        stopNow = true;
        ignoreFirstMove = false;
        pauseBusy = true;
        lastMouseX = 100;
        lastMouseY = 50;
        int parked = 0;
        SetCursorPosHook([&](QPoint) { ++parked; });
        bool sawPrompt = false;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            FrmGetPwd* prompt = OpenPrompt(save);
            if (!prompt || sawPrompt)
                return;
            sawPrompt = true;
            QCOMPARE(pwdAccepted, QStringLiteral("False"));
            if (answer == Answer::Right) {
                prompt->txtPwd()->setText(QStringLiteral("Open Sesame"));
                prompt->cmdOk()->click();
            } else if (answer == Answer::Cancel) {
                prompt->cmdCancel()->click();
            }
        });
        answerer.start();
        const bool closed = save.close();
        answerer.stop();
        QCOMPARE(sawPrompt, prompted);
        QCOMPARE(closed, closes);
        QCOMPARE(OpenPrompt(save), nullptr);
        if (closes) {
            QCOMPARE(parked, 0); // the pointer stays where it is
            QVERIFY(endShow);
            // Pictures released.
            for (int n = 1; n <= 4; ++n) {
                QVERIFY(!save.fxImage(n)->visibleProperty());
                QVERIFY(!save.fxImage(n)->entrySwitch());
                QVERIFY(save.fxImage(n)->pictureFile().isEmpty());
            }
            return;
        }
        // Refused: the flags of a fresh start and the pointer parked again.
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QVERIFY(!endShow);
        QVERIFY(!stopNow);
        QVERIFY(ignoreFirstMove);
        QVERIFY(!pauseBusy);
        QCOMPARE(parked, 1);
        QCOMPARE(lastMouseX, float(800 * 15 + 1));
        QCOMPARE(lastMouseY, float(600 * 15 + 1));
        // The window's pictures are still there for the show to go on.
        QVERIFY(!save.fxImage(1)->pictureFile().isEmpty());
    }

    // On a fitted stage the prompt is laid out at the stage's scale, centred on the screen, and
    // the pointer shows while it is up (over the show too, so that it can be found); after it
    // the pointer is hidden again. Without a fitted stage the prompt keeps its design size.
    void promptAtTheStagesScale_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("promptSize");
        QTest::newRow("1280x1024 fitted") << QSize(1280, 1024) << "True" << 2.0 << QSize(760, 370);
        QTest::newRow("1920x1080 fitted") << QSize(1920, 1080) << "True" << 2.25 << QSize(855, 416);
        QTest::newRow("3840x2160 fitted") << QSize(3840, 2160) << "True" << 4.5 << QSize(1710, 833);
        QTest::newRow("3840x2160 design size")
            << QSize(3840, 2160) << "False" << 1.0 << QSize(380, 185);
        QTest::newRow("1280x1024 design size")
            << QSize(1280, 1024) << "False" << 1.0 << QSize(380, 185);
    }
    void promptAtTheStagesScale() {
        QFETCH(QSize, screen);
        QFETCH(QString, fit);
        QFETCH(double, zoom);
        QFETCH(QSize, promptSize);
        SetScreenOverride(ScreenGeometry{screen, 15, 15});
        const auto restore = qScopeGuard([] {
            SetScreenOverride(ScreenGeometry{QSize(800, 600), 15, 15});
        });
        fitScreen = fit;
        pwdEnabled = QStringLiteral("True");
        const auto blank = [](const FrmSave& save) {
            bool all = save.cursor().shape() == Qt::BlankCursor;
            for (int n = 1; n <= 4; ++n)
                all = all && save.fxImage(n)->cursor().shape() == Qt::BlankCursor;
            return all;
        };
        {
            FrmSave save;
            QCOMPARE(DialogZoom(), zoom);
            QVERIFY(blank(save));
            bool sawPrompt = false;
            bool pointerShown = false;
            QSize size;
            QPoint centre;
            double fontPoints = 0;
            QTimer answerer;
            answerer.setInterval(20);
            connect(&answerer, &QTimer::timeout, this, [&] {
                FrmGetPwd* prompt = OpenPrompt(save);
                if (!prompt || sawPrompt)
                    return;
                sawPrompt = true;
                size = prompt->size();
                centre = prompt->frameGeometry().center();
                fontPoints = prompt->txtPwd()->font().pointSizeF();
                pointerShown = save.cursor().shape() == Qt::ArrowCursor;
                for (int n = 1; n <= 4; ++n)
                    pointerShown =
                        pointerShown && save.fxImage(n)->cursor().shape() == Qt::ArrowCursor;
                prompt->cmdCancel()->click();
            });
            answerer.start();
            endShow = true;
            QVERIFY(!save.close());
            answerer.stop();
            QVERIFY(sawPrompt);
            QCOMPARE(size, promptSize);
            QVERIFY2(
                (centre - QRect(QPoint(0, 0), screen).center()).manhattanLength() <= 40,
                qPrintable(QStringLiteral("centred at %1,%2").arg(centre.x()).arg(centre.y())));
            QCOMPARE(fontPoints, 9.75 * zoom);
            QVERIFY(pointerShown);
            QVERIFY(blank(save));
        }
        QCOMPARE(DialogZoom(), 1.0);
    }

    // What is typed after the key that woke a protected show, before the prompt is open, goes
    // into the password box in order; the waking key itself, and its repeats, only wake.
    void keysTypedBeforeThePromptGoIntoTheBox_data() {
        QTest::addColumn<QString>("typed"); // after the waking key; \b Backspace, \r Enter
        QTest::addColumn<int>("repeats");   // auto-repeats of the waking key first
        QTest::addColumn<QString>("inBox"); // what the open prompt's box holds
        QTest::addColumn<bool>("closes");
        QTest::newRow("letters") << "abc" << 0 << "abc" << false;
        QTest::newRow("backspace") << "ab\bc" << 0 << "ac" << false;
        QTest::newRow("repeats of the waking key") << "ab" << 3 << "ab" << false;
        QTest::newRow("capitals and blanks") << "Open Ses" << 0 << "Open Ses" << false;
        QTest::newRow("the password and Enter") << "Open Sesame\r" << 0 << "" << true;
        QTest::newRow("a wrong password and Enter") << "open sesame\rxy" << 0 << "xy" << false;
    }
    void keysTypedBeforeThePromptGoIntoTheBox() {
        QFETCH(QString, typed);
        QFETCH(int, repeats);
        QFETCH(QString, inBox);
        QFETCH(bool, closes);
        pwdEnabled = QStringLiteral("True");
        FrmSave save;
        // The waking key: the close request is asked for once the events are processed.
        QTest::keyPress(&save, Qt::Key_X);
        for (int i = 0; i < repeats; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"),
                             true);
            QCoreApplication::sendEvent(&save, &repeat);
        }
        QTest::keyRelease(&save, Qt::Key_X);
        for (QChar c : typed) {
            if (c == u'\b')
                QTest::keyClick(&save, Qt::Key_Backspace);
            else if (c == u'\r')
                QTest::keyClick(&save, Qt::Key_Return);
            else
                QTest::keyClicks(&save, QString(c));
        }
        QVERIFY(endShow);
        QString seen;
        bool sawPrompt = false;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            FrmGetPwd* prompt = OpenPrompt(save);
            if (!prompt || !prompt->isActiveWindow() || sawPrompt)
                return;
            sawPrompt = true;
            seen = prompt->txtPwd()->text();
            prompt->cmdCancel()->click();
        });
        answerer.start();
        // No show loop runs (offscreen a protected show would wait for the grab for ever):
        // the waking key asked for the close request itself.
        // Accepted, the window unloads its pictures.
        const auto accepted = [&] {
            return pwdAccepted == QLatin1String("True") && !save.fxImage(1)->entrySwitch();
        };
        QTRY_VERIFY(accepted() || sawPrompt);
        QTRY_VERIFY(!OpenPrompt(save));
        answerer.stop();
        QCOMPARE(accepted(), closes);
        QCOMPARE(seen, inBox);
    }
};

QTEST_MAIN(ShowCloseTest)
#include "show_close_test.moc"
