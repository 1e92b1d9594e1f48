#include "griddelegate.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

#include "ui/bbrowser.h"
#include "ui/bdatacolumn.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"

namespace ui {

GridDelegate::GridDelegate(BBROWSER& grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {
    // The style's own margin around an item's text, so fast and styled cells line up.
    textMargin_ = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
}

bool GridDelegate::ownerDraws(QObject* owner) const {
    if (!owner) return false;
    // The owner's class does not change while the grid lives: every cell would ask again.
    if (owner != askedOwner_) {
        askedOwner_ = owner;
        ownerDraws_ = hasCommand(owner, QStringLiteral("DRAWVALUE"));
    }
    return ownerDraws_;
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    GridModel* m = grid_.gridModel();
    // The frozen part lies over the main view's leading columns: painted once, in the overlay.
    if (option.widget == &grid_ && index.column() < grid_.freeze() && grid_.frozenView() &&
        grid_.frozenView()->isVisible() && !m->isHeader(index.row()))
        return;
    if (m->isHeader(index.row())) {
        paintHeader(painter, option, index);
        return;
    }
    QObject* owner = grid_.owner();
    const std::size_t c = std::size_t(index.column());
    BDATACOLUMN* column = c < grid_.COLUMNOPENLIST().size() ? grid_.COLUMNOPENLIST()[c] : nullptr;
    const bool columnDraws = column && column->drawValue();
    if (ownerDraws(owner) || columnDraws) {
        // The owner, else the column, may draw the value itself; its background is painted first as usual.
        GridEvent e(&grid_, column, m->recnoAt(index.row()));
        e.displayColumn = index.column() + 1;
        e.value = m->value(index.row(), index.column());
        e.area = option.rect;
        e.painter = painter;
        const QVariant back = index.data(Qt::BackgroundRole);
        if (back.canConvert<QColor>() && back.value<QColor>().isValid())
            painter->fillRect(option.rect, back.value<QColor>());
        painter->save();
        painter->setClipRect(option.rect);
        if (ownerDraws(owner)) callIfPresent(owner, QStringLiteral("DRAWVALUE"), &e);
        if (!e.handled && columnDraws) e.handled = column->drawValue()(e);
        painter->restore();
        if (e.handled) return;
    }
    GridModel::CellLook look;
    if (!(option.state & QStyle::State_HasFocus) && !grid_.WRAPROWS() &&
        m->plainCell(index.row(), index.column(), look)) {
        paintPlain(painter, option, look);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const int max = grid_.MAXROWHEIGHT();
    if (max <= 0) return hint;
    hint.setHeight(std::min(std::max(hint.height(), grid_.gridModel()->measuredHeight(index.row(), index.column())),
                            std::max(max, grid_.ROWHEIGHT())));
    return hint;
}

void GridDelegate::paintPlain(QPainter* painter, const QStyleOptionViewItem& option,
                              const GridModel::CellLook& look) const {
    // The style's item painting lays out every cell's text anew; a grid of a hundred thousand
    // rows pages fast only when a plain text cell is a fill and one line of text.
    const QRect& r = option.rect;
    if (look.background.isValid()) painter->fillRect(r, look.background);
    if (look.icon) {
        // As the style places a decoration alone: at the left, centred in the row's height.
        const QSize size = option.decorationSize;
        const QRect at(r.left() + textMargin_ - 1, r.top() + (r.height() - size.height()) / 2, size.width(),
                       size.height());
        if (look.icon->typeId() == QMetaType::QIcon) look.icon->value<QIcon>().paint(painter, at.intersected(r));
        else painter->drawPixmap(at.topLeft(), look.icon->value<QPixmap>());
        return;
    }
    if (look.text->isEmpty()) return;
    const bool ownFont = look.font && *look.font != option.font;
    if (ownFont) {
        painter->save();
        painter->setFont(*look.font);
    }
    const QFontMetrics fm = ownFont ? QFontMetrics(*look.font) : option.fontMetrics;
    const QRect text = r.adjusted(textMargin_, 0, -textMargin_, 0);
    painter->setPen(
        look.foreground.isValid()
            ? look.foreground
            : option.palette.color(option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                   QPalette::Text));
    // Measured only when it may not fit: shaping a text is the dearest part of a cell.
    if (look.text->size() * fm.maxWidth() <= text.width() || fm.horizontalAdvance(*look.text) <= text.width())
        painter->drawText(text, int(look.alignment) | Qt::TextSingleLine, *look.text);
    else
        painter->drawText(text, int(look.alignment) | Qt::TextSingleLine,
                          fm.elidedText(*look.text, option.textElideMode, text.width()));
    if (ownFont) painter->restore();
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
    // Laid out on the main view's width in both parts, so the frozen part's piece (cut at its own
    // edge) and the main part's rest join seamlessly.
    const int right = grid_.viewport()->width();
    const QString text = grid_.gridModel()->index(index.row(), 0).data(Qt::DisplayRole).toString();
    const int left = std::max(r.left(), 0);
    painter->drawText(QRect(left + 4, r.top(), std::max(right, r.right()) - left - 8, r.height()), int(level.alignment),
                      text);
    painter->restore();
}

}  // namespace ui
