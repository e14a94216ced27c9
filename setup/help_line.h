#pragma once
// The help line at the bottom of a setup dialog: its text follows the control under the pointer
// or the one that has just received the focus.
#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace pelorix {

class HelpLine : public QObject {
  public:
    // `background`: the dialog; the pointer over its bare background shows backgroundText
    // (std::nullopt leaves the line as it is).
    HelpLine(QLabel& line, QWidget& background, std::optional<QString> backgroundText);

    void showOnFocus(QWidget* control, const QString& text);
    void showOnMouseMove(QWidget* control, const QString& text);
    // A control without a text of its own: while greyed it passes the pointer to the dialog.
    void passWhenGreyed(QWidget* control);

    void set(const QString& text);
    QString text() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(QWidget* control);
    void overBackground();

    QLabel& line_;
    QWidget& background_;
    std::optional<QString> backgroundText_;
    QHash<QObject*, QString> focusTexts_;
    QHash<QObject*, QString> moveTexts_;
    QHash<QObject*, bool> passing_;
};

} // namespace pelorix
