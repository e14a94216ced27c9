// The setup dialog's row for the show's own pictures: the "Pictures..." button with its folder
// chooser and folder box, and the "Random Effect" check box.
#include "settings/globals.h"
#include "setup/frm_setup.h"
#include "setup/help_line.h"
#include "setup/picture_folder.h"
#include "setup_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace pelorix;
using namespace pelorix::test;

namespace {

const QString PicturesHelp = QStringLiteral("Choose the folder of the pictures to show.");
const QString RandomHelp = QStringLiteral("A different transition effect for every picture.");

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
        SetFolderChooser([this](QWidget* p, const QString& s) {
            ++opened;
            parent = p;
            start = s;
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
        QCOMPARE(imageDir, dir_.path() + QLatin1Char('/'));
        QVERIFY(imageDirChanged);
        QCOMPARE(Find<QLabel>(*dlg, "Label12")->toolTip(), dir_.path());
        // Back in the dialog the focus is on the first bar, as after the other dialogs.
        QTRY_COMPARE(QApplication::focusWidget(), Find(*dlg, "HScroll1"));
    }

    void cancelledChooserChangesNothing() {
        SetupFixture fx;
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
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(chooser.opened, 1);
    }

    void randomEffectCheckBox_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("afterToggle");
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
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(box->isChecked(), ticked);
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
        QCOMPARE(Find<QPushButton>(*dlg, "cmdPictures")->text(), QStringLiteral("P&ictures..."));
    }
};

QTEST_MAIN(TestSetupPictures)
#include "test_setup_pictures.moc"
