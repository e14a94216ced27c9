// The daemon's per-run values replace the settings for one run and give them back after.
#include "integration/desktop_start.h"
#include "settings/globals.h"

#include <QtTest>

using namespace pelorix;

class TestDesktopStart : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void overridesReplaceAndComeBack_data();
    void overridesReplaceAndComeBack();
    void fitScreenReplacedAndComesBack();
};

void TestDesktopStart::init() {
    ResetGlobals();
    tmrSpeed = 5;
    effectNum = 22;
    effGrain = 10;
    effSpeed = 7;
    fitScreen = QStringLiteral("fALSE");
}

void TestDesktopStart::overridesReplaceAndComeBack_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("during"); // tmrSpeed, effectNum, effGrain, effSpeed
    QTest::newRow("none") << QStringList{"--root"} << QList<int>{5, 22, 10, 7};
    QTest::newRow("delay only") << QStringList{"--delay", "12"} << QList<int>{12, 22, 10, 7};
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

QTEST_GUILESS_MAIN(TestDesktopStart)
#include "test_desktop_start.moc"
