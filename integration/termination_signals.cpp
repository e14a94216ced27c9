/*
 * A signal handler sends the signal number into one end of a socket pair, and a notifier on the
 * other end turns it into terminationRequested from the event loop. The descriptors and the flag
 * are file-wide because a plain handler has no object to reach.
 */
#include "integration/termination_signals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorix {

namespace {

int pipeFds[2] = {-1, -1};
bool received = false;
constexpr int HandledSignals[] = {SIGTERM, SIGINT};

extern "C" void OnTerminationSignal(int signalNumber) {
    // The handler may interrupt code about to read errno, so what write() changes is put back.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds an unread signal; dropping this one loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    received = false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        qWarning("pelorix: no signal pipe (%s); SIGTERM ends the program at once",
                 std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : HandledSignals)
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // The handlers go before the descriptors close; a late signal would otherwise write to a
    // closed or reused one.
    for (int s : HandledSignals)
        std::signal(s, SIG_DFL);
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool TerminationSignals::Received() {
    return received;
}

void TerminationSignals::readPipe() {
    unsigned char byte = 0;
    // Reads until the non-blocking socket is empty: SIGTERM then SIGINT emits 15, then 2. The flag
    // is set first, so slots already see Received() true.
    while (::read(pipeFds[0], &byte, 1) == 1) {
        received = true;
        emit terminationRequested(byte);
    }
}

} // namespace pelorix
