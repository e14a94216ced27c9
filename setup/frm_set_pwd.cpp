#include "setup/frm_set_pwd.h"

#include "forms/messagebox.h"
#include "settings/password_record.h"
#include "settings/shared_routines.h"
#include "setup/help_line.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

namespace pelorix {

namespace {

using K = ControlKind;
using F = FontKind;

const ControlSpec Design[] = {
    {"lblPwdOld", K::GreyLabel, " Old Password", 120, 150, 4125, 345, 1, nullptr, F::Bold975},
    {"txtPwdOld", K::Password, "", 2100, 180, 2085, 285, 2, nullptr},
    {"lblPwdNew", K::GreyLabel, " New Password", 120, 630, 4125, 345, 3, nullptr, F::Bold975},
    {"txtPwdNew", K::Password, "", 2100, 660, 2085, 285, 4, nullptr},
    {"lblPwdRetype", K::GreyLabel, " Retype Password", 120, 1110, 4125, 345, 5, nullptr,
     F::Bold975},
    {"txtPwdRetype", K::Password, "", 2100, 1140, 2100, 285, 6, nullptr},
    {"cmdOk", K::Button, "&Ok", 480, 1680, 1050, 390, 0, nullptr, F::Bold975},
    {"cmdCancel", K::Button, "E&xit", 2820, 1680, 1050, 390, 8, nullptr, F::Bold975},
    {"Label4", K::HelpLine, "", 150, 2220, 4095, 420, 7, nullptr},
};
constexpr int DesignWidth = 4350;
constexpr int DesignHeight = 2745;

const char* const Framed[] = {"lblPwdOld", "lblPwdNew", "lblPwdRetype",
                              "cmdCancel", "cmdOk",     "Label4"};

const QString BackgroundHelp =
    QStringLiteral("Set or change password.  Note : Passwords are case sensitive!");
const QString OkHelp = QStringLiteral(
    "Verify new password and return to setup screen.  NOTE : PASSWORDS ARE CASE SENSITIVE!");
const QString ExitHelp = QStringLiteral("Don't save new password and return to setup screen.");

// The sentences of a message are joined by a line break.
const QString Separator = QStringLiteral("\n");

QString WrongOldMessage() {
    return QStringLiteral("That is not correct.") + Separator + Separator +
           QStringLiteral("Try Again.  You did write it down, didn't you.");
}
QString MismatchMessage() {
    return QStringLiteral("The retype value does not match the first value.") + Separator +
           QStringLiteral("Try again.");
}

QString DamagedMessage() {
    return QStringLiteral("The stored password cannot be read: the settings file holds a "
                          "damaged value.") +
           Separator + QStringLiteral("Type a new password twice; the old one is not needed.");
}

QString WithoutTrailingBlanks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

} // namespace

QWidget* FrmSetPwd::named(const char* name) const {
    return controls_.value(QString::fromUtf8(name));
}

FrmSetPwd::FrmSetPwd(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Set Password"));
    setKeyPreview(true);
    SetDesignSize(*this, DesignWidth, DesignHeight);
    controls_ = BuildControls(*this, Design);
    ApplyClassicLook(*this);

    txtPwdOld_ = qobject_cast<QLineEdit*>(named("txtPwdOld"));
    txtPwdNew_ = qobject_cast<QLineEdit*>(named("txtPwdNew"));
    txtPwdRetype_ = qobject_cast<QLineEdit*>(named("txtPwdRetype"));
    cmdOk_ = qobject_cast<QPushButton*>(named("cmdOk"));
    cmdCancel_ = qobject_cast<QPushButton*>(named("cmdCancel"));
    // The old box takes any length: a longer password must be changeable too.
    cmdOk_->setDefault(true);
    // Each row's caption stays clear of the box on its right half.
    for (const char* row : {"lblPwdOld", "lblPwdNew", "lblPwdRetype"}) {
        QWidget* label = named(row);
        FitCaption(qobject_cast<QLabel*>(label), txtPwdOld_->x() - label->x() - 4);
    }

    help_ = new HelpLine(*qobject_cast<QLabel*>(named("Label4")), *this, BackgroundHelp);
    help_->showOnMouseMove(cmdOk_, OkHelp);
    help_->showOnMouseMove(cmdCancel_, ExitHelp);
    help_->showOnFocus(cmdCancel_, ExitHelp);
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it)
        help_->passWhenGreyed(it.value());

    connect(txtPwdOld_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Guarded([&] { txtPwdOld_Change(t); }); });
    connect(txtPwdNew_, &QLineEdit::textChanged, this,
            [this](const QString& t) { Guarded([&] { txtPwdNew_Change(t); }); });
    connect(cmdOk_, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOk_Click(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this,
            [this] { Guarded([this] { cmdCancel_Click(); }); });

    Form_Load();
}

FrmSetPwd::~FrmSetPwd() = default;

void FrmSetPwd::Form_Load() {
    // Nothing here is expected to fail; a failure leaves the dialog usable without its frames.
    ResumeNextIgnoring({
        [this] { CenterForm(*this); },
        [this] { DrawDialogBorder(*this); },
    });
    for (const char* name : Framed)
        ResumeNextIgnoring({[&] { FrameSunken(controls_, name); }});
    exitPressed_ = false;
}

void FrmSetPwd::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The start state, once: later activations (after a message box) keep the state.
    Guarded([this] { Form_Activate(); });
}

void FrmSetPwd::Form_Activate() {
    // No typed text matches a damaged record, so the old one cannot be asked for; the user at
    // the setup dialog is in their own session, and the new password replaces it.
    if (PasswordIsDamaged()) {
        DisableOldField();
        cmdOk_->setEnabled(false);
        txtPwdNew_->setFocus(Qt::OtherFocusReason);
        QMetaObject::invokeMethod(
            this,
            [this] {
                Guarded([this] {
                    if (isVisible())
                        MsgBox(DamagedMessage(), MbExclamation);
                });
            },
            Qt::QueuedConnection);
    } else if (!PasswordIsSet()) {
        DisableOldField();
        cmdOk_->setEnabled(false);
        txtPwdNew_->setFocus(Qt::OtherFocusReason);
    } else {
        DisableNewFields();
        txtPwdOld_->setFocus(Qt::OtherFocusReason);
    }
}

void FrmSetPwd::DisableNewFields() {
    for (const char* name : {"lblPwdNew", "lblPwdRetype", "txtPwdNew", "txtPwdRetype"})
        named(name)->setEnabled(false);
    txtPwdNew_->clear();
    txtPwdRetype_->clear();
}

void FrmSetPwd::EnableNewFields() {
    for (const char* name : {"lblPwdNew", "lblPwdRetype", "txtPwdNew", "txtPwdRetype"})
        named(name)->setEnabled(true);
}

void FrmSetPwd::DisableOldField() {
    named("lblPwdOld")->setEnabled(false);
    txtPwdOld_->setEnabled(false);
    EnableNewFields();
}

void FrmSetPwd::txtPwdOld_Change(const QString& text) {
    if (WithoutTrailingBlanks(text).isEmpty())
        DisableNewFields();
    else
        EnableNewFields();
}

void FrmSetPwd::txtPwdNew_Change(const QString& text) {
    cmdOk_->setEnabled(!WithoutTrailingBlanks(text).isEmpty());
}

void FrmSetPwd::RefuseOldPassword() {
    MsgBox(WrongOldMessage(), MbExclamation, QStringLiteral("Change Password"));
    DisableNewFields();
    txtPwdOld_->setFocus(Qt::OtherFocusReason);
    txtPwdOld_->clear();
}

void FrmSetPwd::txtPwdOld_LostFocus() {
    if (exitPressed_)
        return; // the user is leaving through Exit
    if (VerifyPassword(txtPwdOld_->text()))
        return;
    RefuseOldPassword();
}

void FrmSetPwd::cmdOk_Click() {
    ++okClicks_;
    if (PasswordIsSet() && !PasswordIsDamaged() && !VerifyPassword(txtPwdOld_->text())) {
        RefuseOldPassword();
        return;
    }
    if (txtPwdNew_->text() == txtPwdRetype_->text()) {
        SetPassword(txtPwdNew_->text());
        close();
        return;
    }
    MsgBox(MismatchMessage(), MbCritical);
    txtPwdNew_->clear();
    txtPwdRetype_->clear();
    txtPwdNew_->setFocus(Qt::OtherFocusReason);
}

void FrmSetPwd::cmdCancel_Click() {
    close();
}

void FrmSetPwd::done(int result) {
    // The typed passwords are not kept once the dialog is closed.
    for (QLineEdit* box : {txtPwdOld_, txtPwdNew_, txtPwdRetype_}) {
        const QSignalBlocker quiet(box);
        box->clear();
    }
    Form::done(result);
}

bool FrmSetPwd::previewKeyDown(int keyCode, int shift) {
    if (!(shift & CtrlMask))
        return false;
    if (keyCode == 'O') {
        Guarded([this] { cmdOk_Click(); }); // also while OK is greyed out
        return true;
    }
    if (keyCode == 'X') {
        Guarded([this] { cmdCancel_Click(); });
        return true;
    }
    return false;
}

bool FrmSetPwd::eventFilter(QObject* watched, QEvent* event) {
    if (Form::eventFilter(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Seen at the window, before the button takes the focus from the old box.
        if (watched == windowHandle() || watched == cmdCancel_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = watched == cmdCancel_
                                  ? cmdCancel_->mapTo(this, mouse->position().toPoint())
                                  : mouse->position().toPoint();
            if (childAt(at) == cmdCancel_ && cmdCancel_->isEnabled())
                exitPressed_ = true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // The end of a press on OK that took the focus from the old box: by the time the
        // queued check runs, the button has clicked or not.
        if (watched == cmdOk_ && checkOldOnOkRelease_) {
            const int clicksBefore = *checkOldOnOkRelease_;
            checkOldOnOkRelease_.reset();
            QMetaObject::invokeMethod(
                this,
                [this, clicksBefore] {
                    Guarded([&] {
                        if (isVisible() && okClicks_ == clicksBefore && !txtPwdOld_->hasFocus())
                            txtPwdOld_LostFocus();
                    });
                },
                Qt::QueuedConnection);
        }
        break;
    case QEvent::FocusOut:
        if (watched == txtPwdOld_) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Only the user moving on counts: not the window losing activation, not a popup.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
                reason == Qt::MenuBarFocusReason)
                break;
            // Checked once the event that moved the focus has been handled, so that a press on
            // Exit is known first.
            QMetaObject::invokeMethod(
                this,
                [this, reason, clicksBefore = okClicks_] {
                    Guarded([&] {
                        if (!isVisible() || txtPwdOld_->hasFocus())
                            return;
                        QWidget* now = QApplication::focusWidget();
                        // Alt+O on OK clicks it, and its OK action checks the old password
                        // itself: one message.
                        if (now == cmdOk_ && reason == Qt::ShortcutFocusReason)
                            return;
                        // A press on OK: only a click (the press ending over OK) checks through
                        // the OK action; any other end of the press checks here.
                        if (now == cmdOk_ && reason == Qt::MouseFocusReason) {
                            if (cmdOk_->isDown())
                                checkOldOnOkRelease_ = clicksBefore;
                            else if (okClicks_ == clicksBefore)
                                txtPwdOld_LostFocus();
                            return;
                        }
                        // Alt+X on Exit is leaving, as a press on it is.
                        if (now == cmdCancel_ && reason == Qt::ShortcutFocusReason)
                            return;
                        txtPwdOld_LostFocus();
                    });
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace pelorix
