#include "show/password_char_style.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>

namespace pelorix {

namespace {

class HyphenPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '-';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0; // never show the last typed character in clear
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QStyle* PasswordCharStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        // The proxy follows the application's style without owning it.
        style = new HyphenPasswordStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace pelorix
