// The index tags of the eight tables and of the input-history table, and their rebuild.
#include <QCoreApplication>

#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "common/editstr.h"
#include "tables/definitions.h"
#include "tables/tabledefs.h"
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

kv::FullTextRebuild& fullTextRebuild() {
    static kv::FullTextRebuild rebuild;
    return rebuild;
}

// Windows repaint and answer between tags; only the events already waiting are handled.
void letEventsThrough() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Exclusive open, pack, erase of the old index file, then the tags in order. Nothing is changed
// when the table is open anywhere else; tags are never built into an index file that could not be
// erased.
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
    const bool erased = kv::tabledefs::eraseIndexBeside(t.path());
    bool ok = erased;
    int built = 0;
    for (const Tag& tag : tags) {
        if (ok) {
            try {
                t.createTag(table, {tag.name, tag.key, kCondition, tag.descending});
                ++built;
            } catch (const std::exception& e) {
                setError(std::string(tag.name) + ": " + e.what());
                ok = false;
            }
        }
        letEventsThrough();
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

// Entry n of the full-text index belongs to record n, which the pack may have moved.
bool rebuildFullText() {
    std::error_code ec;
    std::string ia = xb::resolveName("CAVEMAIN.IA", "");
    if (std::filesystem::exists(std::filesystem::symlink_status(ia, ec)) && !std::filesystem::remove(ia, ec)) {
        kv::tabledefs::setError(xb::fileNameOf(ia) + ": the old full-text index cannot be erased: " + ec.message());
        return false;
    }
    const kv::FullTextRebuild& rebuild = fullTextRebuild();
    if (!rebuild) {
        kv::tabledefs::setError("CAVEMAIN.IA: no full-text rebuild is installed");
        return false;
    }
    bool ok = false;
    try {
        ok = rebuild();
    } catch (const std::exception& e) {
        kv::tabledefs::setError(std::string("CAVEMAIN.IA: ") + e.what());
        return false;
    } catch (...) {
        kv::tabledefs::setError("CAVEMAIN.IA: the full-text rebuild broke off");
        return false;
    }
    if (!ok) kv::tabledefs::setError("CAVEMAIN.IA: the full-text rebuild failed");
    return ok;
}

}  // namespace

void kv::setFullTextRebuild(FullTextRebuild rebuild) { fullTextRebuild() = std::move(rebuild); }

bool REINDEXCAVEMAIN() { return reindex("CAVEMAIN", kCaveMain) && rebuildFullText(); }
bool REINDEXCAVEIMAG() { return reindex("CAVEIMAG", kCaveImag); }
bool REINDEXCAVETOPO() { return reindex("CAVETOPO", kCaveTopo); }
bool REINDEXCAVEDOCS() { return reindex("CAVEDOCS", kCaveDocs); }
bool REINDEXCOUNTRIES() { return reindex("COUNTRIES", kCountries); }
bool REINDEXPERSPECT() { return reindex("PERSPECT", kPerspect); }
bool REINDEXTYPEENTR() { return reindex("TYPEENTR", kTypeEntr); }
bool REINDEXCORSYS() { return reindex("CORSYS", kCorSys); }

bool kv::reindexEditStrTable() { return reindex("EDITSTR", kEditStr); }
