#include "gridheader.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "ui/bbrowser.h"

namespace ui {

GridHeader::GridHeader(BBROWSER& grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    dragged_ = -1;
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
    QHeaderView::mouseReleaseEvent(event);
    pressed_ = false;
    dragged_ = -1;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto& cols = grid_.COLUMNOPENLIST();
    if (logicalIndex < 0 || logicalIndex >= int(cols.size())) return;
    const BDATACOLUMN& c = *cols[std::size_t(logicalIndex)];
    painter->save();
    const QColor back = c.captionView.background.isValid() ? c.captionView.background : palette().color(QPalette::Button);
    painter->fillRect(rect, back);
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(c.captionView.foreground.isValid() ? c.captionView.foreground : palette().color(QPalette::ButtonText));
    painter->setFont(c.captionView.font ? *c.captionView.font : font());
    const QRect text = rect.adjusted(3, 1, -3, c.captionMarker() ? -13 : -1);
    const Qt::Alignment align = c.captionView.alignment ? c.captionView.alignment : Qt::AlignLeft | Qt::AlignVCenter;
    painter->drawText(text, int(align), c.CAPTION());
    if (const auto& m = c.captionMarker(); m && !m->isEmpty()) {
        // "5" and "6" are the marker font's up and down triangles; drawn as such without that font.
        const QRect box(rect.left() + 3, rect.bottom() - 12, 9, 9);
        QPolygon tri;
        if (*m == u'5') tri << QPoint(box.left(), box.bottom()) << QPoint(box.right(), box.bottom()) << QPoint(box.center().x(), box.top());
        else if (*m == u'6') tri << QPoint(box.left(), box.top()) << QPoint(box.right(), box.top()) << QPoint(box.center().x(), box.bottom());
        if (!tri.isEmpty()) {
            painter->setBrush(painter->pen().color());
            painter->drawPolygon(tri);
        } else {
            painter->drawText(box, Qt::AlignCenter, *m);
        }
    }
    painter->restore();
}

}  // namespace ui
