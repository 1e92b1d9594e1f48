#include "ui/windowgeometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace ui {
namespace {

int floorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A top-level window the window manager puts a frame around (title bar, borders).
bool decorated(const QWidget* w) {
    if (!w->isWindow() || w->windowFlags().testFlag(Qt::FramelessWindowHint)) return false;
    switch (w->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop:
        case Qt::SubWindow: return false;
        default: return true;
    }
}

// The frame as the platform reports it, once the native window exists.
QMargins platformFrame(const QWidget* w) {
    if (!w->testAttribute(Qt::WA_WState_Created)) const_cast<QWidget*>(w)->winId();
    const QWindow* native = w->windowHandle();
    return native ? native->frameMargins() : QMargins();
}

}  // namespace

QMargins frameMargins(const QWidget* window) {
    if (!decorated(window)) return {};
    // The last frame seen on a window of each class: a window opened anew is drawn as its
    // predecessor was.
    static QHash<QByteArray, QMargins> lastSeen;
    const QByteArray kind = window->metaObject()->className();
    const QMargins own = platformFrame(window);
    if (window->isVisible() || !own.isNull()) {
        if (!own.isNull()) lastSeen.insert(kind, own);
        return own;
    }
    // Not shown yet and no frame known (X11 window managers add theirs at the mapping), yet a
    // stored outer size counted as a client size would grow the window by its frame at every
    // opening: the frame of a shown window of ours stands for it, the owner's first.
    if (const auto it = lastSeen.constFind(kind); it != lastSeen.cend()) return *it;
    const auto shownFrame = [](const QWidget* w) {
        return decorated(w) && w->isVisible() ? platformFrame(w) : QMargins();
    };
    if (const QWidget* owner = window->parentWidget())
        if (const QMargins m = shownFrame(owner->window()); !m.isNull()) return m;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (const QMargins m = w == window ? QMargins() : shownFrame(w); !m.isNull()) return m;
    return {};
}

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
    const QMargins m = frameMargins(window);
    return window->size().grownBy(m);
}

void setOuterSize(QWidget* window, const QSize& outer) { window->resize(outer.shrunkBy(frameMargins(window))); }

QRect keptInside(const QRect& child, const QSize& area) {
    const QSize size = child.size().boundedTo(area).expandedTo(QSize(0, 0));
    const int x = std::max(0, std::min(child.x(), area.width() - size.width()));
    const int y = std::max(0, std::min(child.y(), area.height() - size.height()));
    return {QPoint(x, y), size};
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
