#include "lock/stored_password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace pelorix::lock {

namespace {

constexpr std::string_view Tag = "pbkdf2-sha256";
constexpr std::size_t MaxCountDigits = 7;

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

template <std::size_t N> bool ReadHex(std::string_view text, std::array<unsigned char, N>& out) {
    if (text.size() != 2 * N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Cuts the next '$'-separated field off `rest`; false when there is none.
bool NextField(std::string_view& rest, std::string_view& field, bool last) {
    const std::size_t end = rest.find('$');
    if (last) {
        if (end != std::string_view::npos)
            return false;
        field = rest;
        rest = {};
        return true;
    }
    if (end == std::string_view::npos)
        return false;
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return true;
}

} // namespace

StoredPassword StoredPassword::FromRecord(std::string_view record) {
    StoredPassword password;
    if (record.empty()) {
        password.kind_ = Kind::Empty;
        return password;
    }
    std::string_view rest = record, tag, count, salt, hash;
    if (!NextField(rest, tag, false) || tag != Tag || !NextField(rest, count, false) ||
        !NextField(rest, salt, false) || !NextField(rest, hash, true))
        return password;
    if (count.empty() || count.size() > MaxCountDigits)
        return password;
    unsigned iterations = 0;
    for (const char c : count) {
        if (c < '0' || c > '9')
            return password;
        iterations = iterations * 10 + static_cast<unsigned>(c - '0');
    }
    if (iterations == 0 || !ReadHex(salt, password.salt_) || !ReadHex(hash, password.hash_))
        return password;
    password.iterations_ = iterations;
    password.kind_ = Kind::Hashed;
    return password;
}

bool StoredPassword::Matches(std::span<const std::byte> typed) const {
    if (kind_ == Kind::Empty)
        return typed.empty();
    if (kind_ != Kind::Hashed)
        return false;
    std::array<unsigned char, 32> key{};
    const bool derived =
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(typed.data()),
                          static_cast<int>(typed.size()), salt_.data(),
                          static_cast<int>(salt_.size()), static_cast<int>(iterations_),
                          EVP_sha256(), static_cast<int>(key.size()), key.data()) == 1;
    const bool same = derived && CRYPTO_memcmp(key.data(), hash_.data(), key.size()) == 0;
    OPENSSL_cleanse(key.data(), key.size());
    return same;
}

} // namespace pelorix::lock
