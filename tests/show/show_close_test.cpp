// The saver window's close request: with protection on, the prompt decides; a refused close
// keeps the window and gives the show the flags of a fresh start, with the pointer parked
// again.
#include "drawing/panel_drawing.h"
#include "imagecontrol/fx_image.h"
#include "platform/cursor.h"
#include "platform/screen.h"
#include "show/frm_get_pwd.h"
#include "show/frm_save.h"
#include "show/input_grab.h"
#include "show_fixture.h"
#include "startup/globals.h"
#include "startup/password_record.h"

#include <QLineEdit>
#include <QPushButton>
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
};

QTEST_MAIN(ShowCloseTest)
#include "show_close_test.moc"
