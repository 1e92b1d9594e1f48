// The index tags of the eight tables and their rebuild; the input-history table's tag is defined
// with its server.

#include <span>
#include <string>

#include "common/editstr.h"
#include "reindex_fulltext.h"
#include "tables/definitions.h"
#include "tables/tabledefs.h"
#include "winlib/pump.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using Tag = kv::IndexTag;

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

// Exclusive open, pack, the tags in order into a new index file, then that file in place of the
// old one (common/editstr.h). Windows repaint and answer between tags; only the events already
// waiting are handled.
bool reindex(const char* table, std::span<const Tag> tags, const kv::tabledefs::AfterPack& afterPack = {}) {
    std::string why;
    const bool ok = kv::reindexTable(table, tags, winlib::pumpEvents, why, afterPack);
    if (ok) kv::tabledefs::clearError();
    else kv::tabledefs::setError(std::move(why));
    return ok;
}

}  // namespace

bool REINDEXCAVEMAIN() {
    return kv::tabledefs::reindexCaveMainWithFullText(
        [](const kv::tabledefs::AfterPack& afterPack) { return reindex("CAVEMAIN", kCaveMain, afterPack); });
}
bool REINDEXCAVEIMAG() { return reindex("CAVEIMAG", kCaveImag); }
bool REINDEXCAVETOPO() { return reindex("CAVETOPO", kCaveTopo); }
bool REINDEXCAVEDOCS() { return reindex("CAVEDOCS", kCaveDocs); }
bool REINDEXCOUNTRIES() { return reindex("COUNTRIES", kCountries); }
bool REINDEXPERSPECT() { return reindex("PERSPECT", kPerspect); }
bool REINDEXTYPEENTR() { return reindex("TYPEENTR", kTypeEntr); }
bool REINDEXCORSYS() { return reindex("CORSYS", kCorSys); }

bool kv::reindexEditStrTable() { return reindex("EDITSTR", kv::editStrTags()); }

std::string kv::rebuildRefusedCaveIndex() {
    const std::string dbf = xb::resolveName("CAVEMAIN", ".DBF");
    if (!xb::fileExists(dbf)) return {};
    std::string refused;
    {
        xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
        xb::OpenOptions o;
        o.mode = xb::OpenMode::Shared;
        o.readOnly = true;  // looks only: a handle that could lock the table whole would rebuild a marked file
        xb::Table t(dbf, o);
        if (!t.used()) return {};
        const std::string cdx = xb::companionPath(t.path(), ".CDX");
        if (!xb::fileExists(cdx) || t.setIndex(cdx)) return {};
        refused = t.errorMessage();
    }
    if (REINDEXCAVEMAIN()) return refused + "; it has been rebuilt.";
    return refused + "; it could not be rebuilt now (" + lastDefinitionError() +
           "), the caves are shown in the order of entry.";
}
