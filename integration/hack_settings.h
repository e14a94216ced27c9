#pragma once
// The X screen-saver daemon's description of this hack: which settings its settings window
// offers and which command-line options they become.
#include <QByteArray>

namespace pelorix {

// The XML file the daemon reads from its config folder (pelorix.xml).
QByteArray HackSettingsXml();

} // namespace pelorix
