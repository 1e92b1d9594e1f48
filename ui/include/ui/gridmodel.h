#pragma once
// The grid's model over its server: one row per record that shows, kept as record numbers only;
// one column per open column of the grid. Cells are read without moving the server (computed cells
// and callable colour conditions by a quiet move there and back), a few hundred rows at a time
// kept until something changes.
#include <QAbstractTableModel>
#include <QColor>

#include <unordered_map>
#include <vector>

class BBROWSER;
class BDATACOLUMN;

namespace ui {

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(BBROWSER& grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Rows read again from the server (a reset).
    void rebuild();
    // Open columns changed (a reset of the columns, rows kept).
    void columnsChanged();
    // Cells read again (no change of rows).
    void invalidate();
    void invalidateRow(int row);

    const std::vector<int>& rows() const { return rows_; }
    int recnoAt(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)] : 0; }
    int rowOf(int recno) const;  // -1 when the record is not a row
    int rebuilds() const { return rebuilds_; }
    // The cell's value as read (a field's value, a computed value), before display formatting.
    QVariant value(int row, int column) const;

private:
    struct Cells {
        std::vector<QVariant> values;   // per open column
        std::vector<QColor> fore, back; // per open column, invalid: none
    };
    const Cells& cells(int row) const;
    void fill(int recno, Cells& c) const;
    static QString display(const QVariant& v, char type, int decimals);

    BBROWSER& grid_;
    std::vector<int> rows_;
    std::vector<int> rowOf_;  // by record number, -1 when hidden
    mutable std::unordered_map<int, Cells> cache_;
    int rebuilds_ = 0;
};

}  // namespace ui
