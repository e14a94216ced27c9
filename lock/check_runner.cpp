#include "lock/check_runner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelorix::lock {

namespace {

[[noreturn]] void RunHelper(int answer, pid_t guard, const PasswordCheck& check,
                            std::span<const std::byte> typed) {
    // A guard that is gone needs no answer.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != guard)
        ::_exit(1);
    // Nothing the guard holds (the display, the child's channel) stays open here but the
    // answer's pipe.
    if (answer > 3)
        ::close_range(3, static_cast<unsigned>(answer - 1), 0);
    ::close_range(static_cast<unsigned>(answer + 1), ~0u, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const auto result = static_cast<std::uint8_t>(check ? check(typed) : CheckResult::Unchecked);
    [[maybe_unused]] const ssize_t n = ::write(answer, &result, 1);
    ::_exit(0);
}

} // namespace

CheckRunner::~CheckRunner() {
    Kill();
}

bool CheckRunner::Start(const PasswordCheck& check, std::span<const std::byte> typed) {
    Kill();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    const pid_t guard = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        RunHelper(writeEnd.get(), guard, check, typed);
    pid_ = pid;
    result_ = std::move(readEnd);
    return true;
}

std::optional<CheckResult> CheckRunner::Collect() {
    if (pid_ <= 0)
        return std::nullopt;
    std::uint8_t byte = 0;
    ssize_t n;
    do {
        n = ::read(result_.get(), &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EAGAIN)
        return std::nullopt;
    const bool known = n == 1 && byte >= static_cast<std::uint8_t>(CheckResult::Right) &&
                       byte <= static_cast<std::uint8_t>(CheckResult::Refused);
    // It has answered (or died): it ends at once.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.reset();
    return known ? static_cast<CheckResult>(byte) : CheckResult::Unchecked;
}

void CheckRunner::Kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    result_.reset();
}

} // namespace pelorix::lock
