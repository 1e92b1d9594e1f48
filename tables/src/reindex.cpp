// The index tags of the eight tables and of the input-history table, and their rebuild.

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "common/editstr.h"
#include "tables/definitions.h"
#include "tables/tabledefs.h"
#include "reindex_fulltext.h"
#include "winlib/pump.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

struct Tag {
    const char* name;
    const char* key;  // stored as written: case and blanks are part of the definition
    bool descending;
};

// Every tag leaves the records marked deleted out of its order.
constexpr char kCondition[] = "!DELETED()";

// Order 1 is the first tag; the orders that windows select by name are these names.
constexpr Tag kCaveMain[] = {
    {"CAVEMAINX1", "upper(canumber)+Upper(caname)", false},
    {"CAVEMAINX2", "caintkey", false},
    {"CAVEMAINX3", "Upper(cazone)+ Upper(caname)+upper(canumber)", false},
    {"CAVEMAINX4", "upper(caname)", false},
    {"CAVEMAINX5", "Upper(Casystem)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINX6", "CaDepth", false},
    {"CAVEMAINX7", "Cadev", false},
    {"CAVEMAINX8", "Upper(CaLocal)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINX9", "CAOldNr1", false},
    {"CAVEMAINXA", "CaProvDep+ caname+Upper(CaNumber)", false},
    {"CAVEMAINXB", "Upper(CaArea)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXC", "Upper(cacycode)+ Upper(caname)+upper(canumber)", false},
    {"CAVEMAINXD", "Upper(caPerspect)+ Upper(caname)+upper(canumber)", false},
    {"CAVEMAINXE", "str(caXcoord)+str(caYcoord)", false},
    {"CAVEMAINXF", "str(caYcoord)+str(caXcoord)", false},
    {"CAVEMAINXG", "Upper(CaCorSys)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXH", "Upper(CaExplName)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXI", "Upper(CaMassif)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXJ", "Upper(CaTypeEntr)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXK", "str(caZcoord)", true},  // highest entrance first
    {"CAVEMAINXL", "Upper(CaAuthor)+ Upper(caname)+Upper(CaNumber)", false},
    {"CAVEMAINXM", "upper(camap)", false},
    {"CAVEMAINXN", "DTOS(caentdate)", false},
    {"CAVEMAINXP", "DTOS(CAMODdate)", false},
};

constexpr Tag kCaveImag[] = {
    {"CAVEIMAGX1", "IMINTKEY", false},
    {"CAVEIMAGX2", "IMNAME", false},
    {"CAVEIMAGX3", " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", false},
};
constexpr Tag kCaveTopo[] = {
    {"CAVETOPOX1", "TPINTKEY", false},
    {"CAVETOPOX2", "TPNAME", false},
    {"CAVETOPOX3", " LEFT(TPPATH,150)+ LEFT(TPNAME,50)  ", false},
};
constexpr Tag kCaveDocs[] = {
    {"CAVEDOCSX1", "DCINTKEY", false},
    {"CAVEDOCSX2", "DCNAME", false},
    {"CAVEDOCSX3", " LEFT(DCPATH,150)+ LEFT(DCNAME,50)  ", false},
};

// The country tag's name has ten characters: "CountriesX1" selects it on its first ten.
constexpr Tag kCountries[] = {{"COUNTRIESX", "CYCODE", false}};
constexpr Tag kPerspect[] = {{"PERSPECTX1", "PPCODE", false}};
constexpr Tag kTypeEntr[] = {{"TYPEENTRX1", "TECODE", false}};
constexpr Tag kCorSys[] = {{"CORSYSX1", "CSCODE", false}};

constexpr Tag kEditStr[] = {{kv::kEditStrTag, kv::kEditStrKey, false}};  // defined with its server

// Windows repaint and answer between tags; only the events already waiting are handled.
void letEventsThrough() { winlib::pumpEvents(); }

// Exclusive open, pack, the tags in order into a new index file, then that file in place of the
// old one. Nothing is changed when the table is open anywhere else; the new tags are never mixed
// with old ones in a file that could not be erased. Every interruption leaves a bag that is sound
// or marked: the pack runs without the index attached (its tags are about to go) and so marks the
// old file before it renames anything, and the new file gets the table's name only once its tags
// are built and synced (a bag being created is no bag yet). A killed re-index leaves at worst its
// unfinished new file, which the next one replaces.
bool reindex(const char* table, std::span<const Tag> tags) {
    using kv::tabledefs::setError;
    kv::tabledefs::clearError();
    std::string dbf = xb::resolveName(table, ".DBF");
    if (!xb::fileExists(dbf)) {
        setError(xb::fileNameOf(dbf) + ": the table does not exist");
        return false;
    }
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    xb::Table t(dbf, {xb::OpenMode::Exclusive});
    if (!t.used()) {
        setError(t.errorMessage());
        return false;
    }
    try {
        t.pack();
    } catch (const std::exception& e) {
        setError(e.what());
        t.close();
        return false;
    }
    const std::string cdx = xb::companionPath(t.path(), ".CDX"), building = cdx + ".new";
    xb::unlinkPath(building);  // what a killed re-index left
    bool ok = true;
    int built = 0;
    for (const Tag& tag : tags) {
        if (ok) {
            try {
                t.createTag(building, {tag.name, tag.key, kCondition, tag.descending});
                ++built;
            } catch (const std::exception& e) {
                setError(std::string(tag.name) + ": " + e.what());
                ok = false;
            }
        }
        letEventsThrough();
    }
    bool erased = false;
    try {
        t.commit();  // the new bag synced before it gets the table's name
        t.closeIndexes();
        erased = kv::tabledefs::eraseIndexBeside(t.path());
        if (erased && built > 0 && !xb::renamePath(building, cdx)) {
            setError(xb::fileNameOf(cdx) + ": the new index file cannot take its name: " + std::strerror(errno));
            built = 0;
        }
    } catch (const std::exception& e) {
        setError(e.what());
        built = 0;
    }
    if (!erased || built == 0) {
        ok = false;
        xb::unlinkPath(building);
    }
    // The header flag tells other engines that the index file of the table's name holds its tags
    // (and which lock offsets apply); it follows what is on disk now.
    try {
        if (erased) t.setStructuralFlag(built > 0);
    } catch (const std::exception& e) {
        if (ok) setError(e.what());
        ok = false;
    }
    t.close();
    if (ok && !t.errorMessage().empty()) {
        setError(t.errorMessage());
        ok = false;
    }
    return ok;
}

}  // namespace

bool REINDEXCAVEMAIN() {
    return kv::tabledefs::reindexCaveMainWithFullText([] { return reindex("CAVEMAIN", kCaveMain); });
}
bool REINDEXCAVEIMAG() { return reindex("CAVEIMAG", kCaveImag); }
bool REINDEXCAVETOPO() { return reindex("CAVETOPO", kCaveTopo); }
bool REINDEXCAVEDOCS() { return reindex("CAVEDOCS", kCaveDocs); }
bool REINDEXCOUNTRIES() { return reindex("COUNTRIES", kCountries); }
bool REINDEXPERSPECT() { return reindex("PERSPECT", kPerspect); }
bool REINDEXTYPEENTR() { return reindex("TYPEENTR", kTypeEntr); }
bool REINDEXCORSYS() { return reindex("CORSYS", kCorSys); }

bool kv::reindexEditStrTable() { return reindex("EDITSTR", kEditStr); }
