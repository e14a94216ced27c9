// The setup dialog: loading from the stored settings, the effect list, the shortcuts, the help
// line and the way out.
#include "runtime/profile.h"
#include "settings/globals.h"
#include "settings/settings.h"
#include "setup/frm_setup.h"
#include "setup_fixture.h"
#include "trap_watch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

namespace {

// The blank at the end belongs to the text and counts in the comparisons.
const QString TimeHelp = QStringLiteral("Time delay between images in seconds ");
const QString GrainHelp =
    QStringLiteral("Number of pixels moved during each pass of the transition effect.");

// Returns the dialog shown, active and owned by the caller. Settings must be in the globals before
// the call, because the constructor loads them. Tests that send keys or look at the focus use
// this; the two that only read values and geometry build FrmSetup without showing it.
std::unique_ptr<FrmSetup> ShownSetup() {
    auto dlg = std::make_unique<FrmSetup>();
    dlg->show();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        qWarning("setup dialog not active");
    // The first activation runs once the window is up.
    QTest::qWait(20);
    return dlg;
}

} // namespace

class TestFrmSetup : public QObject {
    Q_OBJECT
  private slots:
    void loading_data();
    void loading();
    void greying_data();
    void greying();
    void ctrlShortcuts_data();
    void ctrlShortcuts();
    void ctrlLetGoJustBeforeTheLetter_data();
    void ctrlLetGoJustBeforeTheLetter();
    void ctrlXInAChildLeavesOnlyTheChild_data();
    void ctrlXInAChildLeavesOnlyTheChild();
    void enterOnCheckBoxToggles();
    void checkBoxClickSetsProtection();
    void fitBoxSetsFitScreen_data();
    void fitBoxSetsFitScreen();
    void loginBoxGreysSetPassword_data();
    void loginBoxGreysSetPassword();
    void barsWriteGlobalsAsTheyMove();
    void helpLine();
    void escapeDoesNotLeave();
    void windowCloseButtonActsAsExit();
    void enterPressesOnlyTheFocusedButton_data();
    void enterPressesOnlyTheFocusedButton();
    void layoutAndNames();
    void failedLoadThenExitKeepsTheFile_data();
    void failedLoadThenExitKeepsTheFile();
};

// Each row gives the stored settings, what the controls show after loading, and what the globals
// hold then. The last group matters because loading can itself change a setting: a replaced value
// is written back, while one that merely does not fit its control is kept.
void TestFrmSetup::loading_data() {
    QTest::addColumn<int>("tmr");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("grain");
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("enabled");
    // shown: bar positions and value boxes, list index
    QTest::addColumn<QList<int>>("bars");   // HScroll1, HScroll3, HScroll2
    QTest::addColumn<QStringList>("boxes"); // Label1, Label3, Label9
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ticked");
    // the globals afterwards
    QTest::addColumn<QList<int>>("after"); // tmrSpeed, effSpeed, effGrain, effectNum
    QTest::addColumn<QString>("enabledAfter");

    // Zero counts as not set for the three numbers, which become 5, 2 and 10 both on screen and in
    // the globals. For the effect, 0 is a real list entry and stays.
    QTest::newRow("all zero") << 0 << 0 << 0 << 0 << "False" << QList<int>{5, 2, 10}
                              << QStringList{"5", "2", "10"} << 0 << false
                              << QList<int>{5, 2, 10, 0} << "False";
    // 21 is the first delay above the accepted range. It is not cut to 20 but replaced by the
    // default 5, and so are 300 and -3 in the next rows.
    QTest::newRow("tmr 21") << 21 << 7 << 3 << 4 << "False" << QList<int>{5, 7, 3}
                            << QStringList{"5", "7", "3"} << 4 << false << QList<int>{5, 7, 3, 4}
                            << "False";
    QTest::newRow("tmr 300") << 300 << 7 << 3 << 4 << "False" << QList<int>{5, 7, 3}
                             << QStringList{"5", "7", "3"} << 4 << false << QList<int>{5, 7, 3, 4}
                             << "False";
    QTest::newRow("tmr -3") << -3 << 7 << 3 << 4 << "False" << QList<int>{5, 7, 3}
                            << QStringList{"5", "7", "3"} << 4 << false << QList<int>{5, 7, 3, 4}
                            << "False";
    // 20 is the highest delay that is kept as it stands.
    QTest::newRow("tmr 20") << 20 << 7 << 3 << 4 << "False" << QList<int>{20, 7, 3}
                            << QStringList{"20", "7", "3"} << 4 << false << QList<int>{20, 7, 3, 4}
                            << "False";
    // 1, 100 and 50 pass through unchanged to the bars, the boxes and the globals.
    QTest::newRow("tmr 1") << 1 << 100 << 50 << 4 << "False" << QList<int>{1, 100, 50}
                           << QStringList{"1", "100", "50"} << 4 << false
                           << QList<int>{1, 100, 50, 4} << "False";
    // A grain beyond the bar's range does not move the bar to its end: the bar shows 20, while the
    // value box and the global keep 80.
    QTest::newRow("grain 80") << 5 << 7 << 80 << 4 << "False" << QList<int>{5, 7, 20}
                              << QStringList{"5", "7", "80"} << 4 << false
                              << QList<int>{5, 7, 80, 4} << "False";
    // The speed behaves in the same way: the bar stands at 20, but 150 is shown in the box and
    // stays stored.
    QTest::newRow("speed 150") << 5 << 150 << 3 << 4 << "False" << QList<int>{5, 20, 3}
                               << QStringList{"5", "150", "3"} << 4 << false
                               << QList<int>{5, 150, 3, 4} << "False";
    // 113 is the last entry of the list, so this is the highest index that can be selected.
    QTest::newRow("effect 113") << 5 << 7 << 3 << 113 << "False" << QList<int>{5, 7, 3}
                                << QStringList{"5", "7", "3"} << 113 << false
                                << QList<int>{5, 7, 3, 113} << "False";
    // One past the end selects nothing, yet the global keeps 114: the refused index is not
    // replaced by a default.
    QTest::newRow("effect 114") << 5 << 7 << 3 << 114 << "False" << QList<int>{5, 7, 3}
                                << QStringList{"5", "7", "3"} << -1 << false
                                << QList<int>{5, 7, 3, 114} << "False";
    QTest::newRow("effect -5") << 5 << 7 << 3 << -5 << "False" << QList<int>{5, 7, 3}
                               << QStringList{"5", "7", "3"} << -1 << false
                               << QList<int>{5, 7, 3, -5} << "False";
    // -1 is the combo box's own value for no selection. It gives the same picture as -5 but is not
    // refused.
    QTest::newRow("effect -1") << 5 << 7 << 3 << -1 << "False" << QList<int>{5, 7, 3}
                               << QStringList{"5", "7", "3"} << -1 << false
                               << QList<int>{5, 7, 3, -1} << "False";
    // Entry 51 repeats the name "No Effect" of entry 0, and 88 in the next row is a second "Horiz
    // Ctr Stretch". The list has to be set by index, as a search by name would land on the first
    // of the pair.
    QTest::newRow("effect 51") << 5 << 7 << 3 << 51 << "False" << QList<int>{5, 7, 3}
                               << QStringList{"5", "7", "3"} << 51 << false
                               << QList<int>{5, 7, 3, 51} << "False";
    QTest::newRow("effect 88") << 5 << 7 << 3 << 88 << "False" << QList<int>{5, 7, 3}
                               << QStringList{"5", "7", "3"} << 88 << false
                               << QList<int>{5, 7, 3, 88} << "False";
    QTest::newRow("protected") << 5 << 7 << 3 << 4 << "True" << QList<int>{5, 7, 3}
                               << QStringList{"5", "7", "3"} << 4 << true << QList<int>{5, 7, 3, 4}
                               << "True";
    // Only the exact text "True" ticks the box. With "true" the box stays unticked and, as it does
    // not change, the stored text is left alone.
    QTest::newRow("lower-case true is off")
        << 5 << 7 << 3 << 4 << "true" << QList<int>{5, 7, 3} << QStringList{"5", "7", "3"} << 4
        << false << QList<int>{5, 7, 3, 4} << "true";
}

void TestFrmSetup::loading() {
    QFETCH(int, tmr);
    QFETCH(int, speed);
    QFETCH(int, grain);
    QFETCH(int, effect);
    QFETCH(QString, enabled);
    QFETCH(QList<int>, bars);
    QFETCH(QStringList, boxes);
    QFETCH(int, index);
    QFETCH(bool, ticked);
    QFETCH(QList<int>, after);
    QFETCH(QString, enabledAfter);

    SetupFixture fx;
    // The table holds int columns, while the settings are set as 16-bit numbers. The values used,
    // from -5 to 300, survive the cast unchanged.
    tmrSpeed = static_cast<qint16>(tmr);
    effSpeed = static_cast<qint16>(speed);
    effGrain = static_cast<qint16>(grain);
    effectNum = static_cast<qint16>(effect);
    pwdEnabled = enabled;
    // A list index outside -1..113 is refused (error 380), and the load goes on past it.
    ExpectTraps refused;
    FrmSetup dlg;
    // The rows for 114 and -5 expect one refusal; the others, -1 included, expect none.
    QCOMPARE(refused.count(), effect < -1 || effect > 113 ? 1 : 0);

    QCOMPARE(Find<QScrollBar>(dlg, "HScroll1")->value(), bars[0]);
    QCOMPARE(Find<QScrollBar>(dlg, "HScroll3")->value(), bars[1]);
    QCOMPARE(Find<QScrollBar>(dlg, "HScroll2")->value(), bars[2]);
    QCOMPARE(Find<QLabel>(dlg, "Label1")->text(), boxes[0]);
    QCOMPARE(Find<QLabel>(dlg, "Label3")->text(), boxes[1]);
    QCOMPARE(Find<QLabel>(dlg, "Label9")->text(), boxes[2]);
    auto* combo = Find<QComboBox>(dlg, "Combo1");
    QCOMPARE(combo->count(), 114);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(Find<QCheckBox>(dlg, "chkPwd")->isChecked(), ticked);
    QCOMPARE(Find<QPushButton>(dlg, "cmdPwd")->isEnabled(), ticked);
    QCOMPARE(Find<QPushButton>(dlg, "Command3")->isEnabled(), ticked);
    // The grain bar is greyed for effect 0 alone. Index 51 has the same name but leaves it
    // enabled, and so does a refused index.
    QCOMPARE(Find<QScrollBar>(dlg, "HScroll2")->isEnabled(), effect != 0);

    QCOMPARE(int(tmrSpeed), after[0]);
    QCOMPARE(int(effSpeed), after[1]);
    QCOMPARE(int(effGrain), after[2]);
    QCOMPARE(int(effectNum), after[3]);
    QCOMPARE(pwdEnabled, enabledAfter);
    // The text of an unexpected box goes into the failure message; the condition keeps front()
    // from being called on an empty list.
    QVERIFY2(fx.boxes.empty(), fx.boxes.empty() ? "" : qPrintable(fx.boxes.front().text));
}

void TestFrmSetup::greying_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("greyed");
    // This row starts at 4, so the list is walked upwards and the controls change from enabled to
    // greyed. The other two start at 0, already greyed, and must be enabled again.
    QTest::newRow("first No Effect") << 4 << 0 << true;
    QTest::newRow("second No Effect") << 0 << 51 << false;
    QTest::newRow("second Horiz Ctr Stretch") << 0 << 88 << false;
}

void TestFrmSetup::greying() {
    QFETCH(int, start);
    QFETCH(int, chosen);
    QFETCH(bool, greyed);
    SetupFixture fx;
    effectNum = static_cast<qint16>(start);
    tmrSpeed = 5;
    auto dlg = ShownSetup();
    auto* combo = Find<QComboBox>(*dlg, "Combo1");
    combo->setFocus();
    // Walk the closed list with the keyboard to the entry.
    while (combo->currentIndex() < chosen)
        QTest::keyClick(combo, Qt::Key_Down);
    // One of the two loops does the walking and the other ends at once: from 4 to 0 takes four Up
    // keys, from 0 to 51 takes 51 Down keys.
    while (combo->currentIndex() > chosen)
        QTest::keyClick(combo, Qt::Key_Up);
    // The list writes the global as the selection moves, with no need to leave the list or the
    // dialog.
    QCOMPARE(int(effectNum), chosen);
    for (const char* name : {"HScroll2", "HScroll3", "Label9", "Label3", "Label7", "Label5"})
        QVERIFY2(Find(*dlg, name)->isEnabled() == !greyed, name);
    // The display time has nothing to do with the effect, so its bar stays enabled in every row.
    QCOMPARE(Find<QScrollBar>(*dlg, "HScroll1")->isEnabled(), true);
    // A greyed panel passes the pointer to the dialog, whose background empties the help line.
    auto* help = Find<QLabel>(*dlg, "Label4");
    // A known text is put in first, so that an emptied line can be told from one that was never
    // touched.
    help->setText(QStringLiteral("before"));
    MoveOver(Find(*dlg, "Label5"));
    QCOMPARE(help->text(),
             greyed ? QString()
                    : QStringLiteral("Length of the transition effects between images."));
}

// The focus column names the control that has the focus when all is over. It is left empty for the
// row that closes the dialog, where it is not compared.
void TestFrmSetup::ctrlShortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("focus"); // after the key
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("held"); // the letter repeats before its real release
    // Kept as an int so that it can be joined with other modifiers and stored in an int column;
    // the test turns it back into Qt's type.
    const int ctrl = Qt::ControlModifier;
    // The shortcut opens the password dialog although its button is greyed, since it does not go
    // through the button.
    QTest::newRow("Ctrl+S while greyed") << int(Qt::Key_S) << ctrl << "pelorix::FrmSetPwd"
                                         << "HScroll1" << false << false;
    // Further modifiers do not matter as long as Ctrl is among them; the row with Ctrl+Alt+P shows
    // the same.
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << int(ctrl | Qt::ShiftModifier)
                                  << "pelorix::FrmSetPwd"
                                  << "HScroll1" << false << false;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << "pelorix::FrmAbout"
                            << "HScroll1" << false << false;
    // Ctrl+P only moves the focus to the check box. Ticking it is left to Alt+P, Enter or a click.
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << ""
                            << "chkPwd" << false << false;
    QTest::newRow("Ctrl+Alt+P") << int(Qt::Key_P) << int(ctrl | Qt::AltModifier) << ""
                                << "chkPwd" << false << false;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << ""
                            << "" << true << false;
    QTest::newRow("Ctrl+R held") << int(Qt::Key_R) << ctrl << "pelorix::FrmAbout"
                                 << "HScroll1" << false << true;
    QTest::newRow("S alone") << int(Qt::Key_S) << 0 << ""
                             << "HScroll1" << false << false;
    // A letter with no shortcut must leave everything as it was, even with Ctrl held.
    QTest::newRow("Ctrl+M") << int(Qt::Key_M) << ctrl << ""
                            << "HScroll1" << false << false;
}

void TestFrmSetup::ctrlShortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    QFETCH(QString, focus);
    QFETCH(bool, closes);
    QFETCH(bool, held);
    SetupFixture fx;
    pwdEnabled = QStringLiteral("False");
    tmrSpeed = 5;
    auto dlg = ShownSetup();
    QVERIFY(!Find<QPushButton>(*dlg, "cmdPwd")->isEnabled());
    // Remembered so that the end of the test can show that no shortcut, Ctrl+P included, has
    // changed the tick.
    const bool ticked = Find<QCheckBox>(*dlg, "chkPwd")->isChecked();
    QWidget* start = QApplication::focusWidget();
    QVERIFY(start);
    QCOMPARE(start->objectName(), QStringLiteral("HScroll1"));

    // The watcher has to be in place before the keys. A child dialog runs its own event loop
    // inside the key release, and the call returns only once something has closed the child.
    ModalWatcher watcher(CloseIt);
    // The shortcut acts on the release of the letter.
    QTest::keyPress(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(watcher.seen.isEmpty());
    if (held) {
        // X repeats a held key as release and press pairs; none of them is the real release.
        QWidget* target = QApplication::focusWidget();
        // The last argument marks the event as a repeat, which is what tells it from the real
        // release.
        QKeyEvent up(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(target, &up);
        QKeyEvent down(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
        QApplication::sendEvent(target, &down);
        QVERIFY(watcher.seen.isEmpty());
    }
    // The focus is asked for again because it may have moved since the press.
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(watcher.seen, opens);
    QCOMPARE(dlg->isVisible(), !closes);
    if (!closes) {
        // When a child closes, the setup window becomes active again only after a while, and until
        // then there may be no focus widget.
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }
    // With the focus back on HScroll1, the help line shows that bar's text again.
    if (!opens.isEmpty())
        QCOMPARE(Find<QLabel>(*dlg, "Label4")->text(), TimeHelp);
    QCOMPARE(Find<QCheckBox>(*dlg, "chkPwd")->isChecked(), ticked);
}

// Fast typing (and xdotool's ctrl+x) lets Ctrl go a moment before the letter: Ctrl held at the
// letter's press is enough.
void TestFrmSetup::ctrlLetGoJustBeforeTheLetter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << "pelorix::FrmSetPwd"
                            << "HScroll1" << false;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << "pelorix::FrmAbout"
                            << "HScroll1" << false;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ""
                            << "chkPwd" << false;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ""
                            << "" << true;
}

void TestFrmSetup::ctrlLetGoJustBeforeTheLetter() {
    QFETCH(int, key);
    QFETCH(QString, opens);
    QFETCH(QString, focus);
    QFETCH(bool, closes);
    SetupFixture fx;
    auto dlg = ShownSetup();
    QWidget* start = QApplication::focusWidget();
    QVERIFY(start);
    ModalWatcher watcher(CloseIt);
    QTest::keyPress(start, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(start, Qt::Key(key), Qt::ControlModifier);
    // From here on Ctrl is up, so the letter's release carries no modifier. The dialog must have
    // remembered Ctrl from the letter's press, or the shortcut would be lost.
    QTest::keyRelease(start, Qt::Key_Control, Qt::NoModifier);
    // Letting go of Ctrl triggers nothing by itself; the action waits for the letter.
    QVERIFY(watcher.seen.isEmpty());
    QTest::keyRelease(start, Qt::Key(key), Qt::NoModifier);
    QCOMPARE(watcher.seen, opens);
    QCOMPARE(dlg->isVisible(), !closes);
    if (!closes) {
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    }
}

void TestFrmSetup::ctrlXInAChildLeavesOnlyTheChild_data() {
    QTest::addColumn<int>("opener"); // the setup's Ctrl shortcut that opens the child
    QTest::addColumn<QString>("child");
    QTest::newRow("set password, Ctrl+X") << int(Qt::Key_S) << "pelorix::FrmSetPwd";
    QTest::newRow("about box, Ctrl+X") << int(Qt::Key_R) << "pelorix::FrmAbout";
}

// The child closes when X goes down, so the release of X arrives at the setup dialog. Taken for
// its own Ctrl+X, it would close the setup as well. The setup must therefore act only on a release
// whose press it has seen.
void TestFrmSetup::ctrlXInAChildLeavesOnlyTheChild() {
    QFETCH(int, opener);
    QFETCH(QString, child);
    SetupFixture fx;
    pwdEnabled = QStringLiteral("True");
    auto dlg = ShownSetup();
    bool closedByKey = false;
    // In the child: Ctrl and X go down, and the child closes on the press.
    ModalWatcher watcher([&](QWidget* modal) {
        // The child takes the focus as it becomes active: the keys go in once it has it.
        const bool focused = QTest::qWaitFor([modal] {
            // Having a focus widget is not enough: it must belong to the child, or the keys would
            // go to the setup dialog behind it.
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == modal;
        });
        if (focused) {
            QTest::keyPress(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
            // Read straight after the press and before any release, which shows that the child
            // closes on the press.
            closedByKey = !modal->isVisible();
        }
        // If the key did not work, the child is closed here all the same. Otherwise its event loop
        // would keep the test from getting on to report the failure.
        if (!closedByKey)
            modal->close();
    });
    QWidget* start = QApplication::focusWidget();
    QVERIFY(start);
    QTest::keyPress(start, Qt::Key(opener), Qt::ControlModifier);
    // This call opens the child and returns after the lambda above has closed it, so watcher.seen
    // and closedByKey are settled by the next line.
    QTest::keyRelease(start, Qt::Key(opener), Qt::ControlModifier);
    QCOMPARE(watcher.seen, child);
    QVERIFY(closedByKey);
    // The release of X, with Ctrl still held, comes to the setup dialog.
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
    QVERIFY(dlg->isVisible());
    // A Ctrl+X pressed and released here still leaves.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
    QVERIFY(!dlg->isVisible());
}

void TestFrmSetup::enterOnCheckBoxToggles() {
    SetupFixture fx;
    pwdEnabled = QStringLiteral("False");
    auto dlg = ShownSetup();
    auto* chk = Find<QCheckBox>(*dlg, "chkPwd");
    chk->setFocus();
    // A QCheckBox by itself reacts to Space and not to Enter, so the toggling is the setup
    // dialog's own doing. Return and the keypad's Enter are two different keys, and both must
    // work.
    QTest::keyClick(chk, Qt::Key_Return);
    QVERIFY(chk->isChecked());
    QCOMPARE(pwdEnabled, QStringLiteral("True"));
    QVERIFY(Find<QPushButton>(*dlg, "cmdPwd")->isEnabled());
    QTest::keyClick(chk, Qt::Key_Enter);
    QVERIFY(!chk->isChecked());
    QCOMPARE(pwdEnabled, QStringLiteral("False"));
    QVERIFY(!Find<QPushButton>(*dlg, "Command3")->isEnabled());
    // Enter on the check box must not reach a button such as Exit as well.
    QVERIFY(dlg->isVisible());
}

void TestFrmSetup::checkBoxClickSetsProtection() {
    SetupFixture fx;
    pwdEnabled = QStringLiteral("False");
    auto dlg = ShownSetup();
    auto* chk = Find<QCheckBox>(*dlg, "chkPwd");
    // The point is near the left edge at half height, on the tick box itself. The middle of the
    // widget might lie beyond the end of the text, where a click does not count.
    QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2));
    QCOMPARE(pwdEnabled, QStringLiteral("True"));
    QVERIFY(Find<QPushButton>(*dlg, "cmdPwd")->isEnabled());
    // Alt with the marked letter ticks it off again.
    QTest::keyClick(dlg.get(), Qt::Key_P, Qt::AltModifier);
    // Alt+P acts through an animated click, so the setting changes shortly after the key.
    QTRY_COMPARE(pwdEnabled, QStringLiteral("False"));
    QVERIFY(fx.boxes.empty()); // no message whether or not a password is set
}

// This setting is read the other way round from the password one: a missing value counts as on,
// and only "False", in any case, turns it off.
void TestFrmSetup::fitBoxSetsFitScreen_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("not set: fits") << "" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("false, any case") << "FALSE" << false;
}

void TestFrmSetup::fitBoxSetsFitScreen() {
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    SetupFixture fx;
    fitScreen = stored;
    auto dlg = ShownSetup();
    auto* chk = Find<QCheckBox>(*dlg, "chkFit");
    QCOMPARE(chk->isChecked(), ticked);
    // Ticking the box while loading stores it, as every control's change does.
    QCOMPARE(fitScreen, ticked ? QStringLiteral("True") : stored);
    QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(6, chk->height() / 2));
    QCOMPARE(fitScreen, ticked ? QStringLiteral("False") : QStringLiteral("True"));
    // Alt+F and Enter toggle it back and forth.
    QTest::keyClick(dlg.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(fitScreen, ticked ? QStringLiteral("True") : QStringLiteral("False"));
    chk->setFocus();
    QTest::keyClick(chk, Qt::Key_Return);
    // This is the third change. Starting from a missing value, the setting runs through True on
    // loading, then False, True and False; starting from "FALSE" it ends at "True".
    QCOMPARE(fitScreen, ticked ? QStringLiteral("False") : QStringLiteral("True"));
    QVERIFY(dlg->isVisible());
}

void TestFrmSetup::loginBoxGreysSetPassword_data() {
    QTest::addColumn<QString>("protect");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("protected, own password") << "True"
                                             << "" << false;
    QTest::newRow("protected, login password") << "True"
                                               << "True" << true;
    QTest::newRow("protected, login in any case") << "True"
                                                  << "tRUE" << true;
    QTest::newRow("unprotected, login password") << "False"
                                                 << "True" << true;
}

void TestFrmSetup::loginBoxGreysSetPassword() {
    QFETCH(QString, protect);
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    SetupFixture fx;
    pwdEnabled = protect;
    loginPassword = stored;
    SetPassword(QStringLiteral("own one"));
    const QString record = password.encoded();
    auto dlg = ShownSetup();
    auto* chk = Find<QCheckBox>(*dlg, "chkLogin");
    auto* setPassword = Find<QPushButton>(*dlg, "cmdPwd");
    const bool on = protect == QLatin1String("True");
    QCOMPARE(chk->text(), QStringLiteral("Use &Login Pwd"));
    // The caption shows whole beside its tick.
    QStyleOptionButton option;
    option.initFrom(chk);
    QVERIFY(chk->fontMetrics().horizontalAdvance(QStringLiteral("Use Login Pwd")) <=
            chk->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, chk).width());
    QCOMPARE(chk->isChecked(), ticked);
    QCOMPARE(setPassword->isEnabled(), on && !ticked);
    QCOMPARE(Find<QPushButton>(*dlg, "Command3")->isEnabled(), on);
    // Alt+L toggles it, Enter on it too; the own password stays stored all along.
    QTest::keyClick(dlg.get(), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(chk->isChecked(), !ticked);
    QCOMPARE(loginPassword, ticked ? QStringLiteral("False") : QStringLiteral("True"));
    QCOMPARE(setPassword->isEnabled(), on && ticked);
    chk->setFocus();
    QTest::keyClick(chk, Qt::Key_Return);
    QCOMPARE(chk->isChecked(), ticked);
    QCOMPARE(setPassword->isEnabled(), on && !ticked);
    QCOMPARE(password.encoded(), record);
    // Protection turned on with the login box ticked leaves Set Password greyed.
    Find<QCheckBox>(*dlg, "chkPwd")->setChecked(true);
    QCOMPARE(setPassword->isEnabled(), !chk->isChecked());
    QCOMPARE(Find(*dlg, "chkLogin")->nextInFocusChain()->objectName(), QStringLiteral("cmdPwd"));
}

void TestFrmSetup::barsWriteGlobalsAsTheyMove() {
    SetupFixture fx;
    tmrSpeed = 5;
    effSpeed = 10;
    effGrain = 10;
    // An effect other than 0, so that the speed and grain bars are enabled and take keys.
    effectNum = 3;
    auto dlg = ShownSetup();
    auto* bar = Find<QScrollBar>(*dlg, "HScroll1");
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(int(tmrSpeed), 6);
    QCOMPARE(Find<QLabel>(*dlg, "Label1")->text(), QStringLiteral("6"));
    // The steps add up from one check to the next: 5 to 6 by one small step, to 8 by a large one,
    // back to 7, and to 5 again.
    QTest::keyClick(bar, Qt::Key_PageDown);
    QCOMPARE(int(tmrSpeed), 8); // large step 2
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(int(tmrSpeed), 7);
    QTest::keyClick(bar, Qt::Key_PageUp);
    QCOMPARE(int(tmrSpeed), 5);
    auto* grain = Find<QScrollBar>(*dlg, "HScroll2");
    grain->setFocus();
    QTest::keyClick(grain, Qt::Key_PageDown);
    QCOMPARE(int(effGrain), 15); // large step 5
    QCOMPARE(Find<QLabel>(*dlg, "Label9")->text(), QStringLiteral("15"));
    // Dragging: every position on the way is written, not only the last.
    auto* speed = Find<QScrollBar>(*dlg, "HScroll3");
    QList<int> seen;
    // Qt calls connected slots in the order they were connected. The dialog's own was there first,
    // so the global already holds the new value when it is read here.
    connect(speed, &QScrollBar::valueChanged, this, [&] { seen << effSpeed; });
    // With the slider held down, setSliderPosition() acts like a drag of the mouse, and the bar
    // reports each position at once.
    speed->setSliderDown(true);
    speed->setSliderPosition(30);
    QCOMPARE(int(effSpeed), 30);
    speed->setSliderPosition(40);
    speed->setSliderDown(false);
    // Letting go at 40 adds no third entry, since the value no longer changes.
    QCOMPARE(seen, (QList<int>{30, 40}));
    QCOMPARE(Find<QLabel>(*dlg, "Label3")->text(), QStringLiteral("40"));
}

void TestFrmSetup::helpLine() {
    SetupFixture fx;
    pwdEnabled = QStringLiteral("True");
    effectNum = 3;
    auto dlg = ShownSetup();
    auto* help = Find<QLabel>(*dlg, "Label4");
    QCOMPARE(help->text(), TimeHelp); // the first activation gave HScroll1 the focus

    struct Case {
        const char* over;
        QString text;
    };
    const Case moves[] = {
        {"Label7", GrainHelp},
        {"Label1", TimeHelp},
        {"Label8", QStringLiteral("Selects the type of transition effect between images.")},
        {"chkPwd", QStringLiteral("Enable\\Disable Password Protection.")},
        {"chkLogin",
         QStringLiteral("Use Login Password: unlock with the password you log in with, not the "
                        "show's own.")},
        {"cmdPwd", QStringLiteral("Change password \\ password messages.")},
        {"Command3", QStringLiteral("Set password protection messages.")},
        {"chkFit", QStringLiteral("Fit the pictures to the screen, or show them at 640 x 480.")},
        {"Command2", QStringLiteral("Test Screensaver with current options")},
        {"Command1", QStringLiteral(" About the Author.")},
        {"cmdExit", QStringLiteral(" Exit Setup")},
        {"Label3", QStringLiteral("Length of the transition effects between images.")},
    };
    for (const Case& c : moves) {
        MoveOver(Find(*dlg, c.over));
        QCOMPARE(help->text(), c.text);
    }
    // Banner, password panel and help line leave the line as it is.
    for (const char* name : {"Image1", "Label6", "Label4", "HScroll2"}) {
        MoveOver(Find(*dlg, name));
        QCOMPARE(help->text(), QStringLiteral("Length of the transition effects between images."));
    }
    MoveOver(dlg.get(), QPoint(3, 200)); // bare background
    QCOMPARE(help->text(), QString());

    Find(*dlg, "Combo1")->setFocus();
    QCOMPARE(help->text(), QStringLiteral("Selects the type of transition effect between images."));
    Find(*dlg, "cmdExit")->setFocus();
    QCOMPARE(help->text(), QStringLiteral(" Exit Setup"));
    QCOMPARE(Find(*dlg, "HScroll1")->property("Tag").toString(), TimeHelp);
    QVERIFY(!Find(*dlg, "cmdExit")->property("Tag").isValid());
}

void TestFrmSetup::escapeDoesNotLeave() {
    SetupFixture fx;
    auto dlg = ShownSetup();
    // Escape closes an ordinary QDialog, so the setup dialog has to stop it. The click on Exit
    // afterwards shows that the normal way out still works.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QTest::mouseClick(Find(*dlg, "cmdExit"), Qt::LeftButton);
    QVERIFY(!dlg->isVisible());
}

void TestFrmSetup::windowCloseButtonActsAsExit() {
    SetupFixture fx;
    auto dlg = ShownSetup();
    // The window system's close request, as the window manager's close button sends it.
    QVERIFY(dlg->windowHandle());
    // The window handle exists only once the dialog has been shown. Closing through it takes the
    // path of a request from outside, not a direct call of the widget's close().
    dlg->windowHandle()->close();
    QTRY_VERIFY(!dlg->isVisible());
}

void TestFrmSetup::enterPressesOnlyTheFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("opens"); // the dialog that Enter opens, "" for none
    QTest::addColumn<bool>("closes");
    QTest::newRow("display time bar") << "HScroll1"
                                      << "" << false;
    QTest::newRow("grain bar") << "HScroll2"
                               << "" << false;
    QTest::newRow("effect list") << "Combo1"
                                 << "" << false;
    QTest::newRow("About, focused") << "Command1"
                                    << "pelorix::FrmAbout" << false;
    QTest::newRow("Exit, focused") << "cmdExit"
                                   << "" << true;
}

void TestFrmSetup::enterPressesOnlyTheFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(QString, opens);
    QFETCH(bool, closes);
    SetupFixture fx;
    pwdEnabled = QStringLiteral("True"); // "Set Password" enabled
    // Keeps the grain bar enabled, as a greyed control could not take the focus in the "grain bar"
    // row.
    effectNum = 5;
    auto dlg = ShownSetup();
    // In a QDialog, Enter in another control presses the default button, and a button with
    // autoDefault can become the default. Both have to be off, or Enter on a bar could open a
    // dialog or leave.
    for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    }
    // The temporary byte array lives until the end of the statement, so the pointer is valid for
    // the whole search.
    QWidget* target = Find(*dlg, focus.toLatin1().constData());
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    ModalWatcher watcher(CloseIt);
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(watcher.seen, opens);
    QCOMPARE(dlg->isVisible(), !closes);
    // Enter must not have toggled the protection from another control.
    QCOMPARE(pwdEnabled, QStringLiteral("True"));
}

void TestFrmSetup::layoutAndNames() {
    SetupFixture fx;
    FrmSetup dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Pelorix Screensaver"));
    QCOMPARE(dlg.size(), QSize(361, 348));
    QCOMPARE(Find(dlg, "Combo1")->geometry(), QRect(12, 148, 113, 20));
    QCOMPARE(Find(dlg, "Shape1")->geometry(), QRect(-8, 256, 394, 3));
    // The fit box and the pan box sit under the random box, in the same panel.
    QCOMPARE(Find(dlg, "Label10")->geometry(), QRect(9, 183, 120, 64));
    QCOMPARE(Find<QCheckBox>(dlg, "chkFit")->text(), QStringLiteral("&Fit To Screen"));
    QCOMPARE(Find(dlg, "chkFit")->geometry(), QRect(14, 204, 110, 15));
    QCOMPARE(Find<QCheckBox>(dlg, "chkPan")->text(), QStringLiteral("Pan And &Zoom"));
    QCOMPARE(Find(dlg, "chkPan")->geometry(), QRect(14, 221, 110, 15));
    // The folder's count under its box, inside the pictures panel.
    QCOMPARE(Find(dlg, "Label11")->geometry(), QRect(137, 183, 214, 64));
    QCOMPARE(Find(dlg, "Label13")->geometry(), QRect(141, 218, 206, 27));
    QCOMPARE(Find<QPushButton>(dlg, "cmdExit")->text(), QStringLiteral("E&xit"));
    // Each effect name fits the closed list box.
    auto* combo = Find<QComboBox>(dlg, "Combo1");
    QStyleOptionComboBox box;
    box.initFrom(combo);
    const int field =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, combo)
            .width();
    for (int i = 0; i < combo->count(); ++i)
        QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= field,
                 qPrintable(combo->itemText(i)));
    QCOMPARE(combo->itemText(113), QStringLiteral("Vert Intrlace Slide"));
    // A three-digit number fits each value box.
    for (const char* name : {"Label1", "Label3", "Label9"}) {
        auto* valueBox = Find<QLabel>(dlg, name);
        QVERIFY2(valueBox->fontMetrics().horizontalAdvance(QStringLiteral("100")) <=
                     valueBox->contentsRect().width() - valueBox->indent(),
                 name);
    }
    // Tab order as designed.
    QStringList order;
    QWidget* w = Find(dlg, "HScroll1");
    for (int i = 0; i < 15; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{"HScroll1", "Combo1", "HScroll3", "HScroll2", "chkPwd", "chkLogin",
                                 "cmdPwd", "Command3", "chkRandom", "chkFit", "chkPan",
                                 "cmdPictures", "Command2", "Command1", "cmdExit"}));
    // The raised border on the persistent layer: white at the top left, dark grey at the
    // bottom right; a sunken frame round the help line.
    const QImage& layer = dlg.persistentLayer();
    QCOMPARE(layer.pixel(0, 100) | 0xff000000u, qRgb(255, 255, 255));
    QCOMPARE(layer.pixel(360, 100) | 0xff000000u, qRgb(128, 128, 128));
    QCOMPARE(layer.pixel(100, 347) | 0xff000000u, qRgb(128, 128, 128));
    QCOMPARE(layer.pixel(100, 311) | 0xff000000u, qRgb(128, 128, 128)); // above Label4
    QCOMPARE(layer.pixel(100, 342) | 0xff000000u, qRgb(255, 255, 255)); // below Label4
}

// This file has its own main() as well, so its tests run as a separate program from the password
// dialog's.
QTEST_MAIN(TestFrmSetup)
#include "test_frm_setup.moc"

// The bars show fallbacks for values out of their range (and for the defaults a failed load
// leaves), and store them in the settings; opening the dialog and leaving it is still no
// change, so the file keeps every value the user did not touch.
void TestFrmSetup::failedLoadThenExitKeepsTheFile_data() {
    QTest::addColumn<QString>("damaged"); // key=value
    QTest::addColumn<QString>("moved");   // the bar the user moves, "" for none
    QTest::newRow("number overflows") << "TmrSpeed=99999999999999999999"
                                      << "";
    QTest::newRow("record damaged") << "PlayLength=xyz"
                                    << "";
    QTest::newRow("speed out of range, no failure") << "EffSpeed=0"
                                                    << "";
    QTest::newRow("record damaged, time moved") << "PlayLength=xyz"
                                                << "HScroll1";
}

void TestFrmSetup::failedLoadThenExitKeepsTheFile() {
    QFETCH(QString, damaged);
    QFETCH(QString, moved);
    SetupFixture fx;
    QTemporaryDir dir;
    settingsFolder = dir.path() + QLatin1Char('/');
    const auto restore = qScopeGuard([] { settingsFolder.clear(); });
    const QString key = damaged.section(QLatin1Char('='), 0, 0);
    QMap<QString, QString> file{
        {"PlayLength", ""}, {"PwdEnabled", "True"}, {"PwdMessage1", "m1"}, {"PwdMessage2", "m2"},
        {"TmrSpeed", "3"},  {"EffectNum", "22"},    {"EffSpeed", "40"},    {"EffGrain", "60"}};
    file[key] = damaged.section(QLatin1Char('='), 1);
    QString text = QStringLiteral("[PELORIX]\n");
    for (auto it = file.cbegin(); it != file.cend(); ++it)
        text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n');
    QFile out(SettingsFilePath());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
    out.close();

    LoadSettings();
    auto dlg = ShownSetup();
    if (!moved.isEmpty()) {
        auto* bar = Find<QScrollBar>(*dlg, qPrintable(moved));
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Right);
    }
    QTest::keyClick(Find<QPushButton>(*dlg, "cmdExit"), Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!dlg->isVisible());
    SaveSettings();

    QString value;
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        GetPrivateProfileString(QStringLiteral("PELORIX"), it.key(), QStringLiteral("<none>"),
                                value, 128, SettingsFilePath());
        QString expected = it.value();
        if (it.key() == QLatin1String("TmrSpeed") && !moved.isEmpty())
            expected = QString::number(tmrSpeed); // the user's change
        else if (it.key() == key && key == QLatin1String("TmrSpeed"))
            expected = QStringLiteral("5"); // a damaged number takes what the bar showed
        QCOMPARE(value, expected);
    }
    // The fit box and the pan box ticked for a file without their keys are no change either.
    for (const QString& unset : {QStringLiteral("FitScreen"), QStringLiteral("PanZoom")}) {
        GetPrivateProfileString(QStringLiteral("PELORIX"), unset, QStringLiteral("<none>"), value,
                                128, SettingsFilePath());
        QCOMPARE(value, QStringLiteral("<none>"));
    }
}
