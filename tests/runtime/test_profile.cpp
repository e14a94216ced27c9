// Profile files: the Windows lookup rules, line-preserving writes, and the file handling.
#include "runtime/profile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace pelorix;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

const QByteArray Junk("\x00\xff\xfe\x80[\x01=\x02\xc3(\r\r\x1b", 13);

} // namespace

class TestProfile : public QObject {
    Q_OBJECT
  private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString def = QStringLiteral("<def>");
        QTest::newRow("names ignore case") << QByteArray("[pelorix]\nTMRSPEED=5\n") << "TmrSpeed"
                                           << "5";
        QTest::newRow("first key wins") << QByteArray("[PELORIX]\nk=1\nK=2\n") << "k"
                                        << "1";
        QTest::newRow("first section wins") << QByteArray("[PELORIX]\nk=1\n[Pelorix]\nk=2\n") << "k"
                                            << "1";
        QTest::newRow("only the first section is searched")
            << QByteArray("[PELORIX]\na=1\n[PELORIX]\nk=2\n") << "k" << def;
        QTest::newRow("blanks around value and name")
            << QByteArray("[PELORIX]\n \t k \t= \t a  b \t\n") << "k"
            << "a  b";
        QTest::newRow("blanks around section name") << QByteArray("  [ PELORIX ]  \nk=v\n") << "k"
                                                    << "v";
        QTest::newRow("= and ; belong to the value")
            << QByteArray("[PELORIX]\nk=a=b ; c;d\n") << "k"
            << "a=b ; c;d";
        QTest::newRow("quotes belong to the value") << QByteArray("[PELORIX]\nk=\"x\"\n") << "k"
                                                    << "\"x\"";
        QTest::newRow("comment is no key") << QByteArray("[PELORIX]\n;k=9\nk=1\n") << "k"
                                           << "1";
        QTest::newRow("comment only") << QByteArray("[PELORIX]\n ;k=9\n") << "k" << def;
        QTest::newRow("line without equals is no key") << QByteArray("[PELORIX]\nk\nk=1\n") << "k"
                                                       << "1";
        QTest::newRow("present but empty") << QByteArray("[PELORIX]\nk=\n") << "k"
                                           << "";
        QTest::newRow("missing key") << QByteArray("[PELORIX]\nother=1\n") << "k" << def;
        QTest::newRow("key of another section")
            << QByteArray("[OTHER]\nk=1\n[PELORIX]\nj=2\n") << "k" << def;
        QTest::newRow("key before any section") << QByteArray("k=1\n[PELORIX]\n") << "k" << def;
        QTest::newRow("no section") << QByteArray("k=1\n") << "k" << def;
        QTest::newRow("empty file") << QByteArray() << "k" << def;
        QTest::newRow("CRLF") << QByteArray("[PELORIX]\r\nk=v\r\nj=w\r\n") << "k"
                              << "v";
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[PELORIX]\nk=v\n") << "k"
                             << "v";
        QTest::newRow("no final line break") << QByteArray("[PELORIX]\nk=v") << "k"
                                             << "v";
        QTest::newRow("UTF-8") << QByteArray("[PELORIX]\nk=Gr\xC3\xBC\xC3\x9F"
                                             "e\n")
                               << "k" << QString::fromUtf8("Grüße");
        QTest::newRow("junk around the section")
            << (Junk + "\n" + Junk + "\n[PELORIX]\n" + Junk + "\nk=v\n" + Junk) << "k"
            << "v";
    }
    void read() {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromUtf8(ProfileReadBytes(text, QStringLiteral("PELORIX"), key,
                                                    QStringLiteral("<def>"))),
                 expected);
    }

    void write_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("in place, other lines kept")
            << QByteArray("; top\n[PELORIX]\na=1\n; mid\nk=old\nb=2\n[X]\nk=3\n") << "new"
            << QByteArray("; top\n[PELORIX]\na=1\n; mid\nk=new\nb=2\n[X]\nk=3\n");
        QTest::newRow("the file's spelling stays") << QByteArray("[pelorix]\n  K = old  \n")
                                                   << "new" << QByteArray("[pelorix]\n  K = new\n");
        QTest::newRow("first of duplicate keys")
            << QByteArray("[PELORIX]\nk=1\nk=2\n") << "9" << QByteArray("[PELORIX]\nk=9\nk=2\n");
        QTest::newRow("missing key ends its section, before blank lines")
            << QByteArray("[PELORIX]\na=1\n\n[X]\nb=2\n") << "v"
            << QByteArray("[PELORIX]\na=1\nk=v\n\n[X]\nb=2\n");
        QTest::newRow("missing key in empty section")
            << QByteArray("[PELORIX]\n[X]\n") << "v" << QByteArray("[PELORIX]\nk=v\n[X]\n");
        QTest::newRow("missing key in last section without line break")
            << QByteArray("[PELORIX]\na=1") << "v" << QByteArray("[PELORIX]\na=1\nk=v\n");
        QTest::newRow("missing section at the end")
            << QByteArray("[X]\nb=2\n") << "v" << QByteArray("[X]\nb=2\n[PELORIX]\nk=v\n");
        QTest::newRow("missing section, no final line break")
            << QByteArray("[X]\nb=2") << "v" << QByteArray("[X]\nb=2\n[PELORIX]\nk=v\n");
        // The reader ends a last line at a lone CR: what is added after it keeps that line's value.
        QTest::newRow("missing key after a last line ending in CR")
            << QByteArray("[PELORIX]\r\na=1\r") << "v" << QByteArray("[PELORIX]\r\na=1\r\nk=v\r\n");
        QTest::newRow("missing section after a last line ending in CR")
            << QByteArray("[X]\r\nb=2\r") << "v"
            << QByteArray("[X]\r\nb=2\r\n[PELORIX]\r\nk=v\r\n");
        QTest::newRow("empty file") << QByteArray() << "v" << QByteArray("[PELORIX]\nk=v\n");
        QTest::newRow("CRLF replace")
            << QByteArray("[PELORIX]\r\nk=1\r\n") << "2" << QByteArray("[PELORIX]\r\nk=2\r\n");
        QTest::newRow("CRLF add") << QByteArray("[PELORIX]\r\na=1\r\n") << "2"
                                  << QByteArray("[PELORIX]\r\na=1\r\nk=2\r\n");
        QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[PELORIX]\nk=1\n") << "2"
                                  << QByteArray("\xEF\xBB\xBF[PELORIX]\nk=2\n");
        QTest::newRow("empty value keeps the key")
            << QByteArray("[PELORIX]\nk=1\n") << "" << QByteArray("[PELORIX]\nk=\n");
        QTest::newRow("line break becomes a blank")
            << QByteArray("[PELORIX]\n") << "a\r\nb\nc\rd" << QByteArray("[PELORIX]\nk=a b c d\n");
        QTest::newRow("junk kept byte for byte")
            << (Junk + "\n[PELORIX]\n" + Junk + "\nk=1\n" + Junk) << "2"
            << (Junk + "\n[PELORIX]\n" + Junk + "\nk=2\n" + Junk);
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QCOMPARE(ProfileWriteBytes(before, QStringLiteral("PELORIX"), QStringLiteral("k"), value),
                 after);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("= and ;") << "a=b;c = d ;";
        QTest::newRow("brackets") << "[PELORIX]";
        QTest::newRow("UTF-8 and beyond the BMP") << QString::fromUtf8("Grüße \xF0\x9F\x98\x80");
        QTest::newRow("backslash and quotes") << "C:\\x \"y\" 'z'";
    }
    void roundTrip() {
        QFETCH(QString, value);
        const QString text = ProfileWrite(QStringLiteral("[PELORIX]\nk=old\n"),
                                          QStringLiteral("PELORIX"), QStringLiteral("K"), value);
        QCOMPARE(ProfileRead(text, QStringLiteral("pelorix"), QStringLiteral("k"), {}), value);
    }

    // The buffer size counts characters, one of them kept for the terminating zero.
    void readCut_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        const QString ascii(200, QLatin1Char('x'));
        const QString umlauts(200, QChar(0xFC));
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(200);
        QTest::newRow("ascii 128") << ascii << 128 << ascii.left(127);
        QTest::newRow("two-byte characters 128") << umlauts << 128 << umlauts.left(127);
        QTest::newRow("pairs count once") << emoji << 128 << emoji.left(254);
        QTest::newRow("fits") << QStringLiteral("abc") << 4 << QStringLiteral("abc");
        QTest::newRow("one short") << QStringLiteral("abcd") << 4 << QStringLiteral("abc");
        QTest::newRow("size 1") << QStringLiteral("abc") << 1 << QString();
        QTest::newRow("size 0") << QStringLiteral("abc") << 0 << QString();
    }
    void readCut() {
        QFETCH(QString, value);
        QFETCH(int, size);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        WriteFile(path, "[PELORIX]\nk=" + value.toUtf8() + "\n");
        QString out = QStringLiteral("stale");
        const int n = GetPrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"), {},
                                              out, size, path);
        QCOMPARE(out, expected);
        QCOMPARE(n, static_cast<int>(expected.toUcs4().size()));
    }

    void missingFileGivesDefault() {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(GetPrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                         QStringLiteral("default"), out, 5,
                                         dir.filePath(QStringLiteral("none.ini"))),
                 4);
        QCOMPARE(out, QStringLiteral("defa"));
    }

    void megabyteLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        const QByteArray huge(1 << 20, 'y');
        WriteFile(path, huge + "\n[PELORIX]\nbig=" + huge + "\n" + huge + "=1\nk=v\n");
        QElapsedTimer clock;
        clock.start();
        QString out;
        QCOMPARE(GetPrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("big"), {}, out,
                                         128, path),
                 127);
        QCOMPARE(out, QString(127, QLatin1Char('y')));
        GetPrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"), {}, out, 128, path);
        QCOMPARE(out, QStringLiteral("v"));
        QVERIFY(WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                          QStringLiteral("w"), path));
        QCOMPARE(ReadFile(path), huge + "\n[PELORIX]\nbig=" + huge + "\n" + huge + "=1\nk=w\n");
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void newFileIsOwnerOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        QVERIFY(WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                          QStringLiteral("v"), path));
        QCOMPARE(ReadFile(path), QByteArray("[PELORIX]\nk=v\n"));
        QCOMPARE(ModeOf(path), mode_t(0600));
    }

    void existingPermissionsKept() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        WriteFile(path, "[PELORIX]\nk=1\n");
        ::chmod(QFile::encodeName(path).constData(), 0640);
        QVERIFY(WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                          QStringLiteral("2"), path));
        QCOMPARE(ModeOf(path), mode_t(0640));
    }

    // The new text arrives as a new file renamed over the old one: whoever holds the old file
    // still sees it whole, so an interrupted write cannot leave half a file.
    void replacedNotOverwritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        const QString link = dir.filePath(QStringLiteral("old.ini"));
        WriteFile(path, "[PELORIX]\nk=1\n");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) ==
                0);
        QVERIFY(WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                          QStringLiteral("2"), path));
        QCOMPARE(ReadFile(path), QByteArray("[PELORIX]\nk=2\n"));
        QCOMPARE(ReadFile(link), QByteArray("[PELORIX]\nk=1\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left
    }

    // A batch keeps its file's writes in memory until commit() replaces the file once; other
    // files, and writes after the commit, go to the disk at once; a batch never committed
    // changes nothing.
    void batchReplacesTheFileAtCommit() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("P.ini"));
        const QString other = dir.filePath(QStringLiteral("Q.ini"));
        const QString p = QStringLiteral("PELORIX");
        WriteFile(path, "; kept\r\n[PELORIX]\r\nk=1\r\n");
        {
            ProfileWriteBatch batch(path);
            QVERIFY(WritePrivateProfileString(p, QStringLiteral("k"), QStringLiteral("2"), path));
            QVERIFY(WritePrivateProfileString(p, QStringLiteral("j"), QStringLiteral("3"), path));
            QVERIFY(WritePrivateProfileString(p, QStringLiteral("k"), QStringLiteral("4"), other));
            QCOMPARE(ReadFile(path), QByteArray("; kept\r\n[PELORIX]\r\nk=1\r\n"));
            QCOMPARE(ReadFile(other), QByteArray("[PELORIX]\nk=4\n"));
            QVERIFY(batch.commit());
            QCOMPARE(ReadFile(path), QByteArray("; kept\r\n[PELORIX]\r\nk=2\r\nj=3\r\n"));
            QVERIFY(WritePrivateProfileString(p, QStringLiteral("k"), QStringLiteral("5"), path));
            QCOMPARE(ReadFile(path), QByteArray("; kept\r\n[PELORIX]\r\nk=5\r\nj=3\r\n"));
        }
        {
            ProfileWriteBatch dropped(path);
            QVERIFY(WritePrivateProfileString(p, QStringLiteral("k"), QStringLiteral("6"), path));
        }
        QCOMPARE(ReadFile(path), QByteArray("; kept\r\n[PELORIX]\r\nk=5\r\nj=3\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left
    }

    void batchFailureSaysSo() {
        QTemporaryDir dir;
        const QString folder = dir.path(); // a folder cannot be read as a file, nor replaced
        ProfileWriteBatch batch(folder);
        QVERIFY(!WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                           QStringLiteral("v"), folder));
        QVERIFY(!batch.commit());
        ProfileWriteBatch missing(dir.filePath(QStringLiteral("missing/P.ini")));
        QVERIFY(WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                          QStringLiteral("v"),
                                          dir.filePath(QStringLiteral("missing/P.ini"))));
        QVERIFY(!missing.commit());
    }

    void failedWriteSaysSo() {
        QTemporaryDir dir;
        QVERIFY(!WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                           QStringLiteral("v"),
                                           dir.filePath(QStringLiteral("missing/P.ini"))));
        QVERIFY(!WritePrivateProfileString(QStringLiteral("PELORIX"), QStringLiteral("k"),
                                           QStringLiteral("v"), dir.path()));
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
