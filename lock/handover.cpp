#include "lock/handover.h"

#include <cerrno>
#include <unistd.h>

namespace pelorix::lock {

namespace {
constexpr std::string_view RecordKey = "record=";
constexpr std::string_view DamagedLine = "record-damaged";
constexpr std::string_view LoginLine = "login-password=yes";
constexpr std::size_t MaxHandover = 64 * 1024;
} // namespace

Handover ParseHandover(std::string_view text) {
    Handover handover;
    int records = 0;
    bool unknown = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with(RecordKey)) {
            ++records;
            handover.password = StoredPassword::FromRecord(line.substr(RecordKey.size()));
        } else if (line == DamagedLine) {
            ++records;
            handover.password = StoredPassword::Damaged();
        } else if (line == LoginLine) {
            handover.loginPassword = true;
        } else if (!line.empty()) {
            unknown = true;
        }
    }
    handover.complete = records == 1 && !unknown;
    if (!handover.complete)
        handover.password = StoredPassword::Damaged();
    return handover;
}

Handover ReadHandover(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > MaxHandover) {
            text.clear();
            break;
        }
    }
    ::close(fd);
    return ParseHandover(text);
}

std::string WriteHandover(std::string_view record, bool damaged, bool loginPassword) {
    std::string text =
        damaged ? std::string(DamagedLine) : std::string(RecordKey) + std::string(record);
    text += "\n";
    if (loginPassword)
        text += std::string(LoginLine) + "\n";
    return text;
}

} // namespace pelorix::lock
