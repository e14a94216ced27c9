#include "setup/frm_pwd_msg.h"

#include "dialogkit/message_edit.h"
#include "settings/globals.h"
#include "settings/shared_routines.h"
#include "setup/help_line.h"

#include <QLabel>
#include <QPushButton>

namespace pelorix {

namespace {

using K = ControlKind;
using F = FontKind;

// Each heading lies behind its text box and shows above it.
const ControlSpec Design[] = {
    {"Label1_0", K::Label, "Message to Display as password warning", 180, 120, 4455, 1035, -1,
     nullptr, F::Heading975},
    {"Text1", K::Memo, "", 150, 360, 4485, 825, 0, nullptr},
    {"Label1_1", K::Label, "Message when bad password is entered", 180, 1260, 4455, 1095, -1,
     nullptr, F::Heading975},
    {"Text2", K::Memo, "", 180, 1500, 4485, 825, 1, nullptr},
    {"cmdOk", K::Button, "&OK", 720, 2520, 1035, 465, 3, nullptr},
    {"cmdCancel", K::Button, "&Cancel", 3000, 2520, 1035, 465, 4, nullptr},
    {"Label4", K::HelpLine, "", 90, 3120, 4635, 420, 2, nullptr},
};
// Same units as the table: the widest control, Label4, ends at 90 + 4635 = 4725 and the lowest at
// 3120 + 420 = 3540, so both stay inside.
constexpr int DesignWidth = 4830;
constexpr int DesignHeight = 3585;

// These names must match entries in Design, since frames are applied by name lookup.
const char* const Framed[] = {"Label1_0", "Label1_1", "cmdOk", "cmdCancel", "Label4"};

const QString Text1Help =
    QStringLiteral("If password protection is enabled, this text will be displayed when the "
                   "\"Get Password\" box first appears.");
const QString Text2Help =
    QStringLiteral("If password protection is enabled, this text will be displayed when the user "
                   "types an incorrect password.");
const QString OkHelp = QStringLiteral("Save messages and return to Setup screen.");
const QString CancelHelp =
    QStringLiteral("Don't save messages and return to \"Set Password\" box.");

} // namespace

FrmPwdMsg::FrmPwdMsg(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Set Password Message"));
    setKeyPreview(true);
    SetDesignSize(*this, DesignWidth, DesignHeight);
    controls_ = BuildControls(*this, Design);
    ApplyClassicLook(*this);

    // An unchecked cast: it relies on the Memo rows in Design being built as MessageEdit, so
    // change the two together.
    text1_ = static_cast<MessageEdit*>(controls_.value(QStringLiteral("Text1")));
    text2_ = static_cast<MessageEdit*>(controls_.value(QStringLiteral("Text2")));
    auto* ok = qobject_cast<QPushButton*>(controls_.value(QStringLiteral("cmdOk")));
    auto* cancel = qobject_cast<QPushButton*>(controls_.value(QStringLiteral("cmdCancel")));
    ok->setDefault(true);

    help_ = new HelpLine(*qobject_cast<QLabel*>(controls_.value(QStringLiteral("Label4"))), *this,
                         QString());
    help_->showOnMouseMove(text1_, Text1Help);
    help_->showOnMouseMove(text2_, Text2Help);
    help_->showOnMouseMove(ok, OkHelp);
    help_->showOnMouseMove(cancel, CancelHelp);

    connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOk_Click(); }); });
    connect(cancel, &QPushButton::clicked, this,
            [this] { Guarded([this] { cmdCancel_Click(); }); });

    // Runs last because it fills the boxes through text1_ and text2_, set above.
    Form_Load();
    text1_->setFocus(Qt::OtherFocusReason);
}

FrmPwdMsg::~FrmPwdMsg() = default;

void FrmPwdMsg::Form_Load() {
    ResumeNextIgnoring({
        [this] { CenterForm(*this); },
        [this] { DrawDialogBorder(*this); },
    });
    // One call per name, so a control that fails to take its frame does not cost the others
    // theirs.
    for (const char* name : Framed)
        ResumeNextIgnoring({[&] { FrameSunken(controls_, name); }});
    ResumeNextIgnoring({
        [this] { text1_->setMessage(pwdMessage1); },
        [this] { text2_->setMessage(pwdMessage2); },
    });
}

void FrmPwdMsg::cmdOk_Click() {
    // As they stand: untrimmed, also when empty.
    pwdMessage1 = text1_->message();
    pwdMessage2 = text2_->message();
    close();
}

// Nothing to undo: the shared strings have not been touched.
void FrmPwdMsg::cmdCancel_Click() {
    close();
}

bool FrmPwdMsg::previewKeyDown(int keyCode, int shift) {
    // A bit test, so Ctrl together with Shift counts too.
    if (!(shift & CtrlMask))
        return false;
    if (keyCode == 'O') {
        Guarded([this] { cmdOk_Click(); });
        return true;
    }
    if (keyCode == 'C') {
        Guarded([this] { cmdCancel_Click(); });
        return true;
    }
    return false;
}

} // namespace pelorix
