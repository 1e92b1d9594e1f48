/*
 * Holds the content of the main window's navigation bar as a table, and builds headers, items and
 * picture lists from it. fillNavigationBar sets the two picture lists, then adds the groups in
 * table order. navigationBarWidth reads the bar's stored width from the settings, with a default
 * for values that are too small or no number.
 */
#include "shell/navigationbar.h"

#include <algorithm>
#include <vector>

#include "common/settings.h"
#include "common/texts.h"
#include "ui/iconclasses.h"
#include "ui/outlookbar.h"
#include "winlib/inifile.h"

namespace kv {

namespace {

struct Item {
    const char* name;  // the main-window command
    int caption;  // text of the language library
    int image;  // in the large list, from 1
};
struct Group {
    const char* name;
    int caption;
    int image;  // in the small list, from 1
    std::vector<Item> items;
};

// Built at the first call and kept for the rest of the run.
const std::vector<Group>& groups() {
    static const std::vector<Group> all = {
        {"CAVEMANAG", 7077, 1, {{"OPENCAVEBROWSERWIN", 7001, 3}}},
        {"IMPORT", 7078, 2, {{"OPENTEXTWIZSTEP1WIN", 7021, 8}, {"OPENIMPORTWIZWIN", 7023, 5}}},
        {"PARAMETRES",
         7007,
         3,
         {{"OPENLANDCODESWIN", 7012, 2},
          {"OPENCORSYSWIN", 7016, 2},
          {"OPENPERSPECTWIN", 7018, 2},
          {"OPENTYPEENTRWIN", 7014, 2},
          {"OPENAUTOTYPEWIN", 7075, 2}}},
        {"TOOLS",
         7020,
         4,
         {{"OPENSAVERESTOREWIN", 7003, 10},
          {"ONCALLREINDEX", 7008, 1},
          {"OPENCONVERTLINKSWIN", 7052, 4},
          {"OPENWORKLINKSWIN", 7079, 4},
          {"OPENSETUPWIN", 7010, 7}}},
        {"HELP", 7027, 5, {{"OPENMANUAL", 7029, 6}, {"OPENWHATSNEW", 7030, 9}, {"OPENABOUTWIN", 7031, 11}}},
    };
    return all;
}

template <class... Icons>
OUTLOOKBARIMAGELIST imageList(int size, int capacity) {
    // The pictures are added in the order of the template arguments, and the table refers to them
    // by position from 1. Image 3 of the large list is A0_APPICON, for example; a picture inserted
    // in the middle shifts all the numbers after it.
    OUTLOOKBARIMAGELIST list(size, capacity);
    (list.ADD(Icons()), ...);
    return list;
}

}  // namespace

void fillNavigationBar(OUTLOOKBARDLG& bar) {
    bar.SETLARGEIMAGELIST(imageList<REINDEX32, WINDOW_2_32, A0_APPICON, ZOEKENUP, WIJZIG32, ONLINEHELP32, SWISSKNIFE32,
                                    TXT2DBF32, NEWDOCUP, DISKETTE32, INFO32>(32, 23));
    bar.SETSMALLIMAGELIST(imageList<A0_APPICON, UNDOUP, WINDOW_3_32, CONFIG32, HELP32>(16, 5));
    for (const Group& g : groups()) {
        auto* header = new OUTLOOKBARHEADER(QString::fromLatin1(g.name), KELTXT(g.caption), g.image);
        for (const Item& i : g.items)
            header->ADDITEM(new OUTLOOKBARITEM(QString::fromLatin1(i.name), KELTXT(i.caption), i.image));
        bar.ADDHEADER(header);
    }
    // Must be the name of one of the headers added above.
    bar.SETOPENHEADER(QStringLiteral("CAVEMANAG"));
}

int navigationBarWidth(winlib::IniFile& ini) {
    const QString value = ini.readString(ini::kDefaults, ini::barWidthKey(QStringLiteral("HOOFDSHELLWIN")));
    // The number at the start, as a settings value is read: blanks, a sign, digits.
    qsizetype at = 0;
    while (at < value.size() && value[at] == u' ') ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == u'-' || value[at] == u'+')) negative = value[at++] == u'-';
    long long width = 0;
    // The cap is applied at each digit, so a long row of digits cannot overflow. Reading stops at
    // the first other character: "200px" gives 200.
    for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at)
        width = std::min<long long>(width * 10 + (value[at].unicode() - u'0'), 1'000'000);
    if (negative) width = -width;
    // An empty or non-numeric value gives 0 and a negative one stays below the minimum, so both
    // end as the default.
    return width < ini::kMinBarWidth ? ini::kDefaultBarWidth : int(width);
}

}  // namespace kv
