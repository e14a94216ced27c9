#pragma once
// Where the settings file lives. A program folder the user can write (a portable copy, the
// build tree) keeps it beside the program; a system-wide install, whose folder only root may
// change, keeps it in the user's configuration folder instead.
#include <QString>

namespace pelorix {

// The folder, ending in "/", that holds "PELORIX.ini" for a program in `programFolder`
// (ending in "/"). For a folder the user cannot write, and for any folder under /usr/, it is
// $XDG_CONFIG_HOME/pelorix/ (else ~/.config/pelorix/), created if needed; a settings file not there
// yet is first copied from the default shipped beside the program, readable by its owner only, as
// it will hold the password hash. When that folder cannot be made, the program folder is returned,
// so the settings module's own error report tells the user the settings could not be saved.
QString SettingsFolder(const QString& programFolder);

} // namespace pelorix
