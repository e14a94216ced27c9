/*
 * Carries the program from its argument text to the final save. StartUp first claims the single
 * instance; if another one runs, it asks that one to come forward and leaves. Otherwise a list of
 * trapped steps finds the program folder, loads the settings, opens the setup dialog or the show,
 * and saves. The order matters: loading and the picture folder both use appPath.
 */
#include "startup/start_up.h"

#include "drawing/panel_drawing.h"
#include "platform/runtime_error.h"
#include "platform/single_instance.h"
#include "setup/frm_setup.h"
#include "startup/globals.h"
#include "startup/run_show.h"
#include "startup/settings.h"
#include "startup/shared_routines.h"

#include <QCoreApplication>
#include <QDir>

namespace pelorix {

// Blanks around the text and letter case do not count: " /c " matches, while "/c:123" does not and
// starts the show.
bool IsSetupMode(const QString& argumentText) {
    return argumentText.trimmed().toUpper() == QLatin1String("/C");
}

QString PictureFolder(const QString& folder, const QString& programFolder) {
    if (folder.isEmpty())
        return programFolder; // where the pictures ship, never the root folder
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int StartUp(const QString& argumentText) {
    SingleInstance guard;
    bool anotherRuns = false;
    ReportingTrap({[&] {
        if (guard.becomeFirst())
            return;
        // Set before the activation, so that an error raised there still ends this run.
        anotherRuns = true;
        if (!guard.activateRunning(QLatin1String(RunningCaption)))
            Raise(ErrIllegalFunctionCall);
    }});
    if (anotherRuns)
        return 0; // nothing loaded, nothing saved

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
        [] { LoadSettings(); },
        [] { imageDir = PictureFolder(imageDir, appPath); },
        [] { InitPanelDrawing(); },
        [&] {
            if (IsSetupMode(argumentText)) {
                FrmSetup frm;
                frm.showModal();
            } else {
                RunShow();
            }
        },
        [] { SaveSettings(); },
    });
    return 0;
}

} // namespace pelorix
