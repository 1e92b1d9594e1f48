/*
 * Keeps a grid's column order and widths in the settings file, under sections and keys built from
 * the layout owner's name. RESTORECOLUMNPOSITIONS() reopens the columns in the stored order, or
 * stores the present order if none was saved yet; REMEMBERCOLUMNPOSITIONS() saves it again later.
 * Widths go column by column: COLUMNRESIZE() stores one, SETINIWIDTH() applies it. The grid is
 * reached through columns_, and without an application object or settings file nothing is read or
 * written.
 */
#include "ui/columnlayout.h"

#include <QFont>

#include <utility>
#include <vector>

#include "common/appobject.h"
#include "common/settings.h"
#include "ui/markercaption.h"
#include "ui/sizememory.h"

namespace ui {

QString ColumnLayout::widthSection(const QString& w) { return kv::ini::colWidthSection(w); }
QString ColumnLayout::positionSection(const QString& w) { return kv::ini::colPosSection(w); }
QString ColumnLayout::restoreKey(const QString& w) { return kv::ini::restoreColPosKey(w); }

LayoutColumns::~LayoutColumns() = default;

namespace {

winlib::IniFile* settings() {
    MYAPP* app = KELAPPOBJ();
    return app ? app->GLOOINIFILE.get() : nullptr;
}

bool blank(const QString& name) { return name.trimmed().isEmpty(); }

}  // namespace

// action_ carries the name only while base runs. A nested call would clear it for the rest of the
// outer one.
void ColumnLayout::framed(const QString& action, const std::function<void()>& base) {
    // Set back even when the base handler throws, so a later event never sees a stale action.
    struct Reset {
        QString& a;
        ~Reset() { a.clear(); }
    } reset{action_};
    action_ = action;
    if (base) base();
}

void ColumnLayout::storeOrder() {
    winlib::IniFile* ini = settings();
    if (!ini) return;
    const QString w = columns_.layoutOwnerName();
    // The section is emptied first, otherwise columns that are no longer open would keep their old
    // entries.
    ini->deleteSection(positionSection(w));
    int position = 0;
    std::vector<std::pair<QString, QString>> positions;
    for (const QString& c : columns_.layoutOpenColumns()) {
        ++position;
        // A blank name is left out but still uses up its number: A, blank, C is stored as A=1 and
        // C=3.
        if (!blank(c)) positions.emplace_back(c, QString::number(position));
    }
    // One change of the file; should it refuse a name, the others each on their own.
    if (!ini->writeStrings(positionSection(w), positions))
        for (const auto& [column, at] : positions) ini->writeString(positionSection(w), column, at);
    // This flag tells RESTORECOLUMNPOSITIONS() that a stored order exists for this owner.
    ini->writeString(kv::ini::kDefaults, restoreKey(w), QStringLiteral("1"));
}

void ColumnLayout::REMEMBERCOLUMNPOSITIONS() {
    if (!LREMEMBERCOLPOS || !columns_.layoutServerUsed()) return;
    storeOrder();
}

void ColumnLayout::RESTORECOLUMNPOSITIONS() {
    if (!LREMEMBERCOLPOS || !columns_.layoutServerUsed()) return;
    winlib::IniFile* ini = settings();
    if (!ini) return;
    const QString w = columns_.layoutOwnerName();
    const QString stored = ini->readString(kv::ini::kDefaults, restoreKey(w));
    // First use for this owner: the present order is saved and the grid stays as it is.
    if (stored.isEmpty() || stored == u"0") {
        storeOrder();
        ini->writeString(kv::ini::kDefaults, restoreKey(w), QStringLiteral("1"));
        return;
    }
    // Must be read before layoutCloseAll(), as these open columns complete the stored order below.
    const QStringList defaults = columns_.layoutOpenColumns();
    // The sequence in which the keys are returned sets the order; the numbers stored under them
    // are not read here.
    const QStringList keys = ini->keys(positionSection(w));
    if (keys.isEmpty()) return;

    // Names match without regard to case, as the settings file's keys do; the grid's spelling is used.
    const QStringList known = columns_.layoutAllColumns();
    QStringList order;
    auto add = [&](const QString& name) {
        for (const QString& k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0) {
                if (!order.contains(k, Qt::CaseInsensitive)) order << k;
                return;
            }
    };
    // Stored names come first, then open columns not yet listed. Keys C, A, X with A, B, C open
    // and X unknown to the grid give C, A, B.
    for (const QString& k : keys) add(k);
    for (const QString& d : defaults) add(d);

    columns_.layoutCloseAll();
    columns_.layoutOpen(order);
    columns_.layoutChanged();
}

void ColumnLayout::SETINIWIDTHALLCOLUMNS() {
    if (!columns_.layoutServerUsed()) return;
    for (const QString& c : columns_.layoutOpenColumns()) SETINIWIDTH(c);
    columns_.layoutChanged();
}

void ColumnLayout::SETINIWIDTH(const QString& column) {
    if (blank(column)) return;
    winlib::IniFile* ini = settings();
    if (!ini) return;
    const int width = settingNumber(ini->readString(widthSection(columns_.layoutOwnerName()), column));
    // A stored width of 5 or less is ignored and the column keeps the width it has.
    if (width > 5) columns_.setLayoutColumnWidth(column, width);
}

// Returns true whether or not the width was stored.
bool ColumnLayout::COLUMNRESIZE(const QString& column, int width) {
    winlib::IniFile* ini = settings();
    if (LREMEMBERCOLWIDTHS && ini && !blank(column)) {
        const QString section = widthSection(columns_.layoutOwnerName());
        ini->deleteEntry(section, column);
        ini->writeString(section, column, QString::number(width));
    }
    return true;
}

// Gives the stored number without the lower limit that SETINIWIDTH() applies; 0 also stands for a
// blank name or absent settings.
int ColumnLayout::GETINIWIDTH(const QString& column) {
    if (blank(column)) return 0;
    winlib::IniFile* ini = settings();
    if (!ini) return 0;
    return settingNumber(ini->readString(widthSection(columns_.layoutOwnerName()), column));
}

void ColumnLayout::MAKESORTMARKERS() {
    // All captions are built with this one font, and the row height of the last one becomes the
    // caption height of the whole grid.
    const QFont font = columns_.layoutCaptionFont();
    int height = -1;
    for (const QString& c : columns_.layoutAllColumns()) {
        const MarkerCaption caption = markerCaption(columns_.layoutCaption(c), font);
        columns_.setLayoutMarkerCaption(c, caption);
        height = caption.rowHeight();
    }
    if (height < 0) return;  // no column: nothing measured
    columns_.setLayoutCaptionHeight(height);
    columns_.layoutChanged();
}

}  // namespace ui
