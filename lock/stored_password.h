#pragma once
// The show's own password as the guard checks it: the record the program handed over before
// the child started, "" (no password set: only the empty text is right),
// "pbkdf2-sha256$<count>$<32 hex salt>$<64 hex hash>" (PBKDF2-HMAC-SHA-256 of the UTF-8
// text), or anything else, a damaged record, for which no text is right. Plain C++ on
// libcrypto, so that the guard needs no Qt.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace pelorix::lock {

class StoredPassword {
  public:
    enum class Kind { Empty, Hashed, Damaged };

    // Damaged until a record is read: nothing is right.
    StoredPassword() = default;
    static StoredPassword FromRecord(std::string_view record);
    static StoredPassword Damaged() { return {}; }

    Kind GetKind() const { return kind_; }
    // Derives the key from `typed` with the record's salt and count and compares all 32 bytes
    // in constant time.
    bool Matches(std::span<const std::byte> typed) const;

  private:
    Kind kind_ = Kind::Damaged;
    unsigned iterations_ = 0;
    std::array<unsigned char, 16> salt_{};
    std::array<unsigned char, 32> hash_{};
};

} // namespace pelorix::lock
