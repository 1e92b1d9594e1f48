#include "ui/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui {
namespace {

int floorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

QPoint centreFloored(const QRect& desktop, const QSize& outer) {
    const int right = desktop.x() + desktop.width();
    const int bottom = desktop.y() + desktop.height();
    return {floorHalf(right - outer.width()), floorHalf(bottom - outer.height())};
}

QPoint centreTruncated(const QSize& screen, const QSize& outer) {
    return {(screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2};
}

QRect desktopRect() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->virtualGeometry() : QRect();
}

QSize screenSize() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

QSize outerSize(const QWidget* window) {
    // The platform knows the frame once the native window exists.
    if (window->isWindow() && !window->testAttribute(Qt::WA_WState_Created)) const_cast<QWidget*>(window)->winId();
    const QRect frame = window->frameGeometry();
    return frame.isValid() ? frame.size() : window->size();
}

void setOuterSize(QWidget* window, const QSize& outer) {
    const QSize margins = outerSize(window) - window->size();
    window->resize(outer - margins);
}

EdgeRect clampDraggedRect(EdgeRect r, int edge, const QSize& min) {
    if (r.right - r.left < min.width()) {
        if (edge == 2 || edge == 5 || edge == 8) r.right = r.left + min.width();
        else r.left = r.right - min.width();
    }
    if (r.bottom - r.top < min.height()) {
        if (edge == 3 || edge == 4 || edge == 5) r.top = r.bottom - min.height();
        else r.bottom = r.top + min.height();
    }
    return r;
}

}  // namespace ui
