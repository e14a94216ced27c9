#include "setup_fixture.h"

#include "drawing/panel_drawing.h"
#include "forms/screen.h"
#include "settings/globals.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

namespace pelorix::test {

SetupFixture::SetupFixture() {
    ResetGlobals();
    appPath = qEnvironmentVariable("PELORIX_SOURCE_DIR") + QStringLiteral("/resources/pictures/");
    SetScreenOverride(ScreenGeometry{QSize(1024, 768), 15, 15});
    PanelDrawing() = PanelDrawingState{};
    InitPanelDrawing();
    SetMsgBoxHook([this](const MsgBoxCall& call) { boxes.push_back(call); });
}

SetupFixture::~SetupFixture() {
    // The hook captured this fixture, so it must not outlive it.
    SetMsgBoxHook(nullptr);
    SetScreenOverride(std::nullopt);
    ResetGlobals();
}

void MoveOver(QWidget* widget, QPoint at) {
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before acting, because act_ may run events itself and would otherwise be entered
        // again.
        timer_.stop();
        seen = QString::fromLatin1(modal->metaObject()->className());
        act_(modal);
    });
    timer_.start();
}

void CloseIt(QWidget* dialog) {
    dialog->close();
}

} // namespace pelorix::test
