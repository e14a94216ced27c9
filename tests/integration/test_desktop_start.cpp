// The daemon's per-run values replace the settings for one run and give them back after.
#include "integration/desktop_start.h"
#include "settings/globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

class TestDesktopStart : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void overridesReplaceAndComeBack_data();
    void overridesReplaceAndComeBack();
    void fitScreenReplacedAndComesBack();
    void photoSwitchesReplacedAndComeBack();
    void folderReplacedAndComesBack_data();
    void folderReplacedAndComesBack();
};

// QtTest calls this before each data row too, so a row that fails halfway leaves nothing behind
// for the next.
void TestDesktopStart::init() {
    ResetGlobals();
    tmrSpeed = 5;
    effectNum = 22;
    effGrain = 10;
    effSpeed = 7;
    // The mixed case tells the untouched text apart from a normalised one.
    fitScreen = QStringLiteral("fALSE");
}

void TestDesktopStart::overridesReplaceAndComeBack_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("during"); // tmrSpeed, effectNum, effGrain, effSpeed
    QTest::newRow("none") << QStringList{"--root"} << QList<int>{5, 22, 10, 7};
    QTest::newRow("delay only") << QStringList{"--delay", "12"} << QList<int>{12, 22, 10, 7};
    // 0 is a real choice here: code that took it for "not given" would leave 22.
    QTest::newRow("effect 0") << QStringList{"--effect", "0"} << QList<int>{5, 0, 10, 7};
    QTest::newRow("all four") << QStringList{"--delay", "1",  "--effect", "113",
                                             "--grain", "50", "--speed",  "100"}
                              << QList<int>{1, 113, 50, 100};
    QTest::newRow("grain and speed")
        << QStringList{"--grain", "3", "--speed", "4"} << QList<int>{5, 22, 3, 4};
}

void TestDesktopStart::overridesReplaceAndComeBack() {
    QFETCH(QStringList, args);
    QFETCH(QList<int>, during);
    args.prepend(QStringLiteral("pelorix"));
    const StartRequest request = ParseCommandLine(args, QString());
    QCOMPARE(request.error, QString());
    const RunOverrides saved = ApplyOverrides(request.overrides);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QList<int>{tmrSpeed, effectNum, effGrain, effSpeed}), during);
    ApplyOverrides(saved);
    QCOMPARE((QList<int>{tmrSpeed, effectNum, effGrain, effSpeed}), (QList<int>{5, 22, 10, 7}));
}

void TestDesktopStart::fitScreenReplacedAndComesBack() {
    const StartRequest request = ParseCommandLine(
        {QStringLiteral("pelorix"), QStringLiteral("--fit-screen"), QStringLiteral("TRUE")},
        QString());
    const RunOverrides saved = ApplyOverrides(request.overrides);
    QCOMPARE(fitScreen, QStringLiteral("True"));
    QVERIFY(FitScreenOn());
    QCOMPARE((QList<int>{tmrSpeed, effectNum, effGrain, effSpeed}), (QList<int>{5, 22, 10, 7}));
    ApplyOverrides(saved);
    QCOMPARE(fitScreen, QStringLiteral("fALSE")); // the file's own text goes back
}

void TestDesktopStart::photoSwitchesReplacedAndComeBack() {
    randomEffect = QStringLiteral("True");
    panZoom.clear(); // a file without the key
    const StartRequest request = ParseCommandLine(
        {QStringLiteral("pelorix"), QStringLiteral("--random-effect"), QStringLiteral("false"),
         QStringLiteral("--pan-zoom"), QStringLiteral("true")},
        QString());
    QCOMPARE(request.error, QString());
    const RunOverrides saved = ApplyOverrides(request.overrides);
    QCOMPARE(randomEffect, QStringLiteral("False"));
    QCOMPARE(panZoom, QStringLiteral("True"));
    QCOMPARE(fitScreen, QStringLiteral("fALSE"));
    ApplyOverrides(saved);
    QCOMPARE(randomEffect, QStringLiteral("True"));
    QCOMPARE(panZoom, QString()); // still without a value, so it is not written
}

// The folder plays for the run and the settings file's folder comes back; a picture named
// instead of its folder (the daemon's widget chooses files) plays its folder.
void TestDesktopStart::folderReplacedAndComesBack_data() {
    QTest::addColumn<QString>("given");    // relative to a scratch folder
    QTest::addColumn<QString>("expected"); // likewise
    QTest::newRow("folder") << "My Photos"
                            << "My Photos/";
    QTest::newRow("folder with its slash") << "My Photos/"
                                           << "My Photos/";
    QTest::newRow("a picture in it") << "My Photos/a b.jpg"
                                     << "My Photos/";
    QTest::newRow("missing folder") << "gone"
                                    << "gone/";
}

void TestDesktopStart::folderReplacedAndComesBack() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString root = scratch.path() + QLatin1Char('/');
    QVERIFY(QDir().mkpath(root + QStringLiteral("My Photos")));
    QFile picture(root + QStringLiteral("My Photos/a b.jpg"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    imageDir = QStringLiteral("/srv/pictures/");
    const StartRequest request = ParseCommandLine(
        {QStringLiteral("pelorix"), QStringLiteral("--folder"), root + given}, QString());
    QCOMPARE(request.error, QString());
    const RunOverrides saved = ApplyOverrides(request.overrides);
    QCOMPARE(imageDir, root + expected);
    ApplyOverrides(saved);
    QCOMPARE(imageDir, QStringLiteral("/srv/pictures/"));
}

QTEST_GUILESS_MAIN(TestDesktopStart)
#include "test_desktop_start.moc"
