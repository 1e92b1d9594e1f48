// Caption and footer clicks of the cave grid: the order, the direction markers and the groups.
#include "cavetable/cavesorting.h"

#include <QDate>
#include <QHeaderView>

#include <array>
#include <optional>
#include <utility>

#include "common/messagebox.h"
#include "common/texts.h"
#include "ui/kelbrowser.h"
#include "ui/markercaption.h"
#include "winlib/dbserver.h"
#include "xbase/codec.h"

namespace kv::cave {
namespace {

constexpr int kNotSortable = 4022;
constexpr int kHeaderHeight = 24;

// Marker and colours of one column; only a caption with a marker part takes them.
void mark(BDATACOLUMN& c, const QString& marker, const QColor& caption, const QColor& footer) {
    if (!c.captionMarker()) return;
    c.captionView.foreground = caption;
    c.footerView.foreground = footer;
    c.setCaptionMarker(marker);  // tells the grid
}

// The grid is suspended meanwhile, so the rows are read here once (not again for the order and
// for its direction); readRows off: they were read already since the last change.
void repaint(KELBROWSER& grid, bool readRows = true) {
    grid.horizontalHeader()->viewport()->update();
    if (QWidget* f = grid.footerView()) f->update();
    grid.REDRAW();
    grid.RECALCULATE();
    if (readRows) grid.REFRESH();
    grid.GOTOP();
}

// Holds the grid's notifications for a click's changes of order, direction and groups, so its
// rows are read once when everything is set (the reset reads nothing more unless it must).
struct Suspended {
    explicit Suspended(KELBROWSER& g) : grid(g) { grid.SUSPENDNOTIFICATION(); }
    ~Suspended() { grid.RESETNOTIFICATION(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;
    KELBROWSER& grid;
};

// The group value as stored: a date gives its year (four blanks when empty), a text its characters.
QString storedValue(const QVariant& v, bool year) {
    if (year) {
        const QDate d = v.toDate();
        return d.isValid() ? QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) : QStringLiteral("    ");
    }
    return v.toString();
}

// A text as an expression literal, in the first delimiter it does not contain; nullopt when it
// contains all three.
std::optional<QString> literal(const QString& text) {
    for (const auto& [open, close] : {std::pair{u'\'', u'\''}, {u'"', u'"'}, {u'[', u']'}})
        if (!text.contains(close)) return open + text + close;
    return std::nullopt;
}

// The level as expression text compiled once on the grid's server, so building the groups reads
// the records without moving the server (and its related link servers). The value is upper-cased
// by the engine's UPPER, as in the tags, so a group is a run of values the order keeps together.
GROUPLEVEL groupLevel(DBSERVER& server, const GroupColumn& g) {
    const QString field = QStringLiteral("Server:") + QLatin1String(g.field);
    const QString stored = g.year ? QStringLiteral("SubStr(DToS(%1), 1, 4)").arg(field) : field;
    const QString value = g.year ? stored : QStringLiteral("Upper(%1)").arg(field);
    const QString caption = KELTXT(g.caption) + QStringLiteral(" : ");
    if (const auto lit = literal(caption)) return GROUPLEVEL(value, *lit + QStringLiteral(" + ") + stored);
    // A caption with every delimiter in it: the header read field by field.
    const int pos = server.FIELDPOS(QLatin1String(g.field));
    DBSERVER* s = &server;
    return GROUPLEVEL(
        [s, pos, year = g.year](int recno) -> QVariant {
            const QString v = storedValue(s->peekField(recno, pos), year);
            return year ? v : winlib::fieldText(xb::upper(winlib::fieldBytes(v)));
        },
        [s, pos, year = g.year, caption](int recno) { return caption + storedValue(s->peekField(recno, pos), year); });
}

}  // namespace

QString sortTag(const QString& column) {
    const kv::CaveColumn* c = kv::caveColumn(column);
    return c ? QString::fromLatin1(c->tag) : QString();
}

const GroupColumn* groupColumn(const QString& column) {
    const kv::CaveColumn* c = kv::caveColumn(column);
    return c && c->group ? c : nullptr;
}

bool captionClicked(KELBROWSER& grid, DBSERVER& server, const QString& column, QString& groupField) {
    const QString tag = sortTag(column);
    if (tag.isEmpty()) {
        KELERRORBOX(KELTXT(kNotSortable));
        grid.setFocus();
        return false;
    }
    bool sorted = false;
    {
        Suspended hold(grid);
        if (grid.hasGroups()) grid.removeGroups();
        groupField.clear();
        if ((sorted = server.SETORDER(tag))) {
            const bool descending = !server.ORDERDESCEND();
            server.setORDERDESCEND(descending);
            for (BDATACOLUMN* c : grid.COLUMNLIST()) {
                if (c->NAME().compare(column.trimmed(), Qt::CaseInsensitive) == 0)
                    mark(*c, descending ? ui::kMarkerDown : ui::kMarkerUp, Qt::red, Qt::black);
                else mark(*c, QString(), Qt::black, Qt::black);
            }
            repaint(grid);
        }
    }
    grid.setFocus();
    return sorted;
}

bool footerClicked(KELBROWSER& grid, DBSERVER& server, const QString& column, QString& groupField) {
    if (!groupColumn(column)) {
        KELERRORBOX(KELTXT(kNotSortable));
        grid.setFocus();
        return false;
    }
    buildRecordGroup(grid, server, column, false, groupField);
    grid.setFocus();
    return true;
}

void buildRecordGroup(KELBROWSER& grid, DBSERVER& server, const QString& fieldName, bool rebuild, QString& groupField) {
    const QString field = fieldName.trimmed();  // groupField may be the same string
    Suspended hold(grid);
    if (grid.hasGroups()) grid.removeGroups();
    const GroupColumn* g = groupColumn(field);
    const bool ending = !g || (!rebuild && field.compare(groupField.trimmed(), Qt::CaseInsensitive) == 0);
    if (ending) {
        groupField.clear();
        for (BDATACOLUMN* c : grid.COLUMNLIST()) {
            if (g && c->NAME().compare(field, Qt::CaseInsensitive) == 0) mark(*c, ui::kMarkerUp, Qt::red, Qt::black);
            else mark(*c, QString(), Qt::black, Qt::black);
        }
        repaint(grid);
        return;
    }
    groupField = field;
    const QString tag = QLatin1String(g->tag);
    server.SETORDER(tag);
    server.setORDERDESCEND(false);
    grid.REFRESH();  // the rows in the field's order, read once, before the groups are built on them
    grid.GOTOP();

    GROUPLEVEL level = groupLevel(server, *g);
    QFont bold = grid.font();
    bold.setBold(true);
    level.font = bold;
    level.foreground = Qt::red;
    level.background = QColor(240, 240, 240);
    level.lineColour = Qt::black;
    level.height = kHeaderHeight;
    level.collapsed = true;
    grid.setGroupLevel(level);
    grid.COLLAPSEALL();

    for (BDATACOLUMN* c : grid.COLUMNLIST()) {
        if (c->NAME().compare(field, Qt::CaseInsensitive) == 0) mark(*c, ui::kMarkerUp, Qt::red, Qt::red);
        else mark(*c, QString(), Qt::black, Qt::black);
    }
    repaint(grid, false);
}

}  // namespace kv::cave
