#pragma once
// The grid's cell painter, shared by the main and the frozen view: header rows of record groups
// in the level's style (their text starts at the view's left edge, so it stays readable when the
// grid scrolls sideways and runs on from the frozen part), and DRAWVALUE for the owner or the column
// that draws values itself. Plain text cells are painted directly; check boxes, icons and the current cell
// go through the style.
#include <QStyledItemDelegate>

#include "ui/gridmodel.h"

class BBROWSER;

namespace ui {

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(BBROWSER& grid, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Wrapped rows: the text's height, or a measuring column's (within MAXROWHEIGHT when set).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintPlain(QPainter* painter, const QStyleOptionViewItem& option, const GridModel::CellLook& look) const;
    bool ownerDraws(QObject* owner) const;
    BBROWSER& grid_;
    int textMargin_ = 3;
    // Whether the owner has DRAWVALUE, asked once per owner (a look through its meta-object).
    mutable const QObject* askedOwner_ = nullptr;
    mutable bool ownerDraws_ = false;
};

}  // namespace ui
