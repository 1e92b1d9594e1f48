/*
 * Paints the captions and the row selector by hand, and tracks which caption is being resized. A
 * mouse press arms pressed_, noteResize() then keeps the first section reported to it, and the
 * release clears both; a width changed with no button down is therefore not taken for a drag.
 */
#include "gridheader.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/bbrowser.h"
#include "ui/markercaption.h"

namespace ui {

GridHeader::GridHeader(BBROWSER& grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
    // A plain QHeaderView does not react to clicks on its sections unless told to.
    setSectionsClickable(true);
    setHighlightSections(false);
}

void GridHeader::mousePressEvent(QMouseEvent* event) {
    // Set before the base class sees the press, so the drag state is fresh for whatever it sets
    // off.
    pressed_ = true;
    dragged_ = -1;
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so draggedSection() still answers for signals it sends while
    // ending the drag.
    QHeaderView::mouseReleaseEvent(event);
    pressed_ = false;
    dragged_ = -1;
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto& cols = grid_.COLUMNOPENLIST();
    // The header can ask for a section with no open column behind it; nothing is painted then.
    if (logicalIndex < 0 || logicalIndex >= int(cols.size())) return;
    const BDATACOLUMN& c = *cols[std::size_t(logicalIndex)];
    painter->save();
    const QColor back =
        c.captionView.background.isValid() ? c.captionView.background : palette().color(QPalette::Button);
    painter->fillRect(rect, back);
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QColor fore =
        c.captionView.foreground.isValid() ? c.captionView.foreground : palette().color(QPalette::ButtonText);
    const QFont& f = c.captionView.font ? *c.captionView.font : font();
    // An alignment of zero means none was set, and gives left, centred in height.
    const Qt::Alignment align = c.captionView.alignment ? c.captionView.alignment : Qt::AlignLeft | Qt::AlignVCenter;
    const std::optional<QString>& marker = c.captionMarker();
    paintCaptionLabel(*painter, rect.adjusted(3, 1, -3, -1), c.CAPTION(), marker ? &*marker : nullptr, f, fore, align);
    painter->restore();
}

RowSelector::RowSelector(BBROWSER& grid, QWidget* parent) : QHeaderView(Qt::Vertical, parent), grid_(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

// Only the width is fixed; the height stays the base class's.
QSize RowSelector::sizeHint() const { return QSize(kWidth, QHeaderView::sizeHint().height()); }

void RowSelector::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (grid_.currentIndex().isValid() && grid_.currentIndex().row() == logicalIndex) {
        // A solid triangle pointing right, 4 pixels high on each side of the row's middle.
        const int cx = rect.left() + (rect.width() - 5) / 2, cy = rect.center().y();
        // Five one-pixel columns, 9, 7, 5, 3 and 1 pixels high from left to right, each centred on
        // cy; at a width of 14 they start 4 pixels in.
        for (int i = 0; i < 5; ++i)
            painter->fillRect(QRect(cx + i, cy - (4 - i), 1, 2 * (4 - i) + 1), palette().color(QPalette::ButtonText));
    }
    painter->restore();
}

}  // namespace ui
