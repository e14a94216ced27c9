#include "settings/settings.h"

#include "forms/messagebox.h"
#include "runtime/profile.h"
#include "runtime/runtime_error.h"
#include "runtime/traps.h"
#include "settings/globals.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>
#include <map>

namespace pelorix {

namespace {

constexpr int ReadBufferSize = 128;
constexpr int DigitsPerCharacter = 3;

QString Read(const char* key, const QString& missing = QString()) {
    QString value;
    GetPrivateProfileString(QLatin1String(SettingsSection), QLatin1String(key), missing, value,
                            ReadBufferSize, SettingsFilePath());
    return value;
}

bool KeepFromOthers(const QString& fileName) {
    QFile file(fileName);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions now = file.permissions();
    return !(now & others) || file.setPermissions(now & ~others);
}

bool Write(const char* key, const QString& value) {
    return WritePrivateProfileString(QLatin1String(SettingsSection), QLatin1String(key), value,
                                     SettingsFilePath());
}

// The digit form holds each character's code in three digits; the clear text lives only
// until it is hashed.
PasswordRecord ReadDigitForm(const QString& value, int iterations) {
    QString clear;
    for (qsizetype at = 0; at < value.size(); at += DigitsPerCharacter) {
        const QString group = value.mid(at, DigitsPerCharacter);
        const qint16 code = ToInteger16(group);
        if (code < 0 || code > 255)
            Raise(ErrIllegalFunctionCall);
        if (group.size() == DigitsPerCharacter)
            clear += QChar(static_cast<char16_t>(code));
    }
    PasswordRecord record = PasswordRecord::make(clear, iterations);
    clear.fill(QChar(0));
    return record;
}

// The keys in the order they are read. A number is replaced by its default whenever the load
// fails; a text keeps what was read.
enum class KeyKind { Text, Record, Number };
struct SettingKey {
    const char* name;
    KeyKind kind;
    void (*store)(const QString& value);
};

const SettingKey ReadOrder[] = {
    {"ImageDir", KeyKind::Text, [](const QString& v) { imageDir = v; }},
    // Read before any key that can fail, so a damaged number never turns it off.
    {"RandomEffect", KeyKind::Text, [](const QString& v) { randomEffect = v; }},
    {"FitScreen", KeyKind::Text, [](const QString& v) { fitScreen = v; }},
    {"LoginPassword", KeyKind::Text, [](const QString& v) { loginPassword = v; }},
    {"PanZoom", KeyKind::Text, [](const QString& v) { panZoom = v; }},
    {"PlayLength", KeyKind::Record, [](const QString& v) { password = ParsePlayLength(v); }},
    {"PwdEnabled", KeyKind::Text, [](const QString& v) { pwdEnabled = v; }},
    {"PwdMessage1", KeyKind::Text, [](const QString& v) { pwdMessage1 = v; }},
    {"PwdMessage2", KeyKind::Text, [](const QString& v) { pwdMessage2 = v; }},
    {"TmrSpeed", KeyKind::Number, [](const QString& v) { tmrSpeed = ToInteger16(v); }},
    {"EffectNum", KeyKind::Number, [](const QString& v) { effectNum = ToInteger16(v); }},
    {"EffSpeed", KeyKind::Number, [](const QString& v) { effSpeed = ToInteger16(v); }},
    {"EffGrain", KeyKind::Number, [](const QString& v) { effGrain = ToInteger16(v); }},
};

// The text the end-of-run save writes under a key, from the globals.
QString WrittenValue(const QString& key) {
    if (key == QLatin1String("PlayLength"))
        return password.encoded();
    if (key == QLatin1String("PwdEnabled"))
        return pwdEnabled;
    if (key == QLatin1String("PwdMessage1"))
        return pwdMessage1;
    if (key == QLatin1String("PwdMessage2"))
        return pwdMessage2;
    if (key == QLatin1String("TmrSpeed"))
        return QString::number(tmrSpeed);
    if (key == QLatin1String("EffectNum"))
        return QString::number(effectNum);
    if (key == QLatin1String("EffGrain"))
        return QString::number(effGrain);
    return QString::number(effSpeed);
}

// After a failed load: the file's values that this run did not take up (keys never read, a
// damaged password record, numbers read but replaced by their defaults), each with what the
// save would write in its place. The save leaves such a value alone unless the run changed
// the setting, so one bad value never erases the others.
std::map<QString, QString>& KeptInFile() {
    static std::map<QString, QString> kept;
    return kept;
}

// The folder as the file keeps it: without the trailing "/" the start-up adds again.
QString StoredFolder(const QString& folder) {
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

void FallBackToDefaults() {
    MsgBox(QStringLiteral("Error ") + QString::number(Err().number) +
               QStringLiteral(" loading PELORIX.INI.  Options will be set to default values."),
           MbPlain);
    tmrSpeed = 300;
    effSpeed = 10;
    effGrain = 10;
    effectNum = 0;
    imageDir = appPath;
}

void AfterFailedLoad(int failedAt) {
    const auto indexOf = [](const char* name) {
        for (int at = 0; at < int(std::size(ReadOrder)); ++at)
            if (qstrcmp(ReadOrder[at].name, name) == 0)
                return at;
        return -1;
    };
    const auto notTakenUp = [failedAt](int at) {
        const SettingKey& key = ReadOrder[at];
        if (at > failedAt)
            return true; // never read
        if (at == failedAt)
            return key.kind == KeyKind::Record; // a bad number is replaced by its default
        return key.kind == KeyKind::Number;     // read, then replaced by its default
    };
    // Protection is honoured whatever failed before it, and a damaged record opens nothing.
    Guarded([&] {
        if (indexOf("PwdEnabled") > failedAt)
            pwdEnabled = Read("PwdEnabled");
        if (ReadOrder[failedAt].kind == KeyKind::Record)
            password = PasswordRecord::unreadable(Read(ReadOrder[failedAt].name));
    });
    Guarded(FallBackToDefaults);
    Guarded([&] {
        for (int at = 0; at < int(std::size(ReadOrder)); ++at) {
            const QString name = QLatin1String(ReadOrder[at].name);
            // PwdEnabled is read now; the folder and the switches are written only once the
            // setup sets them.
            if (at == indexOf("PwdEnabled") || at == indexOf("ImageDir") ||
                at == indexOf("RandomEffect") || at == indexOf("FitScreen") ||
                at == indexOf("LoginPassword") || at == indexOf("PanZoom"))
                continue;
            if (notTakenUp(at) && !Read(ReadOrder[at].name).isEmpty())
                KeptInFile()[name] = WrittenValue(name);
        }
    });
}

} // namespace

QString settingsFolder;

QString SettingsFilePath() {
    return (settingsFolder.isEmpty() ? appPath : settingsFolder) + QLatin1String(SettingsFileName);
}

PasswordRecord ParsePlayLength(const QString& value, int iterations) {
    if (value.isEmpty())
        return PasswordRecord::empty();
    if (const auto hashed = PasswordRecord::fromHashed(value))
        return *hashed;
    return ReadDigitForm(value, iterations);
}

qint16 ToInteger16(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^([+-]?)(?:([0-9]+)(?:\\.([0-9]*))?|\\.([0-9]+))$"));
    const QRegularExpressionMatch m = number.match(text.trimmed());
    if (!m.hasMatch())
        Raise(ErrTypeMismatch);
    const bool negative = m.captured(1) == QLatin1String("-");
    QString whole = m.captured(2);
    const QString fraction = m.hasCaptured(3) ? m.captured(3) : m.captured(4);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 6)
        Raise(ErrOverflow);
    qint32 magnitude = whole.isEmpty() ? 0 : whole.toInt();
    // Round half to even on the digits themselves, so no binary fraction can tip a half.
    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        const bool restNonZero = std::any_of(fraction.begin() + 1, fraction.end(),
                                             [](QChar c) { return c != QLatin1Char('0'); });
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && restNonZero) ||
            (first == QLatin1Char('5') && magnitude % 2 == 1))
            ++magnitude;
    }
    const qint32 value = negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767)
        Raise(ErrOverflow);
    return static_cast<qint16>(value);
}

bool ProtectionInFile() {
    try {
        return Read("PwdEnabled") == QLatin1String("True");
    } catch (...) {
        return true; // not even that could be read: the safe side
    }
}

PasswordRecord RecordInFile() {
    QString value;
    try {
        value = Read("PlayLength");
        return ParsePlayLength(value);
    } catch (...) {
        return PasswordRecord::unreadable(value);
    }
}

bool LoginPasswordInFile() {
    try {
        return Read("LoginPassword").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    } catch (...) {
        return false; // the own password then, which the record decides
    }
}

void ForgetLoadedFile() {
    KeptInFile().clear();
}

void LoadSettings() {
    ForgetLoadedFile();
    int at = 0;
    try {
        for (; at < int(std::size(ReadOrder)); ++at)
            ReadOrder[at].store(Read(ReadOrder[at].name));
    } catch (...) {
        SetErrFromCurrentException();
        AfterFailedLoad(at);
    }
}

void SaveSettings() {
    // A file installed readable by everyone keeps its mode on every write; before it holds a
    // password hash, only its owner may read it.
    bool ok = password.isEmpty() || KeepFromOthers(SettingsFilePath());
    // The keys are written in one replacement of the file: the program ends as soon as its
    // last window has gone, not after a flush to the disk for every key.
    ProfileWriteBatch batch(SettingsFilePath());
    // Every key is tried even after a failure, and the failure is reported once.
    // EffSpeed is written as well, or every later start would fail to load at that key.
    for (const char* key : {"PlayLength", "PwdEnabled", "PwdMessage1", "PwdMessage2", "TmrSpeed",
                            "EffectNum", "EffGrain", "EffSpeed"}) {
        const QString value = WrittenValue(QLatin1String(key));
        const auto kept = KeptInFile().find(QLatin1String(key));
        if (kept != KeptInFile().end() && kept->second == value)
            continue; // the file's own value, which this run neither read nor changed
        ok = Write(key, value) && ok;
    }
    // A file without the key keeps it absent until the setup dialog sets it (the stage then
    // fits the screen).
    if (!randomEffect.isEmpty())
        ok = Write("RandomEffect", randomEffect) && ok;
    if (!fitScreen.isEmpty())
        ok = Write("FitScreen", fitScreen) && ok;
    if (!loginPassword.isEmpty())
        ok = Write("LoginPassword", loginPassword) && ok;
    if (!panZoom.isEmpty())
        ok = Write("PanZoom", panZoom) && ok;
    // Only a folder chosen in the setup dialog: a file that names its own folder (or none,
    // for the program's folder) keeps that text.
    if (imageDirChanged)
        ok = Write("ImageDir", StoredFolder(imageDir)) && ok;
    ok = batch.commit() && ok;
    if (!ok)
        Raise(ErrPathFileAccess);
}

} // namespace pelorix
