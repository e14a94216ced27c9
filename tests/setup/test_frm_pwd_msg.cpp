// The password-messages dialog: OK copies both texts as they stand, Cancel copies nothing, and
// the boxes keep to 127 characters on one line.
#include "dialogkit/message_edit.h"
#include "settings/globals.h"
#include "setup/frm_pwd_msg.h"
#include "setup_fixture.h"

#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

namespace {
// Builds and shows the dialog, which takes its texts from pwdMessage1 and pwdMessage2, so tests
// set these first. It waits for activation because focus and shortcuts depend on it; a timeout
// only warns, and the test goes on to its own checks.
std::unique_ptr<FrmPwdMsg> Shown() {
    auto dlg = std::make_unique<FrmPwdMsg>();
    dlg->show();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        qWarning("messages dialog not active");
    return dlg;
}
// Never returns null, since Find ends the run when the name or the kind does not fit.
QPlainTextEdit* Box(QWidget& dlg, const char* name) {
    return Find<QPlainTextEdit>(dlg, name);
}
} // namespace

// Each test declares the fixture first and the dialog after it. The dialog is thus built on fresh
// globals and destroyed before the fixture resets them.
class TestFrmPwdMsg : public QObject {
    Q_OBJECT
  private slots:
    void showsTheMessages();
    void closing_data();
    void closing();
    void lengthAndLineBreaks_data();
    void lengthAndLineBreaks();
    void typingStopsAt127();
    void helpTexts();
};

void TestFrmPwdMsg::showsTheMessages() {
    SetupFixture fx;
    pwdMessage1 = QStringLiteral("first");
    pwdMessage2 = QStringLiteral("second");
    auto dlg = Shown();
    QCOMPARE(Box(*dlg, "Text1")->toPlainText(), QStringLiteral("first"));
    QCOMPARE(Box(*dlg, "Text2")->toPlainText(), QStringLiteral("second"));
    // Typing can start at once: the first box has the focus without a click.
    QCOMPARE(QApplication::focusWidget(), Box(*dlg, "Text1"));
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Set Password Message"));
}

// The number in each row selects a branch of the switch in closing(), whose default takes 7.
void TestFrmPwdMsg::closing_data() {
    // 0 OK click, 1 Enter, 2 Ctrl+O, 3 Cancel, 4 Esc, 5 Ctrl+C, 6 Alt+O, 7 Alt+C
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("copies");
    QTest::newRow("OK") << 0 << true;
    QTest::newRow("Enter") << 1 << true;
    QTest::newRow("Ctrl+O") << 2 << true;
    QTest::newRow("Cancel") << 3 << false;
    QTest::newRow("Esc") << 4 << false;
    // In a text box Ctrl+C normally copies the selection; here it must cancel the dialog instead.
    QTest::newRow("Ctrl+C") << 5 << false;
    QTest::newRow("Alt+O") << 6 << true;
    QTest::newRow("Alt+C") << 7 << false;
}

// Edits both boxes, closes the dialog in one of the eight ways and then looks at the globals,
// which must hold either both new texts or both old ones.
void TestFrmPwdMsg::closing() {
    QFETCH(int, how);
    QFETCH(bool, copies);
    SetupFixture fx;
    pwdMessage1 = QStringLiteral("old one");
    pwdMessage2 = QStringLiteral("old two");
    auto dlg = Shown();
    auto* t1 = Box(*dlg, "Text1");
    auto* t2 = Box(*dlg, "Text2");
    t1->selectAll();
    // Replaces the selected old text. The blanks at both ends would reveal any trimming on the way
    // to pwdMessage1.
    QTest::keyClicks(t1, QStringLiteral("  new one  "));
    t2->setFocus();
    t2->selectAll();
    // An emptied box must be stored as empty and not be taken for "unchanged".
    QTest::keyClick(t2, Qt::Key_Delete); // empty
    switch (how) {
    case 0:
        QTest::mouseClick(Find(*dlg, "cmdOk"), Qt::LeftButton);
        break;
    case 1:
        // The keys go to the focused text box and not to the dialog, so this checks that the box
        // leaves them to the dialog instead of using them itself.
        QTest::keyClick(t2, Qt::Key_Return);
        break;
    case 2:
        QTest::keyClick(t2, Qt::Key_O, Qt::ControlModifier);
        break;
    case 3:
        QTest::mouseClick(Find(*dlg, "cmdCancel"), Qt::LeftButton);
        break;
    case 4:
        QTest::keyClick(t2, Qt::Key_Escape);
        break;
    case 5:
        QTest::keyClick(t2, Qt::Key_C, Qt::ControlModifier);
        break;
    case 6:
        QTest::keyClick(t2, Qt::Key_O, Qt::AltModifier);
        break;
    default:
        QTest::keyClick(t2, Qt::Key_C, Qt::AltModifier);
        break;
    }
    // Leaves time for a close that happens only once further events have run.
    QTRY_VERIFY(!dlg->isVisible());
    QCOMPARE(pwdMessage1, copies ? QStringLiteral("  new one  ") : QStringLiteral("old one"));
    QCOMPARE(pwdMessage2, copies ? QString() : QStringLiteral("old two"));
    // The closing key must not also be typed into the box. The text can still be read here because
    // closing only hides the dialog, which dlg owns until the end.
    QVERIFY(!t2->toPlainText().contains(QLatin1Char('\n')));
    QVERIFY(!t2->toPlainText().contains(QLatin1Char('O')));
}

// Each row holds the stored text, what is pasted behind it, and the result. A line break turns
// into one blank, also at the end.
void TestFrmPwdMsg::lengthAndLineBreaks_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    const QString a120(120, QLatin1Char('a'));
    QTest::newRow("line break") << ""
                                << "one\ntwo"
                                << "one two";
    // CR LF counts as a single break: "one\r\ntwo\r\n" gives one blank between the words and one
    // after them, not two each.
    QTest::newRow("CR LF") << ""
                           << "one\r\ntwo\r\n"
                           << "one two ";
    QTest::newRow("paragraph") << "x" << QString(QStringLiteral("a") + QChar::ParagraphSeparator)
                               << "xa ";
    // 120 characters leave room for 7, so "0123456" is kept and "789" is lost.
    QTest::newRow("cut at 127") << a120 << "0123456789" << a120 + QStringLiteral("0123456");
    QTest::newRow("full") << QString(127, QLatin1Char('b')) << "zz"
                          << QString(127, QLatin1Char('b'));
}

void TestFrmPwdMsg::lengthAndLineBreaks() {
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    SetupFixture fx;
    pwdMessage1 = before;
    auto dlg = Shown();
    auto* t1 = Box(*dlg, "Text1");
    // The expected texts have the pasted part at the end.
    t1->moveCursor(QTextCursor::End);
    QGuiApplication::clipboard()->setText(pasted);
    // Pastes through the keyboard as a user would, so the box's own handling of pasted text is
    // exercised.
    QTest::keyClick(t1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t1->toPlainText(), after);
    // Enter saves, so the stored message must be the fitted text and not the raw paste.
    QTest::keyClick(t1, Qt::Key_Return);
    QCOMPARE(pwdMessage1, after);
}

void TestFrmPwdMsg::typingStopsAt127() {
    SetupFixture fx;
    // The line break sits behind 200 characters and falls away with the cut at 127.
    pwdMessage2 = QString(200, QLatin1Char('c')) + QStringLiteral("\nd");
    auto dlg = Shown();
    auto* t2 = Box(*dlg, "Text2");
    QCOMPARE(t2->toPlainText(), QString(127, QLatin1Char('c'))); // a longer stored text is cut
    t2->clear();
    // Of the 130 keys the last three have no effect.
    QTest::keyClicks(t2, QString(130, QLatin1Char('e')));
    QCOMPARE(t2->toPlainText(), QString(127, QLatin1Char('e')));
    // Typing in the middle of a full box changes nothing.
    QTextCursor c = t2->textCursor();
    // Were the text inserted first and cut afterwards, an f would stand at position 3 and the last
    // e would be gone.
    c.setPosition(3);
    t2->setTextCursor(c);
    QTest::keyClick(t2, Qt::Key_F);
    QCOMPARE(t2->toPlainText(), QString(127, QLatin1Char('e')));
    // Over a selection it replaces it.
    c.setPosition(0);
    // Five of the 127 characters are selected, so one typed character leaves 1 + 122 = 123.
    c.setPosition(5, QTextCursor::KeepAnchor);
    t2->setTextCursor(c);
    QTest::keyClick(t2, Qt::Key_G);
    QCOMPARE(t2->toPlainText(), QStringLiteral("g") + QString(122, QLatin1Char('e')));
    // Called without a dialog: the Unicode line separator becomes a blank like the other breaks.
    QCOMPARE(MessageEdit::Fitted(QStringLiteral("a\u2028b"), 127), QStringLiteral("a b"));
}

void TestFrmPwdMsg::helpTexts() {
    SetupFixture fx;
    auto dlg = Shown();
    auto* help = Find<QLabel>(*dlg, "Label4");
    auto* t1 = Box(*dlg, "Text1");
    // In a scrolling text box the mouse events arrive at the viewport, not at the box itself.
    MoveOver(t1->viewport());
    QCOMPARE(help->text(), QStringLiteral("If password protection is enabled, this text will be "
                                          "displayed when the \"Get Password\" box first "
                                          "appears."));
    MoveOver(Box(*dlg, "Text2")->viewport());
    QCOMPARE(help->text(), QStringLiteral("If password protection is enabled, this text will be "
                                          "displayed when the user types an incorrect password."));
    MoveOver(Find(*dlg, "cmdCancel"));
    QCOMPARE(help->text(),
             QStringLiteral("Don't save messages and return to \"Set Password\" box."));
    // A point on the dialog's bare background, where the help text must be cleared.
    MoveOver(dlg.get(), QPoint(3, 3));
    QCOMPARE(help->text(), QString());
    MoveOver(Find(*dlg, "cmdOk"));
    QCOMPARE(help->text(), QStringLiteral("Save messages and return to Setup screen."));
    // The OK button's help is still showing, so if the focus set a text, it would be replaced by
    // that of Cancel.
    Find(*dlg, "cmdCancel")->setFocus(); // nothing shows help on the focus
    QCOMPARE(help->text(), QStringLiteral("Save messages and return to Setup screen."));
}

QTEST_MAIN(TestFrmPwdMsg)
#include "test_frm_pwd_msg.moc"
