// The profile file's reader and writer on hostile files. The input's first four lines are the
// section, the key, the value and the read buffer's size; the rest is the file. A write must
// keep every line but the one of its key byte for byte, read back as written, and leave every
// other key's value as it was; the file functions must do what the in-memory ones do.
#include "fuzz_check.h"

#include "runtime/profile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace pelorix;

namespace {

// The program's own section and key names are plain words; names with brackets, equals signs
// or a leading semicolon cannot be written as one key line in any profile file.
QString PlainName(const QByteArray& raw) {
    QString name;
    for (char c : raw) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == ' ' || c == '_' || c == '.' || c == '-')
            name += QLatin1Char(c);
    }
    return name;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(QByteArray v) {
    while (!v.isEmpty() && IsBlank(v.front()))
        v.remove(0, 1);
    while (!v.isEmpty() && IsBlank(v.back()))
        v.chop(1);
    return v;
}

// The value as a read gives it back: one line (a line break becomes a blank), no blanks around.
QByteArray AsReadBack(QString value) {
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return TrimBlanks(value.toUtf8());
}

bool SameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Every (section, key) pair the file seems to hold, read loosely: any pair will do as a probe,
// the module's own parse decides what it means.
QList<QPair<QString, QString>> ProbePairs(const QByteArray& text) {
    QList<QPair<QString, QString>> pairs;
    QString section;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray t = TrimBlanks(line);
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            section = QString::fromUtf8(close < 0 ? t.mid(1) : t.mid(1, close - 1));
        } else if (const qsizetype eq = t.indexOf('='); eq >= 0) {
            pairs.append({section, QString::fromUtf8(t.left(eq))});
        }
        if (pairs.size() >= 24)
            break;
    }
    return pairs;
}

// The bytes a write replaced lie inside one line, after that line's equals sign: every other
// line, and that line's name, stay as they were.
void CheckOnlyTheValueChanged(const QByteArray& before, const QByteArray& after) {
    const qsizetype n = before.size(), m = after.size();
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix &&
           before[n - 1 - suffix] == after[m - 1 - suffix])
        ++suffix;
    const QByteArray removed = before.mid(prefix, n - prefix - suffix);
    if (removed.isEmpty())
        return; // lines were only added
    FUZZ_CHECK(!removed.contains('\n'));
    const qsizetype lineStart = prefix == 0 ? 0 : before.lastIndexOf('\n', prefix - 1) + 1;
    FUZZ_CHECK(before.mid(lineStart, prefix - lineStart).contains('='));
}

// A character count as the read buffer counts it: a surrogate pair is one character.
int Characters(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()))
            ++count;
    }
    return count;
}

QTemporaryDir* folder = nullptr;

void CheckFileFunctions(const QByteArray& text, const QString& section, const QString& key,
                        const QString& value, int bufferSize, const QByteArray& expectedFile,
                        const QByteArray& expectedValue) {
    const QString path = folder->filePath(QStringLiteral("PELORIX.ini"));
    QFile::remove(path);
    if (!text.isEmpty()) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(text) == text.size());
    }
    FUZZ_CHECK(WritePrivateProfileString(section, key, value, path));
    QFile written(path);
    FUZZ_CHECK(written.open(QIODevice::ReadOnly));
    FUZZ_CHECK(written.readAll() == expectedFile);
    if (text.isEmpty()) // a new file holds the password hash: its owner's alone
        FUZZ_CHECK(written.permissions() ==
                   (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));

    QString out = QStringLiteral("junk");
    const int copied = GetPrivateProfileString(section, key, QString(), out, bufferSize, path);
    const QString whole = QString::fromUtf8(expectedValue);
    FUZZ_CHECK(copied == std::min(std::max(bufferSize - 1, 0), Characters(whole)));
    FUZZ_CHECK(Characters(out) == copied);
    FUZZ_CHECK(whole.left(out.size()) == out); // startsWith tells a null text from an empty one
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder =
        new QTemporaryDir(fuzz::ScratchFolder() + QStringLiteral("/pelorix-fuzz-profile-XXXXXX"));
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray text = fuzz::Bytes(data, size);
    const QList<QByteArray> header = fuzz::HeaderLines(text, 4);
    const QString section = PlainName(header[0]);
    const QString key = PlainName(header[1]);
    const QString value = QString::fromUtf8(header[2]);
    bool sizeOk = false;
    int bufferSize = header[3].trimmed().toInt(&sizeOk);
    if (!sizeOk || bufferSize < 0 || bufferSize > 1000)
        bufferSize = 128;

    const QString unset = QStringLiteral("\x01unset");
    const QByteArray after = ProfileWriteBytes(text, section, key, value);
    const QByteArray expected = AsReadBack(value);
    FUZZ_CHECK(ProfileReadBytes(after, section, key, unset) == expected);
    CheckOnlyTheValueChanged(text, after);
    for (const auto& [s, k] : ProbePairs(text)) {
        if (SameName(s, section) && SameName(k, key))
            continue;
        FUZZ_CHECK(ProfileReadBytes(after, s, k, unset) == ProfileReadBytes(text, s, k, unset));
    }
    // Writing the value it now holds changes nothing a read can see.
    FUZZ_CHECK(ProfileReadBytes(ProfileWriteBytes(after, section, key, value), section, key,
                                unset) == expected);
    // Text that is valid UTF-8 gives the same through the QString functions.
    if (QString::fromUtf8(text).toUtf8() == text)
        FUZZ_CHECK(ProfileWrite(QString::fromUtf8(text), section, key, value).toUtf8() == after);

    CheckFileFunctions(text, section, key, value, bufferSize, after, expected);
    return 0;
}
