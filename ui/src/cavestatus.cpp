/*
 * Supplies the cave status codes with their text numbers and icons, and fills a combo box from
 * them. fillCaveStatusList() gets its rows from caveStatusItems(), which walks the table in
 * caveStatuses() and asks caveStatusIcon() for each picture.
 */
#include "ui/cavestatus.h"

#include <QComboBox>

#include "common/texts.h"
#include "ui/iconclasses.h"

namespace ui {

namespace {
constexpr int kListIcon = 16;
}

const std::vector<CaveStatus>& caveStatuses() {
    static const std::vector<CaveStatus> all = {
        {"O", 1449, "ICOREPERE"}, {"/", 1450, "ICOINEXPLO"}, {"X", 1451, "ICOTERMINE"},
        {"*", 1452, "ICONEVE"},   {"?", 1453, "ICOINCONNU"},
    };
    return all;
}

// A code outside these five, the empty one included, gives null. A code added to the table needs a
// branch here too, or its row appears without an icon.
std::unique_ptr<ICON> caveStatusIcon(const QString& code) {
    if (code == u"O") return std::make_unique<ICOREPERE>();
    if (code == u"/") return std::make_unique<ICOINEXPLO>();
    if (code == u"X") return std::make_unique<ICOTERMINE>();
    if (code == u"*") return std::make_unique<ICONEVE>();
    if (code == u"?") return std::make_unique<ICOINCONNU>();
    return nullptr;
}

std::vector<CaveStatusItem> caveStatusItems() {
    std::vector<CaveStatusItem> items;
    for (const CaveStatus& s : caveStatuses()) {
        const QString code = QString::fromLatin1(s.code);
        const auto icon = caveStatusIcon(code);
        QIcon small;
        if (icon && !icon->isNull())
            small.addPixmap(
                icon->pixmap().scaled(kListIcon, kListIcon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        items.push_back({KELTXT(s.text), code, small});
    }
    return items;
}

void fillCaveStatusList(QComboBox* list) {
    if (!list) return;
    list->setIconSize(QSize(kListIcon, kListIcon));
    // The code travels as item data, so the selection can be read without going by the displayed
    // text. Rows are appended to what the list already holds.
    for (const CaveStatusItem& item : caveStatusItems()) list->addItem(item.icon, item.text, item.code);
}

}  // namespace ui
