// The setup dialog's row for the show's own pictures: the "Pictures..." button with its folder
// chooser and folder box, and the "Random Effect" check box.
#include "settings/globals.h"
#include "setup/frm_setup.h"
#include "setup/help_line.h"
#include "setup/picture_folder.h"
#include "setup_fixture.h"
#include "show/picture_script.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

namespace {

const QString PicturesHelp = QStringLiteral("Choose the folder of the pictures to show.");
const QString RandomHelp = QStringLiteral("A different transition effect for every picture.");
const QString PanHelp = QStringLiteral("Let a photo at rest pan and zoom slowly.");
const QString NoPictures = QStringLiteral("No pictures found: the shipped pictures will play");

// A folder under `root` with `pictures` small JPEGs (the first ones in a subfolder), a text
// file named as a picture and a JPEG cut in half: only the whole pictures count.
QString FolderOf(const QTemporaryDir& root, const QString& name, int pictures) {
    const QString folder = root.filePath(name);
    QDir().mkpath(folder + QStringLiteral("/sub"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (int i = 0; i < pictures; ++i)
        image.save(QStringLiteral("%1/%2p%3.jpg").arg(folder, i < 2 ? "sub/" : "").arg(i), "JPEG");
    QFile notes(folder + QStringLiteral("/notes.jpg"));
    notes.open(QIODevice::WriteOnly);
    notes.write("Not a picture.");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    QFile cut(folder + QStringLiteral("/cut.jpg"));
    cut.open(QIODevice::WriteOnly);
    cut.write(jpeg.left(jpeg.size() / 2));
    return folder + QLatin1Char('/');
}

// A window that is not active when the wait ends only gives a warning; the test goes on and its
// own checks decide. Tests that send keys or look at the focus need the active window.
std::unique_ptr<FrmSetup> ShownSetup() {
    auto dlg = std::make_unique<FrmSetup>();
    dlg->show();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        qWarning("setup dialog not active");
    return dlg;
}

// The chooser as the button opens it: records its start, answers `answer`.
struct FakeChooser {
    QString answer;
    QString start;
    QWidget* parent = nullptr;
    int opened = 0;
    FakeChooser() {
        // The lambda holds `this`, so the destructor has to replace it before the object goes.
        // Tests declare the chooser before the dialog, which is therefore destroyed first and
        // cannot call a dead chooser.
        SetFolderChooser([this](QWidget* p, const QString& s) {
            ++opened;
            parent = p;
            start = s;
            // Read at the time of the call, so a test can change `answer` between two clicks.
            return answer;
        });
    }
    ~FakeChooser() { SetFolderChooser(nullptr); }
};

} // namespace

class TestSetupPictures : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    void chosenFolderBecomesThePictureFolder() {
        SetupFixture fx;
        imageDir = appPath;
        FakeChooser chooser;
        chooser.answer = dir_.path();
        auto dlg = ShownSetup();
        QCOMPARE(Find<QLabel>(*dlg, "Label12")->text(), QStringLiteral("Shipped pictures"));
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QCOMPARE(chooser.opened, 1);
        QCOMPARE(chooser.parent, dlg.get());
        QCOMPARE(QDir(chooser.start), QDir(appPath)); // opens at the folder in use
        // The stored folder ends in a slash, which the chooser's answer and the tooltip lack.
        QCOMPARE(imageDir, dir_.path() + QLatin1Char('/'));
        QVERIFY(imageDirChanged);
        QCOMPARE(Find<QLabel>(*dlg, "Label12")->toolTip(), dir_.path());
        // Back in the dialog the focus is on the first bar, as after the other dialogs.
        QTRY_COMPARE(QApplication::focusWidget(), Find(*dlg, "HScroll1"));
    }

    void cancelledChooserChangesNothing() {
        SetupFixture fx;
        // A path that does not exist checks two things at once: the chooser starts at the home
        // folder instead, and that substitute does not end up in imageDir after a cancel.
        imageDir = QStringLiteral("/no/such/folder/");
        FakeChooser chooser; // answers "" as a cancelled dialog does
        auto dlg = ShownSetup();
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QCOMPARE(chooser.opened, 1);
        QCOMPARE(chooser.start, QDir::homePath()); // a missing folder opens at home
        QCOMPARE(imageDir, QStringLiteral("/no/such/folder/"));
        QVERIFY(!imageDirChanged);
        QVERIFY(fx.boxes.empty());
    }

    void tooLongPathIsRefused() {
        SetupFixture fx;
        imageDir = appPath;
        FakeChooser chooser;
        // A slash and 127 letters make 128 characters, one too many. After chop(1) the path has
        // 127 and passes, although imageDir then holds 128 with its closing slash: the limit
        // counts the chosen path alone.
        chooser.answer = QLatin1Char('/') + QString(127, QLatin1Char('a'));
        auto dlg = ShownSetup();
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QCOMPARE(imageDir, appPath);
        QVERIFY(!imageDirChanged);
        QCOMPARE(fx.boxes.size(), size_t(1));
        QVERIFY(fx.boxes.front().text.contains(QStringLiteral("127 characters")));
        // 127 characters in all still fit.
        fx.boxes.clear();
        chooser.answer.chop(1);
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QCOMPARE(imageDir, chooser.answer + QLatin1Char('/'));
        QVERIFY(fx.boxes.empty());
    }

    void altIOpensTheChooser() {
        SetupFixture fx;
        FakeChooser chooser;
        auto dlg = ShownSetup();
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        // The key goes to whichever widget has the focus, not to the button, so the line above has
        // to wait until there is one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(chooser.opened, 1);
    }

    void randomEffectCheckBox_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("afterToggle");
        // An empty text stands for the absent setting. Toggling writes "True" or "False", so a
        // stored "true" loads as off and becomes "True" at the first toggle.
        QTest::newRow("absent") << "" << false << "True";
        QTest::newRow("True") << "True" << true << "False";
        QTest::newRow("true in small letters is off") << "true" << false << "True";
    }
    void randomEffectCheckBox() {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        QFETCH(QString, afterToggle);
        SetupFixture fx;
        randomEffect = stored;
        auto dlg = ShownSetup();
        auto* box = Find<QCheckBox>(*dlg, "chkRandom");
        QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(randomEffect, stored); // loading alone changes nothing
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return); // Enter toggles, as on the protection box
        QCOMPARE(randomEffect, afterToggle);
        // The second toggle brings back the loaded state: in the "absent" row off, on after
        // Return, off again after Space.
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(box->isChecked(), ticked);
    }

    void panZoomCheckBox_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("afterLoad");
        QTest::addColumn<QString>("afterToggle");
        // Pan and zoom is on unless the file says False: ticking the box at load stores it.
        QTest::newRow("absent") << "" << true << "True"
                                << "False";
        QTest::newRow("True") << "True" << true << "True"
                              << "False";
        QTest::newRow("False") << "False" << false << "False"
                               << "True";
        QTest::newRow("false in small letters is off") << "false" << false << "false"
                                                       << "True";
    }
    void panZoomCheckBox() {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        QFETCH(QString, afterLoad);
        QFETCH(QString, afterToggle);
        SetupFixture fx;
        panZoom = stored;
        auto dlg = ShownSetup();
        auto* box = Find<QCheckBox>(*dlg, "chkPan");
        QCOMPARE(box->text(), QStringLiteral("Pan And &Zoom"));
        QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(panZoom, afterLoad);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return); // Enter toggles, as on the other boxes
        QCOMPARE(panZoom, afterToggle);
        QCOMPARE(PanZoomOn(), !ticked);
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(PanZoomOn(), ticked);
    }

    // The count under the folder box is what the show would play.
    void countsThePictures_data() {
        QTest::addColumn<int>("pictures"); // -1: a missing folder
        QTest::addColumn<QString>("text");
        QTest::newRow("three") << 3 << "3 pictures";
        QTest::newRow("one") << 1 << "1 picture";
        QTest::newRow("only a text file and a broken picture") << 0 << NoPictures;
        QTest::newRow("missing folder") << -1 << NoPictures;
    }
    void countsThePictures() {
        QFETCH(int, pictures);
        QFETCH(QString, text);
        SetupFixture fx;
        QTemporaryDir root;
        imageDir = pictures < 0 ? root.filePath(QStringLiteral("gone/"))
                                : FolderOf(root, QStringLiteral("photos"), pictures);
        auto dlg = ShownSetup();
        QTRY_COMPARE(Find<QLabel>(*dlg, "Label13")->text(), text);
    }

    // A folder with the seventeen pictures of the script plays the script: nothing to count,
    // whatever else it holds.
    void scriptPicturesNeedNoCount_data() {
        QTest::addColumn<bool>("shipped");
        QTest::newRow("the program's folder") << true;
        QTest::newRow("a copy with a photo more") << false;
    }
    void scriptPicturesNeedNoCount() {
        QFETCH(bool, shipped);
        SetupFixture fx;
        QTemporaryDir root;
        imageDir = shipped ? appPath : FolderOf(root, QStringLiteral("script"), 1);
        for (const QString& name : ScriptFileNames())
            if (!shipped)
                QVERIFY(QFile::copy(appPath + name, imageDir + name));
        auto dlg = ShownSetup();
        if (shipped)
            QCOMPARE(Find<QLabel>(*dlg, "Label12")->text(), QStringLiteral("Shipped pictures"));
        QCOMPARE(Find<QLabel>(*dlg, "Label13")->text(), QString());
    }

    void countFollowsTheFolder() {
        SetupFixture fx;
        QTemporaryDir root;
        imageDir = FolderOf(root, QStringLiteral("first"), 2);
        FakeChooser chooser;
        chooser.answer = FolderOf(root, QStringLiteral("second"), 5);
        auto dlg = ShownSetup();
        auto* count = Find<QLabel>(*dlg, "Label13");
        QTRY_COMPARE(count->text(), QStringLiteral("2 pictures"));
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QTRY_COMPARE(count->text(), QStringLiteral("5 pictures"));
        chooser.answer = root.filePath(QStringLiteral("second/sub"));
        QTest::mouseClick(Find(*dlg, "cmdPictures"), Qt::LeftButton);
        QTRY_COMPARE(count->text(), QStringLiteral("2 pictures"));
    }

    // Tens of thousands of files are counted while the dialog goes on handling its events: it
    // shows the count growing, which a count on its own thread could not.
    void largeFolderKeepsTheDialogAnswering() {
        SetupFixture fx;
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("large"));
        QVERIFY(QDir().mkpath(folder));
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, "JPEG"));
        // About half a second of counting even on a fast machine; the count is reported every
        // tenth of a second.
        constexpr int Files = 20000;
        for (int i = 0; i < Files; ++i) {
            QFile file(QStringLiteral("%1/%2.jpg").arg(folder).arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(jpeg);
        }
        imageDir = folder + QLatin1Char('/');
        auto dlg = ShownSetup();
        auto* count = Find<QLabel>(*dlg, "Label13");
        QStringList seen;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (seen.isEmpty() || seen.back() != count->text())
                seen << count->text();
        });
        tick.start(5);
        QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("20,000 pictures"), 60000);
        const auto growing = std::find_if(seen.cbegin(), seen.cend(), [](const QString& text) {
            return text.endsWith(QLatin1String(" pictures so far..."));
        });
        QVERIFY2(growing != seen.cend(), qPrintable(seen.join(u'|')));
    }

    void helpTexts() {
        SetupFixture fx;
        auto dlg = ShownSetup();
        auto* help = Find<QLabel>(*dlg, "Label4");
        Find(*dlg, "cmdPictures")->setFocus();
        QCOMPARE(help->text(), PicturesHelp);
        Find(*dlg, "chkRandom")->setFocus();
        QCOMPARE(help->text(), RandomHelp);
        MoveOver(Find(*dlg, "Label12"));
        QCOMPARE(help->text(), PicturesHelp);
        MoveOver(Find(*dlg, "Label10"), QPoint(4, 4));
        QCOMPARE(help->text(), RandomHelp);
        Find(*dlg, "chkPan")->setFocus();
        QCOMPARE(help->text(), PanHelp);
        MoveOver(Find(*dlg, "Label13"));
        QCOMPARE(help->text(), PicturesHelp);
        MoveOver(Find(*dlg, "chkPan"));
        QCOMPARE(help->text(), PanHelp);
        QCOMPARE(Find<QPushButton>(*dlg, "cmdPictures")->text(), QStringLiteral("P&ictures..."));
    }
};

QTEST_MAIN(TestSetupPictures)
#include "test_setup_pictures.moc"
