#pragma once
// The settings file "PELORIX.ini" beside the program: read once at start-up, written once at
// the end.
#include "settings/password_record.h"

#include <QString>
#include <QtGlobal>

namespace pelorix {

inline constexpr auto SettingsSection = "PELORIX";
inline constexpr auto SettingsFileName = "PELORIX.ini";

// The folder that holds the settings file, ending in "/"; empty means appPath. Start-up sets
// it: an installed program whose folder the user cannot write keeps the file elsewhere.
extern QString settingsFolder;

// settingsFolder (else appPath) + "PELORIX.ini"
QString SettingsFilePath();

void LoadSettings();
// Writes the keys this run changed since the load, and those the file has no usable value for;
// every other key keeps what the file holds now, which another run may have saved meanwhile.
// A file that cannot be written raises 75, its description naming the file and the reason;
// the file is then as it was.
void SaveSettings();

// A control shows, and has stored in the setting under `key`, a value in place of the loaded
// one (a fallback for a value out of its range): the save does not take that for a change.
void SettingShownInstead(const char* key);

// The description of error 75 when the settings file at `path` could not be written.
QString SaveFailureText(const QString& path, const QString& reason);

// The password record a PlayLength value holds: empty, hashed, or the legacy digit form (each
// character's code in three digits; a short last group is converted and dropped), which is
// hashed afresh with `iterations`. Raises 13 for a digit group that is not a number and 5 for
// one outside 0..255.
PasswordRecord ParsePlayLength(const QString& value, int iterations = 100000);

// Whether the settings file switches password protection on ("True" under PwdEnabled), read
// without any message and whatever else the file holds: start-up asks before loading, to know
// whether the show must run inside the lock.
bool ProtectionInFile();

// The password record the settings file holds, read without any message: a PlayLength that
// cannot be read gives an unreadable record (no text verifies), as a load would.
PasswordRecord RecordInFile();
// Whether the settings file chooses the login password ("True" under LoginPassword, in any
// letter case), read without any message.
bool LoginPasswordInFile();

// Back to the state before any LoadSettings: the next save writes every key. For tests.
void ForgetLoadedFile();

// The numeric conversion of a value: blanks ignored, optional sign and fraction, half to even;
// raises 13 for the empty text or a non-number and 6 outside -32768..32767.
qint16 ToInteger16(const QString& text);

} // namespace pelorix
