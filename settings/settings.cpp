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
#include <set>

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
    if (key == QLatin1String("EffSpeed"))
        return QString::number(effSpeed);
    if (key == QLatin1String("RandomEffect"))
        return randomEffect;
    if (key == QLatin1String("FitScreen"))
        return fitScreen;
    if (key == QLatin1String("LoginPassword"))
        return loginPassword;
    return panZoom;
}

// The keys the save writes, in order. EffSpeed is written as well, or every later start would
// fail to load at that key. A switch is written only once the run has given it a value, so a
// file without it keeps it absent until the setup dialog sets it.
struct WrittenKey {
    const char* name;
    KeyKind kind;
    bool switchKey;
};
const WrittenKey WriteOrder[] = {
    {"PlayLength", KeyKind::Record, false}, {"PwdEnabled", KeyKind::Text, false},
    {"PwdMessage1", KeyKind::Text, false},  {"PwdMessage2", KeyKind::Text, false},
    {"TmrSpeed", KeyKind::Number, false},   {"EffectNum", KeyKind::Number, false},
    {"EffGrain", KeyKind::Number, false},   {"EffSpeed", KeyKind::Number, false},
    {"RandomEffect", KeyKind::Text, true},  {"FitScreen", KeyKind::Text, true},
    {"LoginPassword", KeyKind::Text, true}, {"PanZoom", KeyKind::Text, true},
};

// What each written key stood for once the load was done: the file's text for a key the run
// took up, else the value the run holds in its place (a default, or a value left unread), and
// the values a control showed in its place. The save writes only what the run changed from
// that, so a key another run saved meanwhile keeps its value and one damaged key erases
// nothing.
struct LoadedKey {
    QString value;
    std::set<QString> shownInstead;
};
struct LoadedFile {
    bool loaded = false; // no load yet: every key is the run's own
    std::map<QString, LoadedKey> keys;
};
LoadedFile& Loaded() {
    static LoadedFile file;
    return file;
}

// Called once the load is done: `taken` holds the file's text of each key whose value the run
// holds as read.
void RememberLoadedFile(const std::map<QString, QString>& taken) {
    LoadedFile& file = Loaded();
    file.loaded = true;
    file.keys.clear();
    for (const WrittenKey& key : WriteOrder) {
        const QString name = QLatin1String(key.name);
        const auto read = taken.find(name);
        file.keys[name].value = read != taken.end() ? read->second : WrittenValue(name);
    }
}

bool ChangedByTheRun(const QString& name) {
    const LoadedFile& file = Loaded();
    const auto at = file.keys.find(name);
    if (!file.loaded || at == file.keys.end())
        return true;
    const QString now = WrittenValue(name);
    return now != at->second.value && !at->second.shownInstead.contains(now);
}

bool LoadsAsNumber(const QString& text) {
    try {
        ToInteger16(text);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// Whether the save writes the key: the run changed it, or the file has no usable value for it
// (a first run makes the whole file; a damaged number takes the run's value, or it would fail
// every start).
bool ToBeWritten(const WrittenKey& key, ProfileWriteBatch& file) {
    const QString name = QLatin1String(key.name);
    const QString section = QLatin1String(SettingsSection);
    if (key.switchKey)
        return Loaded().loaded ? ChangedByTheRun(name) : !WrittenValue(name).isEmpty();
    if (ChangedByTheRun(name) || !file.has(section, name))
        return true;
    return key.kind == KeyKind::Number && !LoadsAsNumber(file.read(section, name));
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

// After a failed load: numbers read before the failure are replaced by their defaults, so the
// run holds as read only the texts before it, PwdEnabled (read now) and a record that parsed.
void AfterFailedLoad(int failedAt, std::map<QString, QString>& taken) {
    const auto indexOf = [](const char* name) {
        for (int at = 0; at < int(std::size(ReadOrder)); ++at)
            if (qstrcmp(ReadOrder[at].name, name) == 0)
                return at;
        return -1;
    };
    for (int at = 0; at < failedAt; ++at)
        if (ReadOrder[at].kind == KeyKind::Number)
            taken.erase(QLatin1String(ReadOrder[at].name));
    // Protection is honoured whatever failed before it, and a damaged record opens nothing.
    Guarded([&] {
        if (indexOf("PwdEnabled") > failedAt) {
            pwdEnabled = Read("PwdEnabled");
            taken[QStringLiteral("PwdEnabled")] = pwdEnabled;
        }
        if (ReadOrder[failedAt].kind == KeyKind::Record)
            password = PasswordRecord::unreadable(Read(ReadOrder[failedAt].name));
    });
    Guarded(FallBackToDefaults);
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
    Loaded() = LoadedFile{};
}

void SettingShownInstead(const char* key) {
    const auto at = Loaded().keys.find(QLatin1String(key));
    if (at != Loaded().keys.end())
        at->second.shownInstead.insert(WrittenValue(QLatin1String(key)));
}

void LoadSettings() {
    ForgetLoadedFile();
    std::map<QString, QString> taken;
    int at = 0;
    try {
        for (; at < int(std::size(ReadOrder)); ++at) {
            const QString value = Read(ReadOrder[at].name);
            ReadOrder[at].store(value);
            taken[QLatin1String(ReadOrder[at].name)] = value;
        }
    } catch (...) {
        SetErrFromCurrentException();
        AfterFailedLoad(at, taken);
    }
    Guarded([&] { RememberLoadedFile(taken); });
}

void SaveSettings() {
    const QString path = SettingsFilePath();
    // The keys are written in one replacement of the file: the program ends as soon as its
    // last window has gone, not after a flush to the disk for every key.
    ProfileWriteBatch batch(path);
    // A file installed readable by everyone keeps its mode on every write; once it holds a
    // password hash, only its owner may read it.
    batch.setOwnerOnly(!password.isEmpty());
    // Every key is tried even after a failure, and the failure is reported once.
    // A key the run did not change is written with the file's own value, as it is now: the save
    // rewrites the file, and what another run saved meanwhile stays.
    bool ok = true;
    for (const WrittenKey& key : WriteOrder) {
        const QString name = QLatin1String(key.name);
        if (ToBeWritten(key, batch))
            ok = Write(key.name, WrittenValue(name)) && ok;
        else if (!key.switchKey)
            ok = Write(key.name, batch.read(QLatin1String(SettingsSection), name)) && ok;
    }
    // Only a folder chosen in the setup dialog: a file that names its own folder (or none,
    // for the program's folder) keeps that text.
    if (imageDirChanged)
        ok = Write("ImageDir", StoredFolder(imageDir)) && ok;
    ok = batch.commit() && ok;
    if (!ok)
        throw RuntimeError(ErrPathFileAccess, SaveFailureText(path, batch.errorString()));
}

QString SaveFailureText(const QString& path, const QString& reason) {
    return ErrorDescription(ErrPathFileAccess) +
           QStringLiteral(".  The settings could not be saved to %1: %2.")
               .arg(path, reason.isEmpty() ? QStringLiteral("unknown reason") : reason);
}

} // namespace pelorix
