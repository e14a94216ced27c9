// The password record from a hostile settings file. The input's first line is a typed
// candidate, the rest the PlayLength value. A hashed value is accepted exactly when it has the
// record's form and then verifies exactly the texts PBKDF2 says it should; a digit-form value
// gives the password its digits spell, or error 13 or 5; no other error and no crash.
#include "fuzz_check.h"

#include "runtime/runtime_error.h"
#include "settings/password_record.h"
#include "settings/settings.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <optional>

using namespace pelorix;

namespace {

// Counts above this are not verified here: each costs its count in HMAC rounds.
constexpr int MaxVerifiedCount = 64;

const QRegularExpression& HashedForm() {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("pbkdf2-sha256\\$([0-9]{1,7})\\$([0-9a-fA-F]{32})\\$([0-9a-fA-F]{64})")));
    return form;
}

struct Hashed {
    int count;
    QByteArray salt;
    QByteArray hash;
};

std::optional<Hashed> ExpectedHashed(const QString& value) {
    const QRegularExpressionMatch m = HashedForm().match(value);
    if (!m.hasMatch() || m.captured(1).toInt() == 0)
        return std::nullopt;
    return Hashed{m.captured(1).toInt(), QByteArray::fromHex(m.captured(2).toLatin1()),
                  QByteArray::fromHex(m.captured(3).toLatin1())};
}

bool Pbkdf2Matches(const QString& candidate, const Hashed& h) {
    const QByteArray secret = candidate.toUtf8();
    unsigned char key[32];
    FUZZ_CHECK(PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                 reinterpret_cast<const unsigned char*>(h.salt.constData()),
                                 static_cast<int>(h.salt.size()), h.count, EVP_sha256(), sizeof key,
                                 key) == 1);
    return QByteArray(reinterpret_cast<const char*>(key), sizeof key) == h.hash;
}

void CheckHashed(const QString& value, const QString& candidate) {
    const std::optional<Hashed> expected = ExpectedHashed(value);
    const std::optional<PasswordRecord> record = PasswordRecord::fromHashed(value);
    FUZZ_CHECK(record.has_value() == expected.has_value());
    if (!record)
        return;
    const QString canonical = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                  .arg(expected->count)
                                  .arg(QString::fromLatin1(expected->salt.toHex()),
                                       QString::fromLatin1(expected->hash.toHex()));
    FUZZ_CHECK(record->encoded() == canonical);
    FUZZ_CHECK(!record->isEmpty());
    FUZZ_CHECK(PasswordRecord::fromHashed(canonical)->encoded() == canonical);
    if (expected->count <= MaxVerifiedCount) {
        FUZZ_CHECK(record->verify(candidate) == Pbkdf2Matches(candidate, *expected));
        FUZZ_CHECK(record->verify(QString()) == Pbkdf2Matches(QString(), *expected));
    }
}

// PBKDF2 takes the password as an HMAC key, and HMAC pads a key of up to one block (64 bytes)
// with zero bytes: there, a password and the same password with NUL characters at its end are
// one key. Only the digit form can hold a NUL (code 000); typed text has none.
bool SameKey(const QString& a, const QString& b) {
    QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() > 64 || y.size() > 64)
        return x == y;
    while (x.endsWith('\0'))
        x.chop(1);
    while (y.endsWith('\0'))
        y.chop(1);
    return x == y;
}

// The number a digit group spells, per the settings' numeric conversion; nullopt when it is
// not a number. Groups of plain digits are read here without that conversion.
std::optional<int> GroupCode(const QString& group) {
    bool digits = !group.isEmpty();
    for (QChar c : group)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (digits)
        return group.toInt();
    try {
        return ToInteger16(group);
    } catch (const RuntimeError& e) {
        FUZZ_CHECK(e.number() == ErrTypeMismatch); // three characters never overflow
        return std::nullopt;
    }
}

// What the digit form gives: the password, or the error the first bad group raises.
struct DigitResult {
    QString password;
    int error = 0;
};

DigitResult ExpectedDigitForm(const QString& value) {
    DigitResult result;
    for (qsizetype at = 0; at < value.size(); at += 3) {
        const QString group = value.mid(at, 3);
        const std::optional<int> code = GroupCode(group);
        if (!code) {
            result.error = ErrTypeMismatch;
            return result;
        }
        if (*code < 0 || *code > 255) {
            result.error = ErrIllegalFunctionCall;
            return result;
        }
        if (group.size() == 3)
            result.password += QChar(static_cast<char16_t>(*code));
    }
    return result;
}

void CheckPlayLength(const QString& value, const QString& candidate) {
    std::optional<PasswordRecord> record;
    int error = 0;
    try {
        record = ParsePlayLength(value, 1);
    } catch (const RuntimeError& e) {
        error = e.number();
    }
    if (value.isEmpty()) {
        FUZZ_CHECK(record && record->isEmpty());
        FUZZ_CHECK(record->verify(candidate) == candidate.isEmpty());
        return;
    }
    if (const auto hashed = PasswordRecord::fromHashed(value)) {
        FUZZ_CHECK(record && record->encoded() == hashed->encoded());
        return;
    }
    const DigitResult expected = ExpectedDigitForm(value);
    FUZZ_CHECK(error == expected.error);
    if (error)
        return;
    FUZZ_CHECK(record->isEmpty() == expected.password.isEmpty());
    FUZZ_CHECK(record->verify(expected.password));
    FUZZ_CHECK(record->verify(candidate) == (expected.password.isEmpty()
                                                 ? candidate.isEmpty()
                                                 : SameKey(candidate, expected.password)));
    FUZZ_CHECK(!record->verify(expected.password + QLatin1Char('0')));
    // Stored hashed, it reads back as the same record.
    FUZZ_CHECK(record->isEmpty() ||
               PasswordRecord::fromHashed(record->encoded())->encoded() == record->encoded());
}

// The numeric conversion of any text: a 16-bit number, or error 13 or 6, never another.
void CheckNumber(const QString& text) {
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("([+-]?)([0-9]+)")));
    std::optional<qint16> value;
    int error = 0;
    try {
        value = ToInteger16(text);
    } catch (const RuntimeError& e) {
        error = e.number();
    }
    FUZZ_CHECK(value.has_value() != (error != 0));
    FUZZ_CHECK(!error || error == ErrTypeMismatch || error == ErrOverflow);
    const QRegularExpressionMatch m = plain.match(text.trimmed());
    if (!m.hasMatch())
        return;
    QString digits = m.captured(2);
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    const qint64 magnitude = digits.size() > 12 ? qint64(1) << 40 : digits.toLongLong();
    const qint64 expected = m.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    if (expected < -32768 || expected > 32767)
        FUZZ_CHECK(error == ErrOverflow);
    else
        FUZZ_CHECK(value && *value == expected);
}

// A record made from the candidate verifies it and nothing else, with a fresh salt each time.
void CheckMade(const QString& candidate) {
    const PasswordRecord a = PasswordRecord::make(candidate, 1);
    FUZZ_CHECK(a.isEmpty() == candidate.isEmpty());
    FUZZ_CHECK(a.verify(candidate));
    if (candidate.isEmpty())
        return;
    FUZZ_CHECK(!a.verify(candidate + QLatin1Char('x')));
    FUZZ_CHECK(a.verify(candidate.chopped(1)) == SameKey(candidate, candidate.chopped(1)));
    FUZZ_CHECK(a.verify(QString()) == SameKey(candidate, QString()));
    const PasswordRecord b = PasswordRecord::make(candidate, 1);
    FUZZ_CHECK(b.encoded() != a.encoded());
    FUZZ_CHECK(b.verify(candidate));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray input = fuzz::Bytes(data, size);
    const QString candidate = QString::fromUtf8(fuzz::HeaderLines(input, 1)[0]);
    const QString value = QString::fromUtf8(input);
    CheckHashed(value, candidate);
    CheckPlayLength(value, candidate);
    CheckNumber(value);
    CheckNumber(candidate);
    CheckMade(candidate);
    return 0;
}
