#include "show/frm_save.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace pelorix {

// Minimal window until the picture script lands: black, over the whole screen, no pointer,
// closed by any key.
FrmSave::FrmSave(QWidget* parent) : Form(parent, Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
    setBackColor(Qt::black);
    setKeyPreview(false);
    setCursor(Qt::BlankCursor);
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
}

FrmSave::~FrmSave() = default;

void FrmSave::keyPressEvent(QKeyEvent* event) {
    event->accept();
    accept();
}

} // namespace pelorix
