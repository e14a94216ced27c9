#pragma once
// The picture folder as the setup dialog's "Pictures..." button chooses it.
#include <QString>

#include <functional>

class QWidget;

namespace pelorix {

// The longest folder path the settings file gives back whole (a value is read into 128
// characters, one of them the end).
inline constexpr int MaxStoredFolderLength = 127;

// Opens the folder chooser at `start`; the chosen folder, or "" when the user cancelled.
using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;
QString ChooseFolder(QWidget* parent, const QString& start);
// Tests put a chooser of their own in; an empty one brings the standard folder dialog back.
void SetFolderChooser(FolderChooser chooser);

// The text of the folder box: the folder's path, "Shipped pictures" for the program's folder.
QString FolderDisplayText(const QString& folder, const QString& programFolder);

// A chosen folder becomes imageDir (ending in "/") and will be written at the end. A path too
// long for the settings file is refused with a message, and imageDir stays.
bool TakeChosenFolder(const QString& chosen);

} // namespace pelorix
