#include "messagebox.h"

#include "dialog_zoom.h"

#include <QApplication>
#include <QLayout>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

namespace pelorix {

namespace {
std::function<void(const MsgBoxCall&)>& hook() {
    static std::function<void(const MsgBoxCall&)> h;
    return h;
}

bool ending = false;
// The boxes open now, innermost last: each runs its own event loop, which an ending program
// must leave.
QList<QPointer<QMessageBox>>& openBoxes() {
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}
} // namespace

QString AppTitle() {
    return QStringLiteral("Pelorix");
}

void MsgBox(const QString& text, int style, const QString& title) {
    const MsgBoxCall call{text, style, title.isEmpty() ? AppTitle() : title};
    if (hook()) {
        hook()(call);
        return;
    }
    if (ending) {
        QString line = call.text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "pelorix: %s\n", qPrintable(line));
        return;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0x70) {
    case MbCritical:
        icon = QMessageBox::Critical;
        break;
    case 32:
        icon = QMessageBox::Question;
        break;
    case MbExclamation:
        icon = QMessageBox::Warning;
        break;
    case 64:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, call.title, call.text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msgBox"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Over a show's fitted stage, at the stage's scale: laid out at the larger size (text and
    // margins), never stretched. The style's icon keeps its own size: it has none larger.
    if (const double zoom = DialogZoom(); zoom != 1.0) {
        QFont font = box.font();
        font.setPointSizeF(font.pointSizeF() * zoom);
        box.setFont(font);
        if (QLayout* layout = box.layout()) {
            const QMargins m = layout->contentsMargins();
            layout->setContentsMargins(Zoomed(m.left(), zoom), Zoomed(m.top(), zoom),
                                       Zoomed(m.right(), zoom), Zoomed(m.bottom(), zoom));
            if (layout->spacing() > 0) // else the style's, which it keeps
                layout->setSpacing(Zoomed(layout->spacing(), zoom));
        }
    }
    openBoxes().append(&box);
    box.exec();
    openBoxes().removeAll(&box);
}

bool MessageBoxesEnded() {
    return ending;
}

void EndMessageBoxes() {
    ending = true;
    const QList<QPointer<QMessageBox>> boxes = openBoxes();
    for (const QPointer<QMessageBox>& box : boxes)
        if (box)
            box->done(QMessageBox::Ok);
}

void SetMsgBoxHook(std::function<void(const MsgBoxCall&)> h) {
    hook() = std::move(h);
}

} // namespace pelorix
