/*
 * Serves the grid's records to a Qt table view, turning view rows into record numbers and reading
 * each record's cells when they are first asked for. rebuild() loads the record list; with a group
 * level set, buildGroups() cuts it into runs of equal value and header rows take their place
 * between the records. From then on a lookup goes from row to record number to cells(), which
 * calls fill() when the cache has no entry. Callables that look at the source's current record get
 * it by a quiet move there and back, while setData() moves the grid for real.
 */
#include "ui/gridmodel.h"

#include <QDate>
#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include <algorithm>

#include "ui/bbrowser.h"
#include "ui/gridevent.h"
#include "winlib/dbserver.h"

namespace ui {

namespace {
constexpr std::size_t kCachedRows = 512;  // several screens; cleared whole when full
constexpr int kFilledPerRelease = 128;  // records read between two releases of the table's pages
}  // namespace

GridModel::GridModel(BBROWSER& grid) : QAbstractTableModel(&grid), grid_(grid) {}

int GridModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so only the invalid root index has rows.
    if (parent.isValid()) return 0;
    if (!level_) return int(rows_.size());
    if (groups_.empty()) return 0;
    // The last header's row plus one counts everything up to that header; its records are added
    // only if the group is open. Headers at rows 0 and 4 with the last group closed give 5 rows.
    const Group& last = groups_.back();
    return start_.back() + 1 + (last.open ? last.count : 0);
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(grid_.COLUMNOPENLIST().size());
}

// Position in rows_ of the record shown at a view row, or -1 for a header or a row out of range.
// The header takes one row itself, hence the last - 1: with first = 3 and the header at row 4, row
// 6 gives 3 + 6 - 4 - 1 = 4.
int GridModel::recordIndex(int row) const {
    if (row < 0) return -1;
    if (!level_) return row < int(rows_.size()) ? row : -1;
    const int g = groupOfRow(row);
    if (g < 0 || row == start_[std::size_t(g)]) return -1;
    return groups_[std::size_t(g)].first + row - start_[std::size_t(g)] - 1;
}

// Record numbers start at 1, which leaves 0 free to mean a header row or a row out of range.
int GridModel::recnoAt(int row) const {
    const int i = recordIndex(row);
    return i >= 0 ? rows_[std::size_t(i)] : 0;
}

// The inverse of recnoAt(). rowOf_ is indexed by record number less one and holds the position in
// rows_, or -1 for a record not listed. A record in a closed group has no view row and gives -1 as
// well.
int GridModel::rowOf(int recno) const {
    const int i = recno > 0 && recno <= int(rowOf_.size()) ? rowOf_[std::size_t(recno) - 1] : -1;
    if (i < 0 || !level_) return i;
    const int g = groupOfRecno(recno);
    if (g < 0 || !groups_[std::size_t(g)].open) return -1;
    return start_[std::size_t(g)] + 1 + i - groups_[std::size_t(g)].first;
}

bool GridModel::isHeader(int row) const {
    const int g = level_ ? groupOfRow(row) : -1;
    return g >= 0 && start_[std::size_t(g)] == row;
}

int GridModel::groupOfRow(int row) const {
    if (!level_ || row < 0 || row >= rowCount()) return -1;
    // start_ rises strictly, so the group is the one before the first header beyond the row: with
    // headers at 0 and 4, row 3 finds the second entry and steps back to group 0, and row 4 itself
    // gives group 1.
    const auto it = std::upper_bound(start_.begin(), start_.end(), row);
    return int(it - start_.begin()) - 1;
}

// Searches by position in rows_ and not by view row, so it also finds the group of a record that
// is hidden in a closed group.
int GridModel::groupOfRecno(int recno) const {
    const int i = recno > 0 && recno <= int(rowOf_.size()) ? rowOf_[std::size_t(recno) - 1] : -1;
    if (i < 0 || !level_) return -1;
    const auto it =
        std::upper_bound(groups_.begin(), groups_.end(), i, [](int v, const Group& g) { return v < g.first; });
    return int(it - groups_.begin()) - 1;
}

int GridModel::headerRow(int group) const {
    return group >= 0 && group < int(start_.size()) ? start_[std::size_t(group)] : -1;
}

// The text comes from the group's first record and is kept until buildGroups() drops it or the
// cache fills up. A callable goes before the compiled expression; with neither, the text is empty.
QString GridModel::headerText(int group) const {
    // Groups exist only while a level is set, so past this check level_ can be dereferenced.
    if (group < 0 || group >= int(groups_.size())) return {};
    if (auto it = headers_.find(group); it != headers_.end()) return it->second;
    const int recno = rows_[std::size_t(groups_[std::size_t(group)].first)];
    QString text;
    winlib::GridSource* s = grid_.source();
    if (level_->header() && s) {
        // A callable sees the group's first record: a quiet move there and back.
        const int home = s->atEof() ? 0 : s->recno();
        if (home != recno) s->moveQuietly(recno);
        text = level_->header()(recno);
        if (home != recno) s->moveQuietly(home);
    } else if (levelHeader_) {
        text = levelHeader_(recno).toString();
    }
    if (headers_.size() >= kCachedRows) headers_.clear();
    headers_[group] = text;
    return text;
}

// Drops "Server:" wherever it stands and in whatever case, so "SERVER:NAME" is compiled as "NAME".
QString GridModel::levelText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("Server:"), QString(), Qt::CaseInsensitive);
    return t;
}

// A new level can change every row number, hence the full reset. The groups remembered as open
// belong to the old level's values and are forgotten, so the new groups start as the level's
// collapsed flag says. rows_ is kept; only the grouping over it is made again.
void GridModel::setGroupLevel(std::optional<GROUPLEVEL> level) {
    beginResetModel();
    level_ = std::move(level);
    levelValue_ = {};
    levelHeader_ = {};
    openValues_.clear();
    winlib::GridSource* s = grid_.source();
    if (level_ && s && s->used()) {
        auto compile = [&](const QString& text) {
            const QString t = levelText(text);
            return t.isEmpty() ? winlib::GridSource::RecordExpression() : s->compileExpression(t, nullptr);
        };
        // An expression is compiled only where no callable was given, so at most one of the two is
        // there to supply the value or the header.
        if (!level_->value()) levelValue_ = compile(level_->valueText());
        if (!level_->header()) levelHeader_ = compile(level_->headerText());
    }
    cache_.clear();
    buildGroups();
    endResetModel();
}

// Makes one group for each run of neighbouring records with the same value text. Equal values that
// lie apart stay separate: A A B A gives groups of 2, 1 and 1 records. The caller must have filled
// rows_ and begun a model reset. Open groups are recognised again by their text in openValues_, so
// they survive a rebuild even when their positions change.
void GridModel::buildGroups() {
    groups_.clear();
    start_.clear();
    headers_.clear();
    std::vector<QString> values;
    if (!level_ || rows_.empty()) {
        groupValues_.clear();
        return;
    }
    ++groupBuilds_;
    // Values compare as text, so an empty date and a blank field each make one group.
    auto textOf = [](const QVariant& v) {
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyyMMdd")) : v.toString();
    };
    winlib::GridSource* s = grid_.source();
    // A callable may look at the source's current record, so the source has to stand on each
    // record in turn; the compiled expression is simply given the record number.
    const bool quiet = bool(level_->value());
    std::vector<std::size_t> starts;
    std::vector<QVariant> firsts;
    if (DBSERVER* d = grid_.dbServer();
        d && !quiet && levelValue_ && d->valueRuns(levelText(level_->valueText()), rows_, starts, firsts)) {
        // A table server's runs in one pass, its values compared as the engine has them.
        for (std::size_t k = 0; k < starts.size(); ++k) {
            // A run ends where the next one starts, and the last at the end of rows_: starts 0 and
            // 3 over 5 records give counts of 3 and 2.
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : rows_.size();
            QString text = textOf(firsts[k]);
            groups_.push_back(
                Group{int(starts[k]), int(end - starts[k]), !level_->collapsed || openValues_.count(text) > 0});
            values.push_back(std::move(text));
        }
        groupValues_ = std::move(values);
        start_.resize(groups_.size());
        restart(0);
        return;
    }
    const int home = s && !s->atEof() ? s->recno() : 0;
    QString previous;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int recno = rows_[i];
        // With neither callable nor expression this stays invalid, its text is empty, and all
        // records fall into a single group.
        QVariant v;
        if (quiet) {
            s->moveQuietly(recno);
            v = level_->value()(recno);
        } else if (levelValue_) {
            v = levelValue_(recno);
        }
        QString text = textOf(v);
        // The test for i == 0 opens the first group even when its text is empty and therefore
        // equal to the fresh previous.
        if (i == 0 || text != previous) {
            groups_.push_back(Group{int(i), 0, !level_->collapsed || openValues_.count(text) > 0});
            values.push_back(text);
            previous = std::move(text);
        }
        ++groups_.back().count;
    }
    if (quiet && s) s->moveQuietly(home);
    if (DBSERVER* d = grid_.dbServer()) d->releaseMappedPages();  // every record was read
    groupValues_ = std::move(values);
    // restart() writes by index, so start_ needs its full size first.
    start_.resize(groups_.size());
    restart(0);
}

// Recomputes the header rows from one group onwards, trusting the start of the group before it.
// Groups of 3 open, 2 closed and 4 open records get their headers at rows 0, 4 and 5.
void GridModel::restart(int fromGroup) {
    int row = fromGroup > 0
                  ? start_[std::size_t(fromGroup) - 1] + 1 +
                        (groups_[std::size_t(fromGroup) - 1].open ? groups_[std::size_t(fromGroup) - 1].count : 0)
                  : 0;
    for (std::size_t g = std::size_t(fromGroup); g < groups_.size(); ++g) {
        start_[g] = row;
        row += 1 + (groups_[g].open ? groups_[g].count : 0);
    }
}

void GridModel::setGroupOpen(int group, bool open) {
    // A group already in the wanted state returns here, since the view must not be told of rows
    // that neither come nor go.
    if (group < 0 || group >= int(groups_.size()) || groups_[std::size_t(group)].open == open) return;
    Group& g = groups_[std::size_t(group)];
    const int header = start_[std::size_t(group)];
    if (open) {
        // Qt wants the first and last row inclusive: a header at row 4 with 3 records announces
        // rows 5 to 7.
        beginInsertRows({}, header + 1, header + g.count);
        g.open = true;
        openValues_.insert(groupValues_[std::size_t(group)]);
        // This group's header stays where it is, so only the later ones move. They must be right
        // before endInsertRows(), because the view may ask for rows as soon as it is called.
        restart(group + 1);
        endInsertRows();
    } else {
        beginRemoveRows({}, header + 1, header + g.count);
        g.open = false;
        openValues_.erase(groupValues_[std::size_t(group)]);
        restart(group + 1);
        endRemoveRows();
    }
}

// One reset replaces a separate insertion or removal for each group. Cached cells stay valid, as
// they are stored by record number and not by row.
void GridModel::setAllGroupsOpen(bool open) {
    if (!level_) return;
    beginResetModel();
    openValues_.clear();
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        groups_[g].open = open;
        if (open) openValues_.insert(groupValues_[g]);
    }
    restart(0);
    endResetModel();
}

// Takes the record list from the source afresh and derives everything else from it. The order
// matters: rows_ first, then its inverse rowOf_, then the groups, which index into rows_. A
// missing or unused source leaves an empty model.
void GridModel::rebuild() {
    beginResetModel();
    cache_.clear();
    columnInfo_.clear();
    rows_.clear();
    rowOf_.clear();
    winlib::GridSource* s = grid_.source();
    if (s && s->used()) rows_ = s->recordNumbers();
    int top = 0;
    for (int r : rows_) top = std::max(top, r);
    // Sized by the highest record number and not by the count: records 5, 2, 9 need nine entries,
    // holding 0, 1, 2 at indexes 4, 1 and 8 and -1 elsewhere.
    rowOf_.assign(std::size_t(top), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i) rowOf_[std::size_t(rows_[i]) - 1] = int(i);
    buildGroups();
    ++rebuilds_;
    endResetModel();
}

// columnInfo() notices by itself only a change in the number of columns, so reordered or replaced
// columns depend on this call. The cells go too, because their values are stored by column
// position.
void GridModel::columnsChanged() {
    beginResetModel();
    cache_.clear();
    columnInfo_.clear();
    endResetModel();
}

// Makes the view read the visible cells again without touching rows or groups; a changed record
// list or group value needs rebuild().
void GridModel::invalidate() {
    cache_.clear();
    if (!rows_.empty() && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::invalidateRow(int row) {
    // Must come before the signal, or the view would be given the old cells again. A header row
    // gives record number 0 here, which matches no real record.
    cache_.erase(recnoAt(row));
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Reads one record into the cache entry: plain fields in one call, then computed cells, heights
// and colours, and last the display texts. Each list has one entry per column, so callers can
// index it by column without a further check.
void GridModel::fill(int recno, Cells& c) const {
    winlib::GridSource* s = grid_.source();
    const std::vector<BDATACOLUMN*>& cols = grid_.COLUMNOPENLIST();
    c.values.assign(cols.size(), QVariant());
    c.texts.assign(cols.size(), QString());
    c.fore.assign(cols.size(), QColor());
    c.back.assign(cols.size(), QColor());
    c.heights.assign(cols.size(), 0);
    // The lists already have their full size here, so without a source the row simply shows blank
    // cells.
    if (!s || !s->used()) return;

    std::vector<int> positions, targets;
    bool needsMove = false;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i]->cellHeight()) needsMove = true;
        if (cols[i]->isComputed()) needsMove = true;
        else if (const int p = columnInfo(int(i)).pos; p > 0) {
            // The two lists run in step: positions[j] is the field to read and targets[j] the
            // column that receives it. Computed columns and columns whose field is not found are
            // left out.
            positions.push_back(p);
            targets.push_back(int(i));
        }
        for (const BCOLORCONDITION& k : cols[i]->colorConditions()) needsMove |= k.needsMove();
    }
    for (const BCOLORCONDITION& k : grid_.colorConditions()) needsMove |= k.needsMove();

    const std::vector<QVariant> got = s->peekFields(recno, positions);
    for (std::size_t j = 0; j < targets.size(); ++j) c.values[std::size_t(targets[j])] = got[j];

    // Computed cells and callable conditions see the row's record: a quiet move there and back.
    const int home = s->atEof() ? 0 : s->recno();
    // The move is made only if something needs it and the source is not already on this record,
    // which keeps rows of plain fields free of moves.
    const bool away = needsMove && home != recno;
    if (away) s->moveQuietly(recno);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i]->isComputed()) c.values[i] = cols[i]->compute()(recno);
        if (cols[i]->cellHeight()) c.heights[i] = std::max(cols[i]->cellHeight()(recno), 0);
    }
    // The first condition that matches decides both colours, so the order of the list is its
    // priority.
    auto first = [&](const std::vector<BCOLORCONDITION>& list, QColor& fore, QColor& back) {
        for (const BCOLORCONDITION& k : list)
            if (k.matches(recno)) {
                fore = k.FOREGROUND();
                back = k.BACKGROUND();
                return true;
            }
        return false;
    };
    QColor gridFore, gridBack;
    // The grid's own conditions are tested once per record; their colours then serve each column
    // that has none of its own.
    first(grid_.colorConditions(), gridFore, gridBack);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // A column's own condition wins for the colours it gives; one that gives only a text
        // colour keeps the row's background (else the cell would fall back to white in a green row).
        QColor f, b;
        first(cols[i]->colorConditions(), f, b);
        c.fore[i] = f.isValid() ? f : gridFore;
        c.back[i] = b.isValid() ? b : gridBack;
    }
    if (away) s->moveQuietly(home > 0 ? home : 0);
    // Formatting waits until the computed values are in, because it works from c.values.
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnInfo& info = columnInfo(int(i));
        c.texts[i] = display(c.values[i], info.type, info.decimals);
    }
}

// Field position, type and decimals are looked up once for all columns and reused for each record.
// The column must be in range.
const GridModel::ColumnInfo& GridModel::columnInfo(int column) const {
    const std::vector<BDATACOLUMN*>& cols = grid_.COLUMNOPENLIST();
    if (columnInfo_.size() != cols.size()) {
        columnInfo_.assign(cols.size(), ColumnInfo{});
        winlib::GridSource* s = grid_.source();
        for (std::size_t i = 0; s && s->used() && i < cols.size(); ++i) {
            if (cols[i]->isComputed()) continue;
            ColumnInfo& info = columnInfo_[i];
            // A field that is not found is brought to 0, and fill() skips such a column because it
            // reads only positions above 0.
            info.pos = std::max(s->fieldPos(cols[i]->FIELDNAME()), 0);
            info.type = info.pos > 0 ? s->fieldType(info.pos) : 0;
            info.decimals = info.pos > 0 ? s->fieldDecimals(info.pos) : 0;
        }
    }
    return columnInfo_[std::size_t(column)];
}

// The cells of a view row, from the cache or freshly read. The reference lasts only until the
// cache is emptied, which a later call for another row can do, so callers use it at once.
const GridModel::Cells& GridModel::cells(int row) const {
    const int recno = recnoAt(row);
    auto it = cache_.find(recno);
    if (it != cache_.end()) return it->second;
    // Emptying comes before the new entry is made; the other way round, the entry about to be
    // returned would be lost.
    if (cache_.size() >= kCachedRows) {
        // Several screens read: the table pages behind them need not stay resident either.
        cache_.clear();
        if (DBSERVER* d = grid_.dbServer()) d->releaseMappedPages();
    }
    Cells& c = cache_[recno];
    if (recno > 0) {
        fill(recno, c);
    } else {
        // Record number 0 stands for a row without a record; it gets blank lists of full size so
        // that indexing by column still works.
        const std::size_t n = grid_.COLUMNOPENLIST().size();
        c = Cells{std::vector<QVariant>(n), std::vector<QString>(n), std::vector<QColor>(n), std::vector<QColor>(n),
                  std::vector<int>(n)};
    }
    if (++filled_ >= kFilledPerRelease) {
        // A screen or two of records read from all over the table: their pages go again.
        filled_ = 0;
        if (DBSERVER* d = grid_.dbServer()) d->releaseMappedPages();
    }
    return c;
}

QVariant GridModel::value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return cells(row).values[std::size_t(column)];
}

// The tallest height asked for by a column, or 0 when there is none to give. measures() is tested
// before cells(), so a grid without height callables reads no record for this.
int GridModel::measuredHeight(int row) const {
    if (row < 0 || row >= rowCount() || isHeader(row) || !measures()) return 0;
    const Cells& c = cells(row);
    return c.heights.empty() ? 0 : *std::max_element(c.heights.begin(), c.heights.end());
}

int GridModel::measuredHeight(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || isHeader(row)) return 0;
    // The callable is tested first, so a column without one does not cause the record to be read.
    return grid_.COLUMNOPENLIST()[std::size_t(column)]->cellHeight() ? cells(row).heights[std::size_t(column)] : 0;
}

bool GridModel::measures() const {
    const std::vector<BDATACOLUMN*>& cols = grid_.COLUMNOPENLIST();
    return std::any_of(cols.begin(), cols.end(), [](const BDATACOLUMN* c) { return bool(c->cellHeight()); });
}

// Turns a value into the text shown in a cell. Pictures give no text, since data() hands them out
// under the decoration role, and an invalid value or date gives an empty one.
QString GridModel::display(const QVariant& v, char type, int decimals) {
    if (!v.isValid()) return {};
    switch (v.typeId()) {
        // Only blanks at the end go; those at the start are part of what is shown.
        case QMetaType::QString: {
            QString s = v.toString();
            qsizetype n = s.size();
            while (n > 0 && s.at(n - 1) == u' ') --n;
            s.truncate(n);
            return s;
        }
        case QMetaType::QDate:
            return v.toDate().isValid() ? QLocale::c().toString(v.toDate(), QStringLiteral("dd/MM/yyyy")) : QString();
        case QMetaType::Bool: return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        case QMetaType::Double:
            // Fixed decimals apply to 'N' fields alone: 2.5 with 2 decimals shows "2.50", but
            // without decimals or in a computed column it shows "2.5".
            if (type == 'N' && decimals > 0) return QString::number(v.toDouble(), 'f', decimals);
            return QString::number(v.toDouble(), 'g', 15);
        case QMetaType::QIcon:
        case QMetaType::QPixmap: return {};
        default: return v.toString();
    }
}

// Header rows are answered first, because they have no record and must not reach cells().
// plainCell() repeats the rules for ordinary cells, so a change to colours, alignment or font has
// to be made in both.
QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    if (isHeader(index.row())) {
        // A header row: its text in the first cell (the view spans it across the row).
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                return index.column() == 0 ? QVariant(headerText(groupOfRow(index.row()))) : QVariant();
            case Qt::ForegroundRole: return level_->foreground.isValid() ? QVariant(level_->foreground) : QVariant();
            case Qt::BackgroundRole: return level_->background.isValid() ? QVariant(level_->background) : QVariant();
            case Qt::FontRole: return level_->font ? QVariant(*level_->font) : QVariant();
            case Qt::TextAlignmentRole: return QVariant::fromValue(level_->alignment);
            default: return {};
        }
    }
    const char type = columnInfo(index.column()).type;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // A check box column shows no text, but accessibility tools still get the value as
            // text.
            if (col->checkBox() && role == Qt::DisplayRole) return {};
            return cells(index.row()).texts[std::size_t(index.column())];
        }
        case Qt::EditRole:
            if (col->checkBox()) return {};
            // The editor gets the text without blanks at either end, unlike the display, which
            // keeps those at the start.
            return cells(index.row()).texts[std::size_t(index.column())].trimmed();
        case Qt::CheckStateRole:
            if (!col->checkBox()) return {};
            return cells(index.row()).values[std::size_t(index.column())].toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole: {
            const QVariant& v = cells(index.row()).values[std::size_t(index.column())];
            if (v.typeId() == QMetaType::QIcon || v.typeId() == QMetaType::QPixmap) return v;
            return {};
        }
        case Qt::TextAlignmentRole: {
            if (col->cellView.alignment) return QVariant::fromValue(col->cellView.alignment);
            const QVariant& v = cells(index.row()).values[std::size_t(index.column())];
            const bool number = type == 'N' || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
                                v.typeId() == QMetaType::Int;
            return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        case Qt::ForegroundRole: {
            // Selection goes before the colour conditions, and these before the column's own
            // colour. The background follows the same order.
            if (grid_.isSelected(recnoAt(index.row()))) return grid_.selectedTextColour();
            const QColor& c = cells(index.row()).fore[std::size_t(index.column())];
            if (c.isValid()) return c;
            return col->cellView.foreground.isValid() ? QVariant(col->cellView.foreground) : QVariant();
        }
        case Qt::BackgroundRole: {
            if (grid_.isSelected(recnoAt(index.row()))) return grid_.selectedBackground();
            const QColor& c = cells(index.row()).back[std::size_t(index.column())];
            if (c.isValid()) return c;
            return col->cellView.background.isValid() ? QVariant(col->cellView.background) : QVariant();
        }
        case Qt::FontRole: return col->cellView.font ? QVariant(*col->cellView.font) : QVariant();
        default: return {};
    }
}

// Collects in one call what data() would give role by role for painting an ordinary cell. It
// returns false and leaves look untouched for header rows, check box columns and positions out of
// range. The text and icon pointers lead into the cell cache, so look must be used before other
// rows are read.
bool GridModel::plainCell(int row, int column, CellLook& look) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || isHeader(row)) return false;
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(column)];
    if (col->checkBox()) return false;
    const Cells& c = cells(row);
    const std::size_t i = std::size_t(column);
    const QVariant& v = c.values[i];
    const int id = v.typeId();
    look.icon = id == QMetaType::QIcon || id == QMetaType::QPixmap ? &v : nullptr;
    look.text = &c.texts[i];
    if (grid_.isSelected(recnoAt(row))) {
        look.foreground = grid_.selectedTextColour();
        look.background = grid_.selectedBackground();
    } else {
        look.foreground = c.fore[i].isValid() ? c.fore[i] : col->cellView.foreground;
        look.background = c.back[i].isValid() ? c.back[i] : col->cellView.background;
    }
    if (col->cellView.alignment) {
        look.alignment = col->cellView.alignment;
    } else {
        const bool number = columnInfo(column).type == 'N' || id == QMetaType::Double || id == QMetaType::LongLong ||
                            id == QMetaType::Int;
        look.alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    look.font = col->cellView.font ? &*col->cellView.font : nullptr;
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Records are numbered by their place among the records; header rows are not numbered.
        if (role != Qt::DisplayRole || isHeader(section)) return {};
        // Records in closed groups still count: if a closed first group holds 3 records, the first
        // record of the second group is numbered 4.
        const int i = recordIndex(section);
        return i >= 0 ? QVariant(i + 1) : QVariant();
    }
    if (section < 0 || section >= columnCount()) return {};
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(section)];
    switch (role) {
        case Qt::DisplayRole: return col->CAPTION();
        case Qt::ForegroundRole:
            return col->captionView.foreground.isValid() ? QVariant(col->captionView.foreground) : QVariant();
        case Qt::BackgroundRole:
            return col->captionView.background.isValid() ? QVariant(col->captionView.background) : QVariant();
        case Qt::TextAlignmentRole:
            return col->captionView.alignment ? QVariant::fromValue(col->captionView.alignment) : QVariant();
        case Qt::FontRole: return col->captionView.font ? QVariant(*col->captionView.font) : QVariant();
        default: return {};
    }
}

// Header rows can be neither selected nor edited.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isHeader(index.row())) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    // A check box column never becomes text editable: the second test repeats the conditions on
    // the grid and the column, so it fails whenever they made the first one fail.
    if (col->checkBox() && grid_.editable() && !col->readOnly() && !col->isComputed()) f |= Qt::ItemIsUserCheckable;
    else if (grid_.AUTOEDIT() && grid_.editable() && !col->readOnly() && !col->isComputed()) f |= Qt::ItemIsEditable;
    return f;
}

// Accepts a check state or a text, each only if flags() allows it for the cell, and returns
// whether the edit was taken.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const bool check = role == Qt::CheckStateRole && (flags(index) & Qt::ItemIsUserCheckable);
    const bool text = role == Qt::EditRole && (flags(index) & Qt::ItemIsEditable);
    if (!check && !text) return false;
    winlib::GridSource* s = grid_.source();
    BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    const int pos = s ? s->fieldPos(col->FIELDNAME()) : 0;
    // A column without a field behind it cannot be written, and a check mark goes only into a
    // field of type 'L'.
    if (pos <= 0 || (check && s->fieldType(pos) != 'L')) return false;
    // The edit is the row's record's: the grid goes there first, as the user's click would.
    const int recno = recnoAt(index.row());
    if (s->atEof() || s->recno() != recno) s->goTo(recno);
    const QVariant v = check ? QVariant(Qt::CheckState(value.toInt()) == Qt::Checked) : QVariant(value.toString());
    bool ok = false;
    GridEvent e(&grid_, col, recno);
    e.displayColumn = index.column() + 1;
    e.value = v;
    // When fireEvent() returns true, the handler's verdict is the result and nothing is written
    // here; otherwise the value goes straight to the field.
    if (grid_.fireEvent("CELLEDIT", e)) ok = e.handled;
    else ok = s->writeField(pos, v);
    // Done after a refused edit too, so that the cell shows what the record really holds.
    invalidateRow(index.row());
    return ok;
}

}  // namespace ui
