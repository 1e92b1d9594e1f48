#pragma once
// Window sizes and positions as the window bases count them: outer sizes (frame included) and the
// two centrings, kept as pure functions so the rounding can be checked without a screen.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The plain dialog's centring on the whole desktop (not the work area): each coordinate
// (desktop right or bottom − size) halved toward minus infinity, so a window wider than the
// desktop gets a negative x. Right and bottom are exclusive, as Windows gives them.
QPoint centreFloored(const QRect& desktop, const QSize& outer);
// The main window's centring: (screen − size) / 2, truncated toward zero.
QPoint centreTruncated(const QSize& screen, const QSize& outer);

// The rectangle of the whole desktop (every screen); the primary screen's geometry when only one.
QRect desktopRect();
// The primary screen's size in pixels.
QSize screenSize();

// The window manager's frame around a top-level window: as seen once it is shown; before, the
// frame of a shown window of the program (its owner's first), as the same manager will draw it.
// None for frameless windows, splashes, pop-ups and without a window manager.
QMargins frameMargins(const QWidget* window);
// Frame included, as frameMargins counts it.
QSize outerSize(const QWidget* window);
// Gives the window that outer size (the client size is the outer size less the frame), its
// top-left corner kept.
void setOuterSize(QWidget* window, const QSize& outer);

// A sub-window's rectangle kept inside a client area of that size: no larger than the area, then
// moved back in at the right and bottom, never past the left and top edges.
QRect keptInside(const QRect& child, const QSize& area);

// The dragged-border rule of the resizable dialog: a proposed rectangle smaller than `min` grows
// back on the dragged side, the opposite edge fixed. Edges: 1 left, 2 right, 3 top, 4 top-left,
// 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right. The rectangle is (left, top, right, bottom)
// with right and bottom exclusive.
struct EdgeRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};
EdgeRect clampDraggedRect(EdgeRect proposed, int edge, const QSize& min);

}  // namespace ui
