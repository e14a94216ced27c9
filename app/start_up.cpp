#include "app/start_up.h"

#include "drawing/panel_drawing.h"
#include "forms/messagebox.h"
#include "forms/single_instance.h"
#include "integration/desktop_start.h"
#include "integration/settings_folder.h"
#include "integration/termination_signals.h"
#include "lockclient/guard_start.h"
#include "runshow/run_show.h"
#include "runtime/runtime_error.h"
#include "settings/globals.h"
#include "settings/settings.h"
#include "settings/shared_routines.h"
#include "setup/frm_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>

namespace pelorix {

QString PictureFolder(const QString& folder, const QString& programFolder) {
    if (folder.isEmpty())
        return programFolder; // where the pictures ship, never the root folder
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

namespace {

// How long a lock's guard takes, from its start, to cover the screens.
constexpr int LockCoversUpMs = 300;

// The icon of the program's windows, the one beside the program, in both its sizes so that it
// stays sharp on a screen of twice the pixel density; else the desktop theme's.
void SetProgramIcon() {
    QIcon icon;
    for (const char* name : {"pelorix.png", "pelorix@2x.png"})
        if (QFileInfo::exists(appPath + QLatin1String(name)))
            icon.addFile(appPath + QLatin1String(name));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("pelorix"));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

int RunOnce(const StartRequest& request) {
    const bool embedded = request.mode == StartMode::Embedded;
    const bool lockChild = request.lockChannel >= 0;
    quint32 host = 0;
    if (embedded) {
        QString error;
        const std::optional<quint32> target = EmbeddingTarget(request, error);
        if (!target) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        host = *target;
        // Inside the daemon's window nobody may see a box: its messages go to standard error.
        SetMsgBoxHook([](const MsgBoxCall& box) {
            std::fprintf(stderr, "pelorix: %s\n", qPrintable(box.text.simplified()));
        });
    }
    // SIGTERM and SIGINT end the program through the same end as a closed window.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, [] {
        Guarded([] {
            EndMessageBoxes();
            EndAllWindows();
        });
    });

    ReportingTrap({
        [] {
            appPath = QCoreApplication::applicationDirPath();
            if (!appPath.endsWith(QLatin1Char('/')))
                appPath += QLatin1Char('/');
        },
        // A relative picture folder lies beside the program.
        [] {
            if (!QDir::setCurrent(appPath))
                Raise(ErrPathNotFound);
        },
        // An installed program's folder is not the user's to write.
        [] { settingsFolder = SettingsFolder(appPath); },
    });
    // A password-protected show runs inside the lock: this process turns into its guard,
    // which starts the show again as its child and checks the password against the record
    // read here, before the child exists. The daemon's window is locked by the daemon.
    const bool lockStart = request.mode == StartMode::Show && !lockChild && ProtectionInFile();

    // One instance a display. A lock never gives way to a setup dialog or a preview there (to
    // an idle daemon a protected start that ends at once means the user came back): it locks
    // over them. Only a lock that already holds the display turns it back.
    SingleInstance guard;
    // The lock asks before it runs: the show ends a moment later, once the lock's covers are
    // up, so the dialog under it is not left open to the desktop in between.
    guard.setYieldHandler(
        [] { QTimer::singleShot(LockCoversUpMs, [] { Guarded([] { EndShows(); }); }); });
    // A second start waiting for the first one's answer ends on a signal as well.
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &guard,
                     [&guard] { guard.stopWaiting(); });
    bool anotherRuns = false;
    ReportingTrap({[&] {
        // The daemon may run a preview beside the full-screen hack: both must play.
        if (embedded)
            return;
        // The lock's child plays the show of the instance that started the lock.
        if (lockChild) {
            guard.answerForGuard();
            return;
        }
        if (lockStart) {
            anotherRuns = !guard.takeScreenLock();
            // Or the lock runs over the instance that is, whose show gives up the input.
            if (!anotherRuns && !guard.becomeFirst())
                guard.askRunningToYield();
            return;
        }
        if (guard.becomeFirst())
            return;
        anotherRuns = true;
        if (!guard.activateRunning(QLatin1String(RunningCaption)))
            Raise(ErrIllegalFunctionCall);
    }});
    if (anotherRuns)
        return 0; // nothing loaded, nothing saved

    if (lockStart) {
        guard.keepLockAcrossExec();
        return lockclient::ExecLockGuard(appPath, request.arguments, RecordInFile(),
                                         LoginPasswordInFile());
    }

    ReportingTrap({
        [] { LoadSettings(); },
        [] { imageDir = PictureFolder(imageDir, appPath); },
        [] { InitPanelDrawing(); },
        [] { SetProgramIcon(); },
        [&] {
            // A signal during the start (a load-failure box open) opens nothing more.
            if (TerminationSignals::Received())
                return;
            if (request.mode == StartMode::Setup) {
                FrmSetup frm;
                frm.showModal();
            } else if (embedded) {
                // The daemon's per-hack values hold for this run; the file keeps its own.
                const RunOverrides saved = ApplyOverrides(request.overrides);
                RunEmbeddedShow(host);
                ApplyOverrides(saved);
            } else {
                const RunOverrides saved = ApplyOverrides(request.overrides);
                RunShow();
                ApplyOverrides(saved);
            }
        },
        [embedded] {
            // A failed save is said in a box and on standard error, where a session's log
            // keeps it (inside the daemon's window the box itself goes there).
            try {
                SaveSettings();
            } catch (const RuntimeError& failure) {
                if (!embedded && !MessageBoxesEnded()) // else the box itself goes there
                    std::fprintf(
                        stderr, "pelorix: %s\n",
                        qPrintable(ErrorMessageText(failure.number(), failure.description())));
                throw;
            }
        },
    });
    return 0;
}

} // namespace

int StartUp(const StartRequest& request) {
    // Every step has its trap; what is left (memory running out outside them) ends the
    // program with a failure status instead of an abort.
    try {
        return RunOnce(request);
    } catch (...) {
        return 1;
    }
}

} // namespace pelorix
