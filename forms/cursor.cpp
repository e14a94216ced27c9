#include "cursor.h"

#include "screen.h"

#include <QCursor>
#include <algorithm>

namespace pelorix {

namespace {
std::function<void(QPoint)>& hook() {
    static std::function<void(QPoint)> h;
    return h;
}
} // namespace

QPoint ClampToScreen(int x, int y, int screenWidth, int screenHeight) {
    return {std::clamp(x, 0, std::max(0, screenWidth - 1)),
            std::clamp(y, 0, std::max(0, screenHeight - 1))};
}

void SetCursorPos(int x, int y) {
    const QSize size = Screen().pixels;
    const QPoint target = ClampToScreen(x, y, size.width(), size.height());
    if (hook()) {
        hook()(target);
        return;
    }
    QCursor::setPos(target);
}

void SetCursorPosHook(std::function<void(QPoint)> h) { hook() = std::move(h); }

} // namespace pelorix
