#pragma once
// The grid's model over its server: one row per record that shows, kept as record numbers only;
// one column per open column of the grid. With a group level the rows are the groups' header
// rows and the records of the open groups; the groups are an index of boundaries into the
// records (first record, count, open), so nothing is kept per record but its number. Cells are read without moving the server (computed cells
// and callable colour conditions by a quiet move there and back), a few hundred rows at a time
// kept until something changes.
#include <QAbstractTableModel>
#include <QColor>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/grouplevel.h"
#include "winlib/gridsource.h"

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

    // The records in display order (header rows are none of them).
    const std::vector<int>& rows() const { return rows_; }
    int recordCount() const { return int(rows_.size()); }
    // The record of a row; 0 for a header row.
    int recnoAt(int row) const;
    int rowOf(int recno) const;  // -1 when the record is not a row (hidden, or in a closed group)

    // ---- record groups
    struct Group {
        int first = 0;  // index into rows()
        int count = 0;
        bool open = false;
    };
    // Sets the level (none: no groups) and builds the groups.
    void setGroupLevel(std::optional<GROUPLEVEL> level);
    const std::optional<GROUPLEVEL>& groupLevel() const { return level_; }
    bool grouped() const { return level_.has_value(); }
    const std::vector<Group>& groups() const { return groups_; }
    bool isHeader(int row) const;
    int groupOfRow(int row) const;  // the group a header or record row belongs to, -1 without
    int groupOfRecno(int recno) const;  // -1 when not a row of any group
    int headerRow(int group) const;
    QString headerText(int group) const;
    // Opens or closes one group (rows inserted or removed below its header); all at once.
    void setGroupOpen(int group, bool open);
    void setAllGroupsOpen(bool open);
    int rebuilds() const { return rebuilds_; }  // rows read from the server
    int groupBuilds() const { return groupBuilds_; }  // groups worked out over the rows
    // The cell's value as read (a field's value, a computed value), before display formatting.
    QVariant value(int row, int column) const;
    // The tallest height the row's measuring columns want (0: none, or a header row).
    int measuredHeight(int row) const;
    int measuredHeight(int row, int column) const;
    bool measures() const;  // an open column measures its cells

    // What a plain cell paints (a text or an icon), in one look-up (the roles' answers together);
    // false for a header row, a check box or a cell out of range, which go the long way.
    struct CellLook {
        const QString* text = nullptr;
        QColor foreground, background;  // invalid: the view's
        Qt::Alignment alignment;
        const QFont* font = nullptr;  // nullptr: the view's
        const QVariant* icon = nullptr;  // a QIcon or QPixmap drawn in place of the text
    };
    bool plainCell(int row, int column, CellLook& look) const;

private:
    struct Cells {
        std::vector<QVariant> values;  // per open column
        std::vector<QString> texts;  // per open column, as displayed
        std::vector<QColor> fore, back;  // per open column, invalid: none
        std::vector<int> heights;  // per open column: what a measuring column wants, else 0
    };
    // An open column's field as the server has it (pos 0: computed or unknown), looked up once.
    struct ColumnInfo {
        int pos = 0;
        char type = 0;
        int decimals = 0;
    };
    const ColumnInfo& columnInfo(int column) const;
    const Cells& cells(int row) const;
    int recordIndex(int row) const;  // index into rows_, -1 for a header row
    void buildGroups();
    static QString levelText(const QString& text);  // a level's expression with "Server:" taken out
    void restart(int fromGroup);  // header rows again from that group on
    void fill(int recno, Cells& c) const;
    static QString display(const QVariant& v, char type, int decimals);

    BBROWSER& grid_;
    std::vector<int> rows_;
    std::vector<int> rowOf_;  // by record number, -1 when hidden
    mutable std::unordered_map<int, Cells> cache_;  // by record number
    mutable std::vector<ColumnInfo> columnInfo_;  // per open column, empty until asked
    mutable int filled_ = 0;  // records read since the table's pages were released
    std::optional<GROUPLEVEL> level_;
    winlib::GridSource::RecordExpression levelValue_, levelHeader_;
    std::vector<Group> groups_;
    std::vector<int> start_;  // display row of each group's header
    std::unordered_set<QString> openValues_;  // groups kept open across a rebuild, by value
    std::vector<QString> groupValues_;
    mutable std::unordered_map<int, QString> headers_;
    int rebuilds_ = 0;
    int groupBuilds_ = 0;
};

}  // namespace ui
