#pragma once
// The grid's cell painter, shared by the main and the frozen view: header rows of record groups
// in the level's style (their text starts at the view's left edge, so it stays readable when the
// grid scrolls sideways and runs on from the frozen part), and DRAWVALUE for the owner that draws
// values itself.
#include <QStyledItemDelegate>

class BBROWSER;

namespace ui {

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(BBROWSER& grid, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    BBROWSER& grid_;
};

}  // namespace ui
