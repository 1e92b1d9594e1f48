#pragma once
// Helpers of the order tests: tables of the program's structures filled from rows of text, the
// program's tags, walks through the controlling order.
#include <string>
#include <vector>

#include "structures.h"
#include "table_fixture.h"
#include "xbase/table.h"

namespace xbtest {

inline Structure structureNamed(const std::string& name) {
    for (Structure& s : allStructures())
        if (s.name == name) return s;
    throw std::runtime_error("no structure " + name);
}

// Appends rows of field texts (as putText takes them, by field name); "*" as the first cell of a
// row marks it deleted.
struct Row {
    std::vector<std::pair<std::string, std::string>> values;
    bool deleted = false;
};

inline void appendRows(xb::Table& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        ASSERT_TRUE(t.append()) << t.errorMessage();
        for (const auto& [field, text] : r.values) t.putText(field, text);
        if (r.deleted) t.deleteRecord();
    }
    t.commit();
}

inline std::vector<uint32_t> walk(xb::Table& t) {
    std::vector<uint32_t> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.recno());
    return out;
}

inline std::vector<uint32_t> walkBack(xb::Table& t) {
    std::vector<uint32_t> out;
    for (bool on = t.goBottom(); on && !t.bof(); on = t.skip(-1)) out.push_back(t.recno());
    return out;
}

inline xb::Value C(const std::string& s) { return xb::Value::character(s); }
inline xb::Value N(double v) { return xb::Value::number(v); }

}  // namespace xbtest
