// The picture folder and the show flags of the start-up.
#include "app/start_up.h"
#include "runshow/run_show.h"
#include "settings/globals.h"

#include <QtTest>

using namespace pelorix;

class TestStartUp : public QObject {
    Q_OBJECT
  private slots:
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
            QCoreApplication::instance(),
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
