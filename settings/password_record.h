#pragma once
// The password record: empty, or a salted PBKDF2-HMAC-SHA-256 hash. The clear password is
// never kept.
#include <QByteArray>
#include <QString>
#include <optional>

namespace pelorix {

class PasswordRecord {
  public:
    bool isEmpty() const { return !unreadable_ && encoded_.isEmpty(); }
    // "" or "pbkdf2-sha256$<count>$<32 hex salt>$<64 hex hash>"; an unreadable record gives
    // back the text it was made from.
    QString encoded() const { return encoded_; }
    // Accepts only the hashed form (tag, a count of 1 to 7 digits that is positive, 32 and 64
    // hex digits in either case); nullopt for anything else.
    static std::optional<PasswordRecord> fromHashed(const QString& text);
    static PasswordRecord empty() { return {}; }
    // A password is set but its stored text could not be read: no candidate verifies, so a
    // damaged record never opens a protected show. It keeps `text` so nothing is lost.
    static PasswordRecord unreadable(const QString& text);
    bool isUnreadable() const { return unreadable_; }
    // A fresh salt from the cryptographic random source; the empty text gives the empty record.
    static PasswordRecord make(const QString& text, int iterations = 100000);
    bool verify(const QString& candidate) const;

  private:
    QString encoded_;
    bool unreadable_ = false;
};

// PBKDF2 with HMAC-SHA-256 (RFC 8018) over raw bytes; length bytes of derived key.
QByteArray DerivePbkdf2Sha256(const QByteArray& secret, const QByteArray& salt, int iterations,
                              int length);

// The three operations on the global record `password`.
bool PasswordIsSet();
// A password is set but its stored text could not be read: nothing verifies against it.
bool PasswordIsDamaged();
bool VerifyPassword(const QString& candidate);
void SetPassword(const QString& text);

} // namespace pelorix
