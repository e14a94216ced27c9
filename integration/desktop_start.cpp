#include "integration/desktop_start.h"

#include "integration/embedded_view.h"
#include "integration/x11_window.h"
#include "runshow/run_show.h"
#include "runtime/traps.h"
#include "settings/globals.h"
#include "show/frm_get_pwd.h"
#include "show/frm_save.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>

namespace pelorix {

namespace {

// The settings global each override replaces.
qint16& Global(std::optional<qint16> RunOverrides::*field) {
    if (field == &RunOverrides::tmrSpeed)
        return tmrSpeed;
    if (field == &RunOverrides::effectNum)
        return effectNum;
    if (field == &RunOverrides::effGrain)
        return effGrain;
    // Whatever is not matched above lands here, so a further numeric option needs its own branch
    // or it would overwrite effSpeed.
    return effSpeed;
}

QString& SwitchGlobal(std::optional<QString> RunOverrides::*field) {
    if (field == &RunOverrides::randomEffect)
        return randomEffect;
    if (field == &RunOverrides::panZoom)
        return panZoom;
    return fitScreen;
}

// The picture folder a --folder value names: the daemon's file widget may have chosen a picture
// in it rather than the folder itself.
QString FolderNamed(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.isFile() ? info.path() : path;
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

RunOverrides ApplyOverrides(const RunOverrides& overrides) {
    RunOverrides replaced;
    for (const OverrideOption& option : OverrideOptions) {
        const std::optional<qint16>& value = overrides.*option.field;
        if (!value)
            continue;
        qint16& global = Global(option.field);
        replaced.*option.field = global;
        global = *value;
    }
    for (const SwitchOption& option : SwitchOptions) {
        const std::optional<QString>& value = overrides.*option.field;
        if (!value)
            continue;
        QString& global = SwitchGlobal(option.field);
        replaced.*option.field = global;
        global = *value;
    }
    if (overrides.imageDir) {
        replaced.imageDir = imageDir;
        imageDir = FolderNamed(*overrides.imageDir);
    }
    return replaced;
}

std::optional<quint32> EmbeddingTarget(const StartRequest& request, QString& error) {
    if (!OnX11()) {
        error = QStringLiteral("pelorix: playing inside another window needs an X display");
        return std::nullopt;
    }
    const quint32 id = request.root && request.windowId == 0 ? X11RootWindow() : request.windowId;
    if (!X11WindowSize(id)) {
        error = QStringLiteral("pelorix: there is no window 0x%1").arg(id, 0, 16);
        return std::nullopt;
    }
    return id;
}

void RunEmbeddedShow(quint32 host) {
    PrepareShow();
    ResumeNextIgnoring({[host] {
        // If the host has vanished by now, the empty size makes ShowSizeFor fall back to 640 x
        // 480.
        const QSize hostSize = X11WindowSize(host).value_or(QSize());
        FrmSave frm(nullptr, EmbeddedView::ShowSizeFor(hostSize));
        // Declared after frm so that it is destroyed first: its destructor still reaches into the
        // show's widgets.
        EmbeddedView view(frm, host);
        QObject::connect(&view, &EmbeddedView::hostGone, &frm,
                         [&frm] { Guarded([&frm] { frm.EndAccepted(); }); });
        frm.showModal();
    }});
}

void EndShows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (auto* show = qobject_cast<FrmSave*>(window))
            show->EndAccepted();
}

void EndAllWindows() {
    EndShows();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The setup family and message boxes; the show closes its own prompt.
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && !qobject_cast<FrmSave*>(dialog) &&
            !qobject_cast<FrmGetPwd*>(dialog))
            dialog->done(QDialog::Rejected);
    }
}

} // namespace pelorix
