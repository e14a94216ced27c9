#include "lockclient/guard_start.h"

#include "lock/handover.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace pelorix::lockclient {

namespace {

constexpr int ProbeTimeoutMs = 5000;

QString GuardPath(const QString& programFolder) {
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(GuardProgramName);
}

// A memfd holding `text`, read from its start, sealed against any change, and left open
// across exec for the guard alone (it reads and closes it before it starts a child).
int SealedText(const std::string& text) {
    const int fd = ::memfd_create("pelorix-record", MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string HandoverFor(const PasswordRecord& record, bool loginPassword) {
    return lock::WriteHandover(record.encoded().toStdString(), record.isUnreadable(),
                               loginPassword);
}

bool DesktopLetsProgramsLock(const QString& programFolder) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(GuardPath(programFolder), {QStringLiteral("--probe")});
    // False on a failed start as well as on a timeout. The second wait reaps the killed child
    // before probe is destroyed.
    if (!probe.waitForFinished(ProbeTimeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

int ExecLockGuard(const QString& programFolder, const QStringList& arguments,
                  const PasswordRecord& record, bool loginPassword) {
    const QByteArray path = QFile::encodeName(GuardPath(programFolder));
    const int recordFd = SealedText(HandoverFor(record, loginPassword));
    if (recordFd < 0) {
        std::fprintf(stderr,
                     "pelorix: password protection is on, but the password record cannot be "
                     "handed to the lock (%s); the show does not start unprotected\n",
                     std::strerror(errno));
        return 1;
    }
    std::vector<QByteArray> kept{path, "--record-fd=" + QByteArray::number(recordFd),
                                 QByteArrayLiteral("--")};
    for (const QString& argument : arguments)
        kept.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : kept)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(path.constData(), argv.data());
    const int error = errno;
    ::close(recordFd);
    std::fprintf(stderr,
                 "pelorix: password protection is on, but the lock %s cannot run (%s); the show "
                 "does not start unprotected\n",
                 path.constData(), std::strerror(error));
    return 1;
}

} // namespace pelorix::lockclient
