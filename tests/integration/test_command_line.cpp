// The program's arguments and the daemon's environment value, turned into what start-up does.
#include "integration/command_line.h"

#include <QtTest>

using pelorix::ParseCommandLine;
using pelorix::RunOverrides;
using pelorix::StartMode;
using pelorix::StartRequest;

// QtTest keeps each table cell as a QVariant, so these two types must be declared to Qt's
// meta-type system before addColumn or QFETCH can use them. The macro has to stand at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(StartMode)
Q_DECLARE_METATYPE(RunOverrides)

namespace {

// Builds the expected per-run values by position: delay, effect, grain, speed, then the optional
// fit. An empty {} means the option was not given, so Overrides({}, {}, 7, {}) expects a grain of
// 7 and nothing else. The first four share one type, so swapped arguments would still compile.
RunOverrides Overrides(std::optional<qint16> delay, std::optional<qint16> effect,
                       std::optional<qint16> grain, std::optional<qint16> speed,
                       std::optional<QString> fit = std::nullopt) {
    RunOverrides o;
    o.tmrSpeed = delay;
    o.effectNum = effect;
    o.effGrain = grain;
    o.effSpeed = speed;
    o.fitScreen = fit;
    return o;
}

// The overrides of the switches and the folder alone.
RunOverrides Photos(std::optional<QString> random, std::optional<QString> pan,
                    std::optional<QString> folder = std::nullopt) {
    RunOverrides o;
    o.randomEffect = random;
    o.panZoom = pan;
    o.imageDir = folder;
    return o;
}

} // namespace

// QtTest runs each test once per row of the _data slot that shares its name; the pairing is by
// name alone. The tests split by outcome: accepted arguments, errors with status 1, unknown
// options with status 2, and the lock's child.
class TestCommandLine : public QObject {
    Q_OBJECT
  private slots:
    void modes_data();
    void modes();
    void errors_data();
    void errors();
    void unknownOptions_data();
    void unknownOptions();
    void lockChild_data();
    void lockChild();
};

void TestCommandLine::modes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<StartMode>("mode");
    QTest::addColumn<quint32>("windowId");
    QTest::addColumn<bool>("root");
    QTest::addColumn<RunOverrides>("overrides");
    const RunOverrides none;
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    // The desktop's rule: only the whole text "/C", upper-cased, opens the setup.
    row("none") << QStringList{} << "" << StartMode::Show << 0u << false << none;
    row("/C") << QStringList{"/C"} << "" << StartMode::Setup << 0u << false << none;
    row("/c") << QStringList{"/c"} << "" << StartMode::Setup << 0u << false << none;
    row("blanks around /c") << QStringList{" /c "} << "" << StartMode::Setup << 0u << false << none;
    row("/S") << QStringList{"/S"} << "" << StartMode::Show << 0u << false << none;
    row("/s") << QStringList{"/s"} << "" << StartMode::Show << 0u << false << none;
    row("/C and more") << QStringList{"/C", "x"} << "" << StartMode::Show << 0u << false << none;
    row("blank inside") << QStringList{"/", "C"} << "" << StartMode::Show << 0u << false << none;
    row("/C tab") << QStringList{"\t/C"} << "" << StartMode::Setup << 0u << false << none;
    row("/P 1234") << QStringList{"/P", "1234"} << "" << StartMode::Show << 0u << false << none;
    row("/c:1234") << QStringList{"/c:1234"} << "" << StartMode::Show << 0u << false << none;
    row("/C twice") << QStringList{"/C", "/C"} << "" << StartMode::Show << 0u << false << none;
    row("/C with an option") << QStringList{"/C", "--delay", "3"} << "" << StartMode::Show << 0u
                             << false << Overrides(3, {}, {}, {});
    // The setup, help and version never look at the daemon's window.
    row("/C under the daemon") << QStringList{"/C"} << "junk" << StartMode::Setup << 0u << false
                               << none;
    row("--help") << QStringList{"--help"} << "junk" << StartMode::Help << 0u << false << none;
    row("-h") << QStringList{"-h"} << "" << StartMode::Help << 0u << false << none;
    row("--version") << QStringList{"--version"} << "" << StartMode::Version << 0u << false << none;
    row("--setup") << QStringList{"--setup"} << "" << StartMode::Setup << 0u << false << none;
    row("-setup under the daemon")
        << QStringList{"-setup"} << "0x2a00007" << StartMode::Setup << 0u << false << none;
    // Bare words keep the rule: the show runs.
    row("bare words") << QStringList{"hello", "world"} << "" << StartMode::Show << 0u << false
                      << none;
    row("a lone dash") << QStringList{"-"} << "" << StartMode::Show << 0u << false << none;
    row("dashes after --") << QStringList{"--", "-v", "--fps"} << "" << StartMode::Show << 0u
                           << false << none;

    // The daemon's ways of naming the window.
    row("--root alone") << QStringList{"--root"} << "" << StartMode::Embedded << 0u << true << none;
    row("-root") << QStringList{"-root"} << "" << StartMode::Embedded << 0u << true << none;
    row("--root under the daemon") << QStringList{"--root"} << "0x2a00007" << StartMode::Embedded
                                   << 0x2a00007u << false << none;
    row("daemon window without --root")
        << QStringList{} << "0x1234" << StartMode::Embedded << 0x1234u << false << none;
    row("blank daemon value") << QStringList{} << "  " << StartMode::Show << 0u << false << none;
    row("decimal daemon value") << QStringList{"--root"} << "44040199" << StartMode::Embedded
                                << 44040199u << false << none;
    row("--window-id decimal") << QStringList{"--window-id", "12345"} << "" << StartMode::Embedded
                               << 12345u << false << none;
    row("--window-id hex") << QStringList{"--window-id", "0x1A2b"} << "" << StartMode::Embedded
                           << 0x1a2bu << false << none;
    row("--window-id=") << QStringList{"--window-id=77"} << "" << StartMode::Embedded << 77u
                        << false << none;
    row("-window-id") << QStringList{"-window-id", "0X10"} << "" << StartMode::Embedded << 16u
                      << false << none;
    row("largest id") << QStringList{"--window-id", "4294967295"} << "" << StartMode::Embedded
                      << 4294967295u << false << none;
    row("--window-id wins over the daemon") << QStringList{"--window-id", "0x10"} << "junk"
                                            << StartMode::Embedded << 16u << false << none;
    row("leading zero is decimal")
        << QStringList{"--window-id", "010"} << "" << StartMode::Embedded << 10u << false << none;

    // The per-hack settings, at the ends of their ranges.
    row("all overrides, low") << QStringList{"--root",  "--delay", "1",       "--effect", "0",
                                             "--grain", "1",       "--speed", "1"}
                              << "" << StartMode::Embedded << 0u << true << Overrides(1, 0, 1, 1);
    row("all overrides, high") << QStringList{"--delay=20", "--effect=113", "--grain=50",
                                              "--speed=100"}
                               << "0x99" << StartMode::Embedded << 0x99u << false
                               << Overrides(20, 113, 50, 100);
    row("last value counts") << QStringList{"--grain", "5", "--grain", "7"} << "" << StartMode::Show
                             << 0u << false << Overrides({}, {}, 7, {});
    // The stage's size, written as the settings file writes it.
    row("fit on") << QStringList{"--root", "--fit-screen", "True"} << "" << StartMode::Embedded
                  << 0u << true << Overrides({}, {}, {}, {}, QStringLiteral("True"));
    row("fit off, any case") << QStringList{"--fit-screen=false"} << "" << StartMode::Show << 0u
                             << false << Overrides({}, {}, {}, {}, QStringLiteral("False"));
    const QString on = QStringLiteral("True"), off = QStringLiteral("False");
    row("random effect on") << QStringList{"--root", "--random-effect", "TRUE"} << ""
                            << StartMode::Embedded << 0u << true << Photos(on, {});
    row("pan and zoom off") << QStringList{"--pan-zoom=false"} << "" << StartMode::Show << 0u
                            << false << Photos({}, off);
    row("both switches") << QStringList{"--pan-zoom", "True", "--random-effect", "False"} << ""
                         << StartMode::Show << 0u << false << Photos(off, on);
    // A folder is one argument, as the shell gave it: blanks, quotes and shell characters
    // are part of its name.
    row("folder") << QStringList{"--root", "--folder", "/home/me/Pictures"} << ""
                  << StartMode::Embedded << 0u << true
                  << Photos({}, {}, QStringLiteral("/home/me/Pictures"));
    row("folder with blanks") << QStringList{"--folder=/home/me/My Photos/"} << ""
                              << StartMode::Show << 0u << false
                              << Photos({}, {}, QStringLiteral("/home/me/My Photos/"));
    row("folder with shell characters")
        << QStringList{"--folder", "/tmp/$(x);`y` \"z\""} << "" << StartMode::Show << 0u << false
        << Photos({}, {}, QStringLiteral("/tmp/$(x);`y` \"z\""));
}

void TestCommandLine::modes() {
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(StartMode, mode);
    QFETCH(quint32, windowId);
    QFETCH(bool, root);
    QFETCH(RunOverrides, overrides);
    // The first argument is the program's own path, as in QCoreApplication::arguments(), and must
    // not be taken for one of the user's.
    args.prepend(QStringLiteral("/usr/lib/pelorix/pelorix"));
    const StartRequest request = ParseCommandLine(args, env);
    // Compared first so that, when a row is wrongly refused, the test log shows the parser's own
    // message instead of just a wrong mode.
    QCOMPARE(request.error, QString());
    QCOMPARE(request.mode, mode);
    QCOMPARE(request.windowId, windowId);
    QCOMPARE(request.root, root);
    QVERIFY(request.overrides == overrides);
}

void TestCommandLine::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("mentions");
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    row("id not a number") << QStringList{"--window-id", "abc"} << ""
                           << "--window-id 'abc'";
    row("id missing") << QStringList{"--window-id"} << ""
                      << "--window-id";
    row("id zero") << QStringList{"--window-id", "0"} << ""
                   << "'0'";
    row("id negative") << QStringList{"--window-id", "-5"} << ""
                       << "'-5'";
    row("id bare prefix") << QStringList{"--window-id", "0x"} << ""
                          << "'0x'";
    row("id signed hex") << QStringList{"--window-id", "0x-1"} << ""
                         << "'0x-1'";
    row("id second prefix") << QStringList{"--window-id", "0x0x1F"} << ""
                            << "'0x0x1F'";
    row("id trailing junk") << QStringList{"--window-id", "12ab"} << ""
                            << "'12ab'";
    row("id beyond 32 bits") << QStringList{"--window-id", "0x100000000"} << ""
                             << "'0x100000000'";
    row("daemon value junk") << QStringList{} << "junk"
                             << "XSCREENSAVER_WINDOW 'junk'";
    row("daemon value junk with --root") << QStringList{"--root"} << "0xZZ"
                                         << "XSCREENSAVER_WINDOW '0xZZ'";
    row("delay 0") << QStringList{"--delay", "0"} << ""
                   << "--delay";
    row("delay 21") << QStringList{"--delay", "21"} << ""
                    << "1 to 20";
    row("delay fraction") << QStringList{"--delay", "2.5"} << ""
                          << "'2.5'";
    row("delay missing") << QStringList{"--root", "--delay"} << ""
                         << "--delay";
    row("effect 114") << QStringList{"--effect", "114"} << ""
                      << "0 to 113";
    row("effect -1") << QStringList{"--effect", "-1"} << ""
                     << "'-1'";
    row("grain letters") << QStringList{"--grain", "x"} << ""
                         << "--grain";
    row("speed empty") << QStringList{"--speed", ""} << ""
                       << "--speed";
    row("speed 101") << QStringList{"--speed=101"} << ""
                     << "1 to 100";
    row("value on a switch") << QStringList{"--root=1"} << ""
                             << "--root";
    row("fit screen yes") << QStringList{"--fit-screen", "yes"} << ""
                          << "--fit-screen needs True or False, not 'yes'";
    row("fit screen missing") << QStringList{"--fit-screen"} << ""
                              << "--fit-screen";
    row("random effect 1") << QStringList{"--random-effect", "1"} << ""
                           << "--random-effect needs True or False, not '1'";
    row("pan and zoom empty") << QStringList{"--pan-zoom="} << ""
                              << "--pan-zoom needs True or False, not ''";
    row("folder missing") << QStringList{"--root", "--folder"} << ""
                          << "--folder";
    row("folder empty") << QStringList{"--folder", ""} << ""
                        << "--folder needs a folder";
    row("folder blank") << QStringList{"--folder= "} << ""
                        << "--folder needs a folder";
    row("lock child without a number") << QStringList{"--lock-child=x", "/S"} << ""
                                       << "--lock-child= needs a descriptor number";
    row("lock child negative") << QStringList{"--lock-child=-1"} << ""
                               << "'-1'";
    row("lock child in setup") << QStringList{"--lock-child=5", "/C"} << ""
                               << "full-screen show only";
    row("lock child embedded") << QStringList{"--lock-child=5", "--root"} << ""
                               << "full-screen show only";
}

// The lock's child: its channel comes first; the rest are the show's arguments as given.
void TestCommandLine::lockChild_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("arguments"); // as handed on
    QTest::addColumn<RunOverrides>("overrides");
    const RunOverrides none;
    // A channel of -1 means that no lock channel was given; a negative number on the command line
    // is an error, so the two cannot be confused.
    QTest::newRow("a plain show") << QStringList{} << -1 << QStringList{} << none;
    QTest::newRow("arguments kept")
        << QStringList{"/S", "extra"} << -1 << QStringList{"/S", "extra"} << none;
    QTest::newRow("the lock's child")
        << QStringList{"--lock-child=5", "/S"} << 5 << QStringList{"/S"} << none;
    // The delay is expected twice: parsed into the overrides and left untouched in the arguments
    // that are handed on. Only the --lock-child= entry is removed.
    QTest::newRow("with per-run values") << QStringList{"--lock-child=12", "--delay", "3"} << 12
                                         << QStringList{"--delay", "3"} << Overrides(3, {}, {}, {});
}

void TestCommandLine::lockChild() {
    QFETCH(QStringList, args);
    QFETCH(int, channel);
    QFETCH(QStringList, arguments);
    QFETCH(RunOverrides, overrides);
    args.prepend(QStringLiteral("pelorix"));
    // A null environment value stands for running without the daemon, so the mode depends on the
    // arguments alone.
    const StartRequest request = ParseCommandLine(args, QString());
    QCOMPARE(request.mode, StartMode::Show);
    QCOMPARE(request.lockChannel, channel);
    QCOMPARE(request.arguments, arguments);
    QVERIFY(request.overrides == overrides);
}

void TestCommandLine::errors() {
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, mentions);
    args.prepend(QStringLiteral("pelorix"));
    const StartRequest request = ParseCommandLine(args, env);
    QCOMPARE(request.mode, StartMode::Error);
    // Status 1 marks a known option or daemon value that cannot be used; unknown options end with
    // 2.
    QCOMPARE(request.exitStatus, 1);
    QVERIFY2(request.error.startsWith(QLatin1String("pelorix: ")), qPrintable(request.error));
    QVERIFY2(request.error.contains(mentions), qPrintable(request.error));
    QVERIFY(!request.error.contains(u'\n'));
}

// An option the program does not know (a typo of one it knows, or another program's) ends the
// program with one line naming it and status 2, never a show.
void TestCommandLine::unknownOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("named");
    const auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    row("-v") << QStringList{"-v"} << ""
              << "'-v'";
    row("--fps") << QStringList{"--fps"} << ""
                 << "'--fps'";
    row("a typo of --window-id") << QStringList{"--window-ld", "0x1234"} << ""
                                 << "'--window-ld'";
    // The closing quote in the expected text matters: the name must be cut at the equals sign, so
    // '--foo=bar' would not match.
    row("with a value") << QStringList{"--foo=bar", "--delay", "4"} << ""
                        << "'--foo'";
    row("after a bare word") << QStringList{"/S", "-x"} << ""
                             << "'-x'";
    row("under the daemon") << QStringList{"--root", "-q"} << "0x2a00007"
                            << "'-q'";
    // An unknown option is reported even beside /C; it neither opens the setup nor falls back to
    // the show.
    row("after /C") << QStringList{"/C", "-v"} << ""
                    << "'-v'";
    // Only the lock's guard puts it first; anywhere else the program does not know it.
    row("--lock-child= not first") << QStringList{"/S", "--lock-child=5"} << ""
                                   << "'--lock-child'";
}

void TestCommandLine::unknownOptions() {
    QFETCH(QStringList, args);
    QFETCH(QString, env);
    QFETCH(QString, named);
    args.prepend(QStringLiteral("pelorix"));
    const StartRequest request = ParseCommandLine(args, env);
    QCOMPARE(request.mode, StartMode::Error);
    QCOMPARE(request.exitStatus, 2);
    QVERIFY2(request.error.startsWith(QLatin1String("pelorix: unknown option ")),
             qPrintable(request.error));
    QVERIFY2(request.error.contains(named), qPrintable(request.error));
    QVERIFY(!request.error.contains(u'\n'));
}

// The parser gets its arguments and environment value as parameters, so no display is needed and
// the guiless main suffices. The moc file is included below because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
