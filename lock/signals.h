#pragma once
// The guard's signals. Every signal that can be caught waits for the guard's loop (a signalfd)
// instead of ending the guard by its default action: a stray SIGHUP or SIGUSR1 must not free
// the screen. Only SIGTERM and SIGINT end the lock; SIGCHLD tells of the child; the rest are
// ignored. A real fault of the guard's own (a SIGSEGV the kernel raises at a bad access) is not
// held back by the mask: the kernel ends the process as before.
#include <csignal>
#include <string>

namespace pelorix::lock {

// Every signal but SIGKILL and SIGSTOP (which nothing can catch).
sigset_t GuardSignals();
// Blocks GuardSignals() in the calling thread; main does it first thing.
void BlockGuardSignals();
// The signals that end the lock.
bool EndsTheLock(int signal);
// "HUP", "RTMIN+3": the name after SIG.
std::string SignalName(int signal);
// In a forked child before exec (async-signal-safe): every disposition back to its default
// and an empty mask, so the child starts as any program does.
void ResetSignalsForExec();

} // namespace pelorix::lock
