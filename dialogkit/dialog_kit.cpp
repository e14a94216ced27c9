#include "dialogkit/dialog_kit.h"

#include "dialogkit/message_edit.h"
#include "drawing/panel_drawing.h"
#include "forms/dialog_zoom.h"
#include "forms/fitting_font.h"
#include "forms/form.h"
#include "forms/screen.h"
#include "runtime/runtime_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <algorithm>
#include <vector>

namespace pelorix {

namespace {

const QColor Grey(192, 192, 192);
const QColor DarkGrey(128, 128, 128);
const QColor HelpCyan(192, 255, 255);

// "-" for each hidden character, and never the last typed character in clear. Without a base
// style the proxy follows the application's style without owning it.
class HyphenPasswordStyle : public QProxyStyle {
  public:
    explicit HyphenPasswordStyle(QStyle* base = nullptr) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '-';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The look the dialogs were drawn for: flat grey faces, and "-" for each hidden character.
QStyle* MakeClassicStyle() {
    return new HyphenPasswordStyle(QStyleFactory::keys().contains(QStringLiteral("Windows"))
                                       ? QStyleFactory::create(QStringLiteral("Windows"))
                                       : nullptr);
}

QStyle* OwnedByApplication(QPointer<QStyle>& style, QStyle* (*make)()) {
    if (!style) {
        style = make();
        style->setParent(qApp); // lives as long as the application
    }
    return style;
}

// Arrow keys as on the classic desktop: right moves the thumb right, left moves it left. (Qt's
// scroll bars invert their keys so that Up scrolls up; that turns the horizontal arrows round.)
class ClassicScrollBar : public QScrollBar {
  public:
    explicit ClassicScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier) {
            triggerAction(SliderSingleStepAdd);
            event->accept();
        } else if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
            triggerAction(SliderSingleStepSub);
            event->accept();
        } else {
            QScrollBar::keyPressEvent(event);
        }
    }
};

// No button is a default of its own making: an auto-default button would become the dialog's
// default when none is designed, and Enter anywhere would press it. Enter still presses the
// button that has the focus, as on the classic desktop.
class ClassicButton : public QPushButton {
  public:
    ClassicButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
        setAutoDefault(false);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !isDefault() && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// A flat rectangle outline, as a separator line of the setup dialog. The pointer passes through
// it to the dialog underneath.
class ShapeWidget : public QWidget {
  public:
    explicit ShapeWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(DarkGrey, 0));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Labels keep their tab index as designed but never take the focus.
bool TakesFocus(ControlKind kind) {
    switch (kind) {
    case ControlKind::HScroll:
    case ControlKind::Combo:
    case ControlKind::Check:
    case ControlKind::Button:
    case ControlKind::Password:
    case ControlKind::Memo:
        return true;
    default:
        return false;
    }
}

int PixelsX(int twips) {
    return twips / TwipsPerPixelX();
}
int PixelsY(int twips) {
    return twips / TwipsPerPixelY();
}

void Paint(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    SetColour(*w, role, color);
    w->setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget* parent, const ControlSpec& spec) {
    auto* label = new QLabel(QString::fromUtf8(spec.caption), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    switch (spec.kind) {
    case ControlKind::Panel:
        label->setFrameShape(QFrame::Box);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        break;
    case ControlKind::GreyLabel:
        Paint(label, QPalette::Window, Grey);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    case ControlKind::ValueBox:
        label->setFrameShape(QFrame::Box);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setIndent(2);
        Paint(label, QPalette::Window, Qt::white);
        break;
    case ControlKind::HelpLine:
        label->setFrameShape(QFrame::Box);
        label->setIndent(2);
        Paint(label, QPalette::Window, HelpCyan);
        break;
    case ControlKind::Image:
        label->setFrameShape(QFrame::Box);
        label->setAlignment(Qt::AlignCenter);
        break;
    default:
        break;
    }
    if (spec.font == FontKind::Heading975)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QWidget* MakeControl(QWidget* parent, const ControlSpec& spec) {
    const QString caption = QString::fromUtf8(spec.caption);
    switch (spec.kind) {
    case ControlKind::HScroll: {
        auto* bar = new ClassicScrollBar(parent);
        bar->setFocusPolicy(Qt::StrongFocus);
        return bar;
    }
    case ControlKind::Combo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::Check: {
        auto* check = new QCheckBox(caption, parent);
        Paint(check, QPalette::Window, Grey);
        return check;
    }
    case ControlKind::Button:
        return new ClassicButton(caption, parent);
    case ControlKind::Password: {
        auto* box = new QLineEdit(parent);
        box->setEchoMode(QLineEdit::Password);
        box->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                 Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        return box;
    }
    case ControlKind::Memo:
        return new MessageEdit(parent);
    case ControlKind::Shape:
        return new ShapeWidget(parent);
    default:
        return MakeLabel(parent, spec);
    }
}

} // namespace

QStyle* ClassicStyle() {
    static QPointer<QStyle> style;
    return OwnedByApplication(style, MakeClassicStyle);
}

QStyle* PasswordCharStyle() {
    static QPointer<QStyle> style;
    return OwnedByApplication(style, [] { return static_cast<QStyle*>(new HyphenPasswordStyle); });
}

// "MS Sans Serif" of the designs: the system's sans-serif face.
QFont DialogFont(FontKind kind, double zoom) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    switch (kind) {
    case FontKind::Normal:
        font.setPointSizeF(8.25);
        break;
    case FontKind::BoldItalic825:
        font.setPointSizeF(8.25);
        font.setBold(true);
        font.setItalic(true);
        break;
    case FontKind::Bold975:
    case FontKind::Heading975:
        font.setPointSizeF(9.75);
        font.setBold(true);
        break;
    }
    if (zoom != 1.0)
        font.setPointSizeF(font.pointSizeF() * zoom);
    return font;
}

void SetColour(QWidget& control, QPalette::ColorRole role, const QColor& colour) {
    QPalette pal = control.palette();
    pal.setColor(role, colour);
    control.setPalette(pal);
}

Controls BuildControls(Form& form, std::span<const ControlSpec> table, double zoom) {
    Controls controls;
    std::vector<std::pair<int, QWidget*>> focusable;
    for (const ControlSpec& spec : table) {
        QWidget* w = MakeControl(&form, spec);
        w->setObjectName(QString::fromUtf8(spec.name));
        // The design's pixels, zoomed by their edges: controls that touch in the design touch
        // at any zoom.
        const QRect design(PixelsX(spec.left), PixelsY(spec.top), PixelsX(spec.width),
                           PixelsY(spec.height));
        const int left = Zoomed(design.left(), zoom);
        const int top = Zoomed(design.top(), zoom);
        w->setGeometry(left, top, Zoomed(design.left() + design.width(), zoom) - left,
                       Zoomed(design.top() + design.height(), zoom) - top);
        if (spec.font != FontKind::Normal || zoom != 1.0)
            w->setFont(DialogFont(spec.font, zoom));
        if (spec.font == FontKind::Heading975)
            FitCaption(static_cast<QLabel*>(w), w->width() - 6);
        if (spec.tag)
            w->setProperty("Tag", QString::fromUtf8(spec.tag));
        // Each control reports the pointer moving over it, and keeps its moves to itself:
        // only moves over the bare dialog reach the dialog.
        w->setMouseTracking(true);
        if (!w->testAttribute(Qt::WA_TransparentForMouseEvents))
            w->setAttribute(Qt::WA_NoMousePropagation);
        if (spec.tabIndex >= 0 && TakesFocus(spec.kind))
            focusable.emplace_back(spec.tabIndex, w);
        else
            w->setFocusPolicy(Qt::NoFocus);
        controls.insert(w->objectName(), w);
    }
    std::stable_sort(focusable.begin(), focusable.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(focusable[i - 1].second, focusable[i].second);
    return controls;
}

void SetDesignSize(Form& form, int widthTwips, int heightTwips, double zoom) {
    form.setFixedSize(Zoomed(PixelsX(widthTwips), zoom), Zoomed(PixelsY(heightTwips), zoom));
}

void ApplyClassicLook(Form& form) {
    QPalette pal = form.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, Grey);
        pal.setColor(group, QPalette::Button, Grey);
        pal.setColor(group, QPalette::Base, Qt::white);
        pal.setColor(group, QPalette::Light, Qt::white);
        pal.setColor(group, QPalette::Midlight, QColor(223, 223, 223));
        pal.setColor(group, QPalette::Mid, QColor(160, 160, 160));
        pal.setColor(group, QPalette::Dark, DarkGrey);
        pal.setColor(group, QPalette::Shadow, Qt::black);
        const QColor text = group == QPalette::Disabled ? DarkGrey : QColor(Qt::black);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    form.setPalette(pal);
    form.setBackColor(Grey);
    form.setFont(DialogFont(FontKind::Normal));
    QStyle* style = ClassicStyle();
    form.setStyle(style);
    for (QWidget* child : form.findChildren<QWidget*>())
        child->setStyle(style);
}

void SetBarValue(QScrollBar& bar, int value) {
    if (value < bar.minimum() || value > bar.maximum())
        Raise(ErrInvalidPropertyValue);
    bar.setValue(value);
}

void DrawDialogBorder(Form& form, double zoom) {
    // The rings grow outwards from the rectangle: all of them show on the right and bottom,
    // as many as one design pixel is wide on the left and top.
    const int width = Zoomed(2, zoom);
    const int inset = Zoomed(1, zoom) - 1;
    const PanelRect rect{static_cast<qint16>(form.scaleLeft() + inset),
                         static_cast<qint16>(form.scaleTop() + inset),
                         static_cast<qint16>(form.scaleWidth() - width),
                         static_cast<qint16>(form.scaleHeight() - width)};
    DrawPanel(form, PanelRaised, width, rect);
}

void FrameSunken(const Controls& controls, const char* name, double zoom) {
    QWidget* control = controls.value(QString::fromUtf8(name));
    if (!control)
        Raise(ErrIllegalFunctionCall);
    FrameControl(*control, 1, PanelSunken, Zoomed(2, zoom));
}

QFont FittingFont(QFont font, const QStringList& texts, int room) {
    return ShrinkToFit(std::move(font), [&texts, room](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const QString& t : texts)
            if (metrics.horizontalAdvance(t) > room)
                return false;
        return true;
    });
}

void FitCaption(QLabel* label, int room) {
    label->setWordWrap(false);
    label->setFont(FittingFont(label->font(), {label->text()}, room));
}

QString TagOf(const QWidget* control) {
    return control ? control->property("Tag").toString() : QString();
}

QPixmap DialogPicture(const QString& path, qreal devicePixelRatio) {
    if (devicePixelRatio >= 1.5) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const QString twice = dot > path.lastIndexOf(QLatin1Char('/'))
                                  ? path.left(dot) + QLatin1String("@2x") + path.mid(dot)
                                  : path + QLatin1String("@2x");
        QPixmap large(twice);
        if (!large.isNull()) {
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    return QPixmap(path);
}

} // namespace pelorix
