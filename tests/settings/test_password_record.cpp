// The password record: the derivation against published vectors, the written form, and the
// strict reading of hand-edited records.
#include "settings/globals.h"
#include "settings/password_record.h"

#include <QRegularExpression>
#include <QtTest>

using namespace pelorix;

namespace {
const QRegularExpression
    WrittenForm(QStringLiteral("^pbkdf2-sha256\\$100000\\$([0-9a-f]{32})\\$([0-9a-f]{64})$"));
const QString Salt(32, QLatin1Char('a'));
const QString Hash(64, QLatin1Char('b'));
} // namespace

class TestPasswordRecord : public QObject {
    Q_OBJECT
  private slots:
    void init() { ResetGlobals(); }

    // RFC 7914 section 11 (PBKDF2-HMAC-SHA-256), first 32 bytes of each.
    void publishedVectors_data() {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("passwd/salt/1")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
        QTest::newRow("Password/NaCl/80000")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
    }
    void publishedVectors() {
        QFETCH(QByteArray, secret);
        QFETCH(QByteArray, salt);
        QFETCH(int, count);
        QFETCH(QByteArray, key);
        QCOMPARE(DerivePbkdf2Sha256(secret, salt, count, 32).toHex(), key);
    }

    // The record SetPassword writes is the derivation of the text's UTF-8 bytes with its own
    // salt; only that text verifies, letter case included.
    void setPasswordRecord_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("ascii") << "Secret"
                               << "secret";
        QTest::newRow("latin-1 range") << QString::fromUtf8("Grüße\xC3\xBF") << "Grusse";
        QTest::newRow("one character") << "x"
                                       << "";
    }
    void setPasswordRecord() {
        QFETCH(QString, text);
        QFETCH(QString, wrong);
        SetPassword(text);
        QVERIFY(PasswordIsSet());
        const auto m = WrittenForm.match(password.encoded());
        QVERIFY2(m.hasMatch(), qPrintable(password.encoded()));
        const QByteArray salt = QByteArray::fromHex(m.captured(1).toLatin1());
        QCOMPARE(DerivePbkdf2Sha256(text.toUtf8(), salt, 100000, 32).toHex(),
                 m.captured(2).toLatin1());
        QVERIFY(VerifyPassword(text));
        QVERIFY(!VerifyPassword(wrong));
        QVERIFY(!VerifyPassword(text + QLatin1Char(' ')));
    }

    // A record the settings could not read: set, kept as it was, and nothing verifies.
    void unreadableRecordOpensNothing() {
        const QString text = QStringLiteral("pbkdf2-sha256$0$zz");
        const PasswordRecord r = PasswordRecord::unreadable(text);
        QVERIFY(!r.isEmpty());
        QVERIFY(r.isUnreadable());
        QCOMPARE(r.encoded(), text);
        for (const QString& typed : {QString(), text, QStringLiteral("zz")})
            QVERIFY(!r.verify(typed));
        QVERIFY(!PasswordRecord::unreadable(QString()).verify(QString()));
    }

    void freshSaltEachTime() {
        const PasswordRecord a = PasswordRecord::make(QStringLiteral("same"));
        const PasswordRecord b = PasswordRecord::make(QStringLiteral("same"));
        QVERIFY(a.encoded() != b.encoded());
        QVERIFY(a.verify(QStringLiteral("same")));
        QVERIFY(b.verify(QStringLiteral("same")));
    }

    void emptyRecord() {
        SetPassword(QStringLiteral("x"));
        SetPassword(QString());
        QVERIFY(!PasswordIsSet());
        QCOMPARE(password.encoded(), QString());
        QVERIFY(VerifyPassword(QString()));
        QVERIFY(!VerifyPassword(QStringLiteral(" ")));
    }

    // A record with any count verifies; one changed digit of the hash never does.
    void readRecordVerifies() {
        const QByteArray salt = QByteArray::fromHex(Salt.toLatin1());
        const QString hash = QString::fromLatin1(
            DerivePbkdf2Sha256(QByteArrayLiteral("pw"), salt, 3, 32).toHex().toUpper());
        const QString text = QStringLiteral("pbkdf2-sha256$0003$") + Salt.toUpper() + '$' + hash;
        const auto record = PasswordRecord::fromHashed(text);
        QVERIFY(record);
        QVERIFY(record->verify(QStringLiteral("pw")));
        QVERIFY(!record->verify(QStringLiteral("pW")));
        QCOMPARE(record->encoded(),
                 QStringLiteral("pbkdf2-sha256$3$") + Salt + '$' + hash.toLower());
        QString tampered = text;
        tampered[tampered.size() - 1] = tampered.back() == QLatin1Char('0') ? '1' : '0';
        const auto bad = PasswordRecord::fromHashed(tampered);
        QVERIFY(bad);
        QVERIFY(!bad->verify(QStringLiteral("pw")));
    }

    void hashedForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        const QString tail = '$' + Salt + '$' + Hash;
        QTest::newRow("written form") << "pbkdf2-sha256$100000" + tail << true;
        QTest::newRow("count 1") << "pbkdf2-sha256$1" + tail << true;
        QTest::newRow("seven digits") << "pbkdf2-sha256$9999999" + tail << true;
        QTest::newRow("upper-case hex")
            << "pbkdf2-sha256$5$" + Salt.toUpper() + '$' + Hash.toUpper() << true;
        QTest::newRow("count 0") << "pbkdf2-sha256$0" + tail << false;
        QTest::newRow("count 0000000") << "pbkdf2-sha256$0000000" + tail << false;
        QTest::newRow("eight digits") << "pbkdf2-sha256$10000000" + tail << false;
        QTest::newRow("eight digits with zeros") << "pbkdf2-sha256$00000001" + tail << false;
        QTest::newRow("signed count") << "pbkdf2-sha256$+5" + tail << false;
        QTest::newRow("negative count") << "pbkdf2-sha256$-5" + tail << false;
        QTest::newRow("blank in count") << "pbkdf2-sha256$ 5" + tail << false;
        QTest::newRow("empty count") << "pbkdf2-sha256$" + tail << false;
        QTest::newRow("non-digit count") << "pbkdf2-sha256$1e3" + tail << false;
        QTest::newRow("arabic-indic digits")
            << QString::fromUtf8("pbkdf2-sha256$\xD9\xA5") + tail << false;
        QTest::newRow("salt 31") << "pbkdf2-sha256$5$" + Salt.left(31) + '$' + Hash << false;
        QTest::newRow("salt 33") << "pbkdf2-sha256$5$" + Salt + "a$" + Hash << false;
        QTest::newRow("hash 63") << "pbkdf2-sha256$5$" + Salt + '$' + Hash.left(63) << false;
        QTest::newRow("hash 65") << "pbkdf2-sha256$5$" + Salt + '$' + Hash + 'b' << false;
        QTest::newRow("non-hex salt") << "pbkdf2-sha256$5$" + Salt.left(31) + "g$" + Hash << false;
        QTest::newRow("extra field") << "pbkdf2-sha256$5" + tail + "$00" << false;
        QTest::newRow("trailing dollar") << "pbkdf2-sha256$5" + tail + '$' << false;
        QTest::newRow("missing field") << "pbkdf2-sha256$" + Salt + '$' + Hash << false;
        QTest::newRow("tag case") << "PBKDF2-SHA256$5" + tail << false;
        QTest::newRow("other tag") << "pbkdf2-sha1$5" + tail << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("digit form") << "065066" << false;
    }
    void hashedForm() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(PasswordRecord::fromHashed(text).has_value(), accepted);
    }
};

QTEST_GUILESS_MAIN(TestPasswordRecord)
#include "test_password_record.moc"
