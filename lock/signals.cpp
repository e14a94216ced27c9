#include "lock/signals.h"

#include <cstring>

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
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr); // fails harmlessly for glibc's own
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

} // namespace pelorix::lock
