/*
 * Holds one constant table of the cave grid's columns and looks columns up in it by field name, so
 * that captions, widths, sort tags and grouping come from a single place.
 */
#include "tables/cavecolumns.h"

namespace kv {

const std::vector<CaveColumn>& caveColumns() {
    // Filled by position, so a new row must keep the member order of CaveColumn: a swapped pair of
    // flags or strings would still compile. CADEPTH, CADEV and CAZCOORD open with "6", largest
    // value first; the other rows open with "5".
    static const std::vector<CaveColumn> columns = {
        {"CANUMBER", 1414, 60, false, "CaveMainX1", "5", false},
        {"CAZONE", 1415, 60, true, "CaveMainX3", "5", false},
        {"CANAME", 1417, 110, false, "CaveMainX4", "5", false},
        {"CASYSTEM", 1418, 70, true, "CaveMainX5", "5", false},
        {"CADEPTH", 1419, 0, false, "CaveMainX6", "6", false},
        {"CADEV", 1420, 0, false, "CaveMainX7", "6", false},
        {"CACYCODE", 1424, 0, true, "CaveMainXC", "5", false},
        {"CAPROVDEP", 1422, 65, true, "CaveMainXA", "5", false},
        {"CALOCAL", 1421, 60, true, "CaveMainX8", "5", false},
        {"CAMASSIF", 1413, 60, true, "CaveMainXI", "5", false},
        {"CAAREA", 1423, 60, true, "CaveMainXB", "5", false},
        {"CAPERSPECT", 1425, 0, true, "CaveMainXD", "5", false},
        {"CAXCOORD", 1426, 0, false, "CaveMainXE", "5", false},
        {"CAYCOORD", 1427, 0, false, "CaveMainXF", "5", false},
        {"CAZCOORD", 1428, 0, false, "CaveMainXK", "6", false},
        {"CACORSYS", 1429, 100, true, "CaveMainXG", "5", false},
        {"CAEXPLNAME", 1430, 60, false, "CaveMainXH", "5", false},
        {"CATYPEENTR", 1431, 100, true, "CaveMainXJ", "5", false},
        {"CAOLDNR1", 1416, 0, false, "CaveMainX9", "5", false},
        {"CAAUTHOR", 1440, 60, true, "CaveMainXL", "5", false},
        {"CAENTDATE", 1432, 60, true, "CaveMainXN", "5", true},
        {"CAMODDATE", 1433, 60, true, "CaveMainXP", "5", true},
        {"CAMAP", 1434, 60, true, "CaveMainXM", "5", false},
    };
    return columns;
}

// The result points into the static table, so it stays valid and must not be deleted. For example
// " caname " is trimmed, then matches CANAME.
const CaveColumn* caveColumn(const QString& field) {
    const QString name = field.trimmed();
    for (const CaveColumn& c : caveColumns())
        if (name.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

}  // namespace kv
