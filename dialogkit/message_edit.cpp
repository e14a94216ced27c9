#include "dialogkit/message_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace pelorix {

namespace {
bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == QChar(0x0b) || c == QChar(0x0c) ||
           c == QChar(0x85);
}
} // namespace

MessageEdit::MessageEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Whatever reaches the text by another way (input methods, drag and drop, undo) is held to
    // the same rule afterwards.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { enforce(); });
}

QString MessageEdit::Fitted(const QString& text, int room) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // one blank for a CR LF pair
        out.append(IsLineBreak(c) ? QChar(QLatin1Char(' ')) : c);
    }
    if (room < 0)
        room = 0;
    if (out.size() > room) {
        out.truncate(room);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

void MessageEdit::setMessage(const QString& text) {
    setPlainText(Fitted(text, MaxLength));
}

int MessageEdit::room() const {
    const int length = static_cast<int>(toPlainText().size());
    const int selected = static_cast<int>(textCursor().selectedText().size());
    return MaxLength - (length - selected);
}

void MessageEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore(); // the dialog's default button
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const int canTake = room();
        if (canTake <= 0) {
            event->accept();
            return;
        }
        if (text.size() > canTake || std::any_of(text.begin(), text.end(), IsLineBreak)) {
            insertPlainText(Fitted(text, canTake));
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        const QString fitted = Fitted(event->commitString(), room());
        if (fitted != event->commitString())
            event->setCommitString(fitted, event->replacementStart(), event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool MessageEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void MessageEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText())
        return;
    const QString fitted = Fitted(source->text(), room());
    if (!fitted.isEmpty())
        insertPlainText(fitted);
}

void MessageEdit::enforce() {
    if (enforcing_)
        return;
    const QString text = toPlainText();
    const QString fitted = Fitted(text, MaxLength);
    if (fitted == text)
        return;
    enforcing_ = true;
    const int position = std::min(textCursor().position(), static_cast<int>(fitted.size()));
    setPlainText(fitted);
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    enforcing_ = false;
}

} // namespace pelorix
