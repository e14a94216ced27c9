#include "settings/password_record.h"

#include "runtime/runtime_error.h"
#include "settings/globals.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace pelorix {

namespace {

const QString Tag = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
constexpr int MaxCountDigits = 7;

bool AllOf(const QString& text, bool (*accept)(QChar)) {
    for (QChar c : text) {
        if (!accept(c))
            return false;
    }
    return !text.isEmpty();
}
bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool IsHexDigit(QChar c) {
    return IsAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

struct Hashed {
    int count = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<Hashed> Parse(const QString& text) {
    const QStringList fields = text.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields[0] != Tag)
        return std::nullopt;
    const QString& count = fields[1];
    if (count.size() > MaxCountDigits || !AllOf(count, IsAsciiDigit) ||
        fields[2].size() != 2 * SaltBytes || !AllOf(fields[2], IsHexDigit) ||
        fields[3].size() != 2 * KeyBytes || !AllOf(fields[3], IsHexDigit))
        return std::nullopt;
    Hashed h;
    h.count = count.toInt();
    if (h.count <= 0)
        return std::nullopt;
    h.salt = QByteArray::fromHex(fields[2].toLatin1());
    h.hash = QByteArray::fromHex(fields[3].toLatin1());
    return h;
}

QString Encode(const Hashed& h) {
    return Tag + QLatin1Char('$') + QString::number(h.count) + QLatin1Char('$') +
           QString::fromLatin1(h.salt.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(h.hash.toHex());
}

// The password's UTF-8 bytes are wiped once the key is derived.
QByteArray DeriveFromText(const QString& text, const QByteArray& salt, int iterations) {
    QByteArray utf8 = text.toUtf8();
    QByteArray key = DerivePbkdf2Sha256(utf8, salt, iterations, KeyBytes);
    OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    return key;
}

} // namespace

QByteArray DerivePbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, int iterations,
                              int length) {
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        Raise(ErrOutOfMemory);
    return key;
}

std::optional<PasswordRecord> PasswordRecord::fromHashed(const QString& text) {
    const auto h = Parse(text);
    if (!h)
        return std::nullopt;
    PasswordRecord r;
    r.encoded_ = Encode(*h); // the count without leading zeros, the hex in lower case
    return r;
}

PasswordRecord PasswordRecord::unreadable(const QString& text) {
    PasswordRecord r;
    r.encoded_ = text;
    r.unreadable_ = true;
    return r;
}

PasswordRecord PasswordRecord::make(const QString& text, int iterations) {
    PasswordRecord r;
    if (text.isEmpty())
        return r;
    if (iterations <= 0)
        Raise(ErrIllegalFunctionCall);
    Hashed h;
    h.count = iterations;
    h.salt = QByteArray(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), SaltBytes) != 1)
        Raise(ErrIllegalFunctionCall); // no salt without the random source: refuse, never weaken
    h.hash = DeriveFromText(text, h.salt, h.count);
    r.encoded_ = Encode(h);
    return r;
}

bool PasswordRecord::verify(const QString& candidate) const {
    if (unreadable_)
        return false;
    if (encoded_.isEmpty())
        return candidate.isEmpty();
    const auto h = Parse(encoded_);
    if (!h)
        return false;
    QByteArray key = DeriveFromText(candidate, h->salt, h->count);
    const bool same = CRYPTO_memcmp(key.constData(), h->hash.constData(), KeyBytes) == 0;
    OPENSSL_cleanse(key.data(), static_cast<size_t>(key.size()));
    return same;
}

bool PasswordIsSet() {
    return !password.isEmpty();
}
bool PasswordIsDamaged() {
    return password.isUnreadable();
}
bool VerifyPassword(const QString& candidate) {
    return password.verify(candidate);
}
void SetPassword(const QString& text) {
    password = PasswordRecord::make(text);
}

} // namespace pelorix
