#pragma once
// The session user's login password, checked through PAM under the service "pelorix"
// (/etc/pam.d/pelorix), as other screen locks check it. Runs in the guard's check helper,
// never in the Qt child.
#include "lock/unlock_decider.h"

#include <cstddef>
#include <span>
#include <string>

namespace pelorix::lock {

inline constexpr char PamService[] = "pelorix";

// The name in getuid()'s passwd entry; empty when there is none.
std::string SessionUserName();

// Why PAM cannot check passwords here, or empty when it can: the service file is missing
// (else PAM would fall back to its "other" service), or, for a user other than root, the
// helper pam_unix runs to read the shadow file is.
std::string PamUnusableReason();

// pam_authenticate and then pam_acct_mgmt for `user` with `typed`. PAM's own delay after a
// wrong password is slept here. A refused account (expired, locked) says why on standard
// error, never the text.
CheckResult CheckLoginPassword(const std::string& user, std::span<const std::byte> typed);

} // namespace pelorix::lock
