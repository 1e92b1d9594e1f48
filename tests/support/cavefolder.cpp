/*
 * Builds a folder of cave tables for tests from plain descriptions: the tables are created,
 * filled, re-indexed and only then given their deletion marks. Link and code tables are made on
 * request. Each step returns an empty string on success or a message naming the table, and the
 * first message ends the work. Tables are created by full path but reopened by name alone, so the
 * folder passed in must be the one where those names are found.
 */
#include "tests/support/cavefolder.h"

#include "tables/definitions.h"
#include "xbase/codec.h"
#include "xbase/table.h"

namespace kvtest {

namespace {

std::string writeCaves(const std::vector<Cave>& caves) {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
    if (!t.used()) return "CAVEMAIN: " + t.errorMessage();
    int position = 0;
    for (const Cave& c : caves) {
        t.append();
        ++position;
        // A key of 0 means "use the position": the third cave gets 3, while one with key 40 keeps
        // 40. writeLinks repeats this rule, and the two must agree or links lose their cave.
        t.putNumber("CAINTKEY", c.key ? c.key : position);
        t.putString("CANUMBER", xb::utf8ToCp1252(c.number));
        t.putString("CANAME", xb::utf8ToCp1252(c.name));
        t.putString("CASTATUS", c.status);
        t.putString("CACYCODE", c.country);
        t.putString("CATYPEENTR", xb::utf8ToCp1252(c.typeEntr));
        t.putString("CACORSYS", c.corsys);
        // The test is for presence, so a coordinate of 0 is written while an absent one leaves the
        // column blank.
        if (c.x) t.putNumber("CAXCOORD", *c.x);
        if (c.y) t.putNumber("CAYCOORD", *c.y);
        if (c.z) t.putNumber("CAZCOORD", *c.z);
        if (c.confidential) t.putLogical("CACONFID", *c.confidential);
        // These lists come last, so an entry for a column filled above, such as CANAME, replaces
        // that value.
        for (const auto& [field, text] : c.texts) t.putString(field, xb::utf8ToCp1252(text));
        for (const auto& [field, value] : c.numbers) t.putNumber(field, value);
        for (const auto& [field, date] : c.dates) t.putText(field, date);
    }
    t.commit();
    return {};
}

// The member pointer picks which of a cave's link counts applies, so one function fills all three
// link tables.
std::string writeLinks(const char* table, const char* keyField, const char* nameField, const std::vector<Cave>& caves,
                       int Cave::*count) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    if (!t.used()) return std::string(table) + ": " + t.errorMessage();
    int position = 0;
    for (const Cave& c : caves) {
        // Counted for caves without links too, to stay in step with the cave table: with counts 0
        // and 2 and no keys given, both links carry key 2.
        ++position;
        for (int i = 0; i < c.*count; ++i) {
            t.append();
            t.putNumber(keyField, c.key ? c.key : position);
            t.putString(nameField, "link" + std::to_string(i + 1) + ".txt");
        }
    }
    t.commit();
    return {};
}

// Only the description is converted to code page 1252; codes are stored as given and should be
// plain ASCII.
std::string writeCodes(const char* table, const char* code, const char* description, const char* deactivated,
                       const std::vector<Code>& rows) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    if (!t.used()) return std::string(table) + ": " + t.errorMessage();
    for (const Code& r : rows) {
        t.append();
        t.putString(code, r.code);
        t.putString(description, xb::utf8ToCp1252(r.description));
        t.putLogical(deactivated, r.deactivated);
    }
    t.commit();
    return {};
}

std::string markDeleted(const std::vector<Cave>& caves) {
    xb::Table t("CAVEMAIN");
    if (!t.used() || !t.setIndex("CAVEMAIN")) return "CAVEMAIN: " + t.errorMessage();
    for (std::size_t i = 0; i < caves.size(); ++i) {
        if (!caves[i].deleted) continue;
        // Record numbers start at 1 and follow the order of writing, so cave 0 of the list is
        // record 1. This holds only while no record has been removed or moved.
        if (!t.goTo(uint32_t(i + 1))) return "CAVEMAIN: no record " + std::to_string(i + 1);
        t.deleteRecord();
    }
    t.commit();
    return {};
}

}  // namespace

// For a count of 2 the caves are "Cave 1" and "Cave 2" with numbers 1 and 2; a count of 0 or less
// gives an empty list.
std::vector<Cave> numberedCaves(int count) {
    std::vector<Cave> caves;
    for (int i = 1; i <= count; ++i)
        caves.push_back({.number = std::to_string(i), .name = "Cave " + std::to_string(i), .status = "O"});
    return caves;
}

std::string writeCaveFolder(const QString& folder, const CaveFolder& what) {
    auto failed = [](const char* table) { return std::string(table) + ": " + kv::lastDefinitionError(); };
    if (!CREATECAVEMAIN(folder + QStringLiteral("CAVEMAIN.DBF"))) return failed("CAVEMAIN");
    if (std::string e = writeCaves(what.caves); !e.empty()) return e;
    if (what.links) {
        if (!CREATECAVEIMAG(folder + QStringLiteral("CAVEIMAG.DBF"))) return failed("CAVEIMAG");
        if (!CREATECAVETOPO(folder + QStringLiteral("CAVETOPO.DBF"))) return failed("CAVETOPO");
        if (!CREATECAVEDOCS(folder + QStringLiteral("CAVEDOCS.DBF"))) return failed("CAVEDOCS");
        // All three tables are written before the loop looks at a result, so a failure in the
        // first does not keep the others from being tried; the first message in list order is
        // returned.
        for (std::string e : {writeLinks("CAVEIMAG", "IMINTKEY", "IMNAME", what.caves, &Cave::imageLinks),
                              writeLinks("CAVETOPO", "TPINTKEY", "TPNAME", what.caves, &Cave::topoLinks),
                              writeLinks("CAVEDOCS", "DCINTKEY", "DCNAME", what.caves, &Cave::docLinks)})
            if (!e.empty()) return e;
    }
    if (what.codes) {
        const CodeTables& codes = *what.codes;
        if (!CREATECOUNTRIES(folder + QStringLiteral("countries.dbf"))) return failed("countries");
        if (!CREATETYPEENTR(folder + QStringLiteral("TypeEntr.dbf"))) return failed("TypeEntr");
        if (!CREATECORSYS(folder + QStringLiteral("CorSys.dbf"))) return failed("CorSys");
        if (!CREATEPERSPECT(folder + QStringLiteral("Perspect.dbf"))) return failed("Perspect");
        for (std::string e : {writeCodes("countries", "CYCODE", "CYDESCR", "CYDEACT", codes.countries),
                              writeCodes("TypeEntr", "TECODE", "TEDESCFR", "TEDEACT", codes.entranceTypes),
                              writeCodes("CorSys", "CSCODE", "CSDESCFR", "CSDEACT", codes.coordinateSystems),
                              writeCodes("Perspect", "PPCODE", "PPDESCFR", "PPDEACT", codes.perspectives)})
            if (!e.empty()) return e;
    }
    // The indexes are built once the rows are in.
    if (!REINDEXCAVEMAIN()) return failed("CAVEMAIN re-index");
    if (what.links && !(REINDEXCAVEIMAG() && REINDEXCAVETOPO() && REINDEXCAVEDOCS())) return failed("link re-index");
    if (what.codes && !(REINDEXCOUNTRIES() && REINDEXTYPEENTR() && REINDEXCORSYS() && REINDEXPERSPECT()))
        return failed("code re-index");
    // Marking comes last because a re-index can pack deleted records away, which would lose them
    // and shift the record numbers used for marking.
    return markDeleted(what.caves);
}

}  // namespace kvtest
