#pragma once
// The program's entry: one instance, the settings, setup or show, the settings again.
#include "integration/command_line.h"

#include <QString>

namespace pelorix {

// Caption of the setup dialog; a second start activates the window that bears it
// (letter case aside, so the show window "Pelorix ScreenSaver" counts too).
inline constexpr auto RunningCaption = "Pelorix Screensaver";

// The picture folder as the show uses it: ending in "/", and the program's folder when the
// settings name none.
QString PictureFolder(const QString& folder, const QString& programFolder);

// Runs the program once through and returns its exit status. Needs the QApplication.
// `request` is the parsed command line (integration/command_line.h): the setup, the show, or
// the show inside the screen-saver daemon's window.
int StartUp(const StartRequest& request);

} // namespace pelorix
