// A helper of the lock's end-to-end tests: tries to trace another process as a debugger or a
// memory reader would, and says whether the kernel let it.
//
//   lock_ptrace_probe PID    prints "attached" or "refused ERRNO-NAME"
//
// It seizes without stopping the process; its exit detaches it again.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/types.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    if (pid <= 0)
        return 2;
    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) {
        std::printf("attached\n");
        return 0;
    }
    const int error = errno;
    std::printf("refused %s\n", strerrorname_np(error) ? strerrorname_np(error) : "?");
    return 0;
}
