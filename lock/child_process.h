#pragma once
// The child the guard starts: the program that draws the show and runs the prompt, given its
// end of a fresh private socket pair and no way to the display.
#include "lock/unique_fd.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace pelorix::lock {

class ChildProcess {
  public:
    // Starts `program --lock-child=FD args...` with QT_QPA_PLATFORM=offscreen and without
    // DISPLAY or WAYLAND_DISPLAY. Empty when no process could be made (an exec that fails
    // shows as a child that ends at once with 127).
    static std::optional<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args);
    ChildProcess(ChildProcess&& other) noexcept
        : pid_(std::exchange(other.pid_, -1)), socket_(std::move(other.socket_)) {}
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        if (this != &other) {
            Kill();
            pid_ = std::exchange(other.pid_, -1);
            socket_ = std::move(other.socket_);
        }
        return *this;
    }
    // A child still running when this goes is killed and reaped.
    ~ChildProcess();

    pid_t Pid() const { return pid_; }
    // The guard's end of the channel (non-blocking).
    int Socket() const { return socket_.get(); }
    void Signal(int signal) const;
    // Reaps the child if it has ended; true when it has. `status` gets its wait status.
    bool Reap(int* status = nullptr);
    // SIGKILL and wait for it; its wait status (that of its own end if it had ended).
    int Kill();

  private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    UniqueFd socket_;
};

// "exit 3", "signal 11", for the guard's one line on standard error.
std::string DescribeWaitStatus(int status);

} // namespace pelorix::lock
