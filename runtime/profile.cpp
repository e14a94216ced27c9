#include "profile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringView>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pelorix {

namespace {

// The file is handled as bytes so that lines the program does not own (comments, junk,
// text in other encodings) are written back exactly as they were; only names and the value
// being read or written are decoded as UTF-8.
struct Line {
    qsizetype begin = 0;    // first byte of the line's text
    qsizetype end = 0;      // one past its last byte, line ending excluded
    qsizetype nextLine = 0; // first byte of the following line
};

const QByteArray Bom("\xEF\xBB\xBF", 3);

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(QByteArrayView v) {
    qsizetype b = 0, e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b).toByteArray();
}

class Lines {
  public:
    explicit Lines(const QByteArray& text) : text_(text) {
        if (text_.startsWith(Bom))
            pos_ = Bom.size();
    }
    std::optional<Line> next() {
        if (pos_ >= text_.size())
            return std::nullopt;
        Line line;
        line.begin = pos_;
        const qsizetype nl = text_.indexOf('\n', pos_);
        line.nextLine = nl < 0 ? text_.size() : nl + 1;
        line.end = nl < 0 ? text_.size() : nl;
        if (line.end > line.begin && text_[line.end - 1] == '\r')
            --line.end;
        pos_ = line.nextLine;
        return line;
    }
    QByteArrayView view(const Line& line) const {
        return QByteArrayView(text_).sliced(line.begin, line.end - line.begin);
    }

  private:
    const QByteArray& text_;
    qsizetype pos_ = 0;
};

bool SameName(QByteArrayView raw, const QString& name) {
    return QString::fromUtf8(TrimBlanks(raw)).compare(name.trimmed(), Qt::CaseInsensitive) == 0;
}

// A section header "[name]"; blanks may stand before the bracket and around the name.
std::optional<QByteArrayView> SectionName(QByteArrayView line) {
    qsizetype b = 0;
    while (b < line.size() && IsBlank(line[b]))
        ++b;
    if (b >= line.size() || line[b] != '[')
        return std::nullopt;
    const QByteArrayView rest = line.sliced(b + 1);
    const qsizetype close = rest.indexOf(']');
    return close < 0 ? rest : rest.first(close);
}

bool IsComment(QByteArrayView line) {
    qsizetype b = 0;
    while (b < line.size() && IsBlank(line[b]))
        ++b;
    return b < line.size() && line[b] == ';';
}

// The key line "name=value" of the given name, if this is one.
bool IsKeyLine(QByteArrayView line, const QString& key) {
    if (IsComment(line))
        return false;
    const qsizetype eq = line.indexOf('=');
    return eq >= 0 && SameName(line.first(eq), key);
}

bool IsBlankLine(QByteArrayView line) {
    return TrimBlanks(line).isEmpty();
}

struct Located {
    bool sectionFound = false;
    std::optional<Line> keyLine;
    qsizetype insertAt = 0; // where a missing key goes: after the section's last non-blank line
};

Located Locate(const QByteArray& text, const QString& section, const QString& key) {
    Located found;
    Lines lines(text);
    bool inSection = false;
    while (auto line = lines.next()) {
        const QByteArrayView v = lines.view(*line);
        if (auto name = SectionName(v)) {
            if (inSection)
                break; // the first matching section ends here
            if (SameName(*name, section)) {
                inSection = true;
                found.sectionFound = true;
                found.insertAt = line->nextLine;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (IsKeyLine(v, key)) {
            found.keyLine = line;
            return found;
        }
        if (!IsBlankLine(v))
            found.insertAt = line->nextLine;
    }
    return found;
}

QByteArray LineEnding(const QByteArray& text) {
    const qsizetype nl = text.indexOf('\n');
    return nl > 0 && text[nl - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// Ends the text's last line before a line is added after it. A last line that ends in a lone
// carriage return already has half its line ending: the reader takes that CR as part of the
// ending, so only the line feed may follow, or the CR would join the line's value.
void EndLastLine(QByteArray& text, const QByteArray& eol) {
    if (text.isEmpty() || text.endsWith('\n'))
        return;
    text += text.endsWith('\r') ? QByteArrayLiteral("\n") : eol;
}

// A value is one line: a line break in it would start a line of its own in the file.
QByteArray OneLine(const QString& value) {
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.toUtf8();
}

// The first count characters (a surrogate pair is one character) and how many there were.
QString LeftChars(const QString& text, int count, int& chars) {
    qsizetype units = 0;
    chars = 0;
    while (units < text.size() && chars < count) {
        units += (text[units].isHighSurrogate() && units + 1 < text.size() &&
                  text[units + 1].isLowSurrogate())
                     ? 2
                     : 1;
        ++chars;
    }
    return text.left(units);
}

} // namespace

QByteArray ProfileReadBytes(const QByteArray& text, const QString& section, const QString& key,
                            const QString& def) {
    const Located at = Locate(text, section, key);
    if (!at.keyLine)
        return def.toUtf8();
    const QByteArrayView line =
        QByteArrayView(text).sliced(at.keyLine->begin, at.keyLine->end - at.keyLine->begin);
    return TrimBlanks(line.sliced(line.indexOf('=') + 1));
}

QByteArray ProfileWriteBytes(const QByteArray& text, const QString& section, const QString& key,
                             const QString& value) {
    const Located at = Locate(text, section, key);
    const QByteArray eol = LineEnding(text);
    const QByteArray v = OneLine(value);
    QByteArray out;
    if (at.keyLine) {
        // The name, the equals sign and the blanks around them stay as the file spells them.
        qsizetype valueAt = text.indexOf('=', at.keyLine->begin) + 1;
        while (valueAt < at.keyLine->end && IsBlank(text[valueAt]))
            ++valueAt;
        out = text.left(valueAt) + v + text.mid(at.keyLine->end);
    } else if (at.sectionFound) {
        QByteArray head = text.left(at.insertAt);
        EndLastLine(head, eol);
        out = head + key.toUtf8() + '=' + v + eol + text.mid(at.insertAt);
    } else {
        out = text;
        EndLastLine(out, eol);
        out += '[' + section.toUtf8() + ']' + eol + key.toUtf8() + '=' + v + eol;
    }
    return out;
}

QString ProfileRead(const QString& text, const QString& section, const QString& key,
                    const QString& def) {
    return QString::fromUtf8(ProfileReadBytes(text.toUtf8(), section, key, def));
}

QString ProfileWrite(const QString& text, const QString& section, const QString& key,
                     const QString& value) {
    return QString::fromUtf8(ProfileWriteBytes(text.toUtf8(), section, key, value));
}

int GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                            QString& out, int size, const QString& fileName) {
    QByteArray text;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    const QString value = QString::fromUtf8(ProfileReadBytes(text, section, key, def));
    // The buffer keeps one place for the terminating zero.
    int copied = 0;
    out = LeftChars(value, size - 1, copied);
    return copied;
}

namespace {

ProfileWriteBatch*& ActiveBatch() {
    static ProfileWriteBatch* batch = nullptr;
    return batch;
}

// The file's bytes; false when it exists and cannot be read (rewriting it would lose its other
// lines), with the system's reason in `error`.
bool ReadWhole(const QString& fileName, QByteArray& text, QString& error) {
    text.clear();
    const QFileInfo info(fileName);
    if (!info.exists())
        return true;
    if (info.isDir()) {
        error = QString::fromLocal8Bit(std::strerror(EISDIR));
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool ReplaceWhole(const QString& fileName, const QByteArray& out, bool ownerOnly, QString& error) {
    const QFileInfo info(fileName);
    QSaveFile save(fileName);
    const auto failed = [&] {
        error = save.errorString();
        save.cancelWriting();
        return false;
    };
    // Unbuffered: a write the disk has no room for fails here. Buffered, it would fail only in
    // the flush inside commit(), which Qt 6.4's QSaveFile does not count, and an empty file
    // would replace the settings.
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // The system's own word where it has one ("Permission denied", "Read-only file
        // system"), rather than Qt's sentence around the path.
        const QByteArray probe =
            QFile::encodeName(info.exists() ? info.filePath() : info.absolutePath());
        if (::access(probe.constData(), W_OK) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            save.cancelWriting();
            return false;
        }
        return failed();
    }
    // The file holds the password hash: a new one is for its owner's eyes only.
    const QFileDevice::Permissions ownerAccess = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFileDevice::Permissions perms = info.exists() ? info.permissions() : ownerAccess;
    if (ownerOnly)
        perms &= ownerAccess | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser | QFileDevice::ExeUser;
    if (!save.setPermissions(perms))
        return failed();
    if (save.write(out) != out.size() || save.error() != QFileDevice::NoError)
        return failed();
    if (!save.commit()) {
        error = save.errorString();
        return false;
    }
    return true;
}

// Two programs that change the same file one after the other each read the text the other
// wrote: the folder's lock spans a read and the replacement made from it. The folder, not the
// file, since the replacement is a new file. A holder that does not let go (a stopped process)
// delays a save by a moment, never stops it.
int LockFolderOf(const QString& fileName) {
    constexpr int LockWaitMs = 2000;
    constexpr int LockPollMs = 10;
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; waited += LockPollMs) {
        if (errno != EWOULDBLOCK || waited >= LockWaitMs) {
            ::close(fd);
            return -1;
        }
        ::usleep(LockPollMs * 1000);
    }
    return fd;
}

void UnlockFolder(int& fd) {
    if (fd >= 0)
        ::close(fd); // closing lets go of the lock
    fd = -1;
}

} // namespace

ProfileWriteBatch::ProfileWriteBatch(QString fileName) : fileName_(std::move(fileName)) {
    if (!ActiveBatch())
        ActiveBatch() = this;
}

ProfileWriteBatch::~ProfileWriteBatch() {
    if (ActiveBatch() == this)
        ActiveBatch() = nullptr;
    UnlockFolder(folderLock_);
}

bool ProfileWriteBatch::load() {
    if (!loaded_) {
        loaded_ = true;
        folderLock_ = LockFolderOf(fileName_);
        failed_ = !ReadWhole(fileName_, text_, error_);
    }
    return !failed_;
}

bool ProfileWriteBatch::has(const QString& section, const QString& key) {
    return load() && Locate(text_, section, key).keyLine.has_value();
}

QString ProfileWriteBatch::read(const QString& section, const QString& key, const QString& def) {
    if (!load())
        return def;
    return QString::fromUtf8(ProfileReadBytes(text_, section, key, def));
}

bool ProfileWriteBatch::write(const QString& section, const QString& key, const QString& value) {
    if (!load())
        return false;
    text_ = ProfileWriteBytes(text_, section, key, value);
    written_ = true;
    return true;
}

bool ProfileWriteBatch::commit() {
    if (ActiveBatch() == this)
        ActiveBatch() = nullptr; // later writes go to the file itself
    const auto done = [this](bool ok) {
        UnlockFolder(folderLock_);
        return ok;
    };
    if (failed_)
        return done(false);
    if (!written_)
        return done(true);
    written_ = false;
    return done(ReplaceWhole(fileName_, text_, ownerOnly_, error_));
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName) {
    if (ProfileWriteBatch* batch = ActiveBatch(); batch && batch->fileName_ == fileName)
        return batch->write(section, key, value);
    ProfileWriteBatch one(fileName);
    return one.write(section, key, value) && one.commit();
}

} // namespace pelorix
