// The command-line parser on any arguments a desktop, a daemon or a user can give. The input
// is NUL-separated: first the XSCREENSAVER_WINDOW value, then the arguments after the program
// name. The request must hold together: setup exactly for "/C", overrides only in their
// ranges, switches only True or False, a folder only as one whole argument, a window only for
// the embedded show, the daemon's window never ignored, an error with its text; and a window
// id is taken exactly in the forms the daemon writes.
#include "fuzz_check.h"

#include "integration/command_line.h"

#include <algorithm>
#include <optional>

using namespace pelorix;

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int HexValue(QChar c) {
    if (IsAsciiDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// A window id as the daemon and xwininfo print it: decimal digits, or "0x" and hex digits;
// blanks around it are allowed; 0 and values beyond 32 bits are no window.
std::optional<quint32> ExpectedWindowId(const QString& text) {
    const QString t = text.trimmed();
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? t.mid(2) : t;
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = hex ? HexValue(c) : (IsAsciiDigit(c) ? c.unicode() - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<quint64>(d);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (value == 0)
        return std::nullopt;
    return static_cast<quint32>(value);
}

bool SameRequest(const StartRequest& a, const StartRequest& b) {
    return a.mode == b.mode && a.windowId == b.windowId && a.root == b.root &&
           a.overrides == b.overrides && a.error == b.error;
}

void CheckRequest(const QStringList& arguments, const QString& daemonWindow) {
    const StartRequest request = ParseCommandLine(arguments, daemonWindow);
    FUZZ_CHECK(SameRequest(request, ParseCommandLine(arguments, daemonWindow)));

    const bool setup = arguments.mid(1).join(u' ').trimmed().toUpper() == QLatin1String("/C");
    FUZZ_CHECK((request.mode == StartMode::Setup) == setup);
    FUZZ_CHECK((request.mode == StartMode::Error) == !request.error.isEmpty());
    if (request.mode == StartMode::Error)
        FUZZ_CHECK(request.error.startsWith(QLatin1String("pelorix: ")));

    // Overrides only for a show, each from its own option and inside its range.
    if (request.mode != StartMode::Show && request.mode != StartMode::Embedded)
        FUZZ_CHECK(request.overrides.isEmpty());
    for (const OverrideOption& option : OverrideOptions) {
        const std::optional<qint16>& value = request.overrides.*option.field;
        if (!value)
            continue;
        FUZZ_CHECK(*value >= option.low && *value <= option.high);
        FUZZ_CHECK(arguments.join(u' ').contains(QLatin1String(option.name)));
    }
    for (const SwitchOption& option : SwitchOptions) {
        const std::optional<QString>& value = request.overrides.*option.field;
        if (!value)
            continue;
        FUZZ_CHECK(*value == QLatin1String("True") || *value == QLatin1String("False"));
        FUZZ_CHECK(arguments.join(u' ').contains(QLatin1String(option.name)));
    }
    // The folder is one argument, taken whole: an argument of its own or the rest of one after
    // "=".
    if (const std::optional<QString>& folder = request.overrides.imageDir) {
        FUZZ_CHECK(!folder->trimmed().isEmpty());
        const bool whole = std::any_of(arguments.cbegin(), arguments.cend(), [&](const QString& a) {
            return a == *folder || a.endsWith(QLatin1Char('=') + *folder);
        });
        FUZZ_CHECK(whole);
    }

    if (request.mode == StartMode::Embedded) {
        FUZZ_CHECK(request.root != (request.windowId != 0));
    } else {
        FUZZ_CHECK(request.windowId == 0 && !request.root);
    }
    // Under the daemon a show never opens a window of its own over the daemon's.
    if (request.mode == StartMode::Show)
        FUZZ_CHECK(daemonWindow.trimmed().isEmpty());
    if (request.mode == StartMode::Embedded && !request.root &&
        !arguments.join(u' ').contains(QLatin1String("window-id")))
        FUZZ_CHECK(ExpectedWindowId(daemonWindow) == request.windowId);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> fields = fuzz::Bytes(data, size).split('\0');
    const QString daemonWindow = QString::fromUtf8(fields[0]);
    QStringList arguments{QStringLiteral("pelorix")};
    for (qsizetype i = 1; i < fields.size(); ++i)
        arguments.append(QString::fromUtf8(fields[i]));

    CheckRequest(arguments, daemonWindow);
    // The daemon's variable unset is the empty text.
    CheckRequest(arguments, QString());
    for (const QString& text : arguments)
        FUZZ_CHECK(ParseWindowId(text) == ExpectedWindowId(text));
    FUZZ_CHECK(ParseWindowId(daemonWindow) == ExpectedWindowId(daemonWindow));
    return 0;
}
