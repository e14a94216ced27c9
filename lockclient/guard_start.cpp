/*
 * Runs the guard program in two ways: as a short-lived child whose exit status answers whether the
 * desktop can be locked, and as the image that replaces this process.
 */
#include "lockclient/guard_start.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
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

} // namespace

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

int ExecLockGuard(const QString& programFolder, const QStringList& arguments) {
    const QByteArray path = QFile::encodeName(GuardPath(programFolder));
    // Owns the bytes that argv points into, and is filled before the pointers are taken. One
    // argument -s gives the path, --, -s and the closing null.
    std::vector<QByteArray> kept{path, QByteArrayLiteral("--")};
    for (const QString& argument : arguments)
        kept.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : kept)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A successful execv discards whatever stdio still buffers.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(path.constData(), argv.data());
    // Saved at once, as later calls may change errno.
    const int error = errno;
    std::fprintf(stderr,
                 "pelorix: password protection is on, but the lock %s cannot run (%s); the show "
                 "does not start unprotected\n",
                 path.constData(), std::strerror(error));
    return 1;
}

} // namespace pelorix::lockclient
