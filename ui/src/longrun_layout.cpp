/*
 * Converts dialog-unit rectangles to pixels and switches a window's stay-on-top flag while keeping
 * it visible and tied to its owner.
 */
#include "longrun_layout.h"

#include <QApplication>
#include <QWindow>

#include "ui/dialogunits.h"

namespace ui::longrun {

QFont dialogFont() {
    QFont f = QApplication::font();
    f.setPointSize(8);
    return f;
}

QRect dlu(const QFont& font, int x, int y, int w, int h) { return DialogUnits(font).rect(x, y, w, h); }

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
    // winId() forces the native window to be created, for the owner too; until then windowHandle()
    // can be null and there would be nothing to link.
    window->winId();
    owner->window()->winId();
    if (QWindow* handle = window->windowHandle()) handle->setTransientParent(owner->window()->windowHandle());
}

}  // namespace ui::longrun
