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

// The program's tags of each table, as the re-index builds them.
inline std::vector<xb::TagSpec> programTags(const std::string& table) {
    const std::string nd = "!DELETED()";
    if (table == "CAVEMAIN") {
        const char* keys[] = {"upper(canumber)+Upper(caname)",
                              "caintkey",
                              "Upper(cazone)+ Upper(caname)+upper(canumber)",
                              "upper(caname)",
                              "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)",
                              "CaDepth",
                              "Cadev",
                              "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)",
                              "CAOldNr1",
                              "CaProvDep+ caname+Upper(CaNumber)",
                              "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(cacycode)+ Upper(caname)+upper(canumber)",
                              "Upper(caPerspect)+ Upper(caname)+upper(canumber)",
                              "str(caXcoord)+str(caYcoord)",
                              "str(caYcoord)+str(caXcoord)",
                              "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)",
                              "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)",
                              "str(caZcoord)",
                              "Upper(CaAuthor)+ Upper(caname)+Upper(CaNumber)",
                              "upper(camap)",
                              "DTOS(caentdate)",
                              "DTOS(CAMODdate)"};
        const char* suffix = "123456789ABCDEFGHIJKLMNP";
        std::vector<xb::TagSpec> out;
        for (int i = 0; i < 24; ++i)
            out.push_back({std::string("CAVEMAINX") + suffix[i], keys[i], nd, std::string(1, suffix[i]) == "K"});
        return out;
    }
    if (table == "CAVEIMAG" || table == "CAVETOPO" || table == "CAVEDOCS") {
        const std::string p = table == "CAVEIMAG" ? "IM" : table == "CAVETOPO" ? "TP" : "DC";
        return {{table + "X1", p + "INTKEY", nd, false},
                {table + "X2", p + "NAME", nd, false},
                {table + "X3", " LEFT(" + p + "PATH,150)+ LEFT(" + p + "NAME,50)  ", nd, false}};
    }
    if (table == "COUNTRIES") return {{"COUNTRIESX", "CYCODE", nd, false}};
    if (table == "PERSPECT") return {{"PERSPECTX1", "PPCODE", nd, false}};
    if (table == "TYPEENTR") return {{"TYPEENTRX1", "TECODE", nd, false}};
    if (table == "CORSYS") return {{"CORSYSX1", "CSCODE", nd, false}};
    if (table == "EDITSTR") return {{"EDITSTRX1", "upper(fwindow)+upper(fcontrol)+upper(fstring)", nd, false}};
    return {};
}

inline xb::Value C(const std::string& s) { return xb::Value::character(s); }
inline xb::Value N(double v) { return xb::Value::number(v); }

}  // namespace xbtest
