#include "ui/gridmodel.h"

#include <QDate>
#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include "ui/bbrowser.h"

namespace ui {

namespace {
constexpr std::size_t kCachedRows = 512;  // several screens; cleared whole when full
}

GridModel::GridModel(BBROWSER& grid) : QAbstractTableModel(&grid), grid_(grid) {}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(grid_.COLUMNOPENLIST().size());
}

int GridModel::rowOf(int recno) const {
    return recno > 0 && recno <= int(rowOf_.size()) ? rowOf_[std::size_t(recno) - 1] : -1;
}

void GridModel::rebuild() {
    beginResetModel();
    cache_.clear();
    rows_.clear();
    rowOf_.clear();
    winlib::GridSource* s = grid_.source();
    if (s && s->used()) rows_ = s->recordNumbers();
    int top = 0;
    for (int r : rows_) top = std::max(top, r);
    rowOf_.assign(std::size_t(top), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i) rowOf_[std::size_t(rows_[i]) - 1] = int(i);
    ++rebuilds_;
    endResetModel();
}

void GridModel::columnsChanged() {
    beginResetModel();
    cache_.clear();
    endResetModel();
}

void GridModel::invalidate() {
    cache_.clear();
    if (!rows_.empty() && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::invalidateRow(int row) {
    cache_.erase(row);
    if (row >= 0 && row < rowCount() && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void GridModel::fill(int recno, Cells& c) const {
    winlib::GridSource* s = grid_.source();
    const std::vector<BDATACOLUMN*>& cols = grid_.COLUMNOPENLIST();
    c.values.assign(cols.size(), QVariant());
    c.fore.assign(cols.size(), QColor());
    c.back.assign(cols.size(), QColor());
    if (!s || !s->used()) return;

    std::vector<int> positions, targets;
    bool needsMove = false;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i]->isComputed()) needsMove = true;
        else if (const int p = s->fieldPos(cols[i]->FIELDNAME()); p > 0) {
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
    const bool away = needsMove && home != recno;
    if (away) s->moveQuietly(recno);
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i]->isComputed()) c.values[i] = cols[i]->compute()(recno);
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
    first(grid_.colorConditions(), gridFore, gridBack);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        QColor f, b;
        if (first(cols[i]->colorConditions(), f, b)) {
            c.fore[i] = f;
            c.back[i] = b;
        } else {
            c.fore[i] = gridFore;
            c.back[i] = gridBack;
        }
    }
    if (away) s->moveQuietly(home > 0 ? home : 0);
}

const GridModel::Cells& GridModel::cells(int row) const {
    auto it = cache_.find(row);
    if (it != cache_.end()) return it->second;
    if (cache_.size() >= kCachedRows) cache_.clear();
    Cells& c = cache_[row];
    fill(recnoAt(row), c);
    return c;
}

QVariant GridModel::value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return cells(row).values[std::size_t(column)];
}

QString GridModel::display(const QVariant& v, char type, int decimals) {
    if (!v.isValid()) return {};
    switch (v.typeId()) {
    case QMetaType::QString: {
        QString s = v.toString();
        qsizetype n = s.size();
        while (n > 0 && s.at(n - 1) == u' ') --n;
        s.truncate(n);
        return s;
    }
    case QMetaType::QDate: return v.toDate().isValid() ? QLocale::c().toString(v.toDate(), QStringLiteral("dd/MM/yyyy")) : QString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    case QMetaType::Double:
        if (type == 'N' && decimals > 0) return QString::number(v.toDouble(), 'f', decimals);
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QIcon:
    case QMetaType::QPixmap: return {};
    default: return v.toString();
    }
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    winlib::GridSource* s = grid_.source();
    const int pos = col->isComputed() || !s ? 0 : s->fieldPos(col->FIELDNAME());
    const char type = pos > 0 ? s->fieldType(pos) : 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const QVariant& v = cells(index.row()).values[std::size_t(index.column())];
        if (col->checkBox() && role == Qt::DisplayRole) return {};
        return display(v, type, pos > 0 ? s->fieldDecimals(pos) : 0);
    }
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
    case Qt::FontRole:
        return col->cellView.font ? QVariant(*col->cellView.font) : QVariant();
    default: return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount()) return {};
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole: return col->CAPTION();
    case Qt::ForegroundRole: return col->captionView.foreground.isValid() ? QVariant(col->captionView.foreground) : QVariant();
    case Qt::BackgroundRole: return col->captionView.background.isValid() ? QVariant(col->captionView.background) : QVariant();
    case Qt::TextAlignmentRole:
        return col->captionView.alignment ? QVariant::fromValue(col->captionView.alignment) : QVariant();
    case Qt::FontRole: return col->captionView.font ? QVariant(*col->captionView.font) : QVariant();
    default: return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    if (col->checkBox() && grid_.editable() && !col->readOnly() && !col->isComputed()) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
    winlib::GridSource* s = grid_.source();
    const BDATACOLUMN* col = grid_.COLUMNOPENLIST()[std::size_t(index.column())];
    const int pos = s ? s->fieldPos(col->FIELDNAME()) : 0;
    if (pos <= 0 || s->fieldType(pos) != 'L') return false;
    // The edit is the row's record's: the grid goes there first, as the user's click would.
    const int recno = recnoAt(index.row());
    if (s->atEof() || s->recno() != recno) s->goTo(recno);
    const bool on = Qt::CheckState(value.toInt()) == Qt::Checked;
    const bool ok = s->writeField(pos, on);
    invalidateRow(index.row());
    return ok;
}

}  // namespace ui
