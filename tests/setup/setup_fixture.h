#pragma once
// What every setup-dialog test starts from: fresh globals, the 96-dpi grid, the shipped
// pictures as the program folder, and message boxes recorded instead of shown.
#include "forms/messagebox.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QWidget;

namespace pelorix::test {

struct SetupFixture {
    SetupFixture();
    ~SetupFixture();
    std::vector<MsgBoxCall> boxes;
};

// A control of a dialog by its object name and kind; a missing one ends the test run.
template <class T = QWidget> T* Find(QWidget& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QString::fromUtf8(name));
    if (!control)
        qFatal("no control %s of that kind", name);
    return control;
}

// The pointer moving over a widget (at its centre unless given).
void MoveOver(QWidget* widget, QPoint at = QPoint(-1, -1));

// While it lives: acts once on the first modal window that opens (a dialog shown with exec),
// and remembers its class name.
class ModalWatcher {
  public:
    explicit ModalWatcher(std::function<void(QWidget*)> act);
    QString seen; // "" while none has opened
  private:
    QTimer timer_;
    std::function<void(QWidget*)> act_;
};

// Closes the dialog it is given.
void CloseIt(QWidget* dialog);

} // namespace pelorix::test
