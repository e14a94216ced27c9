// The two settings of the show's own pictures: RandomEffect, read before anything can fail and
// written once it has a value, and ImageDir, written only when the setup dialog chose a folder.
#include "forms/messagebox.h"
#include "runtime/profile.h"
#include "settings/globals.h"
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;

namespace {

const QByteArray Stored("[PELORIX]\n"
                        "ImageDir=../my pictures\n"
                        "PlayLength=\n"
                        "PwdEnabled=False\n"
                        "PwdMessage1=m1\n"
                        "PwdMessage2=m2\n"
                        "TmrSpeed=7\n"
                        "EffectNum=22\n"
                        "EffSpeed=4\n"
                        "EffGrain=3\n");

} // namespace

class TestSettingsPictures : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString file() const { return dir_.filePath(QStringLiteral("PELORIX.ini")); }
    void writeFile(const QByteArray& text) {
        QFile f(file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString value(const char* key) {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("<no file>");
        return QString::fromUtf8(
            ProfileReadBytes(f.readAll(), QStringLiteral("PELORIX"), QLatin1String(key), "<none>"));
    }

  private slots:
    void initTestCase() {
        SetMsgBoxHook([](const MsgBoxCall&) {});
    }
    void init() {
        ResetGlobals();
        appPath = dir_.path() + QLatin1Char('/');
    }
    void cleanupTestCase() { SetMsgBoxHook(nullptr); }

    void randomEffectRoundTrip_data() {
        QTest::addColumn<QByteArray>("line"); // appended to the section, or nothing
        QTest::addColumn<QString>("loaded");  // randomEffect after loading
        QTest::addColumn<QString>("setTo");   // what the dialog set, or "" for nothing
        QTest::addColumn<QString>("written"); // the file's value after saving
        QTest::newRow("absent, untouched") << QByteArray() << ""
                                           << ""
                                           << "<none>";
        QTest::newRow("absent, ticked") << QByteArray() << ""
                                        << "True"
                                        << "True";
        QTest::newRow("True kept") << QByteArray("RandomEffect=True\n") << "True"
                                   << ""
                                   << "True";
        QTest::newRow("True unticked") << QByteArray("RandomEffect=True\n") << "True"
                                       << "False"
                                       << "False";
        QTest::newRow("other text kept as it is") << QByteArray("RandomEffect=yes\n") << "yes"
                                                  << ""
                                                  << "yes";
    }
    void randomEffectRoundTrip() {
        QFETCH(QByteArray, line);
        QFETCH(QString, loaded);
        QFETCH(QString, setTo);
        QFETCH(QString, written);
        writeFile(Stored + line);
        LoadSettings();
        QCOMPARE(randomEffect, loaded);
        if (!setTo.isEmpty())
            randomEffect = setTo;
        SaveSettings();
        QCOMPARE(value("RandomEffect"), written);
    }

    void randomEffectSurvivesALoadFailure() {
        // A damaged number makes the load fall back to defaults; the switch was read first.
        QByteArray text = Stored + "RandomEffect=True\n";
        text.replace("TmrSpeed=7", "TmrSpeed=seven");
        writeFile(text);
        LoadSettings();
        QCOMPARE(tmrSpeed, qint16(300));
        QCOMPARE(randomEffect, QStringLiteral("True"));
    }

    void imageDirWrittenOnlyWhenChosen_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("folder"); // imageDir at the end, as the start-up keeps it
        QTest::addColumn<QString>("written");
        // Loaded and completed by the start-up (a "/" added): the file keeps its own text.
        QTest::newRow("not chosen") << false << "../my pictures/"
                                    << "../my pictures";
        QTest::newRow("chosen") << true << "/home/me/Photos/"
                                << "/home/me/Photos";
        QTest::newRow("chosen, the root") << true << "/"
                                          << "/";
    }
    void imageDirWrittenOnlyWhenChosen() {
        QFETCH(bool, chosen);
        QFETCH(QString, folder);
        QFETCH(QString, written);
        writeFile(Stored);
        LoadSettings();
        imageDir = folder;
        imageDirChanged = chosen;
        SaveSettings();
        QCOMPARE(value("ImageDir"), written);
        // The written folder reads back as the same folder.
        LoadSettings();
        QCOMPARE(imageDir, written);
    }

    void noImageDirKeyStaysAbsent() {
        QByteArray text = Stored;
        text.replace("ImageDir=../my pictures\n", "");
        writeFile(text);
        LoadSettings();
        imageDir = appPath; // what the start-up makes of a missing folder
        SaveSettings();
        QCOMPARE(value("ImageDir"), QStringLiteral("<none>"));
    }
};

QTEST_GUILESS_MAIN(TestSettingsPictures)
#include "test_settings_pictures.moc"
