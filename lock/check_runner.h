#pragma once
// A password check in a helper process forked from the guard, so that the guard's loop goes
// on (covers, frames, pings) while PBKDF2's rounds or PAM take their time, PAM's own delay
// after a wrong password included. The typed text reaches the helper in its copy of the
// guard's memory, no pipe carries it; the helper's private pipe back carries one byte, the
// result.
#include "lock/unique_fd.h"
#include "lock/unlock_decider.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <sys/types.h>

namespace pelorix::lock {

// Runs in the helper; may take seconds.
using PasswordCheck = std::function<CheckResult(std::span<const std::byte> typed)>;

class CheckRunner {
  public:
    CheckRunner() = default;
    CheckRunner(const CheckRunner&) = delete;
    CheckRunner& operator=(const CheckRunner&) = delete;
    // A helper still running is killed and reaped.
    ~CheckRunner();

    // Forks the helper that runs `check` on `typed`. False when no helper could be made.
    bool Start(const PasswordCheck& check, std::span<const std::byte> typed);
    bool Running() const { return pid_ > 0; }
    // Readable once the helper has answered or ended; -1 while none runs.
    int Fd() const { return result_.get(); }
    // Once Fd() is readable: the helper's result (Unchecked when it ended without one), and
    // the helper is reaped; empty while it has not answered yet.
    std::optional<CheckResult> Collect();
    void Kill();

  private:
    pid_t pid_ = -1;
    UniqueFd result_;
};

} // namespace pelorix::lock
