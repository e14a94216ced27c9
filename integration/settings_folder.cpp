#include "integration/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace pelorix {

namespace {

constexpr auto FileName = "PELORIX.ini";

QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Writing the settings replaces the file by a new one in the same folder, so it is the folder
// that must be writable (and the file, if there is one).
bool Writable(const QString& folder) {
    const QString file = folder + QLatin1String(FileName);
    const QByteArray dir = QFile::encodeName(folder);
    if (::access(dir.constData(), W_OK | X_OK) != 0)
        return false;
    return !QFileInfo::exists(file) || ::access(QFile::encodeName(file).constData(), W_OK) == 0;
}

// Nothing writes under /usr while programs run (the file system standard keeps it read-only
// and shared): a program installed there is a system-wide one even for root, who could write
// the folder, so root's settings and password hash never replace the default every user's
// first start copies.
bool InstalledUnderUsr(const QString& folder) {
    return folder.startsWith(QLatin1String("/usr/"));
}

} // namespace

QString SettingsFolder(const QString& programFolder) {
    const QString program = WithSlash(programFolder);
    if (Writable(program) && !InstalledUnderUsr(program))
        return program;

    // $XDG_CONFIG_HOME, or ~/.config when it is unset or not an absolute path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return program;
    const QString folder = WithSlash(config + QStringLiteral("/pelorix"));
    if (!QDir().mkpath(folder))
        return program;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString target = folder + QLatin1String(FileName);
    const QString shipped = program + QLatin1String(FileName);
    if (!QFileInfo::exists(target) && QFileInfo::exists(shipped) && QFile::copy(shipped, target))
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return folder;
}

} // namespace pelorix
