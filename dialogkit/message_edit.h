#pragma once
// A wrapping message box for the password prompt's texts: at most 127 characters and no line
// breaks, so that the text survives the settings file as typed. Enter is left to the dialog
// (its default button); a pasted line break becomes a blank.
#include <QPlainTextEdit>

namespace pelorix {

class MessageEdit : public QPlainTextEdit {
  public:
    static constexpr int MaxLength = 127;

    explicit MessageEdit(QWidget* parent = nullptr);

    // Sets the text as the box would take it typed.
    void setMessage(const QString& text);
    QString message() const { return toPlainText(); }

    // Line breaks become blanks; cut to `room` characters.
    static QString Fitted(const QString& text, int room);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

  private:
    int room() const; // characters that may still be added in place of the selection
    void enforce();
    bool enforcing_ = false;
};

} // namespace pelorix
