#pragma once
// What the program's arguments ask start-up to do. Pure: no display, no environment reads, so
// every way a desktop or a screen-saver daemon can start the program is testable as a table.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>

namespace pelorix {

enum class StartMode {
    Show,     // the full-screen show: no argument, "/S", "/P", any bare word but "/C"
    Setup,    // "/C" after trimming and upper-casing, exactly, or --setup
    Help,     // --help: print UsageText() and end with status 0
    Version,  // --version: print VersionText() and end with status 0
    Embedded, // a display hack of the X screen-saver daemon: the show plays in a foreign window
    Error,    // junk on the command line: print `error` to stderr, end with `exitStatus`
};

// Per-run values from the daemon's per-hack settings; each one present replaces the value the
// settings file gave, for this run only.
struct RunOverrides {
    std::optional<qint16> tmrSpeed;      // --delay SECONDS, 1 to 20
    std::optional<qint16> effectNum;     // --effect N, 0 to 113
    std::optional<qint16> effGrain;      // --grain N, 1 to 50
    std::optional<qint16> effSpeed;      // --speed N, 1 to 100
    std::optional<QString> fitScreen;    // --fit-screen True|False, as the settings file writes it
    std::optional<QString> randomEffect; // --random-effect True|False, likewise
    std::optional<QString> panZoom;      // --pan-zoom True|False, likewise
    std::optional<QString> imageDir;     // --folder PATH, as given
    bool isEmpty() const { return *this == RunOverrides(); }
    bool operator==(const RunOverrides&) const = default;
};

// One per-run option: its name ("delay" for --delay), the value's name in the usage text, the
// range the setup dialog offers, and the override it fills.
struct OverrideOption {
    const char* name;
    const char* valueName;
    int low;
    int high;
    std::optional<qint16> RunOverrides::*field;
    const char* description;
};
extern const std::array<OverrideOption, 4> OverrideOptions;

// The per-run switches, True or False (any letter case on the command line), each a check box
// of the setup dialog.
struct SwitchOption {
    const char* name;
    std::optional<QString> RunOverrides::*field;
    const char* description; // what True does, for the usage text
};
extern const std::array<SwitchOption, 3> SwitchOptions;
inline constexpr auto FitScreenOption = "fit-screen";

// The per-run picture folder: a folder, or any file in it (the daemon's file widget chooses
// files); a relative path counts from the program's folder, as ImageDir does.
inline constexpr auto FolderOption = "folder";

struct StartRequest {
    StartMode mode = StartMode::Show;
    // Embedded mode: the window to play in. 0 with `root` set means the screen's root window
    // (--root outside the daemon, which otherwise names its own window in XSCREENSAVER_WINDOW).
    quint32 windowId = 0;
    bool root = false;
    RunOverrides overrides;
    QString error;      // one line, for StartMode::Error
    int exitStatus = 1; // for StartMode::Error: 2 for an option the program does not know
    // The arguments after the program's name, as given (a protected show hands them on to
    // the lock's guard, and the guard to its child).
    QStringList arguments;
    // `--lock-child=FD` as the first argument: this process is the lock guard's child and FD
    // its channel (lock/channel.h). Only the show runs that way.
    int lockChannel = -1;
};

inline constexpr auto LockChildOption = "--lock-child=";

// `arguments` as QCoreApplication::arguments() gives them (the program name first);
// `xscreensaverWindow` is the value of XSCREENSAVER_WINDOW (empty when unset). The daemon's
// window counts only for a show: setup, help and version never look at it.
StartRequest ParseCommandLine(const QStringList& arguments, const QString& xscreensaverWindow);

// A window id as the daemon and xwininfo print it: decimal, or 0x followed by hex digits;
// nullopt for anything else, for 0 and for values beyond 32 bits.
std::optional<quint32> ParseWindowId(const QString& text);

QString UsageText();
QString VersionText();

} // namespace pelorix
