#include "longrun_layout.h"

#include <QApplication>
#include <QWindow>

namespace ui::longrun {

namespace {
struct BaseUnits {
    int x, y;
};
BaseUnits baseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {(fm.horizontalAdvance(alphabet) / 26 + 1) / 2, fm.height()};
}
}  // namespace

QFont dialogFont() {
    QFont f = QApplication::font();
    f.setPointSize(8);
    return f;
}

QRect dlu(const QFont& font, int x, int y, int w, int h) {
    const BaseUnits b = baseUnits(font);
    return QRect(x * b.x / 4, y * b.y / 8, w * b.x / 4, h * b.y / 8);
}

QSize dluSize(const QFont& font, int w, int h) { return dlu(font, 0, 0, w, h).size(); }

void setTopmost(QWidget* window, bool on, QWidget* owner) {
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    setTransientOwner(window, owner);
    if (shown) window->show();
}

void setTransientOwner(QWidget* window, QWidget* owner) {
    if (!owner) return;
    window->winId();
    owner->window()->winId();
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(owner->window()->windowHandle());
}

}  // namespace ui::longrun
