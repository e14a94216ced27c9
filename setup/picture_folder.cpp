#include "setup/picture_folder.h"

#include "forms/messagebox.h"
#include "settings/globals.h"

#include <QDir>
#include <QFileDialog>

namespace pelorix {

namespace {

// Returned by reference, so that SetFolderChooser replaces the very object ChooseFolder calls.
FolderChooser& Chooser() {
    static FolderChooser chooser;
    return chooser;
}

// The size check keeps the root folder "/" from becoming empty.
QString WithoutSlash(const QString& folder) {
    return folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

} // namespace

QString ChooseFolder(QWidget* parent, const QString& start) {
    if (Chooser())
        return Chooser()(parent, start);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Pictures"), start,
                                             QFileDialog::ShowDirsOnly);
}

void SetFolderChooser(FolderChooser chooser) {
    Chooser() = std::move(chooser);
}

QString FolderDisplayText(const QString& folder, const QString& programFolder) {
    // Compared as directories, not as strings, so a trailing slash makes no difference.
    if (QDir(folder) == QDir(programFolder))
        return QStringLiteral("Shipped pictures");
    return QDir::toNativeSeparators(WithoutSlash(QDir(folder).absolutePath()));
}

bool TakeChosenFolder(const QString& chosen) {
    const QString stored = WithoutSlash(QDir::cleanPath(chosen));
    if (stored.size() > MaxStoredFolderLength) {
        MsgBox(QStringLiteral("The path of that folder is longer than %1 characters, more than "
                              "the settings file keeps.  Please choose a folder with a shorter "
                              "path.")
                   .arg(MaxStoredFolderLength),
               MbExclamation);
        return false;
    }
    // "/home/a/" was cleaned to "/home/a" and gets its slash back here; the root still has its own
    // and must not become "//".
    imageDir = stored.endsWith(QLatin1Char('/')) ? stored : stored + QLatin1Char('/');
    imageDirChanged = true;
    return true;
}

} // namespace pelorix
