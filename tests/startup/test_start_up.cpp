// The mode choice, the picture folder and the show flags of the start-up.
#include "startup/globals.h"
#include "startup/run_show.h"
#include "startup/start_up.h"

#include <QtTest>

using namespace pelorix;

class TestStartUp : public QObject {
    Q_OBJECT
  private slots:
    void mode_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("setup");
        QTest::newRow("/C") << "/C" << true;
        QTest::newRow("/c") << "/c" << true;
        QTest::newRow("blanks around") << "  /c\t" << true;
        QTest::newRow("/S") << "/S" << false;
        QTest::newRow("/s") << "/s" << false;
        QTest::newRow("/P") << "/P 1234" << false;
        QTest::newRow("none") << "" << false;
        QTest::newRow("/C:1234") << "/C:1234" << false;
        QTest::newRow("/C and more") << "/C x" << false;
        QTest::newRow("blank inside") << "/ C" << false;
    }
    void mode() {
        QFETCH(QString, argument);
        QFETCH(bool, setup);
        QCOMPARE(IsSetupMode(argument), setup);
    }

    void pictureFolder_data() {
        QTest::addColumn<QString>("imageDir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty means the program's folder") << ""
                                                          << "/opt/pelorix/";
        QTest::newRow("slash added") << "/srv/pics"
                                     << "/srv/pics/";
        QTest::newRow("slash kept") << "/srv/pics/"
                                    << "/srv/pics/";
        QTest::newRow("relative") << "pics"
                                  << "pics/";
        QTest::newRow("root") << "/"
                              << "/";
    }
    void pictureFolder() {
        QFETCH(QString, imageDir);
        QFETCH(QString, expected);
        QCOMPARE(PictureFolder(imageDir, QStringLiteral("/opt/pelorix/")), expected);
    }

    // Every show start, the setup's preview included, begins from the same flags, and the
    // events pending then already see them.
    void showFlagsBeforePendingEvents() {
        endShow = true;
        ignoreFirstMove = false;
        pauseBusy = true;
        stopNow = true;
        QList<bool> seen;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                seen = {endShow, ignoreFirstMove, pauseBusy, stopNow};
            },
            Qt::QueuedConnection);
        PrepareShow();
        QCOMPARE(seen, (QList<bool>{false, true, false, false}));
        QCOMPARE((QList<bool>{endShow, ignoreFirstMove, pauseBusy, stopNow}), seen);
    }
};

QTEST_GUILESS_MAIN(TestStartUp)
#include "test_start_up.moc"
