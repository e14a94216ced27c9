#include "lock/child_process.h"

#include "lock/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pelorix::lock {

namespace {

bool KeptForChild(const char* entry) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return false;
    return true;
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void ExecChild(int socket, pid_t guard, char** argv, char** envp) {
    // The guard holds back every signal and ignores some; the show starts as any program does.
    ResetSignalsForExec();
    // Its own process group: a terminal's Ctrl+C reaches the guard, which decides.
    setpgid(0, 0);
    // A guard that is gone cannot present or unlock; the child then ends as on SIGTERM.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != guard)
        _exit(127);
    // Nothing the guard holds (the display connection, other children's sockets, fds the
    // guard inherited) reaches the child, except its end of the channel.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    fcntl(socket, F_SETFD, 0);
    execve(argv[0], argv, envp);
    _exit(127);
}

} // namespace

std::optional<ChildProcess> ChildProcess::Start(const std::string& program,
                                                const std::vector<std::string>& args) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return std::nullopt;
    UniqueFd mine(fds[0]), theirs(fds[1]);
    // The child's end blocks, as its sends of Unlock must not be dropped.
    ::fcntl(theirs.get(), F_SETFL, ::fcntl(theirs.get(), F_GETFL) & ~O_NONBLOCK);

    // Everything exec needs is built before fork.
    std::vector<std::string> words = {program, "--lock-child=" + std::to_string(theirs.get())};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string platform = "QT_QPA_PLATFORM=offscreen";
    std::vector<char*> envp = {platform.data()};
    for (char** entry = environ; *entry; ++entry)
        if (KeptForChild(*entry))
            envp.push_back(*entry);
    envp.push_back(nullptr);

    const pid_t guard = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0)
        ExecChild(theirs.get(), guard, argv.data(), envp.data());
    ChildProcess child;
    child.pid_ = pid;
    child.socket_ = std::move(mine);
    return child;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0)
        Kill();
}

void ChildProcess::Signal(int signal) const {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

bool ChildProcess::Reap(int* status) {
    if (pid_ <= 0)
        return true;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    if (status)
        *status = st;
    pid_ = -1;
    return true;
}

int ChildProcess::Kill() {
    if (pid_ <= 0)
        return 0;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
}

std::string DescribeWaitStatus(int status) {
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "unknown end";
}

} // namespace pelorix::lock
