#include "lock/signals.h"

#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelorix::lock {

sigset_t GuardSignals() {
    // glibc's full set leaves out the two real-time signals it keeps for its threads.
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    return signals;
}

void BlockGuardSignals() {
    const sigset_t signals = GuardSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool EndsTheLock(int signal) {
    return signal == SIGTERM || signal == SIGINT;
}

std::string SignalName(int signal) {
    if (signal == SIGRTMIN)
        return "RTMIN";
    if (signal == SIGRTMAX)
        return "RTMAX";
    if (signal > SIGRTMIN && signal < SIGRTMAX)
        return "RTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* name = sigabbrev_np(signal);
    return name ? name : std::to_string(signal);
}

void ResetSignalsForExec() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // The kernel's own form of sigaction (generic Linux layout), for the two real-time signals
    // glibc keeps for itself and refuses to touch: an ignore the guard inherited there would
    // reach the show too, as exec keeps what is ignored.
    struct KernelSigaction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } kernelDefault{SIG_DFL, 0, nullptr, 0};
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP && sigaction(signal, &byDefault, nullptr) != 0)
            syscall(SYS_rt_sigaction, signal, &kernelDefault, nullptr, sizeof kernelDefault.mask);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace pelorix::lock
