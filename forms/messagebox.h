#pragma once
// Message boxes with an OK button and the runtime's style numbers
// (0 plain, 16 stop icon, 48 exclamation icon). A box without a title bears "Pelorix".
#include <QString>
#include <functional>

namespace pelorix {

inline constexpr int MbPlain = 0;
inline constexpr int MbCritical = 16;
inline constexpr int MbExclamation = 48;

QString AppTitle();

void MsgBox(const QString& text, int style = MbPlain, const QString& title = {});

// The program is ending (a termination signal): the open boxes close, and a later box is not
// shown but its text goes to standard error, so nothing waits for a user who is not asked.
void EndMessageBoxes();
bool MessageBoxesEnded();

// Tests see the boxes instead of answering them: the hook replaces the modal box.
struct MsgBoxCall {
    QString text;
    int style;
    QString title; // as shown: AppTitle() when the caller gave none
};
void SetMsgBoxHook(std::function<void(const MsgBoxCall&)> hook);

} // namespace pelorix
