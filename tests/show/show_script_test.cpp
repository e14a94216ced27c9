// The saver window's loading and its picture script: which controls each step touches, in
// which order, where it stops when the show ends, and what the screen holds after each step.
#include "show_fixture.h"

#include "forms/cursor.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "settings/globals.h"
#include "show/frm_save.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

namespace {

// The operations of each group as the script describes them; R is the control whose picture
// leaves first in a title step, S the step number.
const QStringList TitleOps = {
    "1.effect 0",       "3.effect 0", "4.effect 0", "1.file pelorix.jpg", // prepare the title
    "R.exits 1",        "R.effect 1", "R.refresh",  "R.visible 0", // the picture before leaves
    "R.file",           "1.exits 0",  "1.zorder",   "1.effect 1",  // the title arrives
    "1.visible 1",      "1.effect 0", "2.exits 0",  "2.zorder",    // and stays still
    "2.file textS.jpg", "2.effect 1", "2.visible 1"};              // the text strip arrives
// The new picture is loaded into the hidden FXImage3 first. Then the text strip and the title
// leave in turn, and only after both are gone does FXImage3 come to the front and enter. A "file"
// without a name stands for emptying the control.
const QStringList Picture3Ops = {
    "2.effect 0",  "3.visible 0", "3.exits 0", "3.file picS.jpg", "2.effect 1", "2.exits 1",
    "2.refresh",   "2.visible 0", "2.file",    "1.exits 1",       "1.effect 1", "1.refresh",
    "1.visible 0", "1.file",      "3.zorder",  "3.effect 1",      "3.entry 1",  "3.visible 1"};
// The same pattern with one picture leaving: FXImage4 is loaded while hidden, FXImage3 goes and is
// emptied, then FXImage4 enters.
const QStringList Picture4Ops = {"3.effect 0", "4.visible 0", "4.exits 0",  "4.file picS.jpg",
                                 "3.exits 1",  "3.effect 1",  "3.refresh",  "3.visible 0",
                                 "3.file",     "4.zorder",    "4.effect 1", "4.entry 1",
                                 "4.visible 1"};
// FXImage3 takes over from FXImage4. The file name is written out, without an S, because only step
// 16 uses this group.
const QStringList ClosingOps = {"4.effect 0", "3.visible 0", "3.exits 0", "3.file text16.jpg",
                                "4.exits 1",  "4.effect 1",  "4.refresh", "4.visible 0",
                                "4.file",     "4.effect 0",  "3.zorder",  "3.entry 1",
                                "3.visible 1"};
// What a stopped step adds to the trace: FXImage1 is halted and the entry switch of all four
// controls goes off.
const QStringList StopOps = {"1.halt 1", "1.entry 0", "2.entry 0", "3.entry 0", "4.entry 0"};

// Builds the trace expected of one step by filling in the placeholders. For the title group in
// step 4 with removeFrom 4, "R.exits 1" becomes "4.exits 1" and "textS.jpg" becomes "text4.jpg".
// Any group name other than the first three gives the closing list.
QStringList Ops(const QString& group, int step, int removeFrom) {
    QStringList ops = group == "title"      ? TitleOps
                      : group == "picture3" ? Picture3Ops
                      : group == "picture4" ? Picture4Ops
                                            : ClosingOps;
    for (QString& op : ops) {
        // R counts only as the first character, where the control's number stands.
        if (op.startsWith('R'))
            op.replace(0, 1, QString::number(removeFrom));
        op.replace("textS", QStringLiteral("text%1").arg(step));
        op.replace("picS", QStringLiteral("pic%1").arg(step));
    }
    return ops;
}

// A window whose transitions take one pass each, with its trace recorded.
struct TracedShow {
    FrmSave save;
    QStringList trace;
    QString endShowAt; // the operation during which a key "arrives"

    // These values replace the ones FrmSave set while it was being built, so they can only be
    // applied in the constructor's body. The hook keeps a pointer to this object, which must
    // therefore stay where it was built.
    TracedShow() {
        for (int n = 1; n <= 4; ++n) {
            FXImage* image = save.fxImage(n);
            image->setEntryGrain(32000);
            image->setExitGrain(32000);
            image->setEntryLength(0);
            image->setExitLength(0);
        }
        save.setTraceHook([this](const QString& op) {
            trace << op;
            // The operation is recorded before the flag is raised, so it is part of the trace and
            // the step can react only at a later check. With endShowAt left empty no operation
            // matches and the show is never ended.
            if (op == endShowAt)
                endShow = true;
        });
    }
};

} // namespace

class ShowScriptTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Ends in a slash, because file names are appended to it directly.
    QString pictures_;

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        pictures_ = dir_.path() + "/";
        test::WritePictures(pictures_);
        // Building a FrmSave parks the mouse pointer; the empty hook keeps the tests from moving a
        // real one.
        SetCursorPosHook([](QPoint) {});
    }
    void init() { test::ResetShowGlobals(pictures_); }
    void cleanup() {
        SetScreenOverride(std::nullopt);
        // Puts the empty hook back, since loadPlacesAndSetsTheControls() installs one that refers
        // to a local variable.
        SetCursorPosHook([](QPoint) {});
    }

    void loadPlacesAndSetsTheControls_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QRect>("title");
        QTest::addColumn<QRect>("strip");
        QTest::addColumn<QPoint>("designTitle");
        // At the design's size the title is centred and the strip starts 200 pixels right of
        // its left edge, its top on the middle line.
        QTest::newRow("1024x768") << QSize(1024, 768) << "False" << QRect(192, 144, 640, 480)
                                  << QRect(392, 384, 441, 36) << QPoint(192, 144);
        QTest::newRow("640x480") << QSize(640, 480) << "False" << QRect(0, 0, 640, 480)
                                 << QRect(200, 240, 441, 36) << QPoint(0, 0);
        // The halves are dropped: (1023 - 640) / 2 = 191.5 becomes 191 and (767 - 480) / 2 = 143.5
        // becomes 143.
        QTest::newRow("odd 1023x767") << QSize(1023, 767) << "False" << QRect(191, 143, 640, 480)
                                      << QRect(391, 383, 441, 36) << QPoint(191, 143);
        // Wider than 16-bit twips can hold: positions and the park target stay right.
        QTest::newRow("3840x2160") << QSize(3840, 2160) << "False" << QRect(1600, 840, 640, 480)
                                   << QRect(1800, 1080, 441, 36) << QPoint(1600, 840);
        // Fitted, the stage fills the screen's height, centred; the controls keep their design
        // places and sizes on it.
        QTest::newRow("fitted 3840x2160")
            << QSize(3840, 2160) << "True" << QRect(480, 0, 2880, 2160)
            << QRect(1380, 1080, 1985, 162) << QPoint(106, 0);
        // The scale is 1080 / 480 = 2.25. The title is 640 x 2.25 = 1440 wide and starts at (1920
        // - 1440) / 2 = 240; the strip starts at 240 + 200 x 2.25 = 690. In design units the
        // screen is 1920 / 2.25, about 853 wide, which puts the title at 213 / 2, so 106.
        QTest::newRow("fitted 1920x1080")
            << QSize(1920, 1080) << "True" << QRect(240, 0, 1440, 1080) << QRect(690, 540, 992, 81)
            << QPoint(106, 0);
        // Here the width is the limit: 1280 / 640 = 2 is less than 1024 / 480. The bars are above
        // and below, (1024 - 960) / 2 = 32 pixels each, or 16 in design units.
        QTest::newRow("fitted 1280x1024") << QSize(1280, 1024) << "True" << QRect(0, 32, 1280, 960)
                                          << QRect(400, 512, 882, 72) << QPoint(0, 16);
        QTest::newRow("fitted 640x480") << QSize(640, 480) << "" << QRect(0, 0, 640, 480)
                                        << QRect(200, 240, 441, 36) << QPoint(0, 0);
    }
    void loadPlacesAndSetsTheControls() {
        QFETCH(QSize, screen);
        QFETCH(QString, fit);
        QFETCH(QRect, title);
        QFETCH(QRect, strip);
        QFETCH(QPoint, designTitle);
        // The screen, the globals and the cursor hook must all be set before FrmSave is built,
        // because its constructor already uses them.
        SetScreenOverride(ScreenGeometry{screen, 15, 15});
        fitScreen = fit;
        effectNum = 57;
        effGrain = 7;
        effSpeed = 12;
        QPoint parkedAt;
        SetCursorPosHook([&](QPoint p) { parkedAt = p; });
        FrmSave save;
        QCOMPARE(save.size(), screen);
        QCOMPARE(save.fxImage(1)->geometry(), title);
        QCOMPARE(save.fxImage(2)->geometry(), strip);
        QCOMPARE(save.fxImage(3)->geometry(), title);
        QCOMPARE(save.fxImage(4)->geometry(), title);
        QCOMPARE(save.fxImage(1)->designPosition(), designTitle);
        QCOMPARE(save.fxImage(2)->designPosition(), designTitle + QPoint(200, 240));
        QCOMPARE(save.fxImage(1)->designSize(), QSize(640, 480));
        QCOMPARE(save.fxImage(2)->designSize(), QSize(441, 36));
        // The strip's top lies on the middle line of the stage, also with odd heights: 767 / 2 =
        // 383 = 143 + 240.
        QCOMPARE(save.designSize().height() / 2, designTitle.y() + 240);
        QCOMPARE(save.pictureStep(), 0);
        QCOMPARE(parkedAt, QPoint(screen.width() - 1, screen.height() - 1));
        // The pointer goes to the last pixel, but the remembered position is in twips and lies one
        // twip beyond the edge: for a width of 1024 it is 1024 x 15 + 1 = 15361.
        QCOMPARE(lastMouseX, float(screen.width() * 15 + 1));
        QCOMPARE(lastMouseY, float(screen.height() * 15 + 1));
        // Only FXImage3 and FXImage4 take their effect, grain and speed from the globals.
        for (int n : {3, 4}) {
            FXImage* image = save.fxImage(n);
            QCOMPARE(image->entryEffect(), 57);
            QCOMPARE(image->exitEffect(), 57);
            QCOMPARE(image->entryGrain(), 7);
            QCOMPARE(image->exitGrain(), 7);
            QCOMPARE(image->entryLength(), 12);
            QCOMPARE(image->exitLength(), 12);
            QVERIFY(image->haltSwitch());
        }
        QCOMPARE(save.fxImage(1)->haltSwitch(), false);
        QCOMPARE(save.fxImage(2)->haltSwitch(), true);
        // The title and the strip keep fixed settings: FXImage1 has effect 24 although effectNum
        // is 57.
        QCOMPARE(save.fxImage(1)->entryEffect(), 24);
        QCOMPARE(save.fxImage(1)->exitGrain(), 2);
        QCOMPARE(save.fxImage(2)->entryLength(), 10);
        QCOMPARE(save.fxImage(2)->color(3), QRgb(0xffffffff));
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(save.fxImage(n)->effectSwitch());
            QVERIFY(save.fxImage(n)->entrySwitch());
            QVERIFY(!save.fxImage(n)->exitSwitches());
            // Loading brings in no picture; that is left to the steps.
            QVERIFY(save.fxImage(n)->pictureFile().isEmpty());
        }
    }

    void stepTouchesControlsInOrder_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("removeFrom");
        // The script: steps 4 and 7 take their picture away from FXImage4, the other title
        // steps from FXImage3.
        const struct {
            int step;
            const char* group;
            int removeFrom;
        } script[] = {
            {1, "title", 3},    {2, "picture3", 0},  {3, "picture4", 0},  {4, "title", 4},
            {5, "picture3", 0}, {6, "picture4", 0},  {7, "title", 4},     {8, "picture3", 0},
            {9, "title", 3},    {10, "picture3", 0}, {11, "title", 3},    {12, "picture3", 0},
            {13, "title", 3},   {14, "picture3", 0}, {15, "picture4", 0}, {16, "closing", 0}};
        for (const auto& s : script)
            QTest::addRow("step %d", s.step) << s.step << QString(s.group) << s.removeFrom;
    }
    void stepTouchesControlsInOrder() {
        QFETCH(int, step);
        QFETCH(QString, group);
        QFETCH(int, removeFrom);
        TracedShow show;
        show.save.ShowStep(step);
        QCOMPARE(show.trace, Ops(group, step, removeFrom));
        // Running a step to its end must not end the show by itself.
        QVERIFY(!endShow);
    }

    void stepsOutsideTheScriptDoNothing_data() {
        QTest::addColumn<int>("step");
        // 0 and 17 are the nearest neighbours of the valid steps 1 to 16.
        QTest::newRow("0") << 0;
        QTest::newRow("17") << 17;
        QTest::newRow("-1") << -1;
    }
    void stepsOutsideTheScriptDoNothing() {
        QFETCH(int, step);
        TracedShow show;
        show.save.ShowStep(step);
        QVERIFY(show.trace.isEmpty());
    }

    void endedShowRunsNoStep() {
        TracedShow show;
        // With the flag up before the step starts the trace stays completely empty, without even
        // the stop operations that a step broken off midway adds.
        endShow = true;
        show.save.ShowStep(1);
        QVERIFY(show.trace.isEmpty());
    }

    // A key arriving during an operation ends the step at its next stop check.
    void stepEndsAtItsNextStopCheck_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("removeFrom");
        QTest::addColumn<QString>("keyDuring");
        QTest::addColumn<QString>("lastOp"); // the last operation before the stop ("" = none)
        // The key comes in the first operation, yet the three that follow still run: the first
        // check comes after the title has been loaded.
        QTest::newRow("title, first op") << 1 << "title" << 3 << "1.effect 0"
                                         << "1.file pelorix.jpg";
        QTest::newRow("title, removal") << 4 << "title" << 4 << "4.refresh"
                                        << "4.file";
        QTest::newRow("title, showing") << 7 << "title" << 4 << "1.visible 1"
                                        << "2.file text7.jpg";
        QTest::newRow("title, last op") << 9 << "title" << 3 << "2.visible 1"
                                        << "2.visible 1";
        // Once a removal has begun it is finished, so the control that was leaving is empty when
        // the step stops.
        QTest::newRow("picture3, text removal") << 2 << "picture3" << 0 << "2.exits 1"
                                                << "2.file";
        QTest::newRow("picture3, title removal") << 5 << "picture3" << 0 << "1.exits 1"
                                                 << "1.file";
        QTest::newRow("picture4, loading") << 6 << "picture4" << 0 << "4.visible 0"
                                           << "4.file pic6.jpg";
        QTest::newRow("picture4, showing: no check after it") << 15 << "picture4" << 0 << "4.zorder"
                                                              << "";
        // The closing step checks earlier than the other removals, right after FXImage4 is hidden
        // and before it is emptied.
        QTest::newRow("closing, removal") << 16 << "closing" << 0 << "4.refresh"
                                          << "4.visible 0";
        QTest::newRow("closing, last op") << 16 << "closing" << 0 << "3.visible 1"
                                          << "3.visible 1";
    }
    void stepEndsAtItsNextStopCheck() {
        QFETCH(int, step);
        QFETCH(QString, group);
        QFETCH(int, removeFrom);
        QFETCH(QString, keyDuring);
        QFETCH(QString, lastOp);
        TracedShow show;
        show.endShowAt = keyDuring;
        show.save.ShowStep(step);
        const QStringList all = Ops(group, step, removeFrom);
        if (lastOp.isEmpty()) {
            QCOMPARE(show.trace, all); // the step ran to its end; no stop check was reached
            return;
        }
        // The search starts at the operation during which the key arrived, so an equal one earlier
        // in the step is not mistaken for the stop. It may find that very operation, as in the
        // "last op" rows.
        const qsizetype last = all.indexOf(lastOp, all.indexOf(keyDuring));
        QVERIFY(last >= 0);
        // The trace must be the exact beginning of the full step plus the five stop operations.
        // For "title, first op" that is 4 + 5 = 9 entries.
        QCOMPARE(show.trace, all.mid(0, last + 1) + StopOps);
        QVERIFY(!show.save.fxImage(1)->entrySwitch());
        QVERIFY(show.save.fxImage(1)->haltSwitch());
    }

    // Running the script in order: after each step the right pictures are on the screen.
    void scriptLeavesTheRightPicturesShown() {
        TracedShow show;
        struct Shown {
            int control;
            const char* file;
        };
        // Entry step - 1 lists the controls that show something after that step; a control not
        // listed has to be empty.
        const QList<QList<Shown>> expected = {{{1, "pelorix.jpg"}, {2, "text1.jpg"}},
                                              {{3, "pic2.jpg"}},
                                              {{4, "pic3.jpg"}},
                                              {{1, "pelorix.jpg"}, {2, "text4.jpg"}},
                                              {{3, "pic5.jpg"}},
                                              {{4, "pic6.jpg"}},
                                              {{1, "pelorix.jpg"}, {2, "text7.jpg"}},
                                              {{3, "pic8.jpg"}},
                                              {{1, "pelorix.jpg"}, {2, "text9.jpg"}},
                                              {{3, "pic10.jpg"}},
                                              {{1, "pelorix.jpg"}, {2, "text11.jpg"}},
                                              {{3, "pic12.jpg"}},
                                              {{1, "pelorix.jpg"}, {2, "text13.jpg"}},
                                              {{3, "pic14.jpg"}},
                                              {{4, "pic15.jpg"}},
                                              {{3, "text16.jpg"}}};
        // The second round also checks the way back, where step 1 has to clear text16.jpg from
        // FXImage3.
        for (int round = 0; round < 2; ++round) { // after step 16 comes step 1 again
            for (int step = 1; step <= 16; ++step) {
                show.save.ShowStep(step);
                const QList<Shown>& shown = expected[step - 1];
                for (int n = 1; n <= 4; ++n) {
                    FXImage* image = show.save.fxImage(n);
                    const auto it = std::find_if(shown.begin(), shown.end(),
                                                 [n](const Shown& s) { return s.control == n; });
                    const QString where = QStringLiteral("step %1, FXImage%2").arg(step).arg(n);
                    // The exception in the first round is there for FXImage4: step 1 already hides
                    // FXImage3, but step 3 is the first to hide FXImage4.
                    if (it == shown.end()) {
                        // Hidden, or (before its first use) visible and empty.
                        QVERIFY2(!image->visibleProperty() || (round == 0 && step < 3),
                                 qPrintable(where));
                        // Hiding is not enough: a control that has left must have given up its
                        // file and its picture as well.
                        QVERIFY2(image->pictureFile().isEmpty(), qPrintable(where));
                        QVERIFY2(!image->hasPicture(), qPrintable(where));
                    } else {
                        QVERIFY2(image->visibleProperty(), qPrintable(where));
                        QCOMPARE(image->pictureFile(), pictures_ + it->file);
                        // The file name alone could be set without success, so the picture itself
                        // is checked too.
                        QVERIFY2(image->hasPicture(), qPrintable(where));
                    }
                }
            }
        }
    }
};

QTEST_MAIN(ShowScriptTest)
#include "show_script_test.moc"
