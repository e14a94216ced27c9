#include "startup/settings.h"

#include "platform/core/profile.h"
#include "platform/core/runtime_error.h"
#include "platform/core/traps.h"
#include "platform/messagebox.h"
#include "startup/globals.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace pelorix {

namespace {

constexpr int ReadBufferSize = 128;
constexpr int DigitsPerCharacter = 3;

QString Read(const char* key) {
    QString value;
    GetPrivateProfileString(QLatin1String(SettingsSection), QLatin1String(key), QString(), value,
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
void ReadDigitForm(const QString& value) {
    QString clear;
    for (qsizetype at = 0; at < value.size(); at += DigitsPerCharacter) {
        const QString group = value.mid(at, DigitsPerCharacter);
        const qint16 code = ToInteger16(group);
        if (code < 0 || code > 255)
            Raise(ErrIllegalFunctionCall);
        if (group.size() == DigitsPerCharacter)
            clear += QChar(static_cast<char16_t>(code));
    }
    SetPassword(clear);
    clear.fill(QChar(0));
}

void ReadPlayLength(const QString& value) {
    if (value.isEmpty()) {
        password = PasswordRecord::empty();
    } else if (const auto hashed = PasswordRecord::fromHashed(value)) {
        password = *hashed;
    } else {
        ReadDigitForm(value);
    }
}

void ReadAll() {
    imageDir = Read("ImageDir");
    // Read before any key that can fail, so a damaged number never turns it off.
    randomEffect = Read("RandomEffect");
    ReadPlayLength(Read("PlayLength"));
    pwdEnabled = Read("PwdEnabled");
    pwdMessage1 = Read("PwdMessage1");
    pwdMessage2 = Read("PwdMessage2");
    tmrSpeed = ToInteger16(Read("TmrSpeed"));
    effectNum = ToInteger16(Read("EffectNum"));
    effSpeed = ToInteger16(Read("EffSpeed"));
    effGrain = ToInteger16(Read("EffGrain"));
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

} // namespace

QString settingsFolder;

QString SettingsFilePath() {
    return (settingsFolder.isEmpty() ? appPath : settingsFolder) + QLatin1String(SettingsFileName);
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

void LoadSettings() {
    try {
        ReadAll();
    } catch (...) {
        SetErrFromCurrentException();
        Guarded(FallBackToDefaults);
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
    ok = Write("PlayLength", password.encoded()) && ok;
    ok = Write("PwdEnabled", pwdEnabled) && ok;
    ok = Write("PwdMessage1", pwdMessage1) && ok;
    ok = Write("PwdMessage2", pwdMessage2) && ok;
    ok = Write("TmrSpeed", QString::number(tmrSpeed)) && ok;
    ok = Write("EffectNum", QString::number(effectNum)) && ok;
    ok = Write("EffGrain", QString::number(effGrain)) && ok;
    // Written as well, or every later start would fail to load at this key.
    ok = Write("EffSpeed", QString::number(effSpeed)) && ok;
    // A file without the key keeps it absent until the setup dialog sets it.
    if (!randomEffect.isEmpty())
        ok = Write("RandomEffect", randomEffect) && ok;
    // Only a folder chosen in the setup dialog: a file that names its own folder (or none,
    // for the program's folder) keeps that text.
    if (imageDirChanged)
        ok = Write("ImageDir", StoredFolder(imageDir)) && ok;
    ok = batch.commit() && ok;
    if (!ok)
        Raise(ErrPathFileAccess);
}

} // namespace pelorix
