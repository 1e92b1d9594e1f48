#include "griddelegate.h"

#include <QAbstractItemView>
#include <QPainter>

#include "ui/bbrowser.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"

namespace ui {

GridDelegate::GridDelegate(BBROWSER& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    GridModel* m = grid_.gridModel();
    if (m->isHeader(index.row())) {
        paintHeader(painter, option, index);
        return;
    }
    QObject* owner = grid_.owner();
    if (owner && hasCommand(owner, QStringLiteral("DRAWVALUE"))) {
        // The owner may draw the value itself; its background is painted first as usual.
        const std::size_t c = std::size_t(index.column());
        GridEvent e(&grid_, c < grid_.COLUMNOPENLIST().size() ? grid_.COLUMNOPENLIST()[c] : nullptr, m->recnoAt(index.row()));
        e.displayColumn = index.column() + 1;
        e.value = m->value(index.row(), index.column());
        e.area = option.rect;
        e.painter = painter;
        const QVariant back = index.data(Qt::BackgroundRole);
        if (back.canConvert<QColor>() && back.value<QColor>().isValid()) painter->fillRect(option.rect, back.value<QColor>());
        painter->save();
        painter->setClipRect(option.rect);
        callIfPresent(owner, QStringLiteral("DRAWVALUE"), &e);
        painter->restore();
        if (e.handled) return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void GridDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GROUPLEVEL& level = *grid_.gridModel()->groupLevel();
    painter->save();
    const QRect r = option.rect;
    painter->fillRect(r, level.background.isValid() ? level.background : option.palette.color(QPalette::Button));
    if (level.lineColour.isValid()) {
        painter->setPen(level.lineColour);
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter->setClipRect(r);
    painter->setFont(level.font ? *level.font : option.font);
    painter->setPen(level.foreground.isValid() ? level.foreground : option.palette.color(QPalette::Text));
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int right = view ? view->viewport()->width() : r.right();
    const QString text = grid_.gridModel()->index(index.row(), 0).data(Qt::DisplayRole).toString();
    const int left = std::max(r.left(), 0);
    painter->drawText(QRect(left + 4, r.top(), std::max(right, r.right()) - left - 8, r.height()), int(level.alignment), text);
    painter->restore();
}

}  // namespace ui
