// The settings file: numeric conversion, the digit form, the load-failure path and the writes.
#include "forms/messagebox.h"
#include "runtime/profile.h"
#include "runtime/runtime_error.h"
#include "settings/globals.h"
#include "settings/settings.h"
#include "settings/shared_routines.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <optional>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelorix;

namespace {

const QByteArray Complete("[PELORIX]\n"
                          "ImageDir=pics\n"
                          "PlayLength=\n"
                          "PwdEnabled=True\n"
                          "PwdMessage1=m1\n"
                          "PwdMessage2=m2\n"
                          "TmrSpeed= 7 \n"
                          "EffectNum=22\n"
                          "EffSpeed=4\n"
                          "EffGrain=3\n"
                          "FitScreen=True\n");

QByteArray With(const char* key, const QString& value, const QByteArray& text = Complete) {
    return ProfileWriteBytes(text, QStringLiteral("PELORIX"), QLatin1String(key), value);
}

QByteArray Without(const char* key) {
    QByteArray text = Complete;
    const QByteArray line = QByteArray(key) + '=';
    const qsizetype at = text.indexOf(line);
    return text.remove(at, text.indexOf('\n', at) - at + 1);
}

const QRegularExpression
    WrittenForm(QStringLiteral("^pbkdf2-sha256\\$100000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));

constexpr int NoFile = -1; // error column: a case without any settings file

// A tmpfs of a few pages mounted on a folder while it lives; `mounted` is false without root.
struct SmallMount {
    QByteArray at;
    bool mounted = false;
    explicit SmallMount(const QString& folder) : at(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        mounted = ::mount("tmpfs", at.constData(), "tmpfs", 0, "size=16k") == 0;
    }
    ~SmallMount() {
        if (mounted)
            ::umount2(at.constData(), MNT_DETACH);
    }
    // Takes every free block.
    void fill() {
        const int fd = ::open((at + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const char byte = 'f';
        while (fd >= 0 && ::write(fd, &byte, 1) == 1) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    bool makeReadOnly() {
        return ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QList<MsgBoxCall> boxes_;

    QString file() const { return dir_.filePath(QStringLiteral("PELORIX.ini")); }
    void writeFile(const QByteArray& text) {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray readFile() {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString value(const char* key) {
        return QString::fromUtf8(
            ProfileReadBytes(readFile(), QStringLiteral("PELORIX"), QLatin1String(key), "<none>"));
    }

  private slots:
    void initTestCase() {
        SetMsgBoxHook([this](const MsgBoxCall& call) { boxes_.append(call); });
    }
    void init() {
        ResetGlobals();
        QFile::remove(file());
        appPath = dir_.path() + QLatin1Char('/');
        boxes_.clear();
    }

    void toInteger16_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("error");
        const struct {
            const char* text;
            int value;
            int error;
        } rows[] = {
            {"7", 7, 0},
            {" 7 ", 7, 0},
            {"\t7", 7, 0},
            {"+7", 7, 0},
            {"-7", -7, 0},
            {"007", 7, 0},
            {"2.5", 2, 0},
            {"3.5", 4, 0},
            {"-2.5", -2, 0},
            {"-3.5", -4, 0},
            {"0.5", 0, 0},
            {"1.5", 2, 0},
            {"2.51", 3, 0},
            {"2.4999", 2, 0},
            {"2.50000001", 3, 0},
            {".5", 0, 0},
            {"5.", 5, 0},
            {"-0.4", 0, 0},
            {"32767", 32767, 0},
            {"-32768", -32768, 0},
            {"32767.4", 32767, 0},
            {"-32768.5", -32768, 0},
            {"000000000032767", 32767, 0},
            {"32767.5", 0, 6},
            {"32768", 0, 6},
            {"40000", 0, 6},
            {"-32768.51", 0, 6},
            {"-40000", 0, 6},
            {"99999999999999999999", 0, 6},
            {"", 0, 13},
            {"  ", 0, 13},
            {"abc", 0, 13},
            {"7a", 0, 13},
            {"1e3", 0, 13},
            {"0x10", 0, 13},
            {"&H10", 0, 13},
            {"1,5", 0, 13},
            {"--1", 0, 13},
            {"+", 0, 13},
            {".", 0, 13},
            {"- 1", 0, 13},
            {"1 2", 0, 13},
            {"\xD9\xA5", 0, 13},
        };
        for (const auto& r : rows)
            QTest::newRow(r.text[0] ? r.text : "(empty)")
                << QString::fromUtf8(r.text) << r.value << r.error;
    }
    void toInteger16() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(int, error);
        try {
            const int got = ToInteger16(text);
            QCOMPARE(0, error);
            QCOMPARE(got, value);
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number(), error);
        }
    }

    // What a load leaves behind, error or not. Fallback values win over what was read.
    void load_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("error");
        QTest::addColumn<QList<int>>("numbers"); // tmrSpeed, effectNum, effSpeed, effGrain
        QTest::addColumn<QString>("imageDir");   // "<app>" for appPath
        QTest::addColumn<QString>("pwdEnabled");
        QTest::newRow("complete") << Complete << 0 << QList<int>{7, 22, 4, 3} << "pics"
                                  << "True";
        QTest::newRow("no file") << QByteArray() << NoFile << QList<int>{300, 0, 10, 10} << "<app>"
                                 << "";
        QTest::newRow("overflow keeps texts read")
            << With("EffectNum", "40000") << 6 << QList<int>{300, 0, 10, 10} << "<app>"
            << "True";
        QTest::newRow("no EffSpeed")
            << Without("EffSpeed") << 13 << QList<int>{300, 0, 10, 10} << "<app>"
            << "True";
        QTest::newRow("letters") << With("EffGrain", "abc") << 13 << QList<int>{300, 0, 10, 10}
                                 << "<app>"
                                 << "True";
        // Protection is honoured even when the record before it cannot be read.
        QTest::newRow("digit group not a number")
            << With("PlayLength", "06A") << 13 << QList<int>{300, 0, 10, 10} << "<app>"
            << "True";
        QTest::newRow("digit group above 255")
            << With("PlayLength", "256") << 5 << QList<int>{300, 0, 10, 10} << "<app>"
            << "True";
        QTest::newRow("small-letter true is kept as read")
            << With("PwdEnabled", "true") << 0 << QList<int>{7, 22, 4, 3} << "pics"
            << "true";
        QTest::newRow("CRLF, BOM, junk, duplicates")
            << QByteArray("\xEF\xBB\xBF\x01\xff\r\n") +
                   QByteArray(Complete)
                       .replace("\n", "\r\n")
                       .replace("[PELORIX]\r\n", "[pelorix]\r\nTMRSPEED=8\r\n") +
                   "[PELORIX]\r\nEffGrain=1\r\n"
            << 0 << QList<int>{8, 22, 4, 3} << "pics"
            << "True";
        QTest::newRow("no section")
            << Complete.mid(10) << 13 << QList<int>{300, 0, 10, 10} << "<app>"
            << "";
    }
    void load() {
        QFETCH(QByteArray, text);
        QFETCH(int, error);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, imageDir);
        QFETCH(QString, pwdEnabled);
        if (error != NoFile)
            writeFile(text);
        LoadSettings();
        if (error == 0) {
            QCOMPARE(boxes_.size(), 0);
        } else {
            QCOMPARE(boxes_.size(), 1);
            QCOMPARE(boxes_[0].text,
                     QStringLiteral("Error %1 loading PELORIX.INI.  Options will be set to default "
                                    "values.")
                         .arg(error == NoFile ? 13 : error));
            QCOMPARE(boxes_[0].style, MbPlain);
            QCOMPARE(boxes_[0].title, QStringLiteral("Pelorix"));
        }
        QCOMPARE((QList<int>{tmrSpeed, effectNum, effSpeed, effGrain}), numbers);
        QCOMPARE(pelorix::imageDir, imageDir == QLatin1String("<app>") ? appPath : imageDir);
        QCOMPARE(pelorix::pwdEnabled, pwdEnabled);
    }

    // The stage fits the screen unless the file says "False"; a key damaged further on does
    // not lose the setting, and a file without the key keeps it absent.
    void fitScreenSetting_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QString>("written");
        QTest::newRow("missing: fits") << Without("FitScreen") << "" << true << "<none>";
        QTest::newRow("False") << With("FitScreen", "False") << "False" << false << "False";
        QTest::newRow("false, any case")
            << With("FitScreen", "fALSE") << "fALSE" << false << "fALSE";
        QTest::newRow("True") << With("FitScreen", "True") << "True" << true << "True";
        QTest::newRow("anything else fits") << With("FitScreen", "no") << "no" << true << "no";
        QTest::newRow("kept when a later key fails")
            << With("FitScreen", "False", With("PlayLength", "256")) << "False" << false << "False";
    }
    void fitScreenSetting() {
        QFETCH(QByteArray, text);
        QFETCH(QString, stored);
        QFETCH(bool, fits);
        QFETCH(QString, written);
        writeFile(text);
        LoadSettings();
        QCOMPARE(pelorix::fitScreen, stored);
        QCOMPARE(FitScreenOn(), fits);
        SaveSettings();
        QCOMPARE(value("FitScreen"), written);
    }

    // The lock's login password and the photos' pan and zoom are switches like the fit: read
    // before any key that can fail, and written only once they have a value.
    void switchSettings_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("written");
        QTest::newRow("login: missing is off") << "LoginPassword" << Complete << false << "<none>";
        QTest::newRow("login: True, any case")
            << "LoginPassword" << With("LoginPassword", "tRUE") << true << "tRUE";
        QTest::newRow("login: anything else is off")
            << "LoginPassword" << With("LoginPassword", "yes") << false << "yes";
        QTest::newRow("login: kept when a later key fails")
            << "LoginPassword" << With("LoginPassword", "True", With("TmrSpeed", "x")) << true
            << "True";
        QTest::newRow("pan: missing is on") << "PanZoom" << Complete << true << "<none>";
        QTest::newRow("pan: False, any case")
            << "PanZoom" << With("PanZoom", "faLSE") << false << "faLSE";
        QTest::newRow("pan: kept when a later key fails")
            << "PanZoom" << With("PanZoom", "False", With("PlayLength", "256")) << false << "False";
    }
    void switchSettings() {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QFETCH(bool, on);
        QFETCH(QString, written);
        writeFile(text);
        LoadSettings();
        QCOMPARE(key == QLatin1String("PanZoom") ? PanZoomOn() : LoginPasswordOn(), on);
        SaveSettings();
        QCOMPARE(value(qPrintable(key)), written);
    }

    void digitForm_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("error");
        // "right" verifies after a load without error. After an error nothing verifies, not
        // even the record held before the load: a damaged record opens nothing.
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("wrong"); // never verifies
        const QString A42(42, QLatin1Char('A'));
        QTest::newRow("three characters") << "065066067" << 0 << "ABC"
                                          << "abc";
        QTest::newRow("letter case counts") << "097098099" << 0 << "abc"
                                            << "ABC";
        QTest::newRow("two extra digits") << "06506606" << 0 << "AB"
                                          << "ABB";
        QTest::newRow("one extra digit") << "0650660" << 0 << "AB"
                                         << "A";
        QTest::newRow("codes 0 and 255")
            << "000255" << 0 << QChar(0) + QStringLiteral("\u00ff") << QStringLiteral("\u00ff");
        QTest::newRow("short only: no password") << "65" << 0 << ""
                                                 << "A";
        QTest::newRow("cut at 127 digits")
            << QStringLiteral("065").repeated(43) << 0 << A42 << A42 + 'A';
        QTest::newRow("not a number") << "06A" << 13 << "old"
                                      << "";
        QTest::newRow("short group not a number") << "065A" << 13 << "old"
                                                  << "A";
        QTest::newRow("above 255") << "065256" << 5 << "old"
                                   << "A";
        QTest::newRow("negative") << "-01" << 5 << "old"
                                  << "";
        QTest::newRow("broken hashed form")
            << "pbkdf2-sha256$0$" + QString(32, '0') + '$' + QString(64, '0') << 13 << "old"
            << "";
    }
    void digitForm() {
        QFETCH(QString, stored);
        QFETCH(int, error);
        QFETCH(QString, right);
        QFETCH(QString, wrong);
        SetPassword(QStringLiteral("old"));
        writeFile(With("PlayLength", stored));
        LoadSettings();
        QCOMPARE(boxes_.size(), error ? 1 : 0);
        QVERIFY(!VerifyPassword(wrong));
        if (error) {
            QVERIFY(boxes_[0].text.startsWith(QStringLiteral("Error %1 ").arg(error)));
            QVERIFY(!VerifyPassword(right));
            QVERIFY(!VerifyPassword(QString()));
            QVERIFY(!VerifyPassword(stored));
            QVERIFY(PasswordIsSet());
            return;
        }
        QVERIFY(VerifyPassword(right));
        QCOMPARE(PasswordIsSet(), !right.isEmpty());
    }

    // A load that fails keeps every value of the file that it did not take up: keys after the
    // failing one, a damaged record, and numbers replaced by their defaults for the run. Only a
    // bad number is replaced by its default. Protection stays as the file says.
    void loadFailureLosesNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("written"); // what the failing key holds after the save
        const QString salt(32, QLatin1Char('a'));
        const QString hash(64, QLatin1Char('b'));
        QTest::newRow("PlayLength xyz") << "PlayLength"
                                        << "xyz" << 13 << "xyz";
        const QString countZero = "pbkdf2-sha256$0$" + salt + '$' + hash;
        QTest::newRow("PlayLength count 0") << "PlayLength" << countZero << 13 << countZero;
        const QString count8 = "pbkdf2-sha256$10000000$" + salt + '$' + hash;
        QTest::newRow("PlayLength 8-digit count") << "PlayLength" << count8 << 13 << count8;
        const QString hash63 = "pbkdf2-sha256$100000$" + salt + '$' + hash.left(63);
        QTest::newRow("PlayLength 63-digit hash") << "PlayLength" << hash63 << 13 << hash63;
        QTest::newRow("TmrSpeed overflow") << "TmrSpeed"
                                           << "99999999999999999999" << 6 << "300";
        QTest::newRow("EffGrain letters") << "EffGrain"
                                          << "abc" << 13 << "10";
    }
    void loadFailureLosesNothing() {
        QFETCH(QString, key);
        QFETCH(QString, bad);
        QFETCH(int, error);
        QFETCH(QString, written);
        SetPassword(QStringLiteral("s3cret"));
        QByteArray text = With("PlayLength", password.encoded());
        ResetGlobals();
        appPath = dir_.path() + QLatin1Char('/');
        text = With(qPrintable(key), bad, text);
        writeFile(text);
        const QStringList keys = {"PlayLength", "PwdEnabled", "PwdMessage1", "PwdMessage2",
                                  "TmrSpeed",   "EffectNum",  "EffSpeed",    "EffGrain"};
        QMap<QString, QString> before;
        for (const QString& k : keys)
            before[k] = value(qPrintable(k));

        LoadSettings();
        QCOMPARE(boxes_.size(), 1);
        QVERIFY(boxes_[0].text.startsWith(QStringLiteral("Error %1 ").arg(error)));
        QCOMPARE(pwdEnabled, QStringLiteral("True"));
        if (key == QLatin1String("PlayLength")) {
            for (const QString& typed : {QString(), QStringLiteral("s3cret"), bad})
                QVERIFY2(!VerifyPassword(typed), qPrintable(typed));
        }
        SaveSettings();

        for (const QString& k : keys)
            QCOMPARE(value(qPrintable(k)), k == key ? written : before[k]);
        // The next start still finds protection on.
        ResetGlobals();
        appPath = dir_.path() + QLatin1Char('/');
        QVERIFY(ProtectionInFile());
    }

    // What the run changes after a failed load is still written; the rest stays.
    void loadFailureKeepsChangesOfTheRun() {
        writeFile(With("EffectNum", "x"));
        LoadSettings();
        QCOMPARE(boxes_.size(), 1);
        tmrSpeed = 12;
        pwdMessage2 = QStringLiteral("new");
        SaveSettings();
        QCOMPARE(value("TmrSpeed"), QStringLiteral("12"));
        QCOMPARE(value("PwdMessage2"), QStringLiteral("new"));
        QCOMPARE(value("EffectNum"), QStringLiteral("0")); // the bad number, now its default
        QCOMPARE(value("EffSpeed"), QStringLiteral("4"));
        QCOMPARE(value("EffGrain"), QStringLiteral("3"));
    }

    void protectionInFile_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("True") << Complete << true;
        QTest::newRow("damaged record before it") << With("PlayLength", "xyz") << true;
        QTest::newRow("small letters") << With("PwdEnabled", "true") << false;
        QTest::newRow("False") << With("PwdEnabled", "False") << false;
        QTest::newRow("no file") << QByteArray() << false;
    }
    void protectionInFile() {
        QFETCH(QByteArray, text);
        QFETCH(bool, on);
        if (!text.isEmpty())
            writeFile(text);
        QCOMPARE(ProtectionInFile(), on);
        QCOMPARE(boxes_.size(), 0);
    }

    // What the lock's guard is handed before any child runs, read without a message: the
    // record as a load would make it, and the login password switch, also from a file that a
    // load would fail on.
    void handedToTheLock_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("login");
        QTest::newRow("no file") << QByteArray() << QString() << false << false;
        QTest::newRow("digit form") << With("PlayLength", "065098") << "Ab" << false << false;
        QTest::newRow("damaged record") << With("PlayLength", "06x") << "" << true << false;
        QTest::newRow("login, numbers damaged")
            << With("LoginPassword", "True", With("TmrSpeed", "x")) << QString() << false << true;
        QTest::newRow("login in any case")
            << With("LoginPassword", "tRUE") << QString() << false << true;
        QTest::newRow("login off") << With("LoginPassword", "False") << QString() << false << false;
    }
    void handedToTheLock() {
        QFETCH(QByteArray, text);
        QFETCH(QString, right);
        QFETCH(bool, unreadable);
        QFETCH(bool, login);
        if (!text.isEmpty())
            writeFile(text);
        const PasswordRecord record = RecordInFile();
        QCOMPARE(record.isUnreadable(), unreadable);
        if (!unreadable)
            QVERIFY(record.verify(right));
        QVERIFY(!record.verify(QStringLiteral("not it")));
        QCOMPARE(LoginPasswordInFile(), login);
        QCOMPARE(boxes_.size(), 0);
    }

    void hashedFormLoads() {
        SetPassword(QStringLiteral("s3cret"));
        const QString record = password.encoded();
        SetPassword(QString());
        writeFile(With("PlayLength", record));
        LoadSettings();
        QCOMPARE(password.encoded(), record);
        QVERIFY(VerifyPassword(QStringLiteral("s3cret")));
    }

    void saveNewFile() {
        pwdEnabled = QStringLiteral("False");
        pwdMessage1 = QStringLiteral("a=b;c");
        pwdMessage2 = QString::fromUtf8("Grüße");
        tmrSpeed = -5;
        effectNum = 113;
        effGrain = 10;
        effSpeed = 3;
        fitScreen = QStringLiteral("False");
        SaveSettings();
        QCOMPARE(readFile(), QByteArray("[PELORIX]\n"
                                        "PlayLength=\n"
                                        "PwdEnabled=False\n"
                                        "PwdMessage1=a=b;c\n"
                                        "PwdMessage2=Gr\xC3\xBC\xC3\x9F"
                                        "e\n"
                                        "TmrSpeed=-5\n"
                                        "EffectNum=113\n"
                                        "EffGrain=10\n"
                                        "EffSpeed=3\n"
                                        "FitScreen=False\n"));
        struct stat st {};
        ::stat(QFile::encodeName(file()).constData(), &st);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    void passwordHidesFileFromOthers_data() {
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<uint>("mode");
        QTest::newRow("no password keeps the mode") << QString() << 0644u;
        QTest::newRow("a hash is for the owner only") << QStringLiteral("s3cret") << 0600u;
    }
    void passwordHidesFileFromOthers() {
        QFETCH(QString, pwd);
        QFETCH(uint, mode);
        writeFile("[PELORIX]\nPlayLength=\n");
        ::chmod(QFile::encodeName(file()).constData(), 0644);
        SetPassword(pwd);
        SaveSettings();
        struct stat st {};
        ::stat(QFile::encodeName(file()).constData(), &st);
        QCOMPARE(st.st_mode & 0777, mode);
    }

    void saveKeepsOtherLines() {
        const QByteArray before = "; mine\r\n[Other]\r\nTmrSpeed=1\r\n[pelorix]\r\nImageDir=/p\r\n"
                                  "Extra=1\r\nTmrSpeed=9\r\n";
        writeFile(before);
        tmrSpeed = 5;
        SaveSettings();
        const QByteArray after = readFile();
        QVERIFY(after.startsWith("; mine\r\n[Other]\r\nTmrSpeed=1\r\n[pelorix]\r\nImageDir=/p\r\n"
                                 "Extra=1\r\nTmrSpeed=5\r\n"));
        QVERIFY(!after.contains("\n\n") && !after.contains("\r\r"));
        QCOMPARE(value("ImageDir"), QStringLiteral("/p"));
        QCOMPARE(value("EffSpeed"), QStringLiteral("0"));
    }

    // A digit-form password is stored hashed by the write at the end of the same run, and the
    // next start still accepts it.
    void digitFormSavedHashed() {
        writeFile(With("PlayLength", "112119033"));
        LoadSettings();
        SaveSettings();
        QVERIFY2(WrittenForm.match(value("PlayLength")).hasMatch(),
                 qPrintable(value("PlayLength")));
        ResetGlobals();
        appPath = dir_.path() + QLatin1Char('/');
        LoadSettings();
        QCOMPARE(boxes_.size(), 0);
        QVERIFY(VerifyPassword(QStringLiteral("pw!")));
        QVERIFY(!VerifyPassword(QStringLiteral("112119033")));
    }

    // A line break in a message must not become a line, and so a key, of its own.
    void messageCannotAddKeys() {
        writeFile(Complete);
        pwdMessage1 = QStringLiteral("hi\nPlayLength=\r\nTmrSpeed=1");
        tmrSpeed = 7;
        SaveSettings();
        QCOMPARE(value("PwdMessage1"), QStringLiteral("hi PlayLength= TmrSpeed=1"));
        QCOMPARE(value("TmrSpeed"), QStringLiteral("7"));
        QCOMPARE(readFile().count('\n'), Complete.count('\n'));
    }

    // All keys go to the disk in one replacement of the file, so the program's end does not
    // wait for a flush per key.
    void saveReplacesTheFileOnce_data() {
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("a file to change") << true;
        QTest::newRow("no file yet") << false;
    }
    void saveReplacesTheFileOnce() {
        QFETCH(bool, fileBefore);
        if (fileBefore)
            writeFile(Complete);
        tmrSpeed = 12;
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir_.path()).constData(),
                                    IN_MOVED_TO | IN_CREATE) >= 0);
        SaveSettings();
        int replaced = 0;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && qstrcmp(event->name, "PELORIX.ini") == 0)
                    ++replaced;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        QCOMPARE(replaced, 1);
        QCOMPARE(value("TmrSpeed"), QStringLiteral("12"));
        QCOMPARE(value("EffSpeed"), QStringLiteral("0"));
    }

    // A save that fails says so once, naming the file and the reason, and leaves the file as
    // it was. The file systems are small tmpfs mounts, which need root.
    void saveFailureSaysPathAndReason_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << "missing"
                                        << "No such file or directory";
        QTest::newRow("a folder in the way") << "folder"
                                             << "Is a directory";
        QTest::newRow("disk full") << "full"
                                   << "No space left on device";
        QTest::newRow("read-only file system") << "read-only"
                                               << "Read-only file system";
    }
    void saveFailureSaysPathAndReason() {
        QFETCH(QString, where);
        QFETCH(QString, reason);
        QString folder = dir_.filePath(where) + QLatin1Char('/');
        std::optional<SmallMount> mount;
        if (where == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(folder + QLatin1String("PELORIX.ini")));
        } else if (where != QLatin1String("missing")) {
            mount.emplace(folder);
            if (!mount->mounted)
                QSKIP("mounting a tmpfs needs root");
            QFile f(folder + QLatin1String("PELORIX.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Complete);
            f.close();
            if (where == QLatin1String("full"))
                mount->fill();
            else
                QVERIFY(mount->makeReadOnly());
        }
        appPath = folder;
        const QString path = folder + QLatin1String("PELORIX.ini");
        QFile before(path);
        const QByteArray textBefore = before.open(QIODevice::ReadOnly) ? before.readAll() : "";
        before.close();
        tmrSpeed = 12;
        ReportingTrap({[] { SaveSettings(); }});
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].text, QStringLiteral("Error ( 75).  Path/File access error.  The "
                                                "settings could not be saved to %1: %2.")
                                     .arg(path, reason));
        QCOMPARE(boxes_[0].style, MbExclamation);
        QFile after(path);
        QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), textBefore);
        if (mount)
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(),
                     where == QLatin1String("full") ? 2 : 1); // no temporary file left
    }

    // Two runs at once (a show and the setup, or copies on two displays) each save what they
    // changed, over what the other saved meanwhile: neither loses the other's keys.
    void runsSavingInTurnKeepEachOthersKeys() {
        writeFile(Complete);
        LoadSettings();
        QCOMPARE(boxes_.size(), 0);
        // The other run saves while this one runs.
        QByteArray theirs = With("TmrSpeed", "15");
        theirs = With("PwdMessage1", "theirs", theirs);
        theirs = With("PwdEnabled", "False", theirs);
        theirs = With("FitScreen", "False", theirs);
        const QString theirRecord = PasswordRecord::make(QStringLiteral("their pw")).encoded();
        theirs = With("PlayLength", theirRecord, theirs);
        writeFile(theirs);
        // This run changes other keys.
        effGrain = 8;
        pwdMessage2 = QStringLiteral("ours");
        randomEffect = QStringLiteral("True");
        SaveSettings();
        QCOMPARE(value("TmrSpeed"), QStringLiteral("15"));
        QCOMPARE(value("PwdMessage1"), QStringLiteral("theirs"));
        QCOMPARE(value("PwdEnabled"), QStringLiteral("False"));
        QCOMPARE(value("FitScreen"), QStringLiteral("False"));
        QCOMPARE(value("PlayLength"), theirRecord);
        QCOMPARE(value("EffGrain"), QStringLiteral("8"));
        QCOMPARE(value("PwdMessage2"), QStringLiteral("ours"));
        QCOMPARE(value("RandomEffect"), QStringLiteral("True"));
        QCOMPARE(value("EffectNum"), QStringLiteral("22"));
        // A key both changed holds the later save's value.
        writeFile(With("EffGrain", "30", readFile()));
        effGrain = 9;
        SaveSettings();
        QCOMPARE(value("EffGrain"), QStringLiteral("9"));
    }

    // A value a control shows in place of the loaded one is not a change: after a failed load
    // the file keeps what it held, and after a good one the stored number.
    void valueShownInsteadIsNoChange_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("tmrSpeedInFile");
        QTest::newRow("unread after a failed load")
            << With("PlayLength", "xyz", With("TmrSpeed", "3")) << "3";
        QTest::newRow("out of the bar's range") << With("TmrSpeed", "0") << "0";
    }
    void valueShownInsteadIsNoChange() {
        QFETCH(QByteArray, text);
        QFETCH(QString, tmrSpeedInFile);
        writeFile(text);
        LoadSettings();
        tmrSpeed = 5; // the setup's display-time bar shows 5 for a value out of its range
        SettingShownInstead("TmrSpeed");
        SaveSettings();
        QCOMPARE(value("TmrSpeed"), tmrSpeedInFile);
        // Moving the bar is a change.
        LoadSettings();
        tmrSpeed = 5;
        SettingShownInstead("TmrSpeed");
        tmrSpeed = 6;
        SaveSettings();
        QCOMPARE(value("TmrSpeed"), QStringLiteral("6"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
