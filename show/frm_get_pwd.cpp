#include "show/frm_get_pwd.h"

#include "dialogkit/dialog_kit.h"
#include "forms/dialog_zoom.h"
#include "forms/fitting_font.h"
#include "runtime/clock.h"
#include "runtime/traps.h"
#include "settings/globals.h"
#include "settings/password_record.h"
#include "settings/shared_routines.h"
#include "show/caps_lock_notice.h"
#include "show/input_grab.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <cstring>

namespace pelorix {

namespace {

int& TimeoutSetting() {
    static int ms = 15000;
    return ms;
}

using K = ControlKind;
using F = FontKind;

// Label1 comes first, so that it lies behind the password box.
const ControlSpec Design[] = {
    {"Label1", K::Label, "Password", 1680, 1500, 2295, 555, 4, nullptr, F::BoldItalic825},
    {"txtPwd", K::Password, "", 1680, 1710, 2295, 360, 0, nullptr, F::Bold975},
    {"cmdOk", K::Button, "&Ok", 1170, 2250, 1095, 375, 1, nullptr},
    {"cmdCancel", K::Button, "&Cancel", 3420, 2250, 1095, 375, 2, nullptr},
    {"lblMsg", K::Label, "", 180, 120, 5310, 1230, 3, nullptr, F::Bold975},
};
constexpr int DesignWidth = 5700;
constexpr int DesignHeight = 2775;

// Overwrites the characters of a text that nobody else shares, then empties it.
void Wipe(QString& text) {
    if (!text.isEmpty()) {
        QChar* data = text.data(); // the only reference: no copy is made
        explicit_bzero(data, static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text.clear();
}

} // namespace

void FrmGetPwd::setTimeoutMs(int ms) {
    TimeoutSetting() = ms;
}
int FrmGetPwd::timeoutMs() {
    return TimeoutSetting();
}

FrmGetPwd::FrmGetPwd(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      zoom_(DialogZoom()) {
    setWindowTitle(QStringLiteral("Password"));
    setBackColor(QColor(192, 192, 192));
    setKeyPreview(true);
    setModal(true);
    SetDesignSize(*this, DesignWidth, DesignHeight, zoom_);
    controls_ = BuildControls(*this, Design, zoom_);

    label1_ = qobject_cast<QLabel*>(controls_.value(QStringLiteral("Label1")));
    label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label1_->setWordWrap(false);
    SetColour(*label1_, QPalette::Window, Qt::transparent);
    SetColour(*label1_, QPalette::WindowText, Qt::black);
    // Inside the lock the guard says which password it wants: the login password names its
    // user. A long name takes a narrower face within the heading's width.
    if (const PasswordJudge* judge = CurrentPasswordJudge()) {
        const QString heading = judge->heading();
        const int room = label1_->contentsRect().width();
        label1_->setFont(FittingFont(label1_->font(), {heading}, room));
        // A name too long even for the smallest face is cut at its end.
        label1_->setText(label1_->fontMetrics().elidedText(heading, Qt::ElideRight, room));
    }

    txtPwd_ = qobject_cast<QLineEdit*>(controls_.value(QStringLiteral("txtPwd")));
    txtPwd_->setStyle(PasswordCharStyle());
    txtPwd_->setMaxLength(MaxPasswordLength);
    // No pre-edit, no prediction, no context menu, no dragging: the text never shows.
    txtPwd_->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtPwd_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText);
    txtPwd_->setContextMenuPolicy(Qt::NoContextMenu);
    txtPwd_->setDragEnabled(false);
    txtPwd_->setAcceptDrops(false);
    SetColour(*txtPwd_, QPalette::Base, Qt::white);
    SetColour(*txtPwd_, QPalette::Text, Qt::black);

    cmdOk_ = qobject_cast<QPushButton*>(controls_.value(QStringLiteral("cmdOk")));
    cmdOk_->setDefault(true);

    cmdCancel_ = qobject_cast<QPushButton*>(controls_.value(QStringLiteral("cmdCancel")));
    cmdCancel_->setAutoDefault(false);

    lblMsg_ = qobject_cast<QLabel*>(controls_.value(QStringLiteral("lblMsg")));
    lblMsg_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMsg_->setAutoFillBackground(true);
    SetColour(*lblMsg_, QPalette::Window, QColor(255, 0, 0));
    SetColour(*lblMsg_, QPalette::WindowText, QColor(64, 0, 0));

    // The panel's last line is kept free for the Caps Lock notice.
    lblCaps_ = new QLabel(this);
    lblCaps_->setObjectName(QStringLiteral("lblCaps"));
    lblCaps_->setTextFormat(Qt::PlainText);
    lblCaps_->setFont(DialogFont(FontKind::Bold975, zoom_));
    lblCaps_->setAlignment(Qt::AlignCenter);
    lblCaps_->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetColour(*lblCaps_, QPalette::WindowText, Qt::white);
    const int line = QFontMetrics(lblCaps_->font()).height() + Zoomed(2, zoom_);
    const QRect panel = lblMsg_->geometry();
    lblCaps_->setGeometry(panel.left(), panel.bottom() + 1 - line, panel.width(), line);
    lblMsg_->setContentsMargins(0, 0, 0, line);
    lblCaps_->hide();
    connect(&CapsLockNotice::instance(), &CapsLockNotice::changed, this,
            [this] { Guarded([this] { showCapsNotice(); }); });

    connect(cmdOk_, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOk_Click(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this,
            [this] { Guarded([this] { cmdCancel_Click(); }); });

    timer1_.setSingleShot(true);
    // To the millisecond: a coarse timer may end the 15 seconds up to 750 ms early.
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] { Guarded([this] { Timer1_Timer(); }); });
    // The seconds to the next try count down in the panel.
    countdown_.setInterval(200);
    connect(&countdown_, &QTimer::timeout, this, [this] { Guarded([this] { showStatus(); }); });

    Guarded([this] { Form_Load(); });
}

FrmGetPwd::~FrmGetPwd() {
    Guarded([this] { Form_Unload(); });
}

void FrmGetPwd::Form_Load() {
    ResumeNextIgnoring({
        [this] { CenterForm(*this); },
        [this] { DrawDialogBorder(*this, zoom_); },
        [this] { FrameSunken(controls_, "lblMsg", zoom_); },
        [this] { FrameSunken(controls_, "Label1", zoom_); },
        [this] { FrameSunken(controls_, "cmdOk", zoom_); },
        [this] { FrameSunken(controls_, "cmdCancel", zoom_); },
        [this] {
            message_ = pwdMessage1;
            showMessage(pwdMessage1);
        },
        [this] {
            CapsLockNotice::instance().query();
            showCapsNotice();
        },
        [] { pwdAccepted = QStringLiteral("False"); },
        [this] { timer1_.start(timeoutMs()); },
        [this] { SetSysModalWindow(this); },
    });
}

bool FrmGetPwd::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this)
            Guarded([] { CapsLockNotice::instance().query(); });
    }
    if (e->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            keyArrived();
            Guarded([] { CapsLockNotice::instance().query(); });
            // Keys that reach the prompt before its box has the focus wait for the box, with
            // those the show window passed on.
            if (!boxReady_) {
                Guarded([&] { typeAhead(*static_cast<QKeyEvent*>(e)); });
                return true;
            }
        }
    }
    return Form::eventFilter(watched, e);
}

void FrmGetPwd::keyArrived() {
    // Someone is typing: the time-out counts from this key, so that a slow typist never loses
    // what is typed. A closed prompt's timer stays stopped.
    if (timer1_.isActive())
        timer1_.start(timeoutMs());
}

bool FrmGetPwd::event(QEvent* e) {
    const bool handled = Form::event(e);
    if (e->type() == QEvent::WindowActivate)
        Guarded([this] { Form_Activate(); });
    return handled;
}

void FrmGetPwd::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    Guarded([this] {
        activateWindow();
        raise();
        // The grab can be had once the window is on the screen.
        QTimer::singleShot(0, this, [] { Guarded([] { InputGrab::instance().retry(); }); });
    });
}

void FrmGetPwd::typeAhead(const QKeyEvent& key) {
    keyArrived();
    if (!boxReady_) {
        typedAhead_.emplace_back(key.clone());
        return;
    }
    std::unique_ptr<QKeyEvent> copy(key.clone());
    QCoreApplication::sendEvent(txtPwd_, copy.get());
}

void FrmGetPwd::Form_Activate() {
    txtPwd_->setFocus(Qt::ActiveWindowFocusReason);
    // As if typed now into the box: the dialog's shortcuts, Enter and Esc act as they would.
    boxReady_ = true;
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(typedAhead_);
    typedAhead_.clear();
    for (const auto& key : keys) {
        if (unloaded_)
            break;
        QCoreApplication::sendEvent(txtPwd_, key.get());
    }
}

bool FrmGetPwd::previewKeyDown(int keyCode, int shift) {
    if (!(shift & CtrlMask))
        return false;
    bool swallowed = false;
    Guarded([&] {
        if (keyCode == 'O') {
            swallowed = true;
            cmdOk_Click();
        } else if (keyCode == 'C') {
            swallowed = true;
            cmdCancel_Click();
        }
    });
    return swallowed;
}

void FrmGetPwd::showMessage(const QString& text) {
    // The longest message (127 characters) shows whole in the panel: a narrower or smaller
    // face where the design's does not fit.
    lblMsg_->setFont(WrappedFittingFont(DialogFont(FontKind::Bold975, zoom_), text,
                                        lblMsg_->contentsRect().size(), lblMsg_->alignment()));
    lblMsg_->setText(text);
}

void FrmGetPwd::showCapsNotice() {
    const QString notice = CapsLockNotice::instance().text();
    if (notice == lblCaps_->text())
        return;
    lblCaps_->setText(notice);
    lblCaps_->setVisible(!notice.isEmpty());
    emit capsNoticeChanged(notice);
}

bool FrmGetPwd::failDelayRunning() const {
    if (!failedAt_)
        return false;
    double since = Timer() - *failedAt_;
    if (since < 0)
        since += 24 * 60 * 60; // midnight has passed
    return since < FailDelaySeconds;
}

void FrmGetPwd::cmdOk_Click() {
    if (unloaded_ || checking_)
        return;
    if (PasswordJudge* judge = CurrentPasswordJudge()) {
        askJudge(*judge);
        return;
    }
    // Guessing costs time: within the fail delay OK checks nothing, and what was typed stays.
    if (failDelayRunning())
        return;
    QString typed = txtPwd_->text();
    // Empty the box first, so that the text below is the only copy left to wipe.
    txtPwd_->setText(QString());
    const bool right = VerifyPassword(typed);
    Wipe(typed);
    if (!right) {
        failedAt_ = Timer();
        message_ = pwdMessage2;
        showMessage(pwdMessage2);
        txtPwd_->setFocus(Qt::OtherFocusReason);
        return;
    }
    pwdAccepted = QStringLiteral("True");
    done(Accepted);
}

void FrmGetPwd::askJudge(PasswordJudge& judge) {
    // Within the delay the guard checks nothing: what was typed stays for the next try.
    if (judge.msUntilNextTry() > 0) {
        showStatus();
        return;
    }
    // The text stays in the box, which takes no keys meanwhile, until the answer: a try the
    // guard did not check (a delay this prompt had not heard of) can be given again as typed.
    QString typed = txtPwd_->text();
    QByteArray utf8 = typed.toUtf8();
    typed.clear(); // the box's own copy remains, and is wiped with it
    txtPwd_->setReadOnly(true);
    checking_ = true;
    status_ = Status::Checking;
    showStatus();
    QPointer<FrmGetPwd> self(this);
    judge.ask(utf8, [self](const PasswordJudge::Answer& answer) {
        if (self)
            Guarded([&] { self->onAnswer(answer); });
    });
}

void FrmGetPwd::onAnswer(const PasswordJudge::Answer& answer) {
    if (unloaded_ || !checking_)
        return;
    checking_ = false;
    txtPwd_->setReadOnly(false);
    using Kind = PasswordJudge::Answer::Kind;
    switch (answer.kind) {
    case Kind::Accepted:
        status_ = Status::None;
        pwdAccepted = QStringLiteral("True");
        done(Accepted);
        return;
    case Kind::Wrong:
        clearTyped();
        message_ = pwdMessage2;
        status_ = Status::Wrong;
        break;
    case Kind::TooEarly:
        status_ = Status::TooEarly;
        break;
    case Kind::Unchecked:
        status_ = Status::Unchecked;
        break;
    case Kind::Refused:
        clearTyped();
        status_ = Status::Refused;
        break;
    }
    showStatus();
    txtPwd_->setFocus(Qt::OtherFocusReason);
}

void FrmGetPwd::showStatus() {
    PasswordJudge* judge = CurrentPasswordJudge();
    const int waitMs = judge ? judge->msUntilNextTry() : 0;
    if (waitMs == 0)
        countdown_.stop();
    else if (!countdown_.isActive())
        countdown_.start();
    QString line;
    if (status_ == Status::Checking)
        line = QStringLiteral("Checking the password...");
    else if (status_ == Status::Unchecked)
        line = QStringLiteral("The password could not be checked.");
    else if (status_ == Status::Refused)
        line = QStringLiteral("The password is right, but the account may not log in now.");
    else if (waitMs > 0)
        line = (status_ == Status::Wrong ? QStringLiteral("Wrong password. ") : QString()) +
               QStringLiteral("Next try in %1 s.").arg((waitMs + 999) / 1000);
    else
        status_ = Status::None; // the delay is over: the user's message alone
    if (line.isEmpty())
        showMessage(message_);
    else
        showMessage(message_.isEmpty() ? line : message_ + QStringLiteral("\n\n") + line);
}

void FrmGetPwd::cmdCancel_Click() {
    if (unloaded_)
        return;
    ignoreFirstMove = true;
    done(Rejected);
}

void FrmGetPwd::Timer1_Timer() {
    done(Rejected);
}

// Esc and the window's own close request.
void FrmGetPwd::reject() {
    Guarded([this] { cmdCancel_Click(); });
}

void FrmGetPwd::done(int result) {
    Guarded([this] { Form_Unload(); });
    Form::done(result);
}

void FrmGetPwd::Form_Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    ResumeNextIgnoring({
        [this] { timer1_.stop(); },
        [this] { countdown_.stop(); },
        [this] {
            // An answer that comes after the prompt has closed is not wanted.
            if (checking_ && CurrentPasswordJudge())
                CurrentPasswordJudge()->forget();
            checking_ = false;
        },
        [this] { typedAhead_.clear(); },
        [this] { clearTyped(); },
        // The grab goes back to the show before this window leaves the screen.
        [this] { ReleaseSysModalWindow(this); },
    });
}

void FrmGetPwd::clearTyped() {
    QString typed = txtPwd_->text();
    txtPwd_->setText(QString());
    Wipe(typed);
}

} // namespace pelorix
