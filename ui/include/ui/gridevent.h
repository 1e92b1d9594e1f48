#pragma once
// What a grid passes to its owner's event method (CELLDOUBLECLICK, CAPTIONCLICK, FOOTERCLICK,
// CELLTOOLTIP, DRAWVALUE, the context menu): the grid, the column, the record number and, for a
// tooltip, the text the owner may set; for DRAWVALUE the value, the area and the painter.
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariant>

class BBROWSER;
class BDATACOLUMN;
class QPainter;

namespace ui {

class GridEvent : public QObject {
    Q_OBJECT
public:
    GridEvent(BBROWSER* grid, BDATACOLUMN* column, int recno) : grid(grid), column(column), recno(recno) {}

    BBROWSER* grid;
    BDATACOLUMN* column;  // nullptr where no column is meant
    int recno;  // 0 where no record is meant (a caption)
    int displayColumn = 0;  // 1-based position among the open columns
    QString text;  // CELLTOOLTIP: the owner sets the tip; empty shows none
    QVariant value;  // DRAWVALUE
    QRect area;  // DRAWVALUE
    QPainter* painter = nullptr;
    bool handled = false;  // DRAWVALUE: the owner drew the cell itself
};

}  // namespace ui
