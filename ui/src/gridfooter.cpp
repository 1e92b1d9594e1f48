/*
 * Draws the footer strip and turns clicks on it into column numbers. sectionRect() takes widths
 * and positions from the horizontal header on each call, and both painting and hit-testing go
 * through it, so they agree without any stored layout.
 */
#include "gridfooter.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "ui/bbrowser.h"

namespace ui {

GridFooter::GridFooter(BBROWSER& grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("footer"));
}

QRect GridFooter::sectionRect(int column) const {
    const QHeaderView* h = grid_.horizontalHeader();
    if (column < 0 || column >= h->count()) return {};
    int x = h->sectionViewportPosition(column);
    if (column < grid_.freeze()) {  // the frozen part does not scroll
        // Frozen positions are summed from the left edge, which takes those columns to stand in
        // index order: widths 80 and 60 put column 1 at 80 whatever the scroll.
        x = 0;
        for (int c = 0; c < column; ++c) x += h->sectionSize(c);
    }
    return QRect(x, 0, h->sectionSize(column), height());
}

int GridFooter::columnAt(int x) const {
    const int n = grid_.horizontalHeader()->count();
    // Frozen columns are tried first because scrolled ones can lie beneath them. With column 0
    // frozen at 80 wide and a scroll of 100, column 1 starts at -20, so x = 20 falls in both and
    // column 0 must win.
    for (int c = 0; c < std::min(grid_.freeze(), n); ++c)
        if (sectionRect(c).contains(x, 1)) return c;
    for (int c = grid_.freeze(); c < n; ++c)
        if (sectionRect(c).contains(x, 1)) return c;
    return -1;
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const auto& cols = grid_.COLUMNOPENLIST();
    const int n = int(cols.size());
    // Scrolling sections first, the frozen ones over them.
    auto paintOne = [&](int c) {
        const BDATACOLUMN& col = *cols[std::size_t(c)];
        const QRect r = sectionRect(c);
        // A hidden section has no width and is skipped here.
        if (r.isEmpty()) return;
        p.fillRect(r,
                   col.footerView.background.isValid() ? col.footerView.background : palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.topLeft(), r.topRight());
        p.setPen(col.footerView.foreground.isValid() ? col.footerView.foreground
                                                     : palette().color(QPalette::ButtonText));
        p.setFont(col.footerView.font ? *col.footerView.font : font());
        const Qt::Alignment a = col.footerView.alignment ? col.footerView.alignment : Qt::AlignLeft | Qt::AlignVCenter;
        p.drawText(r.adjusted(3, 1, -3, -1), int(a), col.FOOTER());
    };
    // The min keeps both loops within the open columns when freeze() is larger than their count.
    for (int c = std::min(grid_.freeze(), n); c < n; ++c) paintOne(c);
    for (int c = 0; c < std::min(grid_.freeze(), n); ++c) paintOne(c);
}

void GridFooter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int c = columnAt(event->position().toPoint().x());
    if (c >= 0) emit clicked(c);
}

}  // namespace ui
