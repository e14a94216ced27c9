// The wake-up password prompt: right, wrong and empty answers, Cancel, the time-out counted
// from the opening or the last key, the Ctrl shortcuts, and a box that never shows or keeps the
// password.
#include "drawing/panel_drawing.h"
#include "forms/dialog_zoom.h"
#include "forms/screen.h"
#include "runtime/clock.h"
#include "settings/globals.h"
#include "settings/password_record.h"
#include "show/frm_get_pwd.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QtTest>

using namespace pelorix;

class ShowPromptTest : public QObject {
    Q_OBJECT

    // Types as the keyboard does, one key event per character.
    static void Type(FrmGetPwd& prompt, const QString& text) {
        // The character travels only as the event's text under Key_unknown, so no press can match
        // a shortcut and characters without a key code can be typed too.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(prompt.txtPwd(), &press);
        }
        // The whole content is compared, so the box must be empty on entry. A mismatch marks the
        // test as failed but returns only from this helper, not from the calling test.
        QCOMPARE(prompt.txtPwd()->text(), text);
    }

  private slots:
    void initTestCase() { InitPanelDrawing(); }
    void init() {
        // Has to come first, because the assignments below lay the test's own values over the
        // reset globals.
        ResetGlobals();
        pwdMessage1 = QStringLiteral("Locked. Enter the password.");
        pwdMessage2 = QStringLiteral("Wrong password.");
        // A short count keeps the test quick; the record format is the real one.
        password = PasswordRecord::make(QStringLiteral("Open Sesame"), 1000);
        pwdAccepted = QStringLiteral("True"); // the prompt must set "False" itself
        // Starts false so that cancelWays() can prove the prompt sets it, and the other tests that
        // they leave it alone.
        ignoreFirstMove = false;
        // The time-out is a static setting that outlives the prompt, so the 600 ms of
        // timesOutFromTheOpening() must be replaced before the next test.
        FrmGetPwd::setTimeoutMs(15000);
    }
    // Drops the test's clock lambda, which refers to a local variable that is gone once the test
    // function has returned.
    void cleanup() { SetTimeOfDaySource({}); }

    void opensWithItsDesign() {
        // The prompt is not shown in this test: everything checked here, the running timer
        // included, must already hold when the constructor returns.
        FrmGetPwd prompt;
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Password"));
        QCOMPARE(prompt.lblMsg()->text(), pwdMessage1);
        QCOMPARE(prompt.txtPwd()->geometry(), QRect(112, 114, 153, 24));
        QCOMPARE(prompt.cmdOk()->geometry(), QRect(78, 150, 73, 25));
        QCOMPARE(prompt.cmdCancel()->geometry(), QRect(228, 150, 73, 25));
        QCOMPARE(prompt.lblMsg()->geometry(), QRect(12, 8, 354, 82));
        QCOMPARE(prompt.size(), QSize(380, 185));
        QVERIFY(prompt.cmdOk()->isDefault());
        QVERIFY(prompt.timer1().isActive());
        QCOMPARE(prompt.timer1().interval(), 15000);
        QCOMPARE(prompt.lblMsg()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(prompt.lblMsg()->palette().color(QPalette::WindowText), QColor(64, 0, 0));
        QVERIFY(prompt.lblMsg()->font().bold());
        QCOMPARE(prompt.lblMsg()->font().pointSizeF(), 9.75);
        // The outer frame and the four wells are drawn on the form.
        const QImage& layer = prompt.persistentLayer();
        // Row 40 crosses both the form's outer frame and the label, which covers x 12 to 365 and y
        // 8 to 89. So x = 11 is the column just left of the label, and 12 + 354 = 366 the first
        // one right of it.
        QCOMPARE(layer.pixelColor(0, 40), QColor(Qt::white));        // raised border, left
        QCOMPARE(layer.pixelColor(378, 40), QColor(128, 128, 128));  // and right
        QCOMPARE(layer.pixelColor(11, 40), QColor(128, 128, 128));   // lblMsg's well, left
        QCOMPARE(layer.pixelColor(12 + 354, 40), QColor(Qt::white)); // and right
    }

    // The dialog and its controls follow the screen's twips per pixel alike, so at 120 dpi the
    // controls still sit where the design puts them on the dialog.
    void designFollowsTheScreensTwips_data() {
        QTest::addColumn<int>("twipsPerPixel");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("txtPwd");
        QTest::addColumn<QRect>("cmdCancel");
        QTest::addColumn<QRect>("lblMsg");
        QTest::newRow("96 dpi") << 15 << QSize(380, 185) << QRect(112, 114, 153, 24)
                                << QRect(228, 150, 73, 25) << QRect(12, 8, 354, 82);
        // Each number is the 96 dpi one times 15 / 12 with the fraction dropped: 380 gives 475,
        // 185 gives 231.25 and so 231, and the label's width of 354 gives 442.5 and so 442.
        QTest::newRow("120 dpi") << 12 << QSize(475, 231) << QRect(140, 142, 191, 30)
                                 << QRect(285, 187, 91, 31) << QRect(15, 10, 442, 102);
    }
    void designFollowsTheScreensTwips() {
        QFETCH(int, twipsPerPixel);
        QFETCH(QSize, size);
        QFETCH(QRect, txtPwd);
        QFETCH(QRect, cmdCancel);
        QFETCH(QRect, lblMsg);
        SetScreenOverride(ScreenGeometry{QSize(1920, 1080), twipsPerPixel, twipsPerPixel});
        // InitPanelDrawing() is repeated after every change of the override, here and in the
        // guard, because initTestCase() ran it for the normal screen only.
        InitPanelDrawing();
        // Runs on every way out, also when a failed QCOMPARE returns early. Otherwise the tests
        // after this one would measure their 96 dpi positions on a 120 dpi screen.
        const auto restore = qScopeGuard([] {
            SetScreenOverride(std::nullopt);
            InitPanelDrawing();
        });
        FrmGetPwd prompt;
        QCOMPARE(prompt.size(), size);
        QCOMPARE(prompt.txtPwd()->geometry(), txtPwd);
        QCOMPARE(prompt.cmdCancel()->geometry(), cmdCancel);
        QCOMPARE(prompt.lblMsg()->geometry(), lblMsg);
    }

    // At a zoom the prompt is laid out that much larger, not stretched: places by their edges,
    // fonts at the larger size, and the frames that many pixels wide (the border shows one
    // design pixel on the left, two on the right; each well is two design pixels round its
    // control).
    void designAtAZoom_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("txtPwd");
        QTest::addColumn<QRect>("cmdCancel");
        QTest::addColumn<QRect>("lblMsg");
        QTest::addColumn<int>("leftBorder");
        QTest::addColumn<int>("frame");
        QTest::newRow("design") << 1.0 << QSize(380, 185) << QRect(112, 114, 153, 24)
                                << QRect(228, 150, 73, 25) << QRect(12, 8, 354, 82) << 1 << 2;
        QTest::newRow("1280x1024, 2")
            << 2.0 << QSize(760, 370) << QRect(224, 228, 306, 48) << QRect(456, 300, 146, 50)
            << QRect(24, 16, 708, 164) << 2 << 4;
        QTest::newRow("1920x1080, 2.25")
            << 2.25 << QSize(855, 416) << QRect(252, 257, 344, 54) << QRect(513, 338, 164, 56)
            << QRect(27, 18, 797, 185) << 2 << 5;
        QTest::newRow("3840x2160, 4.5")
            << 4.5 << QSize(1710, 833) << QRect(504, 513, 689, 108) << QRect(1026, 675, 329, 113)
            << QRect(54, 36, 1593, 369) << 5 << 9;
    }
    void designAtAZoom() {
        QFETCH(double, zoom);
        QFETCH(QSize, size);
        QFETCH(QRect, txtPwd);
        QFETCH(QRect, cmdCancel);
        QFETCH(QRect, lblMsg);
        QFETCH(int, leftBorder);
        QFETCH(int, frame);
        SetDialogZoom(zoom);
        const auto restore = qScopeGuard([] { SetDialogZoom(1.0); });
        FrmGetPwd prompt;
        QCOMPARE(prompt.zoom(), zoom);
        QCOMPARE(prompt.size(), size);
        QCOMPARE(prompt.txtPwd()->geometry(), txtPwd);
        QCOMPARE(prompt.cmdCancel()->geometry(), cmdCancel);
        QCOMPARE(prompt.lblMsg()->geometry(), lblMsg);
        QCOMPARE(prompt.txtPwd()->font().pointSizeF(), 9.75 * zoom);
        QCOMPARE(prompt.label1()->font().pointSizeF(), 8.25 * zoom);
        QCOMPARE(prompt.lblMsg()->font().pointSizeF(), 9.75 * zoom);
        const QImage& layer = prompt.persistentLayer();
        const int y = lblMsg.center().y();
        const QColor white(Qt::white), shadow(128, 128, 128);
        const auto bare = [&](int x) { return layer.pixelColor(x, y).alpha() == 0; };
        // The raised border.
        QCOMPARE(layer.pixelColor(leftBorder - 1, y), white);
        QVERIFY(bare(leftBorder));
        QCOMPARE(layer.pixelColor(size.width() - 1, y), shadow);
        QCOMPARE(layer.pixelColor(size.width() - frame, y), shadow);
        QVERIFY(bare(size.width() - frame - 1));
        // lblMsg's sunken well, right against the panel.
        QCOMPARE(layer.pixelColor(lblMsg.left() - 1, y), shadow);
        QCOMPARE(layer.pixelColor(lblMsg.left() - frame, y), shadow);
        QVERIFY(bare(lblMsg.left() - frame - 1));
        QCOMPARE(layer.pixelColor(lblMsg.right() + 1, y), white);
        QCOMPARE(layer.pixelColor(lblMsg.right() + frame, y), white);
        QVERIFY(bare(lblMsg.right() + frame + 1));
    }

    void boxNeverShowsThePassword() {
        FrmGetPwd prompt;
        QLineEdit* box = prompt.txtPwd();
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                 int('-'));
        // With input methods off there is no composition text, which would otherwise appear in the
        // box before it becomes part of the entry.
        QVERIFY(!box->testAttribute(Qt::WA_InputMethodEnabled));
        const Qt::InputMethodHints hints =
            Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
        // Masked with the three hints, so the box may carry further ones without failing the test.
        QCOMPARE(box->inputMethodHints() & hints, hints);
        QCOMPARE(box->contextMenuPolicy(), Qt::NoContextMenu);
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        Type(prompt, "Open");
        // displayText() is what the line edit paints, while text() still holds the real entry:
        // four characters typed, four dashes shown.
        QCOMPARE(box->displayText(), QStringLiteral("----"));
    }

    void answers_data() {
        QTest::addColumn<QString>("record"); // the password set, "" for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "Open Sesame"
                               << "Open Sesame" << true;
        // Differs from the record only in the case of one letter, so the comparison has to be
        // case-sensitive.
        QTest::newRow("wrong") << "Open Sesame"
                               << "Open sesame" << false;
        QTest::newRow("empty answer") << "Open Sesame"
                                      << "" << false;
        // Begins with the complete password, so a check that stopped at the record's length would
        // wrongly accept it.
        QTest::newRow("one more character") << "Open Sesame"
                                            << "Open Sesame!" << false;
        QTest::newRow("no password set, empty answer") << ""
                                                       << "" << true;
        // Having no password does not mean that anything goes: only the empty answer matches an
        // empty record.
        QTest::newRow("no password set, any text") << ""
                                                   << "x" << false;
        // Record and entry are the same three characters, U+00E9, t, U+00E9, so text outside ASCII
        // passes through both the record and the key events.
        QTest::newRow("legacy digit-form characters")
            << QString(QChar(0xe9)) + "t\u00e9" << QString(QChar(0xe9)) + "t\u00e9" << true;
    }
    void answers() {
        QFETCH(QString, record);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // Replaces the record from init() and must do so before the prompt is answered.
        password = PasswordRecord::make(record, 1000);
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // The box has the focus once the prompt is active.
        QTRY_VERIFY(prompt.txtPwd()->hasFocus());
        if (!typed.isEmpty())
            Type(prompt, typed);
        QTest::mouseClick(prompt.cmdOk(), Qt::LeftButton);
        QCOMPARE(pwdAccepted, accepted ? QStringLiteral("True") : QStringLiteral("False"));
        // An accepted answer closes the prompt; a refused one leaves it open for another try.
        QCOMPARE(prompt.isVisible(), !accepted);
        // Checked text is gone from the box either way.
        QVERIFY(prompt.txtPwd()->text().isEmpty());
        if (!accepted) {
            QCOMPARE(prompt.lblMsg()->text(), pwdMessage2);
            // Back in the box, though the click took the focus to the button.
            QVERIFY(prompt.txtPwd()->hasFocus());
            // A refusal keeps the time-out running, while acceptance stops it, so it cannot fire
            // for a prompt that has already closed.
            QVERIFY(prompt.timer1().isActive());
        } else {
            QVERIFY(!prompt.timer1().isActive());
        }
        // Neither outcome of OK sets this flag; cancelWays() expects it to be true after a cancel.
        QVERIFY(!ignoreFirstMove);
    }

    void wrongThenRight() {
        double now = 1000;
        SetTimeOfDaySource([&now] { return now; });
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        Type(prompt, "guess");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QVERIFY(prompt.isVisible());
        // The clock stands still unless moved. Without this step the second Return would fall
        // within the fail delay and the right password would stay unchecked in the box.
        now += FrmGetPwd::FailDelaySeconds;
        Type(prompt, "Open Sesame");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
        QCOMPARE(pwdAccepted, QStringLiteral("True"));
        QVERIFY(!prompt.isVisible());
    }

    // Guessing costs time: after a wrong password OK checks nothing for a second, and what was
    // typed meanwhile waits in the box. The clock may pass midnight in between.
    void failDelay_data() {
        QTest::addColumn<double>("failedAt");
        QTest::addColumn<double>("triedAt");
        QTest::addColumn<bool>("checked");
        QTest::newRow("at once") << 100.0 << 100.0 << false;
        QTest::newRow("half a second") << 100.0 << 100.5 << false;
        QTest::newRow("just under a second") << 100.0 << 100.999 << false;
        QTest::newRow("one second") << 100.0 << 101.0 << true;
        QTest::newRow("a minute") << 100.0 << 160.0 << true;
        QTest::newRow("over midnight, within") << 86399.6 << 0.3 << false;
        QTest::newRow("over midnight, after") << 86399.6 << 0.7 << true;
    }
    void failDelay() {
        QFETCH(double, failedAt);
        QFETCH(double, triedAt);
        QFETCH(bool, checked);
        double now = failedAt;
        SetTimeOfDaySource([&now] { return now; });
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        Type(prompt, "guess");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
        QCOMPARE(prompt.lblMsg()->text(), pwdMessage2);
        now = triedAt;
        Type(prompt, "Open Sesame");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(pwdAccepted, checked ? QStringLiteral("True") : QStringLiteral("False"));
        QCOMPARE(prompt.isVisible(), !checked);
        if (!checked) {
            QCOMPARE(prompt.txtPwd()->text(), QStringLiteral("Open Sesame"));
            QVERIFY(prompt.timer1().isActive());
        }
    }

    void cancelWays_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Key 0 is no real key here; it tells cancelWays() to click the button with the mouse.
        QTest::newRow("Cancel button") << 0 << 0;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 0;
        // In an ordinary QLineEdit Ctrl+C is the copy key; here it must close the prompt instead.
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift+C")
            << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier);
    }
    void cancelWays() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // The right password is in the box, so the "False" checked below shows that cancelling
        // does not judge the text.
        Type(prompt, "Open Sesame");
        if (key == 0)
            QTest::mouseClick(prompt.cmdCancel(), Qt::LeftButton);
        else
            QTest::keyClick(prompt.txtPwd(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A mnemonic presses its button a moment later, as a click would look.
        QTRY_VERIFY(!prompt.isVisible());
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QVERIFY(ignoreFirstMove);
        QVERIFY(prompt.txtPwd()->text().isEmpty());
    }

    void okShortcuts_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("typesTheLetter");
        QTest::newRow("Ctrl+O") << int(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+Shift+O") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+O") << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("O alone") << 0 << true;
        QTest::newRow("Shift+O") << int(Qt::ShiftModifier) << true;
    }
    void okShortcuts() {
        QFETCH(int, modifiers);
        QFETCH(bool, typesTheLetter);
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // A wrong entry keeps the prompt open whether or not OK was triggered, so the box and the
        // message tell the two cases apart.
        Type(prompt, "wrong");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_O, Qt::KeyboardModifiers(modifiers));
        QVERIFY(prompt.isVisible());
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        if (typesTheLetter) {
            // Upper case makes the result the same with and without Shift: "wrongo" and "wrongO"
            // both become "WRONGO".
            QCOMPARE(prompt.txtPwd()->text().toUpper(), QStringLiteral("WRONGO"));
            // The opening message is still there, so nothing was checked.
            QCOMPARE(prompt.lblMsg()->text(), pwdMessage1);
        } else {
            // Like a click on OK with a wrong entry.
            QVERIFY(prompt.txtPwd()->text().isEmpty());
            QCOMPARE(prompt.lblMsg()->text(), pwdMessage2);
        }
    }

    void altMnemonicPressesOk() {
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        Type(prompt, "Open Sesame");
        // Goes to the window rather than the box. Acceptance comes only with the button's delayed
        // press, so both checks below poll.
        QTest::keyClick(&prompt, Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(pwdAccepted, QStringLiteral("True"));
        QTRY_VERIFY(!prompt.isVisible());
    }

    // Doing nothing: the prompt closes a time-out after it opened, and takes nothing with it.
    void timesOutUntouched() {
        FrmGetPwd::setTimeoutMs(600);
        QElapsedTimer clock;
        clock.start();
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QTRY_VERIFY_WITH_TIMEOUT(!prompt.isVisible(), 3000);
        const qint64 took = clock.elapsed();
        // Never early: a coarse timer may fire 5 % before its time, 750 ms of the 15 s.
        QCOMPARE(prompt.timer1().timerType(), Qt::PreciseTimer);
        QVERIFY2(took >= 600 && took < 1500, qPrintable(QString::number(took)));
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QVERIFY(!ignoreFirstMove);
    }

    // A slow typist keeps the prompt: the time-out counts from the last key, so keys that come
    // further apart than nothing but the time-out never lose the text, however long the
    // typing takes; once the keys stop, the prompt closes a time-out after the last one. Wrong
    // entries give no more time than their keys do.
    void timesOutFromTheLastKey_data() {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("keyEveryMs");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("thenReturn");
        // At 15 s and a key every 0.9 s this is 25 s of typing; the same proportions, shorter.
        QTest::newRow("right password, slowly, then Return")
            << 1000 << 300 << QStringLiteral("Open Sesame") << true;
        QTest::newRow("keys stop") << 1000 << 300 << QStringLiteral("Open Ses") << false;
        QTest::newRow("wrong entries, then keys stop")
            << 1000 << 300 << QStringLiteral("no\rno\rno") << false;
    }
    void timesOutFromTheLastKey() {
        QFETCH(int, timeoutMs);
        QFETCH(int, keyEveryMs);
        QFETCH(QString, typed);
        QFETCH(bool, thenReturn);
        FrmGetPwd::setTimeoutMs(timeoutMs);
        // Every wrong entry is checked: the fail delay has passed at each.
        double now = 0;
        SetTimeOfDaySource([&now] { return now; });
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QTRY_VERIFY(prompt.txtPwd()->hasFocus());
        QElapsedTimer sinceOpening;
        sinceOpening.start();
        QElapsedTimer sinceLastKey;
        QString inBox;
        for (QChar c : typed) {
            // The pace of the typist, not a wait for something to happen.
            QTest::qWait(keyEveryMs);
            QVERIFY2(prompt.isVisible(), qPrintable(QStringLiteral("closed after %1 ms with \"%2\"")
                                                        .arg(sinceOpening.elapsed())
                                                        .arg(inBox)));
            sinceLastKey.start();
            if (c == QLatin1Char('\r')) {
                now += FrmGetPwd::FailDelaySeconds;
                QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
                QCOMPARE(prompt.lblMsg()->text(), pwdMessage2);
                inBox.clear();
            } else {
                QTest::keyClick(prompt.txtPwd(), c.toLatin1());
                inBox += c;
            }
            QCOMPARE(prompt.txtPwd()->text(), inBox);
        }
        QVERIFY(sinceOpening.elapsed() > 2 * timeoutMs);
        if (thenReturn) {
            QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
            QCOMPARE(pwdAccepted, QStringLiteral("True"));
            QVERIFY(!prompt.isVisible());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!prompt.isVisible(), 3 * timeoutMs);
        const qint64 afterLastKey = sinceLastKey.elapsed();
        QVERIFY2(afterLastKey >= timeoutMs && afterLastKey < timeoutMs + 700,
                 qPrintable(QString::number(afterLastKey)));
        QCOMPARE(pwdAccepted, QStringLiteral("False"));
        QVERIFY(prompt.txtPwd()->text().isEmpty());
    }

    // The longest message the settings keep (127 characters) shows whole in the red panel,
    // before and after a wrong entry; a short one keeps the design's face.
    void messageShowsWhole_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("designFace");
        const QString sentence = QStringLiteral(
            "This computer is locked while its owner is away from the desk. Please type the "
            "password to go back, or leave it to the show now");
        QTest::newRow("a sentence of 127") << sentence << false;
        QTest::newRow("capitals") << QStringLiteral(
                                         "THIS SCREEN IS LOCKED. PLEASE TYPE THE "
                                         "PASSWORD TO RETURN TO THE DESKTOP. ALL "
                                         "OTHERS: HANDS OFF THIS COMPUTER, THANK YOU KINDLY")
                                  << false;
        // The pattern has 14 characters, so ten copies make 140, cut to 127. The row below cuts 12
        // copies of 11, or 132, in the same way.
        QTest::newRow("wide letters")
            << QStringLiteral("WWWWWW MMMMMM ").repeated(10).left(127) << false;
        QTest::newRow("long words")
            << QStringLiteral("WWWWWWWWWW ").repeated(12).left(127) << false;
        QTest::newRow("short") << QStringLiteral("Locked. Type the password.") << true;
    }
    void messageShowsWhole() {
        QFETCH(QString, message);
        QFETCH(bool, designFace);
        QVERIFY(message.size() <= 127);
        // Both messages are the same, so the two rounds below can compare with one text.
        pwdMessage1 = message;
        pwdMessage2 = message;
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        // Round 0 measures the message at the opening, round 1 the one that the wrong entry of
        // round 0 brought up. The entry at the end of round 1 is not looked at.
        for (int round = 0; round < 2; ++round) {
            QLabel* panel = prompt.lblMsg();
            QCOMPARE(panel->text(), message);
            const QRect room = panel->contentsRect();
            // Measures with the label's own font, alignment and word wrap. The result is not
            // clipped to the room, so it grows beyond it when there are too many lines or one word
            // is too wide to fit.
            const QRect needed =
                QFontMetrics(panel->font())
                    .boundingRect(room, int(panel->alignment()) | Qt::TextWordWrap, message);
            QVERIFY2(needed.height() <= room.height() && needed.width() <= room.width(),
                     qPrintable(QStringLiteral("%1 x %2 in %3 x %4 (%5 px)")
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(room.width())
                                    .arg(room.height())
                                    .arg(QFontInfo(panel->font()).pixelSize())));
            QVERIFY(panel->font().bold());
            if (designFace) {
                QCOMPARE(panel->font().pointSizeF(), 9.75);
                // AnyStretch is the value of a font whose stretch was never set, so a short
                // message is neither shrunk nor narrowed.
                QCOMPARE(panel->font().stretch(), int(QFont::AnyStretch));
            }
            Type(prompt, "no");
            QTest::keyClick(prompt.txtPwd(), Qt::Key_Return); // the second message
        }
    }

    void emptyMessagesGiveAnEmptyPanel() {
        pwdMessage1.clear();
        pwdMessage2.clear();
        FrmGetPwd prompt;
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        QVERIFY(prompt.lblMsg()->text().isEmpty());
        Type(prompt, "x");
        QTest::keyClick(prompt.txtPwd(), Qt::Key_Return);
        QVERIFY(prompt.lblMsg()->text().isEmpty());
        // Without text the panel still has to stay in place rather than be hidden.
        QVERIFY(prompt.lblMsg()->isVisible());
    }
};

// Builds the QApplication and runs the private slots in order of declaration; a slot ending in
// _data supplies the rows for its namesake.
QTEST_MAIN(ShowPromptTest)
#include "show_prompt_test.moc"
