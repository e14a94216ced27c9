#pragma once
// What the program hands the guard before the child starts, through an inherited descriptor
// (`--record-fd=N`; never the command line, which every user can read), one "key=value" a
// line:
//   record=TEXT         the show's password record (TEXT empty: no password set)
//   record-damaged      the record could not be read: no text is right
//   login-password=yes  the session user's login password unlocks, through PAM (optional)
// Anything else, or no record line at all, makes the record damaged: a handover gone wrong
// never opens the lock.
#include "lock/stored_password.h"

#include <string>
#include <string_view>

namespace pelorix::lock {

struct Handover {
    StoredPassword password; // damaged unless a record line was read
    bool loginPassword = false;
    bool complete = false; // exactly one record line and nothing unknown
};

Handover ParseHandover(std::string_view text);
// Reads the descriptor to its end (at most 64 KiB) and closes it.
Handover ReadHandover(int fd);
// The text ParseHandover reads back, for the program's side.
std::string WriteHandover(std::string_view record, bool damaged, bool loginPassword = false);

} // namespace pelorix::lock
