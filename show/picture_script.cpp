/*
 * The expected file names are derived from the script table, so a changed step group changes both
 * the name and the folder check.
 */
#include "show/picture_script.h"

#include <QFileInfo>

#include <algorithm>

namespace pelorix {

QStringList ScriptFileNames() {
    QStringList names{QStringLiteral("pelorix.jpg")};
    for (int step = 1; step <= ScriptLength; ++step) {
        const bool text = PictureScript[step - 1].group == ScriptGroup::Title ||
                          PictureScript[step - 1].group == ScriptGroup::Closing;
        names << (text ? QStringLiteral("text%1.jpg") : QStringLiteral("pic%1.jpg")).arg(step);
    }
    return names;
}

// Joins folder and name without a separator, hence the required trailing slash. The first missing
// name ends the search, and a directory of that name does not count.
bool HoldsScriptPictures(const QString& folder) {
    const QStringList names = ScriptFileNames();
    return std::all_of(names.begin(), names.end(),
                       [&](const QString& name) { return QFileInfo(folder + name).isFile(); });
}

} // namespace pelorix
