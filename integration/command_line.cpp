#include "integration/command_line.h"

#include <QCommandLineParser>
#include <algorithm>
#include <array>

namespace pelorix {

// The per-run options. The usage text and the daemon's settings file are made from these rows;
// the ranges are those the setup dialog offers.
const std::array<OverrideOption, 4> OverrideOptions{{
    {"delay", "SECONDS", 1, 20, &RunOverrides::tmrSpeed, "display time of each picture"},
    {"effect", "N", 0, 113, &RunOverrides::effectNum, "transition effect number"},
    {"grain", "N", 1, 50, &RunOverrides::effGrain, "pixels moved per pass of a transition"},
    {"speed", "N", 1, 100, &RunOverrides::effSpeed, "length of a transition"},
}};

const std::array<SwitchOption, 3> SwitchOptions{{
    {FitScreenOption, &RunOverrides::fitScreen, "the pictures fill the screen, not 640 x 480"},
    {"random-effect", &RunOverrides::randomEffect, "a random effect for every picture"},
    {"pan-zoom", &RunOverrides::panZoom, "a photo at rest pans and zooms slowly"},
}};

namespace {

const QString HelpName = QStringLiteral("help");
const QString VersionName = QStringLiteral("version");
const QString RootName = QStringLiteral("root");
const QString WindowIdName = QStringLiteral("window-id");
const QString SetupName = QStringLiteral("setup");
// What a command line with an option this program does not know ends with: a usage error.
constexpr int UnknownOptionStatus = 2;

void AddOptions(QCommandLineParser& parser) {
    // The daemon writes "--root"; older hacks' habit of "-root" works as well.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), HelpName}));
    parser.addOption(QCommandLineOption(VersionName));
    parser.addOption(QCommandLineOption(RootName));
    parser.addOption(QCommandLineOption(SetupName));
    parser.addOption(QCommandLineOption(WindowIdName, QString(), QStringLiteral("ID")));
    for (const auto& option : OverrideOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString(),
                                            QString::fromLatin1(option.valueName)));
    for (const auto& option : SwitchOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString(),
                                            QStringLiteral("BOOL")));
    parser.addOption(
        QCommandLineOption(QString::fromLatin1(FolderOption), QString(), QStringLiteral("PATH")));
}

// The option name an argument names ("--foo=1" and "-foo" name "foo"); empty for anything
// that is not an option.
QString OptionName(const QString& argument) {
    // A lone "-" is too short to name an option, and "--" only ends the option list.
    if (argument.size() < 2 || argument == QLatin1String("--") || !argument.startsWith(u'-'))
        return {};
    const qsizetype dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
    // With no "=" present, section() returns the whole text: "--delay=5" and "-delay" both give
    // "delay".
    return argument.mid(dashes).section(u'=', 0, 0);
}

// The argument, as written up to any "=", that names the option `name`.
QString WrittenOption(const QStringList& arguments, const QString& name) {
    // Starts after the program's name. The loop stops at "--" because the parser takes everything
    // behind it as bare words, so an unknown option cannot come from there.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        // The parser reports names without dashes. Finding the argument again lets the message
        // quote what was typed: "-foo=1" is shown as "-foo", not "--foo".
        if (OptionName(argument) == name)
            return argument.section(u'=', 0, 0);
    }
    return QStringLiteral("--") + name;
}

// The default status 1 covers bad values and misuse; only an unknown option passes another one.
StartRequest Failure(const QString& text, int status = 1) {
    StartRequest request;
    request.mode = StartMode::Error;
    request.error = QStringLiteral("pelorix: ") + text;
    request.exitStatus = status;
    return request;
}

} // namespace

std::optional<quint32> ParseWindowId(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    // "0x1A" gives 26. A bare "0x" leaves no digits, so ok stays false and the text is refused
    // below.
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = trimmed.mid(2);
        // toULongLong would also take a sign, blanks or a second "0x" after the prefix.
        const bool hexOnly = std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        if (!digits.isEmpty() && hexOnly)
            value = digits.toULongLong(&ok, 16);
    } else if (!trimmed.isEmpty() && trimmed.front().isDigit()) {
        // The leading digit keeps out signs, which the conversion itself would accept. Leading
        // zeros do not mean octal: "010" is 10.
        value = trimmed.toULongLong(&ok, 10);
    }
    // A number too long for 64 bits has already cleared ok; this also drops 0 and whatever would
    // be cut by the cast, so 0xFFFFFFFF passes and 0x100000000 does not.
    if (!ok || value == 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<quint32>(value);
}

namespace {

StartRequest ParseArguments(const QStringList& arguments, const QString& xscreensaverWindow) {
    // The desktop's rule, to the letter: the whole argument text, upper-cased, is "/C".
    if (arguments.mid(1).join(u' ').trimmed().toUpper() == QLatin1String("/C")) {
        StartRequest request;
        request.mode = StartMode::Setup;
        return request;
    }

    QCommandLineParser parser;
    AddOptions(parser);
    const bool parsed = parser.parse(arguments);
    // A mistyped option must not start a show (a locked one, with protection on).
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return Failure(QStringLiteral("unknown option '%1' (see pelorix --help)")
                           .arg(WrittenOption(arguments, unknown.first())),
                       UnknownOptionStatus);
    if (!parsed) {
        QString text = parser.errorText();
        if (text.endsWith(u'.'))
            text.chop(1);
        return Failure(text + QStringLiteral(" (see pelorix --help)"));
    }

    StartRequest request;
    if (parser.isSet(HelpName)) {
        request.mode = StartMode::Help;
        return request;
    }
    if (parser.isSet(VersionName)) {
        request.mode = StartMode::Version;
        return request;
    }
    if (parser.isSet(SetupName)) {
        request.mode = StartMode::Setup; // as "/C"
        return request;
    }

    for (const auto& option : OverrideOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok || value < option.low || value > option.high)
            return Failure(QStringLiteral("--%1 needs a whole number from %2 to %3, not '%4'")
                               .arg(name)
                               .arg(option.low)
                               .arg(option.high)
                               .arg(text));
        request.overrides.*option.field = static_cast<qint16>(value);
    }
    for (const auto& option : SwitchOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name))
            continue;
        const QString text = parser.value(name);
        std::optional<QString>& field = request.overrides.*option.field;
        for (const char* value : {"True", "False"})
            if (text.compare(QLatin1String(value), Qt::CaseInsensitive) == 0)
                field = QString::fromLatin1(value);
        if (!field)
            return Failure(QStringLiteral("--%1 needs True or False, not '%2'").arg(name, text));
    }
    const QString folderName = QString::fromLatin1(FolderOption);
    if (parser.isSet(folderName)) {
        // Taken as one argument whatever it holds: it only ever names a folder to read.
        const QString folder = parser.value(folderName);
        if (folder.trimmed().isEmpty())
            return Failure(QStringLiteral("--%1 needs a folder").arg(folderName));
        request.overrides.imageDir = folder;
    }

    if (parser.isSet(WindowIdName)) {
        const QString text = parser.value(WindowIdName);
        const auto id = ParseWindowId(text);
        if (!id)
            return Failure(QStringLiteral("--window-id '%1' is not a window id "
                                          "(a decimal number or 0x followed by hex digits)")
                               .arg(text));
        request.mode = StartMode::Embedded;
        request.windowId = *id;
        return request;
    }
    // The daemon names its window in the environment and starts its hacks with --root; a hack
    // started without --root under the daemon must still draw in the daemon's window, never
    // open a window of its own over it.
    if (!xscreensaverWindow.trimmed().isEmpty()) {
        const auto id = ParseWindowId(xscreensaverWindow);
        if (!id)
            return Failure(QStringLiteral("XSCREENSAVER_WINDOW '%1' is not a window id "
                                          "(a decimal number or 0x followed by hex digits)")
                               .arg(xscreensaverWindow));
        request.mode = StartMode::Embedded;
        request.windowId = *id;
        return request;
    }
    if (parser.isSet(RootName)) {
        request.mode = StartMode::Embedded;
        request.root = true;
    }
    return request;
}

} // namespace

StartRequest ParseCommandLine(const QStringList& arguments, const QString& xscreensaverWindow) {
    QStringList given = arguments;
    // -1 means no lock channel, which is why a negative descriptor is refused below.
    int lockChannel = -1;
    const QLatin1String lockChild(LockChildOption);
    // Recognised only directly after the program's name. Further along it is left to
    // ParseArguments, where no such option is registered.
    if (given.size() > 1 && given[1].startsWith(lockChild)) {
        bool ok = false;
        lockChannel = given[1].mid(lockChild.size()).toInt(&ok, 10);
        if (!ok || lockChannel < 0)
            return Failure(QStringLiteral("%1 needs a descriptor number, not '%2'")
                               .arg(lockChild, given[1].mid(lockChild.size())));
        // The parser must not see this option, or it would report it as unknown.
        given.removeAt(1);
    }
    StartRequest request = ParseArguments(given, xscreensaverWindow);
    // Can only be tested once the mode is known. Under a daemon's window even an otherwise empty
    // command line becomes Embedded and is refused here, while an Error passes through so that its
    // own message is kept.
    if (lockChannel >= 0 && request.mode != StartMode::Show && request.mode != StartMode::Error)
        return Failure(QStringLiteral("the lock's child plays the full-screen show only"));
    // Taken from the list without the lock-child option, so a process that hands these arguments
    // on does not pass an old descriptor along.
    request.arguments = given.mid(1);
    request.lockChannel = request.mode == StartMode::Error ? -1 : lockChannel;
    return request;
}

QString UsageText() {
    QString text =
        QStringLiteral("Usage: pelorix [/C | --setup | --root | --window-id ID] [OPTION...]\n"
                       "A slide-show screen saver.\n"
                       "\n"
                       "  (no argument)       play the show on the whole screen\n"
                       "  /C, --setup         open the setup dialog\n"
                       "  --root              play inside the screen-saver daemon's window\n"
                       "                      (XSCREENSAVER_WINDOW), or on the root window\n"
                       "  --window-id ID      play inside the window ID (decimal or 0x hex)\n");
    for (const auto& option : OverrideOptions) {
        const QString left =
            QStringLiteral("  --%1 %2")
                .arg(QString::fromLatin1(option.name), QString::fromLatin1(option.valueName));
        text += left.leftJustified(22) + QStringLiteral("%1, %2 to %3, for this run only\n")
                                             .arg(QString::fromLatin1(option.description))
                                             .arg(option.low)
                                             .arg(option.high);
    }
    for (const auto& option : SwitchOptions) {
        const QString left = QStringLiteral("  --%1 BOOL ").arg(QString::fromLatin1(option.name));
        text += left.leftJustified(22) + QStringLiteral("True: %1, for this run only\n")
                                             .arg(QString::fromLatin1(option.description));
    }
    text +=
        QStringLiteral("  --folder PATH       the pictures of the folder PATH (or of the folder\n"
                       "                      of the file PATH), for this run only\n"
                       "  --help              show this text\n"
                       "  --version           show the version\n"
                       "\n"
                       "See pelorix(1) for the settings file and idle daemons.\n");
    return text;
}

QString VersionText() {
    // The version macro must expand to a plain string literal, since it is joined with its
    // neighbours at compile time.
    return QStringLiteral("pelorix " PELORIX_VERSION "\n");
}

} // namespace pelorix
