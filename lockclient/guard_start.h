#pragma once
// A password-protected show runs inside the lock: the program turns into its guard,
// `pelorix-lock` from the program's own folder, which then starts the show again as its child.
#include "settings/password_record.h"

#include <QString>
#include <QStringList>

namespace pelorix::lockclient {

inline constexpr auto GuardProgramName = "pelorix-lock";

// Replaces this process by the guard (same pid, so an idle daemon that waits for the saver's
// pid waits for the lock), handing on `arguments` after "--" and `record`, which the guard
// checks typed passwords against, in a sealed memfd it inherits (`--record-fd`). Returns only
// when the guard cannot run: after one line on standard error, with the program's exit status
// (1). A protected show never runs without its guard.
// With `loginPassword` the guard checks the session user's login password through PAM instead
// (and falls back to `record` where PAM cannot check).
int ExecLockGuard(const QString& programFolder, const QStringList& arguments,
                  const PasswordRecord& record, bool loginPassword);

// The guard's handover text.
std::string HandoverFor(const PasswordRecord& record, bool loginPassword);

// Whether this desktop lets the guard lock it. An X display always does (the guard grabs it);
// on a Wayland compositor (WAYLAND_DISPLAY set) the guard's probe asks whether it offers a
// lock protocol. A guard that cannot run or answer in time counts as no.
bool DesktopLetsProgramsLock(const QString& programFolder);

// The setup's preview of a protected show on a desktop that lets no program lock it.
inline constexpr auto NoLockMessage =
    "This desktop does not let programs lock it, so a password-protected show cannot run "
    "here. Use the desktop's own screen lock, or turn Pwd Protect off.";

// The same preview on a compositor that the guard can lock, in a process that runs on Qt's
// Wayland platform (no Xwayland): its prompt could not hold the keyboard.
inline constexpr auto NoPreviewGrabMessage =
    "The preview of a password-protected show needs Xwayland on this desktop. The show "
    "itself locks the session.";

} // namespace pelorix::lockclient
