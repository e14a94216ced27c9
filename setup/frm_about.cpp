#include "setup/frm_about.h"

#include "drawing/panel_drawing.h"
#include "forms/screen.h"
#include "settings/globals.h"
#include "settings/shared_routines.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace pelorix {

namespace {

using K = ControlKind;

const ControlSpec Design[] = {
    {"Command1", K::Button, "OK", 2820, 5460, 1335, 405, 0, nullptr},
    {"Image1", K::Image, "", 120, 75, 6525, 5310, -1, nullptr},
};
constexpr int DesignWidth = 6810;
constexpr int DesignHeight = 5850;

constexpr auto AboutFile = "about.jpg";
constexpr int PictureWidth = 433; // the size the layout expects when the picture is missing
constexpr int PictureHeight = 352;

// The box has no title bar; a one-pixel border round the inner area stands for its frame.
constexpr int Border = 1;

} // namespace

FrmAbout::FrmAbout(QWidget* parent) : Form(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QString());
    setKeyPreview(true);
    SetDesignSize(*this, DesignWidth, DesignHeight);
    controls_ = BuildControls(*this, Design);
    ApplyClassicLook(*this);

    auto* image = qobject_cast<QLabel*>(controls_.value(QStringLiteral("Image1")));
    QPixmap picture = DialogPicture(appPath + QLatin1String(AboutFile), devicePixelRatioF());
    if (picture.isNull()) {
        picture = QPixmap(PictureWidth, PictureHeight);
        picture.fill(Qt::white);
    }
    image->setPixmap(picture);
    // Not stretched: the control is the picture (at its design size) plus its border.
    const QSize shown = picture.deviceIndependentSize().toSize();
    image->resize(shown.width() + 2, shown.height() + 2);
    auto* ok = qobject_cast<QPushButton*>(controls_.value(QStringLiteral("Command1")));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { close(); }); });

    Form_Load();
    ok->setFocus(Qt::OtherFocusReason);
}

FrmAbout::~FrmAbout() = default;

void FrmAbout::Form_Load() {
    QWidget* image = controls_.value(QStringLiteral("Image1"));
    QWidget* ok = controls_.value(QStringLiteral("Command1"));
    ResumeNextIgnoring({
        [this] { CenterForm(*this); },
        [&] {
            // The outer size follows the picture and the screen's own pixel size; it grows to
            // the right and downwards from the centred design place.
            const double outerW = image->width() * 1.09 * TwipsPerPixelX();
            const double outerH = image->height() * 1.2 * TwipsPerPixelY();
            setFixedSize(static_cast<int>(outerW) / TwipsPerPixelX(),
                         static_cast<int>(outerH) / TwipsPerPixelY());
        },
        [&] {
            const int clientW = width() - 2 * Border;
            const int clientH = height() - 2 * Border;
            const double top = (clientH - ok->height()) / 2 - image->height() / 1.95;
            image->move(Border + clientW / 2 - image->width() / 2, Border + static_cast<int>(top));
        },
        [&] {
            const int clientW = width() - 2 * Border;
            const int clientH = height() - 2 * Border;
            const double top = clientH - ok->height() * 1.35;
            ok->move(Border + clientW / 2 - ok->width() / 2, Border + static_cast<int>(top));
        },
        [this] {
            const PanelRect rect{static_cast<qint16>(Border), static_cast<qint16>(Border),
                                 static_cast<qint16>(Border + width() - 2 * Border - 2),
                                 static_cast<qint16>(Border + height() - 2 * Border - 2)};
            DrawPanel(*this, PanelRaised, 2, rect);
        },
        [&] { FrameControl(*image, 1, PanelSunken, 2); },
        [&] { FrameControl(*ok, 1, PanelSunken, 2); },
    });
}

void FrmAbout::paintEvent(QPaintEvent* event) {
    Form::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool FrmAbout::previewKeyDown(int, int) {
    Guarded([this] { close(); }); // any key
    return true;
}

void FrmAbout::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the bare background; the picture keeps its clicks to itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Guarded([this] { close(); });
}

} // namespace pelorix
