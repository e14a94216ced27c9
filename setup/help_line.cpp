#include "setup/help_line.h"

#include "runtime/traps.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace pelorix {

HelpLine::HelpLine(QLabel& line, QWidget& background, std::optional<QString> backgroundText)
    : QObject(&background), line_(line), background_(background),
      backgroundText_(std::move(backgroundText)) {
    background_.setMouseTracking(true);
    background_.installEventFilter(this);
}

void HelpLine::watch(QWidget* control) {
    // A control registered for both focus and moves comes through here twice; Qt keeps a single
    // installation of the same filter, so an event is still handled once.
    control->installEventFilter(this);
    // A text box's pointer moves arrive at its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
        area->viewport()->setMouseTracking(true);
        // Otherwise a move the viewport ignores would travel up to the dialog, and the background
        // text would replace the control's own.
        area->viewport()->setAttribute(Qt::WA_NoMousePropagation);
        area->viewport()->installEventFilter(this);
    }
}

void HelpLine::showOnFocus(QWidget* control, const QString& text) {
    if (!control)
        return;
    focusTexts_.insert(control, text);
    watch(control);
}

void HelpLine::showOnMouseMove(QWidget* control, const QString& text) {
    if (!control)
        return;
    moveTexts_.insert(control, text);
    // The filter looks up the exact receiver, so the viewport needs an entry beside its text box.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        moveTexts_.insert(area->viewport(), text);
    watch(control);
}

void HelpLine::passWhenGreyed(QWidget* control) {
    if (!control || moveTexts_.contains(control))
        return;
    passing_.insert(control, true);
    watch(control);
}

void HelpLine::set(const QString& text) {
    line_.setText(text);
}

QString HelpLine::text() const {
    return line_.text();
}

void HelpLine::overBackground() {
    if (backgroundText_)
        set(*backgroundText_);
}

bool HelpLine::eventFilter(QObject* watched, QEvent* event) {
    Guarded([&] {
        if (event->type() == QEvent::MouseMove) {
            if (watched == &background_) {
                overBackground();
                return;
            }
            // A greyed control passes the pointer to the dialog beneath it.
            const auto* widget = static_cast<const QWidget*>(watched);
            const auto it = moveTexts_.constFind(watched);
            if (it != moveTexts_.constEnd()) {
                if (widget->isEnabled())
                    set(*it);
                else
                    overBackground();
            } else if (passing_.contains(watched) && !widget->isEnabled()) {
                overBackground();
            }
        } else if (event->type() == QEvent::FocusIn) {
            const auto it = focusTexts_.constFind(watched);
            if (it != focusTexts_.constEnd())
                set(*it);
        }
    });
    return false;
}

} // namespace pelorix
