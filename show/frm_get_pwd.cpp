#include "show/frm_get_pwd.h"

#include "drawing/panel_drawing.h"
#include "platform/fitting_font.h"
#include "platform/traps.h"
#include "show/input_grab.h"
#include "show/password_char_style.h"
#include "startup/globals.h"
#include "startup/password_record.h"
#include "startup/shared_routines.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

namespace pelorix {

namespace {

int& TimeoutSetting() {
    static int ms = 15000;
    return ms;
}

// "MS Sans Serif" of the design: the system's sans-serif face.
QFont SansSerif(double points, bool bold, bool italic = false) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Design positions in twips (left, top, width, height) to pixels.
QRect TwipsRect(int left, int top, int width, int height) {
    return {left / 15, top / 15, width / 15, height / 15};
}

void SetColors(QWidget* w, QPalette::ColorRole background, const QColor& back,
               QPalette::ColorRole foreground, const QColor& fore) {
    QPalette palette = w->palette();
    palette.setColor(background, back);
    palette.setColor(foreground, fore);
    w->setPalette(palette);
}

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
                       Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Password"));
    setBackColor(QColor(192, 192, 192));
    setKeyPreview(true);
    resizeTwips(5700, 2775);
    setFixedSize(size());

    // Created first, so that it lies behind the password box.
    label1_ = new QLabel(QStringLiteral("Password"), this);
    label1_->setGeometry(TwipsRect(1680, 1500, 2295, 555));
    label1_->setFont(SansSerif(8.25, true, true));
    label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label1_->setTextFormat(Qt::PlainText);
    SetColors(label1_, QPalette::Window, Qt::transparent, QPalette::WindowText, Qt::black);

    txtPwd_ = new QLineEdit(this);
    txtPwd_->setGeometry(TwipsRect(1680, 1710, 2295, 360));
    txtPwd_->setFont(SansSerif(9.75, true));
    txtPwd_->setStyle(PasswordCharStyle());
    txtPwd_->setEchoMode(QLineEdit::Password);
    // No pre-edit, no prediction, no context menu, no dragging: the text never shows.
    txtPwd_->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtPwd_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText);
    txtPwd_->setContextMenuPolicy(Qt::NoContextMenu);
    txtPwd_->setDragEnabled(false);
    txtPwd_->setAcceptDrops(false);
    SetColors(txtPwd_, QPalette::Base, Qt::white, QPalette::Text, Qt::black);

    cmdOk_ = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk_->setGeometry(TwipsRect(1170, 2250, 1095, 375));
    cmdOk_->setDefault(true);
    cmdOk_->setAutoDefault(true);

    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setGeometry(TwipsRect(3420, 2250, 1095, 375));
    cmdCancel_->setAutoDefault(false);

    lblMsg_ = new QLabel(this);
    lblMsg_->setGeometry(TwipsRect(180, 120, 5310, 1230));
    lblMsg_->setFont(SansSerif(9.75, true));
    lblMsg_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMsg_->setWordWrap(true);
    lblMsg_->setTextFormat(Qt::PlainText);
    lblMsg_->setAutoFillBackground(true);
    SetColors(lblMsg_, QPalette::Window, QColor(255, 0, 0), QPalette::WindowText, QColor(64, 0, 0));

    setTabOrder(txtPwd_, cmdOk_);
    setTabOrder(cmdOk_, cmdCancel_);

    connect(cmdOk_, &QPushButton::clicked, this, [this] { Guarded([this] { cmdOk_Click(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this,
            [this] { Guarded([this] { cmdCancel_Click(); }); });

    timer1_.setSingleShot(true);
    // To the millisecond: a coarse timer may end the 15 seconds up to 750 ms early.
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] { Guarded([this] { Timer1_Timer(); }); });

    Guarded([this] { Form_Load(); });
}

FrmGetPwd::~FrmGetPwd() {
    Guarded([this] { Form_Unload(); });
}

void FrmGetPwd::Form_Load() {
    ResumeNextIgnoring({
        [this] { CenterForm(*this); },
        [this] {
            PanelRect rect;
            rect.Left = static_cast<qint16>(scaleLeft());
            rect.Top = static_cast<qint16>(scaleTop());
            rect.Right = static_cast<qint16>(scaleWidth() - 2);
            rect.Bottom = static_cast<qint16>(scaleHeight() - 2);
            DrawPanel(*this, PanelRaised, 2, rect);
        },
        [this] { FrameControl(*lblMsg_, 1, PanelSunken, 2); },
        [this] { FrameControl(*label1_, 1, PanelSunken, 2); },
        [this] { FrameControl(*cmdOk_, 1, PanelSunken, 2); },
        [this] { FrameControl(*cmdCancel_, 1, PanelSunken, 2); },
        [this] { showMessage(pwdMessage1); },
        [] { pwdAccepted = QStringLiteral("False"); },
        [this] { timer1_.start(timeoutMs()); },
        [this] { SetSysModalWindow(this); },
    });
}

bool FrmGetPwd::eventFilter(QObject* watched, QEvent* e) {
    // Keys that reach the prompt before its box has the focus wait for the box, with those the
    // show window passed on.
    if (e->type() == QEvent::KeyPress && !boxReady_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            Guarded([&] { typeAhead(*static_cast<QKeyEvent*>(e)); });
            return true;
        }
    }
    return Form::eventFilter(watched, e);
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

void FrmGetPwd::showModal() {
    // The grab makes the prompt the only window that takes input (SetSysModalWindow). It does
    // not also block the show window the way a modal dialog would: until the prompt has the
    // keyboard, the keys still reach the show window, which passes them on (typeAhead), where
    // a blocked window would drop them.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
}

void FrmGetPwd::typeAhead(const QKeyEvent& key) {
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
    lblMsg_->setFont(WrappedFittingFont(SansSerif(9.75, true), text, lblMsg_->contentsRect().size(),
                                        lblMsg_->alignment()));
    lblMsg_->setText(text);
}

void FrmGetPwd::cmdOk_Click() {
    if (unloaded_)
        return;
    QString typed = txtPwd_->text();
    // Empty the box first, so that the text below is the only copy left to wipe.
    txtPwd_->setText(QString());
    const bool right = VerifyPassword(typed);
    Wipe(typed);
    if (!right) {
        showMessage(pwdMessage2);
        txtPwd_->setFocus(Qt::OtherFocusReason);
        return;
    }
    pwdAccepted = QStringLiteral("True");
    done(Accepted);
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
