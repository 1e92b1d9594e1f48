#pragma once
// The cave table's data columns, as its grid shows them, sorts by them and groups by them: one table
// for every window and tool that shows the caves.
#include <QString>
#include <vector>

namespace kv {

struct CaveColumn {
    const char* field;
    int caption;  // the language library's text of its caption
    int width;  // 0: the grid's default
    bool group;  // a "Group" footer: the caves can be grouped by it
    const char* tag;  // the index tag that sorts by it
    const char* marker;  // the opening marker of that tag: "5" up, "6" down
    bool year;  // a date: grouped by its year
};

// The 23 in their default order.
const std::vector<CaveColumn>& caveColumns();
// The column of that field (blanks around it and case do not count); nullptr for any other name.
const CaveColumn* caveColumn(const QString& field);

}  // namespace kv
