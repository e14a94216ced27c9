#include "lockclient/guard_start.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelorix::lockclient {

int ExecLockGuard(const QString& programFolder, const QStringList& arguments) {
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QByteArray path = QFile::encodeName(folder + QLatin1String(GuardProgramName));
    std::vector<QByteArray> kept{path, QByteArrayLiteral("--")};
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
    std::fprintf(stderr,
                 "pelorix: password protection is on, but the lock %s cannot run (%s); the show "
                 "does not start unprotected\n",
                 path.constData(), std::strerror(error));
    return 1;
}

} // namespace pelorix::lockclient
