#pragma once
// The grid's caption line: paints its sections itself, so a caption's own colours show whatever
// the style, with a column's marker part (a sort marker) drawn under the text; tells apart a
// width the user drags from one set by code.
#include <QHeaderView>

class BBROWSER;

namespace ui {

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(BBROWSER& grid, QWidget* parent);
    // The section whose width the user is dragging now, -1 when none.
    int draggedSection() const { return dragged_; }
    void noteResize(int logical) {
        if (pressed_ && dragged_ < 0) dragged_ = logical;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BBROWSER& grid_;
    bool pressed_ = false;
    int dragged_ = -1;
};

// The record selector: the rows' header as a narrow column of buttons, the current row's marked
// by a triangle pointing at it (as the kit drew it); record numbers stay the header's data.
class RowSelector : public QHeaderView {
    Q_OBJECT
public:
    RowSelector(BBROWSER& grid, QWidget* parent);
    static constexpr int kWidth = 14;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    BBROWSER& grid_;
};

}  // namespace ui
