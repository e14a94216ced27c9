// The set-password dialog: its start states, the old-password check, the OK action and Exit.
#include "settings/globals.h"
#include "settings/password_record.h"
#include "setup/frm_set_pwd.h"
#include "setup_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

namespace {

// The tests compare whole texts, so the two line breaks and the two blanks after "Again." must
// stay exactly as the dialog writes them.
const QString WrongOld =
    QStringLiteral("That is not correct.\n\nTry Again.  You did write it down, didn't you.");
const QString Mismatch =
    QStringLiteral("The retype value does not match the first value.\nTry again.");

// Holds the dialog with pointers to its controls. dlg must stay the first member, because the
// initialisers after it search in the dialog. The pointers own nothing and go stale with the
// dialog. A test that needs an old password stores it before it makes a Dialog, since the start
// state depends on it.
struct Dialog {
    std::unique_ptr<FrmSetPwd> dlg = std::make_unique<FrmSetPwd>();
    QLineEdit* old = Find<QLineEdit>(*dlg, "txtPwdOld");
    QLineEdit* fresh = Find<QLineEdit>(*dlg, "txtPwdNew");
    QLineEdit* retype = Find<QLineEdit>(*dlg, "txtPwdRetype");
    QPushButton* ok = Find<QPushButton>(*dlg, "cmdOk");
    QPushButton* exit = Find<QPushButton>(*dlg, "cmdCancel");
    // The focus checks need an active window: QApplication::focusWidget() is null while the
    // application has none.
    Dialog() {
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    }
    // Takes the two boxes and their two labels together: one greyed control is enough to make the
    // result false.
    bool newRowsOpen() const {
        return fresh->isEnabled() && retype->isEnabled() && Find(*dlg, "lblPwdNew")->isEnabled() &&
               Find(*dlg, "lblPwdRetype")->isEnabled();
    }
    // The first round may run handlers that post further events; the second round gives those a
    // turn before the test looks at the result.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestFrmSetPwd : public QObject {
    Q_OBJECT
  private slots:
    void noPasswordStart();
    void blanksOnlyNeedCtrlO();
    void passwordSetStart();
    void wrongOldOnLeaving();
    void rightOldOpensAndChanges();
    void mismatch();
    void clearWithTwoEmptyBoxes();
    void enterInOldBoxWithWrongText();
    void clickOnOkWithWrongOldGivesOneMessage();
    void pressOnOkWithoutClickStillChecks_data();
    void pressOnOkWithoutClickStillChecks();
    void accessKeysFromTheOldBox();
    void pressOnExitStopsTheLeavingCheck();
    void longOldPasswordCanBeChanged();
    void exitStoresNothing_data();
    void exitStoresNothing();
    void helpAndLook();
    void damagedRecordIsReplaced_data();
    void damagedRecordIsReplaced();
};

// With no password stored there is nothing to prove: the old row is greyed and the new rows are
// open at once. OK looks at the first new box alone, so "Abc" there enables it while the retype
// box is still empty.
void TestFrmSetPwd::noPasswordStart() {
    SetupFixture fx;
    Dialog d;
    QVERIFY(!d.old->isEnabled());
    QVERIFY(!Find(*d.dlg, "lblPwdOld")->isEnabled());
    QVERIFY(d.newRowsOpen());
    QVERIFY(!d.ok->isEnabled());
    QCOMPARE(QApplication::focusWidget(), d.fresh);
    QTest::keyClicks(d.fresh, QStringLiteral("Abc"));
    QVERIFY(d.ok->isEnabled());
    QTest::keyClicks(d.retype, QStringLiteral("Abc"));
    QTest::keyClick(d.retype, Qt::Key_Return); // Enter presses OK
    QVERIFY(!d.dlg->isVisible());
    QVERIFY(PasswordIsSet());
    QVERIFY(VerifyPassword(QStringLiteral("Abc")));
    QVERIFY(!VerifyPassword(QStringLiteral("abc")));
    // What is stored is a tagged PBKDF2 record, so a check has to go through VerifyPassword and
    // not compare texts.
    QVERIFY(password.encoded().startsWith(QStringLiteral("pbkdf2-sha256$")));
    QVERIFY(fx.boxes.empty());
}

// Blanks do not count as text when OK is enabled, but the password is not trimmed either: two
// blanks, once accepted, verify as two blanks.
void TestFrmSetPwd::blanksOnlyNeedCtrlO() {
    SetupFixture fx;
    Dialog d;
    QTest::keyClicks(d.fresh, QStringLiteral("  "));
    QVERIFY(!d.ok->isEnabled());
    d.retype->setFocus();
    QTest::keyClicks(d.retype, QStringLiteral("  "));
    QTest::keyClick(d.retype, Qt::Key_Return); // OK is greyed: nothing happens
    QVERIFY(d.dlg->isVisible());
    QVERIFY(!PasswordIsSet());
    // Ctrl+O runs the OK action without going through the button, so the greyed state does not
    // hold it back.
    QTest::keyClick(d.retype, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(!d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("  ")));
}

// With a password stored, OK is enabled from the start although the new boxes are empty. Clearing
// the password relies on this, as it is done with both of them left empty.
void TestFrmSetPwd::passwordSetStart() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QVERIFY(d.old->isEnabled());
    QCOMPARE(QApplication::focusWidget(), d.old);
    QVERIFY(!d.newRowsOpen());
    QVERIFY(d.ok->isEnabled());
    // The rows follow the presence of text, not its correctness: the wrong letter "x" opens them
    // and deleting it shuts them again.
    QTest::keyClick(d.old, Qt::Key_X);
    QVERIFY(d.newRowsOpen()); // open before the check
    QTest::keyClick(d.old, Qt::Key_Backspace);
    QVERIFY(!d.newRowsOpen());
    QTest::keyClicks(d.old, QStringLiteral("   "));
    QVERIFY(!d.newRowsOpen()); // trailing blanks only
}

void TestFrmSetPwd::wrongOldOnLeaving() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("Secret"));
    // QTest sends these keys straight to the box without moving the focus, so the old box has not
    // been left yet. The box accepts them because "Secret" has already opened the new rows.
    QTest::keyClicks(d.fresh, QStringLiteral("typed"));
    d.old->setFocus();
    QTest::keyClick(d.old, Qt::Key_Tab);
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text, WrongOld);
    QCOMPARE(fx.boxes[0].title, QStringLiteral("Change Password"));
    // A refusal puts the dialog back to its start state: rows shut, typed texts gone, focus in the
    // old box. The stored password stays as it was.
    QVERIFY(!d.newRowsOpen());
    QCOMPARE(d.fresh->text(), QString());
    QCOMPARE(d.old->text(), QString());
    QCOMPARE(QApplication::focusWidget(), d.old);
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
}

void TestFrmSetPwd::rightOldOpensAndChanges() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("secret"));
    // Tab can reach the new box because typing the old password has enabled it before the focus
    // moves.
    QTest::keyClick(d.old, Qt::Key_Tab);
    d.settle();
    QVERIFY(fx.boxes.empty());
    QVERIFY(d.newRowsOpen());
    QCOMPARE(QApplication::focusWidget(), d.fresh);
    QTest::keyClicks(d.fresh, QStringLiteral("n3w pass"));
    QTest::keyClicks(d.retype, QStringLiteral("n3w pass"));
    QTest::mouseClick(d.ok, Qt::LeftButton);
    d.settle();
    QVERIFY(!d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("n3w pass")));
    QVERIFY(!VerifyPassword(QStringLiteral("secret")));
    QVERIFY(fx.boxes.empty());
}

void TestFrmSetPwd::mismatch() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("secret"));
    QTest::keyClick(d.old, Qt::Key_Tab);
    d.settle();
    QTest::keyClicks(d.fresh, QStringLiteral("abcd"));
    // The two entries differ only in the case of the last letter, which shows that their
    // comparison is case sensitive.
    QTest::keyClicks(d.retype, QStringLiteral("abcD"));
    QTest::keyClick(d.retype, Qt::Key_Return);
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text, Mismatch);
    QCOMPARE(fx.boxes[0].style, MbCritical);
    QCOMPARE(fx.boxes[0].title, QStringLiteral("Pelorix"));
    // Both boxes are emptied, since neither entry can be taken as the right one, and typing starts
    // again in the first.
    QCOMPARE(d.fresh->text(), QString());
    QCOMPARE(d.retype->text(), QString());
    QCOMPARE(QApplication::focusWidget(), d.fresh);
    QVERIFY(d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
}

void TestFrmSetPwd::clearWithTwoEmptyBoxes() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("secret"));
    // Enter in the old box runs OK with two empty new boxes. They match each other, so the right
    // old password plus nothing new removes the protection.
    QTest::keyClick(d.old, Qt::Key_Return);
    d.settle();
    QVERIFY(!d.dlg->isVisible());
    QVERIFY(!PasswordIsSet());
    QVERIFY(password.isEmpty());
    QVERIFY(fx.boxes.empty());
}

void TestFrmSetPwd::enterInOldBoxWithWrongText() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    // An empty old box is refused like a wrong one. The list of messages keeps growing, so the
    // second Enter has to bring it to two.
    QTest::keyClick(d.old, Qt::Key_Return); // empty
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QTest::keyClicks(d.old, QStringLiteral("wrong"));
    QTest::keyClick(d.old, Qt::Key_Return);
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(2));
    QCOMPARE(fx.boxes[1].text, WrongOld);
    QVERIFY(d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
}

// A click on OK could report the wrong password twice, once for leaving the old box and once for
// the OK action. The two must share one message.
void TestFrmSetPwd::clickOnOkWithWrongOldGivesOneMessage() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("wrong"));
    QTest::keyClicks(d.fresh, QStringLiteral("x"));
    QTest::keyClicks(d.retype, QStringLiteral("x"));
    d.old->setFocus();
    // The press takes the focus from the old box; the release, a moment later, clicks.
    QTest::mousePress(d.ok, Qt::LeftButton);
    d.settle();
    // The pauses let timers run as well as posted events, so a check that is put off for a moment
    // gets its chance between press and release.
    QTest::qWait(20);
    QTest::mouseRelease(d.ok, Qt::LeftButton);
    d.settle();
    QTest::qWait(20);
    QCOMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text, WrongOld);
    QVERIFY(d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
}

// Only Exit may skip the check when the focus leaves the old box: a press on OK that ends
// elsewhere (no click, so no OK action) checks the old password as any other move does.
void TestFrmSetPwd::pressOnOkWithoutClickStillChecks_data() {
    // The number of messages also chooses the branch at the end of the test: 1 means refused and
    // reset, 0 means accepted with the rows open.
    QTest::addColumn<QString>("old");
    QTest::addColumn<int>("messages");
    QTest::newRow("wrong old password") << "wrong" << 1;
    QTest::newRow("right old password") << "secret" << 0;
}

void TestFrmSetPwd::pressOnOkWithoutClickStillChecks() {
    QFETCH(QString, old);
    QFETCH(int, messages);
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, old);
    QTest::mousePress(d.ok, Qt::LeftButton);
    d.settle();
    QCOMPARE(QApplication::focusWidget(), d.ok);
    QVERIFY(fx.boxes.empty()); // the press alone decides nothing yet
    // The point is relative to the button and lies outside it, so the button is released without a
    // click. A message now can come only from the check on leaving.
    QTest::mouseRelease(d.ok, Qt::LeftButton, {}, QPoint(-30, -30));
    d.settle();
    QCOMPARE(int(fx.boxes.size()), messages);
    QVERIFY(d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
    if (messages) {
        QCOMPARE(fx.boxes[0].text, WrongOld);
        QCOMPARE(d.old->text(), QString());
        QVERIFY(!d.newRowsOpen());
        QCOMPARE(QApplication::focusWidget(), d.old);
    } else {
        QVERIFY(d.newRowsOpen());
    }
}

void TestFrmSetPwd::accessKeysFromTheOldBox() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("wrong"));
    // Alt+O: the OK action reports the refusal, once.
    QTest::keyClick(d.old, Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(fx.boxes.size(), size_t(1)); // after the button's animated click
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text, WrongOld);
    QVERIFY(d.dlg->isVisible());
    // Alt+X leaves without a word, whatever the old box holds.
    QTest::keyClicks(d.old, QStringLiteral("wrong"));
    QTest::keyClick(d.old, Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!d.dlg->isVisible());
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
}

void TestFrmSetPwd::pressOnExitStopsTheLeavingCheck() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    QTest::keyClicks(d.old, QStringLiteral("wrong"));
    // Press on Exit, release elsewhere: no click.
    QTest::mousePress(d.exit, Qt::LeftButton);
    // The press has already marked the way out, and letting go outside the button does not take
    // that back. The following steps depend on this lasting state.
    QTest::mouseRelease(d.exit, Qt::LeftButton, {}, QPoint(-30, -30));
    d.settle();
    QVERIFY(d.dlg->isVisible());
    QVERIFY(fx.boxes.empty());
    // From now on leaving the old box checks nothing ...
    d.old->setFocus();
    QTest::keyClick(d.old, Qt::Key_Tab);
    d.settle();
    QVERIFY(fx.boxes.empty());
    // ... but OK still refuses the wrong old password.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    d.settle();
    QCOMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text, WrongOld);
    QVERIFY(VerifyPassword(QStringLiteral("secret")));
    // A real click on Exit leaves without a word.
    QTest::keyClicks(d.old, QStringLiteral("wrong again"));
    QTest::mouseClick(d.exit, Qt::LeftButton);
    d.settle();
    QVERIFY(!d.dlg->isVisible());
    QCOMPARE(fx.boxes.size(), size_t(1));
}

// The old password has 33 characters. The box must hold them all, because a shortened text could
// not verify and the password could then not be changed.
void TestFrmSetPwd::longOldPasswordCanBeChanged() {
    SetupFixture fx;
    const QString longOne = QStringLiteral("a much longer password than eight");
    SetPassword(longOne);
    Dialog d;
    QTest::keyClicks(d.old, longOne);
    QCOMPARE(d.old->text(), longOne);
    QTest::keyClick(d.old, Qt::Key_Tab);
    d.settle();
    QVERIFY(fx.boxes.empty());
    QTest::keyClicks(d.fresh, QStringLiteral("short"));
    QTest::keyClicks(d.retype, QStringLiteral("short"));
    QTest::keyClick(d.retype, Qt::Key_Return);
    QVERIFY(!d.dlg->isVisible());
    QVERIFY(VerifyPassword(QStringLiteral("short")));
}

void TestFrmSetPwd::exitStoresNothing_data() {
    QTest::addColumn<int>("how"); // 0 click, 1 Esc, 2 Alt+X, 3 Ctrl+X
    QTest::newRow("click") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("Alt+X") << 2;
    QTest::newRow("Ctrl+X") << 3;
}

// Both boxes hold the same acceptable text, so OK would have stored it. That nothing is stored is
// therefore due to the way out alone.
void TestFrmSetPwd::exitStoresNothing() {
    QFETCH(int, how);
    SetupFixture fx;
    Dialog d;
    QTest::keyClicks(d.fresh, QStringLiteral("valid"));
    d.retype->setFocus();
    QTest::keyClicks(d.retype, QStringLiteral("valid"));
    switch (how) {
    case 0:
        QTest::mouseClick(d.exit, Qt::LeftButton);
        break;
    case 1:
        QTest::keyClick(d.retype, Qt::Key_Escape);
        break;
    case 2:
        QTest::keyClick(d.dlg.get(), Qt::Key_X, Qt::AltModifier);
        break;
    default:
        // In a line edit Ctrl+X normally means Cut; here the dialog must take it as Exit even with
        // the focus in a box.
        QTest::keyClick(d.retype, Qt::Key_X, Qt::ControlModifier);
        break;
    }
    d.settle();
    // The dialog is only hidden, as the Dialog object still owns it, so its boxes can be read
    // afterwards.
    QTRY_VERIFY(!d.dlg->isVisible());
    QVERIFY(!PasswordIsSet());
    QVERIFY(fx.boxes.empty());
    QCOMPARE(d.retype->text(), QString()); // the typed text is not kept
}

void TestFrmSetPwd::helpAndLook() {
    SetupFixture fx;
    SetPassword(QStringLiteral("secret"));
    Dialog d;
    auto* help = Find<QLabel>(*d.dlg, "Label4");
    MoveOver(d.ok);
    QCOMPARE(help->text(), QStringLiteral("Verify new password and return to setup screen.  NOTE "
                                          ": PASSWORDS ARE CASE SENSITIVE!"));
    MoveOver(d.dlg.get(), QPoint(3, 3));
    QCOMPARE(help->text(),
             QStringLiteral("Set or change password.  Note : Passwords are case sensitive!"));
    MoveOver(d.exit);
    QCOMPARE(help->text(), QStringLiteral("Don't save new password and return to setup screen."));
    MoveOver(d.old); // the boxes have no help of their own
    QCOMPARE(help->text(), QStringLiteral("Don't save new password and return to setup screen."));
    QCOMPARE(d.dlg->windowTitle(), QStringLiteral("Set Password"));
    QCOMPARE(Find<QLabel>(*d.dlg, "lblPwdRetype")->text(), QStringLiteral(" Retype Password"));
    QCOMPARE(d.old->echoMode(), QLineEdit::Password);
    // This is QLineEdit's default length, so no limit of the dialog's own cuts a long password.
    QCOMPARE(d.old->maxLength(), 32767);
    QTest::keyClicks(d.old, QStringLiteral("ab"));
    // displayText() gives the masked form, one dash for each character typed.
    QCOMPARE(d.old->displayText(), QStringLiteral("--"));
    QVERIFY(d.old->inputMethodHints() & Qt::ImhSensitiveData);
}

// Makes a main() for this test alone. The .moc file has to be included below because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestFrmSetPwd)
#include "test_frm_set_pwd.moc"

// A record the settings file holds damaged verifies nothing, so the old password cannot be asked
// for: the dialog says so and takes a new one (or none) without it.
void TestFrmSetPwd::damagedRecordIsReplaced_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("a new password") << "N3w pass";
    QTest::newRow("none (Ctrl+O on two empty boxes)") << "";
}

void TestFrmSetPwd::damagedRecordIsReplaced() {
    QFETCH(QString, typed);
    SetupFixture fx;
    password = PasswordRecord::unreadable(QStringLiteral("xyz"));
    Dialog d;
    QTRY_COMPARE(fx.boxes.size(), size_t(1));
    QCOMPARE(fx.boxes[0].text,
             QStringLiteral("The stored password cannot be read: the settings file holds a damaged "
                            "value.\nType a new password twice; the old one is not needed."));
    QCOMPARE(fx.boxes[0].title, QStringLiteral("Pelorix"));
    QVERIFY(!d.old->isEnabled());
    QVERIFY(d.newRowsOpen());
    QCOMPARE(QApplication::focusWidget(), d.fresh);
    QTest::keyClicks(d.fresh, typed);
    d.retype->setFocus();
    QTest::keyClicks(d.retype, typed);
    QTest::keyClick(d.retype, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(!d.dlg->isVisible());
    QCOMPARE(fx.boxes.size(), size_t(1)); // no "not correct" refusal
    QVERIFY(!PasswordIsDamaged());
    QCOMPARE(PasswordIsSet(), !typed.isEmpty());
    QVERIFY(VerifyPassword(typed));
}
