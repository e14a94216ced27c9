#pragma once
// Building dialogs from their design tables: each control's kind, name, caption, place in
// twips, tab index and Tag. The setup family shares the classic grey look as well; the
// password prompt takes the tables, fonts, frames and twips alone.
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <span>

class QLabel;
class QScrollBar;
class QStyle;

namespace pelorix {

class Form;

enum class ControlKind {
    Label,     // plain label, transparent
    Panel,     // label with a single border lying behind the controls it surrounds
    GreyLabel, // label on the dialog's grey
    ValueBox,  // white label with a single border
    HelpLine,  // light-cyan label with a single border
    Image,     // picture with a single border
    Shape,     // grey outline rectangle
    HScroll,
    Combo,
    Check,
    Button,
    Password, // single-line box echoing "-"
    Memo,     // several-line box, see MessageEdit
};

enum class FontKind {
    Normal,        // sans serif 8.25 pt
    Bold975,       // sans serif 9.75 pt bold
    Heading975,    // as Bold975, the caption centred
    BoldItalic825, // sans serif 8.25 pt bold italic
};

struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* caption;
    int left, top, width, height; // twips
    int tabIndex;                 // -1: takes no focus
    const char* tag;              // help text kept in the control's Tag, or nullptr
    FontKind font = FontKind::Normal;
};

using Controls = QHash<QString, QWidget*>;

// Creates the controls as children of the form, in table order (a later control lies above an
// earlier one), and chains the focus in tab-index order. At a `zoom` (forms/dialog_zoom.h)
// their places and fonts are that much larger.
Controls BuildControls(Form& form, std::span<const ControlSpec> table, double zoom = 1.0);

// The dialog's inner size from its design size in twips.
void SetDesignSize(Form& form, int widthTwips, int heightTwips, double zoom = 1.0);

// The classic look: a windows-style proxy whose password boxes echo "-", applied to the form
// and each control, with the grey face colours.
void ApplyClassicLook(Form& form);
QStyle* ClassicStyle();
// The application's own style, except that password boxes echo "-" at once. One for the whole
// program, owned by the application object.
QStyle* PasswordCharStyle();

// A scroll bar position refused outside its range (error 380), never clamped.
void SetBarValue(QScrollBar& bar, int value);

// The font of a kind, at a zoom.
QFont DialogFont(FontKind kind, double zoom = 1.0);

// One colour of a control's palette.
void SetColour(QWidget& control, QPalette::ColorRole role, const QColor& colour);

// The raised border two pixels wide round the dialog's whole inner area (the left and top
// edges show one of the two); at a zoom, that many times as wide.
void DrawDialogBorder(Form& form, double zoom = 1.0);
// The sunken frame two pixels wide right round the named control; at a zoom, that many times
// as wide.
void FrameSunken(const Controls& controls, const char* name, double zoom = 1.0);

// Keeps a caption on one line within `room` pixels: the design's face was narrower than the
// system's sans serif, so a caption that does not fit takes a condensed width, then a smaller
// size.
void FitCaption(QLabel* label, int room);
// The font, or a narrower or smaller one, in which every text fits within `room` pixels.
QFont FittingFont(QFont font, const QStringList& texts, int room);

// "Tag" as a QObject property.
QString TagOf(const QWidget* control);

// The picture at `path` for a screen of `devicePixelRatio`: on a screen of twice the pixel
// density or more, its "@2x" file (the same name with "@2x" before the extension) when there is
// one, which then takes the place of the picture at its design size. A null pixmap when neither
// loads.
QPixmap DialogPicture(const QString& path, qreal devicePixelRatio);

} // namespace pelorix
