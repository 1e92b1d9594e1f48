// The structures of the nine tables and of the input-history table, and their creation.
#include "tables/definitions.h"

#include <QFile>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "common/editstr.h"
#include "tables/tabledefs.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

struct Field {
    const char* name;
    char type;
    std::uint8_t width;
    std::uint8_t decimals;
};

// The servers bind these names and the structure upgrade copies by them: change a name here and
// every table made before no longer fits.
constexpr Field kCaveMain[] = {
    {"CAINTKEY", 'N', 9, 0},    {"CANAME", 'C', 50, 0},     {"CANAMESYN", 'C', 100, 0}, {"CANUMBER", 'C', 10, 0},
    {"CAOLDNR1", 'C', 10, 0},   {"CAOLDNR2", 'C', 10, 0},   {"CAINVNR", 'C', 15, 0},    {"CASYSTEM", 'C', 50, 0},
    {"CACYCODE", 'C', 2, 0},    {"CAPROVDEP", 'C', 30, 0},  {"CALOCAL", 'C', 50, 0},    {"CAMASSIF", 'C', 40, 0},
    {"CAMAP", 'C', 15, 0},      {"CAAREA", 'C', 40, 0},     {"CAZONE", 'C', 10, 0},     {"CAXCOORD", 'N', 12, 4},
    {"CAYCOORD", 'N', 12, 4},   {"CAZCOORD", 'N', 9, 4},    {"CAZCARTO", 'N', 9, 4},    {"CAXYMETHOD", 'C', 50, 0},
    {"CAZMETHOD", 'C', 50, 0},  {"CACORSYS", 'C', 15, 0},   {"CACORPREC", 'C', 10, 0},  {"CADEPTH", 'N', 7, 1},
    {"CADEPTH2", 'N', 7, 1},    {"CADEV", 'N', 8, 1},       {"CADEV2", 'N', 8, 1},      {"CASTATUS", 'C', 1, 0},
    {"CAAIROBS", 'C', 50, 0},   {"CAPERSPECT", 'C', 10, 0}, {"CAWORKCODE", 'C', 10, 0}, {"CAWORKDESC", 'C', 50, 0},
    {"CAEXPLNAME", 'C', 50, 0}, {"CATYPEENTR", 'C', 25, 0}, {"CAAUTHOR", 'C', 40, 0},   {"CAENTDATE", 'D', 8, 0},
    {"CAMODDATE", 'D', 8, 0},   {"CACONFID", 'L', 1, 0},    {"CACORINFO", 'M', 10, 0},  {"CAHISTORY", 'M', 10, 0},
    {"CADESCPOS", 'M', 10, 0},  {"CADESCRIP", 'M', 10, 0},  {"CATODO", 'M', 10, 0},     {"CASVYCODE", 'M', 10, 0},
    {"CABIBLIO", 'M', 10, 0},   {"CAEQUIP", 'M', 10, 0},    {"CAHYDRO", 'M', 10, 0},    {"CASIFONS", 'M', 10, 0},
    {"CAMETINF", 'M', 10, 0},   {"CAMETINF2", 'M', 10, 0},  {"CAINTREST", 'M', 10, 0},  {"CAPROTECT", 'M', 10, 0},
    {"CAREMARK", 'M', 10, 0},   {"CAACCESS", 'M', 10, 0},
};

// The link tables differ in where the category, the type and the web-link fields sit.
constexpr Field kCaveImag[] = {
    {"IMINTKEY", 'N', 9, 0}, {"IMCATEG", 'C', 2, 0},   {"IMDESCR", 'C', 80, 0}, {"IMNAME", 'C', 100, 0},
    {"IMDATE", 'D', 8, 0},   {"IMAUTHOR", 'C', 60, 0}, {"IMPATH", 'C', 254, 0},
};
constexpr Field kCaveTopo[] = {
    {"TPINTKEY", 'N', 9, 0},  {"TPDESCR", 'C', 80, 0}, {"TPNAME", 'C', 100, 0}, {"TPDATE", 'D', 8, 0},
    {"TPAUTHOR", 'C', 60, 0}, {"TPTYPE", 'C', 60, 0},  {"TPPATH", 'C', 254, 0},
};
constexpr Field kCaveDocs[] = {
    {"DCINTKEY", 'N', 9, 0},  {"DCDESCR", 'C', 80, 0},  {"DCNAME", 'C', 100, 0},   {"DCDATE", 'D', 8, 0},
    {"DCAUTHOR", 'C', 60, 0}, {"DCWEBLINK", 'L', 1, 0}, {"DCWEBURL", 'C', 254, 0}, {"DCPATH", 'C', 254, 0},
};

constexpr Field kCountries[] = {{"CYCODE", 'C', 2, 0}, {"CYDESCR", 'C', 60, 0}, {"CYDEACT", 'L', 1, 0}};
constexpr Field kPerspect[] = {
    {"PPCODE", 'C', 10, 0}, {"PPDESCFR", 'C', 45, 0}, {"PPDESCUK", 'C', 45, 0}, {"PPDEACT", 'L', 1, 0}};
constexpr Field kTypeEntr[] = {
    {"TECODE", 'C', 25, 0}, {"TEDESCFR", 'C', 45, 0}, {"TEDESCUK", 'C', 45, 0}, {"TEDEACT", 'L', 1, 0}};
constexpr Field kCorSys[] = {
    {"CSCODE", 'C', 15, 0}, {"CSDESCFR", 'C', 45, 0},  {"CSDESCUK", 'C', 45, 0},
    {"CSDEACT", 'L', 1, 0}, {"CSCONVCDE", 'C', 15, 0}, {"CSINDEX", 'N', 3, 0},
};

constexpr Field kCaPrint[] = {{"PRINTKEY", 'N', 9, 0}};

// The table layer stores the names in capitals.

thread_local std::string lastError;

// Creates the table; the caller keeps the structural index closed.
bool makeTable(const std::string& path, std::span<const Field> fields) {
    kv::tabledefs::clearError();
    std::vector<xb::FieldDesc> list;
    list.reserve(fields.size());
    for (const Field& f : fields) list.push_back({f.name, f.type, f.width, f.decimals, 0});
    try {
        xb::Table::create(path, list);
        return true;
    } catch (const std::exception& e) {
        kv::tabledefs::setError(e.what());
        return false;
    }
}

// An index file of an earlier table of that name must not stay beside the new one: a server would
// attach it.
bool create(const std::string& path, std::span<const Field> fields) {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    return makeTable(path, fields) && kv::tabledefs::eraseIndexBeside(xb::resolveName(path, ".DBF"));
}

bool create(const QString& path, std::span<const Field> fields) { return create(kv::tabledefs::fsPath(path), fields); }

}  // namespace

namespace kv::tabledefs {

void setError(std::string message) { lastError = std::move(message); }
void clearError() { lastError.clear(); }

std::string fsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool eraseIndexBeside(const std::string& tablePath) {
    std::string why;
    if (kv::eraseIndexBeside(tablePath, why)) return true;
    setError(why);
    return false;
}

}  // namespace kv::tabledefs

const std::string& kv::lastDefinitionError() { return lastError; }

bool CREATECAVEMAIN(const QString& path) { return create(path, kCaveMain); }
bool CREATECAVEIMAG(const QString& path) { return create(path, kCaveImag); }
bool CREATECAVETOPO(const QString& path) { return create(path, kCaveTopo); }
bool CREATECAVEDOCS(const QString& path) { return create(path, kCaveDocs); }
bool CREATECOUNTRIES(const QString& path) { return create(path, kCountries); }
bool CREATEPERSPECT(const QString& path) { return create(path, kPerspect); }
bool CREATETYPEENTR(const QString& path) { return create(path, kTypeEntr); }
bool CREATECORSYS(const QString& path) { return create(path, kCorSys); }

bool CREATECAPRINT() {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    std::string path = xb::resolveName("CAPRINT", ".DBF");
    if (!makeTable(path, kCaPrint)) return false;
    // The exclusive open is the proof that the print selection is usable; the index file left from
    // an earlier table goes only once that holds.
    xb::Table table(path, {xb::OpenMode::Exclusive});
    if (!table.used()) {
        kv::tabledefs::setError(table.errorMessage());
        return false;
    }
    bool ok = kv::tabledefs::eraseIndexBeside(table.path());
    table.close();
    return ok;
}

// The input-history table is defined with its server in common.
bool kv::createEditStrTable() {
    std::vector<Field> fields;
    for (const xb::FieldDesc& f : kv::editStrFields())
        fields.push_back({f.name.c_str(), f.type, static_cast<std::uint8_t>(f.width), f.decimals});
    return create(xb::resolveName("EDITSTR", ".DBF"), fields);
}
