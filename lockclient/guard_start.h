#pragma once
// A password-protected show runs inside the lock: the program turns into its guard,
// `pelorix-lock` from the program's own folder, which then starts the show again as its child.
#include <QString>
#include <QStringList>

namespace pelorix::lockclient {

inline constexpr auto GuardProgramName = "pelorix-lock";

// Replaces this process by the guard (same pid, so an idle daemon that waits for the saver's
// pid waits for the lock), handing on `arguments` after "--". Returns only when the guard
// cannot run: after one line on standard error, with the program's exit status (1). A
// protected show never runs without its guard.
int ExecLockGuard(const QString& programFolder, const QStringList& arguments);

} // namespace pelorix::lockclient
