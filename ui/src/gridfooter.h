#pragma once
// The grid's footer line: a strip under the rows whose sections follow the caption line's (their
// widths, order and sideways scroll), the frozen part staying put; a click tells the grid.
#include <QWidget>

class BBROWSER;

namespace ui {

class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(BBROWSER& grid, QWidget* parent);
    // The open column (0-based) under x, -1 when none.
    int columnAt(int x) const;
    QRect sectionRect(int column) const;

signals:
    void clicked(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BBROWSER& grid_;
};

}  // namespace ui
