#include "setup/frm_setup.h"

#include "forms/messagebox.h"
#include "lockclient/guard_start.h"
#include "photos/picture_counter.h"
#include "runshow/run_show.h"
#include "runtime/events.h"
#include "runtime/runtime_error.h"
#include "settings/globals.h"
#include "settings/settings.h"
#include "settings/shared_routines.h"
#include "setup/frm_about.h"
#include "setup/frm_pwd_msg.h"
#include "setup/frm_set_pwd.h"
#include "setup/help_line.h"
#include "setup/picture_folder.h"
#include "show/effect_catalogue.h"
#include "show/picture_script.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace pelorix {

namespace {

using K = ControlKind;

constexpr int RowHeight = 465; // twips

// The dialog as designed: twips, tab index, Tag. A later control lies above an earlier one, so
// each panel comes before the controls it surrounds.
const ControlSpec Design[] = {
    {"Image1", K::Image, "", 135, 105, 5130, 1020, -1, nullptr},
    {"Label2", K::Panel, "Display Speed", 135, 1245, 1800, 600, -1, nullptr},
    {"HScroll1", K::HScroll, "", 180, 1515, 1290, 240, 0, "Time delay between images in seconds "},
    {"Label1", K::ValueBox, "", 1500, 1515, 375, 240, -1, nullptr},
    {"Label5", K::Panel, "Effect Speed", 2055, 1245, 1620, 600, -1, nullptr},
    {"HScroll3", K::HScroll, "", 2115, 1515, 1140, 250, 2,
     "Length of the transition effects between images."},
    {"Label3", K::ValueBox, "", 3285, 1500, 345, 240, -1, nullptr},
    {"Label8", K::Panel, "Effect Type", 135, 1995, 1800, 600, -1, nullptr},
    {"Combo1", K::Combo, "", 180, 2220, 1695, 300, 1,
     "Selects the type of transition effect between images."},
    {"Label7", K::Panel, "Effect Grain", 2055, 1995, 1620, 600, -1, nullptr},
    {"HScroll2", K::HScroll, "", 2115, 2250, 1140, 250, 3,
     "Number of pixels moved during each pass of the transition effect."},
    {"Label9", K::ValueBox, "", 3285, 2235, 345, 240, -1, nullptr},
    {"Label6", K::Panel, "", 3810, 1245, 1455, 1350, -1, nullptr},
    {"chkPwd", K::Check, "&Pwd Protect", 3885, 1395, 1365, 225, 4,
     "Enable\\Disable Password Protection."},
    // Tabbed to right after Pwd Protect (the tab order keeps the table's order among equals).
    // "Use Login Password" is wider than the panel at any readable size; the help line says it
    // in full.
    {"chkLogin", K::Check, "Use &Login Pwd", 3885, 1635, 1365, 225, 4,
     "Use Login Password: unlock with the password you log in with, not the show's own."},
    {"cmdPwd", K::Button, "&Set Password", 3900, 1905, 1290, 315, 5,
     "Change password \\ password messages."},
    {"Command3", K::Button, "&Messages", 3900, 2250, 1290, 315, 6, nullptr},
    // The show's own pictures, the random effect, the stage's size and the photos' pan, a row
    // below the effect panels; how many pictures the folder holds under its box.
    {"Label10", K::Panel, "", 135, 2745, 1800, 960, -1, nullptr},
    {"chkRandom", K::Check, "&Random Effect", 210, 2805, 1650, 225, 7,
     "A different transition effect for every picture."},
    {"chkFit", K::Check, "&Fit To Screen", 210, 3060, 1650, 225, 8,
     "Fit the pictures to the screen, or show them at 640 x 480."},
    {"chkPan", K::Check, "Pan And &Zoom", 210, 3315, 1650, 225, 9,
     "Let a photo at rest pan and zoom slowly."},
    {"Label11", K::Panel, "Pictures", 2055, 2745, 3210, 960, -1, nullptr},
    {"Label12", K::ValueBox, "", 2115, 2985, 1935, 240, -1, nullptr},
    {"cmdPictures", K::Button, "P&ictures...", 4125, 2955, 1080, 300, 10,
     "Choose the folder of the pictures to show."},
    {"Label13", K::Label, "", 2115, 3270, 3090, 405, -1, nullptr},
    {"Shape1", K::Shape, "", -120, 3840, 5910, 45, -1, nullptr},
    {"Command2", K::Button, "Pre&view", 360, 4020, 1125, 375, 11,
     "Test Screensaver with current options"},
    {"Command1", K::Button, "&About", 2070, 4020, 1125, 375, 12, nullptr},
    {"cmdExit", K::Button, "E&xit", 3825, 4020, 1125, 375, 13, nullptr},
    {"Shape2", K::Shape, "", -180, 4530, 5940, 45, -1, nullptr},
    {"Label4", K::HelpLine, "", 120, 4680, 5145, 450, -1, nullptr},
};
constexpr int DesignWidth = 5415;
constexpr int DesignHeight = 5220;

// Shown from the first activation on; the banner and the separators from the start.
const char* const ShownAtLoad[] = {"Image1", "Shape1", "Shape2"};

struct BarSpec {
    const char* name;
    int minimum, maximum, smallStep, largeStep, initial;
};
const BarSpec Bars[] = {
    {"HScroll1", 1, 20, 1, 2, 20},
    {"HScroll3", 1, 100, 1, 10, 20},
    {"HScroll2", 1, 50, 1, 5, 20},
};

const char* const Framed[] = {"Image1",  "Label2",  "Label5",  "Label6",   "Label8",
                              "Label7",  "Label10", "Label11", "Command2", "Command1",
                              "cmdExit", "Label4",  "Shape1",  "Shape2"};

// Help texts fixed in their handlers (these buttons keep no Tag).
struct FixedHelp {
    const char* control;
    const char* text;
};
const FixedHelp HandlerHelp[] = {
    {"Command3", "Set password protection messages."},
    {"Command1", " About the Author."},
    {"cmdExit", " Exit Setup"},
};

// The labels show the help text of the control they belong to.
struct LabelOwner {
    const char* label;
    const char* owner;
};
const LabelOwner LabelOwners[] = {
    {"Label1", "HScroll1"},     {"Label2", "HScroll1"},     {"Label3", "HScroll3"},
    {"Label5", "HScroll3"},     {"Label9", "HScroll2"},     {"Label7", "HScroll2"},
    {"Label8", "Combo1"},       {"Label10", "chkRandom"},   {"Label11", "cmdPictures"},
    {"Label12", "cmdPictures"}, {"Label13", "cmdPictures"},
};

const char* const FocusHelp[] = {"HScroll1", "HScroll3",    "HScroll2", "Combo1",    "chkPwd",
                                 "chkLogin", "cmdPwd",      "Command3", "chkRandom", "chkFit",
                                 "chkPan",   "cmdPictures", "Command2", "Command1",  "cmdExit"};
const char* const MoveHelp[] = {"chkPwd",    "chkLogin", "cmdPwd", "Command3",
                                "chkRandom", "chkFit",   "chkPan", "cmdPictures",
                                "Command2",  "Command1", "cmdExit"};
// Greyed out while effect 0 ("No Effect") is chosen.
const char* const GreyedForNoEffect[] = {"HScroll2", "HScroll3", "Label9",
                                         "Label3",   "Label7",   "Label5"};

constexpr auto BannerFile = "banner.jpg";

// A bar set to the value it shows in place of a stored one out of its range: its change event
// stores that value, which is not the user's change, so the file keeps the stored one.
void SetFallbackBar(QScrollBar& bar, int value, bool shownInstead, const char* key) {
    SetBarValue(bar, value);
    if (shownInstead)
        SettingShownInstead(key);
}

} // namespace

template <class T> T* FrmSetup::control(const char* name) const {
    return qobject_cast<T*>(controls_.value(QString::fromUtf8(name)));
}

FrmSetup::FrmSetup(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Pelorix Screensaver"));
    setKeyPreview(true);
    SetDesignSize(*this, DesignWidth, DesignHeight);
    controls_ = BuildControls(*this, Design);
    ApplyClassicLook(*this);

    hScroll1_ = control<QScrollBar>("HScroll1");
    hScroll2_ = control<QScrollBar>("HScroll2");
    hScroll3_ = control<QScrollBar>("HScroll3");
    combo1_ = control<QComboBox>("Combo1");
    chkPwd_ = control<QCheckBox>("chkPwd");
    chkLogin_ = control<QCheckBox>("chkLogin");
    chkRandom_ = control<QCheckBox>("chkRandom");
    chkFit_ = control<QCheckBox>("chkFit");
    chkPan_ = control<QCheckBox>("chkPan");
    label12_ = control<QLabel>("Label12");
    label13_ = control<QLabel>("Label13");
    label1_ = control<QLabel>("Label1");
    label3_ = control<QLabel>("Label3");
    label9_ = control<QLabel>("Label9");
    SetUpControls();
    SetUpHelp();
    ConnectEvents();

    Form_Load();
    // The open list is as wide as its longest name, however narrow the closed box.
    combo1_->view()->setMinimumWidth(combo1_->view()->sizeHintForColumn(0) +
                                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
}

FrmSetup::~FrmSetup() = default;

void FrmSetup::SetUpControls() {
    for (const BarSpec& b : Bars) {
        QScrollBar* bar = control<QScrollBar>(b.name);
        bar->setRange(b.minimum, b.maximum);
        bar->setSingleStep(b.smallStep);
        bar->setPageStep(b.largeStep);
        bar->setValue(b.initial);
    }
    // Every effect name fits the closed box, as it did in the design's narrower face.
    QStringList names;
    for (const char* name : EffectNames)
        names << QString::fromUtf8(name);
    QStyleOptionComboBox box;
    box.initFrom(combo1_);
    const QRect field = combo1_->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                         QStyle::SC_ComboBoxEditField, combo1_);
    combo1_->setFont(FittingFont(DialogFont(FontKind::Normal), names, field.width() - 4));
    // The login box's caption fits beside its tick in the password panel.
    QStyleOptionButton tick;
    tick.initFrom(chkLogin_);
    const int captionRoom =
        chkLogin_->style()->subElementRect(QStyle::SE_CheckBoxContents, &tick, chkLogin_).width();
    chkLogin_->setFont(FittingFont(chkLogin_->font(), {chkLogin_->text().remove(QLatin1Char('&'))},
                                   captionRoom - 4));
    // Likewise a three-digit number fits each value box (an effect speed of 100).
    for (QLabel* valueBox : {label1_, label3_, label9_})
        valueBox->setFont(FittingFont(valueBox->font(), {QStringLiteral("100")},
                                      valueBox->contentsRect().width() - valueBox->indent()));
    // "No pictures found: ..." takes two lines of the panel.
    label13_->setWordWrap(true);
    label13_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The banner sits beside the program; without it the frame stays empty.
    const QPixmap banner = DialogPicture(appPath + QLatin1String(BannerFile), devicePixelRatioF());
    if (!banner.isNull())
        control<QLabel>("Image1")->setPixmap(banner);

    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it)
        it.value()->hide();
    for (const char* name : ShownAtLoad)
        controls_.value(QString::fromUtf8(name))->show();
}

void FrmSetup::SetUpHelp() {
    help_ = new HelpLine(*control<QLabel>("Label4"), *this, QString());
    for (const char* name : FocusHelp)
        help_->showOnFocus(controls_.value(QString::fromUtf8(name)),
                           TagOf(controls_.value(QString::fromUtf8(name))));
    for (const char* name : MoveHelp)
        help_->showOnMouseMove(controls_.value(QString::fromUtf8(name)),
                               TagOf(controls_.value(QString::fromUtf8(name))));
    for (const FixedHelp& h : HandlerHelp) {
        help_->showOnFocus(controls_.value(QString::fromUtf8(h.control)),
                           QString::fromUtf8(h.text));
        help_->showOnMouseMove(controls_.value(QString::fromUtf8(h.control)),
                               QString::fromUtf8(h.text));
    }
    for (const LabelOwner& l : LabelOwners)
        help_->showOnMouseMove(controls_.value(QString::fromUtf8(l.label)),
                               TagOf(controls_.value(QString::fromUtf8(l.owner))));
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it)
        help_->passWhenGreyed(it.value());
}

void FrmSetup::ConnectEvents() {
    // Programmatic changes raise the same events as the user's, as the loading relies on.
    connect(hScroll1_, &QScrollBar::valueChanged, this,
            [this](int v) { Guarded([&] { HScroll1_Change(v); }); });
    connect(hScroll3_, &QScrollBar::valueChanged, this,
            [this](int v) { Guarded([&] { HScroll3_Change(v); }); });
    connect(hScroll2_, &QScrollBar::valueChanged, this,
            [this](int v) { Guarded([&] { HScroll2_Change(v); }); });
    connect(combo1_, &QComboBox::currentIndexChanged, this,
            [this](int i) { Guarded([&] { Combo1_Click(i); }); });
    connect(chkPwd_, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([&] { chkPwd_Click(on); }); });
    connect(chkLogin_, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([&] { chkLogin_Click(on); }); });
    connect(chkRandom_, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([&] { chkRandom_Click(on); }); });
    connect(chkFit_, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([&] { chkFit_Click(on); }); });
    connect(chkPan_, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([&] { chkPan_Click(on); }); });
    auto onClick = [this](const char* name, void (FrmSetup::*handler)()) {
        connect(control<QPushButton>(name), &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    onClick("cmdPwd", &FrmSetup::cmdPwd_Click);
    onClick("Command3", &FrmSetup::Command3_Click);
    onClick("cmdPictures", &FrmSetup::cmdPictures_Click);
    onClick("Command1", &FrmSetup::Command1_Click);
    onClick("Command2", &FrmSetup::Command2_Click);
    onClick("cmdExit", &FrmSetup::cmdExit_Click);
}

void FrmSetup::Form_Load() {
    const bool protect = pwdEnabled == QLatin1String("True");
    const int shownTime = tmrSpeed > 0 && tmrSpeed < 21 ? tmrSpeed : 5;
    const int shownSpeed = effSpeed > 0 ? effSpeed : 2;
    const int shownGrain = effGrain > 0 ? effGrain : 10;
    const bool timeShownInstead = shownTime != tmrSpeed;
    const bool speedShownInstead = shownSpeed != effSpeed;
    const bool grainShownInstead = shownGrain != effGrain;
    ReportingTrap({
        [this] { CenterForm(*this); },
        [this] { DrawDialogBorder(*this); },
    });
    for (const char* name : Framed)
        ReportingTrap({[&] { FrameSunken(controls_, name); }});
    ReportingTrap({
        [&] { chkPwd_->setChecked(protect); },
        [&] { chkLogin_->setChecked(LoginPasswordOn()); },
        [&] { SetPasswordButtons(protect); },
        [&] { chkRandom_->setChecked(randomEffect == QLatin1String("True")); },
        [&] {
            // A file without the key fits the stage: the ticked box shows that, no change.
            const QString storedFit = fitScreen;
            chkFit_->setChecked(FitScreenOn());
            if (fitScreen != storedFit)
                SettingShownInstead("FitScreen");
        },
        [&] {
            // Likewise photos pan and zoom unless the file says False.
            const QString storedPan = panZoom;
            chkPan_->setChecked(PanZoomOn());
            if (panZoom != storedPan)
                SettingShownInstead("PanZoom");
        },
        [&] { ShowPictureFolder(); },
        [&] { SetFallbackBar(*hScroll1_, shownTime, timeShownInstead, "TmrSpeed"); },
        [&] { label1_->setText(QString::number(shownTime)); },
        [&] { SetFallbackBar(*hScroll3_, shownSpeed, speedShownInstead, "EffSpeed"); },
        [&] { label3_->setText(QString::number(shownSpeed)); },
        [&] { SetFallbackBar(*hScroll2_, shownGrain, grainShownInstead, "EffGrain"); },
        [&] { label9_->setText(QString::number(shownGrain)); },
        [this] { FillCombo(); },
    });
}

void FrmSetup::FillCombo() {
    ResumeNextIgnoring({
        [this] {
            // Appending selects nothing: the selection is the stored number's alone.
            const QSignalBlocker quiet(combo1_);
            for (const char* name : EffectNames)
                combo1_->addItem(QString::fromUtf8(name));
            combo1_->setCurrentIndex(-1);
        },
        [this] {
            if (effectNum < -1 || effectNum >= combo1_->count())
                Raise(ErrInvalidPropertyValue);
            combo1_->setCurrentIndex(effectNum);
        },
        [this] { ApplyGreying(); },
    });
}

void FrmSetup::ApplyGreying() {
    const bool enabled = effectNum != 0; // only the first "No Effect"
    for (const char* name : GreyedForNoEffect)
        controls_.value(QString::fromUtf8(name))->setEnabled(enabled);
}

void FrmSetup::SetPasswordButtons(bool enabled) {
    // With the login password the own one is not asked for; it stays stored, for the day the
    // box is turned off again.
    control<QPushButton>("cmdPwd")->setEnabled(enabled && !chkLogin_->isChecked());
    control<QPushButton>("Command3")->setEnabled(enabled);
}

void FrmSetup::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The first activation, once the window is up.
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { Form_Activate(); }); }, Qt::QueuedConnection);
}

void FrmSetup::Form_Activate() {
    for (auto it = controls_.cbegin(); it != controls_.cend(); ++it)
        it.value()->show();
    DoEvents();
    activateWindow();
    hScroll1_->setFocus(Qt::OtherFocusReason);
    // What its focus handler shows, also when it kept the focus or the window is not yet active.
    help_->set(TagOf(hScroll1_));
}

void FrmSetup::HScroll1_Change(int value) {
    tmrSpeed = static_cast<qint16>(value);
    label1_->setText(QString::number(value));
}

void FrmSetup::HScroll3_Change(int value) {
    effSpeed = static_cast<qint16>(value);
    label3_->setText(QString::number(value));
}

void FrmSetup::HScroll2_Change(int value) {
    effGrain = static_cast<qint16>(value);
    label9_->setText(QString::number(value));
}

void FrmSetup::Combo1_Click(int index) {
    effectNum = static_cast<qint16>(index);
    ApplyGreying();
}

void FrmSetup::chkPwd_Click(bool ticked) {
    pwdEnabled = ticked ? QStringLiteral("True") : QStringLiteral("False");
    SetPasswordButtons(ticked);
}

void FrmSetup::chkLogin_Click(bool ticked) {
    loginPassword = ticked ? QStringLiteral("True") : QStringLiteral("False");
    SetPasswordButtons(chkPwd_->isChecked());
}

void FrmSetup::chkRandom_Click(bool ticked) {
    randomEffect = ticked ? QStringLiteral("True") : QStringLiteral("False");
}

void FrmSetup::chkFit_Click(bool ticked) {
    fitScreen = ticked ? QStringLiteral("True") : QStringLiteral("False");
}

void FrmSetup::chkPan_Click(bool ticked) {
    panZoom = ticked ? QStringLiteral("True") : QStringLiteral("False");
}

void FrmSetup::cmdPictures_Click() {
    const QString start = QDir(imageDir).exists() ? imageDir : QDir::homePath();
    const QString chosen = ChooseFolder(this, start);
    if (!chosen.isEmpty() && TakeChosenFolder(chosen))
        ShowPictureFolder();
    Form_Activate();
}

void FrmSetup::ShowPictureFolder() {
    const QString text = FolderDisplayText(imageDir, appPath);
    const QFontMetrics metrics(label12_->font());
    const int room = label12_->contentsRect().width() - 2 * label12_->indent() - 2;
    label12_->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
    label12_->setToolTip(text);
    CountPictures();
}

void FrmSetup::CountPictures() {
    // A folder with the seventeen pictures of the script (the shipped one) plays the script,
    // whatever else it holds: there is nothing to count.
    counter_.reset();
    if (HoldsScriptPictures(imageDir)) {
        label13_->clear();
        return;
    }
    label13_->setText(PictureCountText(0, false));
    counter_ = std::make_unique<PictureCounter>(imageDir);
    connect(counter_.get(), &PictureCounter::counted, this, [this](int pictures, bool finished) {
        Guarded([&] { label13_->setText(PictureCountText(pictures, finished)); });
    });
}

void FrmSetup::cmdPwd_Click() {
    {
        FrmSetPwd frm(this);
        frm.showModal();
    }
    Form_Activate();
}

void FrmSetup::Command3_Click() {
    {
        FrmPwdMsg frm(this);
        frm.showModal();
    }
    Form_Activate();
}

void FrmSetup::Command1_Click() {
    {
        FrmAbout frm(this);
        frm.showModal();
    }
    Form_Activate();
}

void FrmSetup::Command2_Click() {
    // A protected preview is a lock as well: on a desktop that lets no program lock it, it
    // does not pretend to be one; where this process cannot grab (Qt's Wayland platform) it
    // would wait for the grab for ever.
    const bool protectedShow = pwdEnabled == QLatin1String("True");
    if (protectedShow && !lockclient::DesktopLetsProgramsLock(appPath))
        MsgBox(QString::fromUtf8(lockclient::NoLockMessage), MbCritical);
    else if (protectedShow && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        MsgBox(QString::fromUtf8(lockclient::NoPreviewGrabMessage), MbCritical);
    else
        RunShow();
    Form_Activate();
}

void FrmSetup::cmdExit_Click() {
    bool closed = false;
    exiting_ = true;
    try {
        closed = close();
    } catch (...) {
        closed = false;
    }
    if (!closed) {
        exiting_ = false;
        Pause(1);
    }
}

void FrmSetup::reject() {
    // Esc does not leave: the dialog's way out is Exit.
    if (exiting_)
        Form::reject();
}

void FrmSetup::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        Form::closeEvent(event);
        return;
    }
    // The window manager's close button: Exit, once the close it asked for has been refused
    // (a close cannot start inside another).
    event->ignore();
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { cmdExit_Click(); }); }, Qt::QueuedConnection);
}

bool FrmSetup::previewKeyDown(int keyCode, int shift) {
    // The first press counts; a held key's repeats keep its modifiers.
    Guarded([&] {
        if (!pressedHere_.contains(keyCode))
            pressedHere_.insert(keyCode, shift);
    });
    return false;
}

bool FrmSetup::previewKeyUp(int keyCode, int shift) {
    // A release whose press went to a dialog that has since closed is not a shortcut here:
    // Ctrl+X in the set-password dialog leaves that dialog, not the whole setup.
    const auto pressed = pressedHere_.constFind(keyCode);
    if (pressed == pressedHere_.cend())
        return false;
    const int shiftAtPress = pressed.value();
    pressedHere_.erase(pressed);
    // Ctrl held at the release, or at the press and let go just before the release (fast
    // typing does that).
    if (!((shift | shiftAtPress) & CtrlMask))
        return false;
    bool acted = true;
    Guarded([&] {
        switch (keyCode) {
        case 'P':
            chkPwd_->setFocus(Qt::ShortcutFocusReason);
            break;
        case 'S':
            cmdPwd_Click();
            break; // also while the button is greyed out
        case 'R':
            Command1_Click();
            break;
        case 'X':
            cmdExit_Click();
            break;
        default:
            acted = false;
            break;
        }
    });
    // A release that has opened and closed a dialog must not come round again on its way to
    // the dialog itself.
    return acted;
}

bool FrmSetup::eventFilter(QObject* watched, QEvent* event) {
    // A held key repeats as release and press pairs here; only the real release is a shortcut,
    // or a held Ctrl+R would open and close the about box over and over.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return false;
    if (Form::eventFilter(watched, event))
        return true;
    if ((watched == chkPwd_ || watched == chkLogin_ || watched == chkRandom_ ||
         watched == chkFit_ || watched == chkPan_) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* box = static_cast<QCheckBox*>(watched);
            Guarded([box] { box->toggle(); });
            return true;
        }
    }
    return false;
}

} // namespace pelorix
