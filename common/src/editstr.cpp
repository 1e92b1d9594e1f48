#include "common/editstr.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/appobject.h"
#include "winlib/pump.h"
#include "xbase/codec.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

const char* const kTable = "EDITSTR.DBF";
const char* const kIndex = "EDITSTR.CDX";
const char* const kTag = kv::kEditStrTag;
const char* const kKey = kv::kEditStrKey;
constexpr kv::IndexTag kTags[] = {{kTag, kKey, false}};

thread_local std::string lastReindexError;

// A file of the table layer's default folder, found without regard to case.
bool existsInDefaultFolder(const char* name) { return xb::fileExists(xb::resolveName(name, "")); }

// The last step of opening and of a re-index: a new server on table and index.
bool plainOpen(KELTOPAPP& app) {
    if (!existsInDefaultFolder(kIndex)) return false;
    app.GLOOEDITSTRSRV = std::make_shared<EDITSTRSRV>();
    EDITSTRSRV& srv = *app.GLOOEDITSTRSRV;
    if (srv.NETERR() || !srv.USED()) return false;
    srv.SETINDEX(QString::fromLatin1(kIndex));
    srv.SETORDER(QString::fromLatin1(kTag));
    return true;
}

// The file a symbolic link names, when path is a link to an existing file; empty otherwise.
std::string linkTarget(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return {};
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? std::string() : real.string();
}

}  // namespace

const std::vector<xb::FieldDesc>& kv::editStrFields() {
    static const std::vector<xb::FieldDesc> fields = {{"Fwindow", 'C', 30, 0, 0},
                                                      {"FControl", 'C', 30, 0, 0},
                                                      {"FStrDate", 'D', 8, 0, 0},
                                                      {"Fstring", 'C', 150, 0, 0}};
    return fields;
}

QString kv::editStrUpper(const QString& text) { return winlib::fieldText(xb::upper(winlib::fieldBytes(text))); }

QString kv::editStrKey(const QString& window, const QString& control) {
    const auto part = [](const QString& name) {
        return editStrUpper(name).left(kEditStrNameWidth).leftJustified(kEditStrNameWidth, QLatin1Char(' '));
    };
    return part(window) + part(control);
}

EDITSTRSRV::EDITSTRSRV(const QVariant& file, const QVariant& shared, const QVariant& readOnly, const QVariant& driver) {
    CNAME = QStringLiteral("EDITSTR.dbf");
    INIT(::HYPERLABEL(QStringLiteral("EDITSTRSRV"), QStringLiteral("EDITSTRSrv"), {}, QStringLiteral("EDITSTRSrv")),
         file, shared, readOnly, driver);
}

DBSERVER::FieldList EDITSTRSRV::FIELDDESC() const {
    return fieldList({{"FWINDOW", makeSpec<EDITSTRSRV_FWINDOW>},
                      {"FCONTROL", makeSpec<EDITSTRSRV_FCONTROL>},
                      {"FSTRDATE", makeSpec<EDITSTRSRV_FSTRDATE>},
                      {"FSTRING", makeSpec<EDITSTRSRV_FSTRING>}});
}

// The bag is named without extension, so construction attaches nothing; the plain open does.
DBSERVER::IndexList EDITSTRSRV::INDEXLIST() const {
    return {{QStringLiteral("EDITSTR"),
             {},
             {{QString::fromLatin1(kTag), true, true, QString::fromLatin1(kKey), QStringLiteral("!Deleted()")}}}};
}

EDITSTRSRV_FWINDOW::EDITSTRSRV_FWINDOW()
    : FIELDSPEC(
          ::HYPERLABEL(QStringLiteral("FWINDOW"), QStringLiteral("Fwindow"), {}, QStringLiteral("EDITSTRSrv_FWindow")),
          QStringLiteral("C"), 30, 0) {}
EDITSTRSRV_FCONTROL::EDITSTRSRV_FCONTROL()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FCONTROL"), QStringLiteral("Fcontrol"), {},
                             QStringLiteral("EDITSTRSrv_FControl")),
                QStringLiteral("C"), 30, 0) {}
EDITSTRSRV_FSTRING::EDITSTRSRV_FSTRING()
    : FIELDSPEC(
          ::HYPERLABEL(QStringLiteral("FSTRING"), QStringLiteral("Fstring"), {}, QStringLiteral("EDITSTRSrv_Fstring")),
          QStringLiteral("C"), 150, 0) {}
EDITSTRSRV_FSTRDATE::EDITSTRSRV_FSTRDATE()
    : FIELDSPEC(::HYPERLABEL(QStringLiteral("FSTRDATE"), QStringLiteral("Fstrdate"), {},
                             QStringLiteral("EDITSTRSrv_FStrDate")),
                QStringLiteral("D"), 8, 0) {}

// ---- the re-index of one table ------------------------------------------------------------------

bool kv::eraseIndexBeside(const std::string& tablePath, std::string& why) {
    // companionPath finds any letter case; a folder copied from Windows may hold more than one.
    for (int round = 0; round < 8; ++round) {
        const std::string cdx = xb::companionPath(tablePath, ".CDX");
        if (!xb::fileExists(cdx)) return true;
        if (!xb::unlinkPath(cdx)) {
            why = xb::fileNameOf(cdx) + ": the old index file cannot be erased: " + std::strerror(errno);
            return false;
        }
    }
    why = xb::fileNameOf(tablePath) + ": too many old index files beside the table";
    return false;
}

// Every interruption leaves a bag that is sound or marked: the pack runs without the index attached
// (its tags are about to go) and so marks the old file before anything is renamed, and the new file
// gets the table's name only once its tags are built and synced (a bag being created is no bag yet).
// A killed re-index leaves at worst its unfinished new file, which the next one replaces.
bool kv::reindexTable(const char* table, std::span<const IndexTag> tags, const std::function<void()>& betweenTags,
                      std::string& why, const std::function<void(xb::Table&)>& afterPack) {
    why.clear();
    const std::string dbf = xb::resolveName(table, ".DBF");
    if (!xb::fileExists(dbf)) {
        why = xb::fileNameOf(dbf) + ": the table does not exist";
        return false;
    }
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    xb::Table t(dbf, {xb::OpenMode::Exclusive});
    if (!t.used()) {
        why = t.errorMessage();
        return false;
    }
    try {
        t.packReplacingIndex();  // the old bag stays marked: the new one replaces it
    } catch (const std::exception& e) {
        why = e.what();
        t.close();
        return false;
    }
    if (afterPack) afterPack(t);
    const std::string cdx = xb::companionPath(t.path(), ".CDX");
    // An index file that is a link to one elsewhere stays a link: the new file is built beside the
    // link's target and takes the target's name, as the pack does with the table's files.
    const std::string target = linkTarget(cdx);
    const std::string building = (target.empty() ? cdx : target) + ".new";
    xb::unlinkPath(building);  // what a killed re-index left
    xb::dropCachedPages(target.empty() ? cdx : target);  // its pages serve the new file
    bool ok = true;
    std::size_t built = 0;
    std::vector<xb::TagSpec> specs;
    for (const IndexTag& tag : tags) specs.push_back({tag.name, tag.key, "!DELETED()", tag.descending});
    // Every tag in one pass over the table. A tag that cannot be built before anything is written
    // (a key that does not compile for an older table) sends the build tag by tag, so that the
    // tags before it are kept.
    bool oneByOne = false;
    try {
        t.createTags(building, specs, [&] {
            ++built;
            if (betweenTags) betweenTags();
        });
    } catch (const std::exception& e) {
        oneByOne = built == 0;
        if (!oneByOne) {
            why = specs[built].name + ": " + e.what();
            ok = false;
        }
    }
    for (std::size_t i = oneByOne ? 0 : built; i < specs.size(); ++i) {
        if (ok && oneByOne) {
            try {
                t.createTag(building, specs[i]);
                ++built;
            } catch (const std::exception& e) {
                why = specs[i].name + ": " + e.what();
                ok = false;
            }
        }
        if (betweenTags) betweenTags();
    }
    // The old file goes before the new one takes its name: never are new tags mixed with old ones in
    // a file that could not be erased.
    bool erased = false;
    try {
        t.commit();  // the new bag synced before it gets the table's name
        t.closeIndexes();
        std::string eraseWhy;
        // The link's target is replaced by the rename in one step; only a plain file is erased first.
        erased = !target.empty() || eraseIndexBeside(t.path(), eraseWhy);
        if (!erased) why = eraseWhy;
        if (!target.empty() && built == 0) {
            // Nothing to put in its place: the old tags must not pass for the new ones.
            erased = xb::unlinkPath(target) || errno == ENOENT;
            if (!erased) why = xb::fileNameOf(cdx) + ": the old index file cannot be erased: " + std::strerror(errno);
        }
        if (erased && built > 0 && !xb::renamePath(building, target.empty() ? cdx : target)) {
            why = xb::fileNameOf(cdx) + ": the new index file cannot take its name: " + std::strerror(errno);
            built = 0;
        }
    } catch (const std::exception& e) {
        why = e.what();
        built = 0;
    }
    if (!erased || built == 0) {
        ok = false;
        xb::unlinkPath(building);
    }
    // The header flag tells other engines that the index file of the table's name holds its tags
    // (and which lock offsets apply); it follows what is on disk now.
    try {
        // Already as it should be (the pack kept the old header): no write, no sync for it.
        if (erased && t.structuralFlag() != (built > 0)) t.setStructuralFlag(built > 0);
    } catch (const std::exception& e) {
        if (ok) why = e.what();
        ok = false;
    }
    t.close();
    if (ok && !t.errorMessage().empty()) {
        why = t.errorMessage();
        ok = false;
    }
    return ok;
}

std::span<const kv::IndexTag> kv::editStrTags() { return kTags; }

const std::string& kv::lastEditStrReindexError() { return lastReindexError; }

// ---- the application object's part ------------------------------------------------------------

bool KELTOPAPP::EDITSTRSRVOPEN() {
    if (!existsInDefaultFolder(kTable)) {
        if (!EDITSTRSRVCREATE()) return false;
    } else if (!existsInDefaultFolder(kIndex)) {
        EDITSTRSRVREINDEX();
    }
    return plainOpen(*this);
}

bool KELTOPAPP::EDITSTRSRVCREATE() {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    try {
        xb::Table::create(kTable, kv::editStrFields());
    } catch (const xb::Error&) {
        return false;
    }
    return EDITSTRSRVREINDEX();
}

bool KELTOPAPP::EDITSTRSRVREINDEX() {
    lastReindexError.clear();
    if (!existsInDefaultFolder(kTable)) return true;
    EDITSTRSRVCLOSE();
    // The pending events are let through once the tag is built, while the table is still held.
    const bool result = kv::reindexTable(
        "EDITSTR", kTags, [this] { EXEC(1); }, lastReindexError);
    plainOpen(*this);
    return result;
}

void KELTOPAPP::EDITSTRSRVCLOSE() {
    if (!GLOOEDITSTRSRV || !GLOOEDITSTRSRV->USED()) return;
    GLOOEDITSTRSRV->CLOSE();
    GLOOEDITSTRSRV.reset();
}
