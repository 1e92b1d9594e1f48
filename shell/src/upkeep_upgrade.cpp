// The structure upgrade of the cave, link and country tables (HOOFDSHELLWIN:CONVERTDBF).
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "common/appobject.h"
#include "common/messagebox.h"
#include "common/stagedcopy.h"
#include "common/texts.h"
#include "shell/upkeep_convert.h"
#include "tables/definitions.h"
#include "ui/pump.h"
#include "upkeep_run.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::upkeep {

namespace {

UpgradeFault& fault() {
    static UpgradeFault f;
    return f;
}

bool stepAllowed(const char* step) { return !fault() || fault()(QLatin1String(step)); }

std::string fsName(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString qtName(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// ---- the triggers ------------------------------------------------------------------------------

bool lacks(const xb::Table& t, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (t.fieldPos(n) == 0) return true;
    return false;
}

bool narrower(const xb::Table& t, const char* name, int width) {
    const std::size_t p = t.fieldPos(name);
    return p != 0 && t.fieldWidth(p) < width;
}

bool widthIs(const xb::Table& t, const char* name, int width) {
    const std::size_t p = t.fieldPos(name);
    return p != 0 && t.fieldWidth(p) == width;
}

bool caveMainOld(const xb::Table& t) {
    return lacks(t, {"CAMAP", "CAMETINF", "CAAUTHOR", "CAMODDATE", "CAMETINF2", "CACONFID", "CAREMARK", "CAINTREST",
                     "CAPROTECT", "CAINVNR", "CANAMESYN", "CAMASSIF"}) ||
           narrower(t, "CAXCOORD", 12) || narrower(t, "CAYCOORD", 12) || narrower(t, "CANAMESYN", 100) ||
           narrower(t, "CADEPTH", 7) || narrower(t, "CADEPTH2", 7);
}
bool caveImagOld(const xb::Table& t) { return widthIs(t, "IMPATH", 256); }
bool caveTopoOld(const xb::Table& t) { return widthIs(t, "TPPATH", 256); }
bool caveDocsOld(const xb::Table& t) { return widthIs(t, "DCPATH", 256) || lacks(t, {"DCWEBLINK", "DCWEBURL"}); }
bool countriesOld(const xb::Table& t) { return lacks(t, {"CYDEACT"}); }

struct Upgrade {
    const char* table;  // bare name, opened in the table folder
    const char* index;  // erased before the rebuild
    const char* tempName;  // the new table, in the temporary folder
    bool (*create)(const QString&);
    bool (*reindex)();
    const char* warnName;
    bool (*old)(const xb::Table&);
};

const Upgrade kUpgrades[] = {
    {"CAVEMAIN", "CaveMain.CDX", "CaveMainN.DBF", CREATECAVEMAIN, REINDEXCAVEMAIN, "Cavemain.DBF", caveMainOld},
    {"CAVEIMAG", "CaveImag.CDX", "CaveImagN.DBF", CREATECAVEIMAG, REINDEXCAVEIMAG, "CaveImag.DBF", caveImagOld},
    {"CAVETOPO", "CaveTopo.CDX", "CaveTopoN.DBF", CREATECAVETOPO, REINDEXCAVETOPO, "CaveTopo.DBF", caveTopoOld},
    {"CAVEDOCS", "CaveDocs.CDX", "CaveDocsN.DBF", CREATECAVEDOCS, REINDEXCAVEDOCS, "CaveDocs.DBF", caveDocsOld},
    {"COUNTRIES", "COUNTRIES.CDX", "COUNTRIESN.DBF", CREATECOUNTRIES, REINDEXCOUNTRIES, "Countries.DBF", countriesOld},
};

// ---- files -------------------------------------------------------------------------------------

// The file of that name in the folder, matched without regard to case; empty when there is none.
QString findFile(const QString& folder, const QString& name) {
    QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name))) return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

// The old index file goes; one that is not there is no failure (a broken re-index leaves none).
bool eraseIndex(const QString& folder, const QString& name, QString* why) {
    const QString path = findFile(folder, name);
    if (path.isEmpty()) return true;
    QFile f(path);
    if (f.remove()) return true;
    *why = f.errorString();
    return false;
}

void removeFile(const QString& path) {
    if (!path.isEmpty()) QFile::remove(path);
}

struct Stamp {
    qint64 size = -1;
    QDateTime written;
    bool operator==(const Stamp&) const = default;
};
Stamp stampOf(const QString& path) {
    QFileInfo fi(path);
    if (!fi.exists()) return {};
    return {fi.size(), fi.lastModified()};
}

// Puts the new table's files in place of the live ones. They are first written beside the live
// files under other names and synced, then renamed over them, memo file first; when the table's
// rename fails the old memo file is put back. False leaves the live files as they were. The live
// table is held exclusively meanwhile, and must not have changed since it was copied.
bool putInPlace(const QString& newDbf, const QString& newFpt, const QString& liveDbf, const QString& liveFpt,
                const Stamp& dbfBefore, const Stamp& fptBefore) {
    const QString stageDbf = liveDbf + QStringLiteral(".new"), stageFpt = liveFpt + QStringLiteral(".new");
    const QString keptFpt = liveFpt + QStringLiteral(".old");
    const bool memo = !newFpt.isEmpty();
    xb::Table hold(fsName(liveDbf), {xb::OpenMode::Exclusive, true, true});
    bool ok = hold.used() && stampOf(liveDbf) == dbfBefore && stampOf(liveFpt) == fptBefore;
    ok = ok && stepAllowed("copy table") && kv::copySynced(newDbf, stageDbf);
    ok = ok && (!memo || (stepAllowed("copy memo") && kv::copySynced(newFpt, stageFpt)));
    bool keptOld = false;
    if (ok && memo && QFileInfo::exists(liveFpt)) {
        std::error_code ec;
        std::filesystem::create_hard_link(fsName(liveFpt), fsName(keptFpt), ec);
        ok = !ec;
        keptOld = ok;
    }
    bool memoMoved = false;
    if (ok && memo) {
        ok = stepAllowed("rename memo") && kv::renameOver(stageFpt, liveFpt);
        memoMoved = ok;
    }
    ok = ok && stepAllowed("rename table") && kv::renameOver(stageDbf, liveDbf);
    if (!ok && memoMoved) {
        if (keptOld) kv::renameOver(keptFpt, liveFpt);
        else removeFile(liveFpt);
    }
    hold.close();
    removeFile(stageDbf);
    removeFile(stageFpt);
    if (keptOld) removeFile(keptFpt);
    return ok;
}

// ---- the copy ----------------------------------------------------------------------------------

// Every live record of the old table into the new one, field by field by name; records marked
// deleted are left out. Values go as they are read: a narrower character field keeps the first
// characters, a number is written anew in its new width.
void copyRecords(xb::Table& from, xb::Table& to) {
    struct Pair {
        std::size_t from, to;
        char fromType, toType;
    };
    std::vector<Pair> pairs;
    for (std::size_t p = 1; p <= to.fieldCount(); ++p) {
        const std::size_t q = from.fieldPos(to.fieldName(p));
        if (q != 0) pairs.push_back({q, p, from.fieldType(q), to.fieldType(p)});
    }
    auto isNumber = [](char t) { return t == 'N' || t == 'F'; };
    auto isText = [](char t) { return t == 'C' || t == 'M'; };
    for (from.goTop(); !from.eof(); from.skip()) {
        if (from.deleted()) continue;
        if (!to.append()) throw xb::Error(to.errorMessage());
        for (const Pair& p : pairs) {
            if (isText(p.fromType) && isText(p.toType)) {
                std::string text = p.fromType == 'M' ? from.getMemo(p.from) : from.getString(p.from);
                if (p.toType == 'M') {
                    // A memo from a character field without its padding.
                    if (p.fromType == 'C') text = std::string(xb::trimRight(text));
                    if (text.empty()) continue;
                }
                to.putString(p.to, text);
            } else if (isNumber(p.fromType) && isNumber(p.toType)) {
                if (!xb::trimBoth(from.getRaw(p.from)).empty()) to.putNumber(p.to, from.getNumber(p.from));
            } else if (p.fromType == 'D' && p.toType == 'D') {
                if (const xb::JulianDay d = from.getDate(p.from)) to.putDate(p.to, d);
            } else if (p.fromType == 'L' && p.toType == 'L') {
                // An unknown value ("?" or blank) stays unknown.
                const std::string_view raw = from.getRaw(p.from);
                if (!raw.empty() && std::string_view("TtYyFfNn").find(raw[0]) != std::string_view::npos)
                    to.putLogical(p.to, from.getLogical(p.from));
            }
            // Other type pairs stay blank.
        }
        ui::pump();
    }
}

class Run {
public:
    Run(QWidget* owner, bool silent) : owner_(owner), silent_(silent) {}

    void error(const QString& text) const {
        if (!silent_) KELERRORBOX(text);
    }

    // Steps 1 to 3: false when the live table cannot be opened (the run ends there).
    bool test(const Upgrade& u, bool* old) const {
        xb::Table live(u.table, {xb::OpenMode::Shared});
        if (live.lastOpenFailed() || !live.used()) {
            error(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QLatin1String(u.table) +
                  QStringLiteral(".DBF"));
            return false;
        }
        *old = u.old(live);
        return true;
    }

    // Step 4 for a table that needs it; false when it was not upgraded. Nothing of the live table
    // changes before its new files are in place: its index file goes only then (one that is not
    // there is no failure), so a failure leaves the table and its index as they were and needs no
    // re-index.
    bool upgrade(const Upgrade& u) {
        if (!silent_) KELWARNINGBOX(KELTXT(3520), KELTXT(3521).trimmed() + u' ' + QLatin1String(u.warnName));
        detail::WaitRun wait(owner_, KELTXT(4199), KELTXT(3543));
        ui::pump();
        const QString tempFolder = KELAPPOBJ() ? KELAPPOBJ()->GLOCTEMPDIR : QString();
        if (!tempFolder.isEmpty()) QDir().mkpath(tempFolder);
        const QString newDbf = tempFolder + QLatin1String(u.tempName);
        if (tempFolder.isEmpty() || !u.create(newDbf)) {
            error(KELTXT(3522));
            return false;
        }
        bool ok = false;
        QString newFpt, liveDbf, liveFpt;
        try {
            xb::Table fresh(fsName(newDbf), {xb::OpenMode::Exclusive});
            // Exclusive, so that nobody changes the old table while it is copied.
            xb::Table live(u.table, {xb::OpenMode::Exclusive, true, true});
            if (!fresh.used()) throw xb::Error(fresh.errorMessage());
            if (!live.used()) throw xb::Error(live.errorMessage());
            liveDbf = qtName(live.path());
            newFpt = fresh.hasMemo() ? qtName(fresh.memoPath()) : QString();
            liveFpt = live.hasMemo() ? qtName(live.memoPath()) : replacedExtension(liveDbf);
            const Stamp dbfBefore = stampOf(liveDbf), fptBefore = stampOf(liveFpt);
            copyRecords(live, fresh);
            fresh.commit();
            live.close();
            fresh.close();
            ok = putInPlace(newDbf, newFpt, liveDbf, liveFpt, dbfBefore, fptBefore);
        } catch (const std::exception&) {
            ok = false;
        }
        // A failed copy back keeps the new table with its records in the temporary folder.
        if (!ok) return false;
        removeFile(newDbf);
        removeFile(newFpt);
        QString why;
        if (!eraseIndex(detail::tableFolder(), QLatin1String(u.index), &why)) {
            error(KELTXT(3523) + why);
            ok = false;
        }
        ui::pump();
        u.reindex();
        return ok;
    }

    static QString replacedExtension(const QString& dbf) {
        const QString ext = QFileInfo(dbf).suffix();
        const QString fpt = ext == ext.toLower() ? QStringLiteral("fpt") : QStringLiteral("FPT");
        return dbf.left(dbf.size() - ext.size()) + fpt;
    }

private:
    QWidget* owner_;
    bool silent_;
};

}  // namespace

void setUpgradeFault(UpgradeFault f) { fault() = std::move(f); }

bool structureUpgradeNeeded() {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    for (const Upgrade& u : kUpgrades) {
        xb::Table t(u.table, {xb::OpenMode::Shared, true});
        if (t.used() && u.old(t)) return true;
    }
    return false;
}

bool convertDbf(QWidget* owner, bool silent) {
    xb::SettingGuard<bool> noStructural(xb::settings().autoOpenStructural, false);
    Run run(owner, silent);
    bool result = true;
    for (const Upgrade& u : kUpgrades) {
        bool old = false;
        if (!run.test(u, &old)) return false;
        if (old && !run.upgrade(u)) result = false;
    }
    static const char* const kOldFiles[] = {"LOGFILE.DBF",   "CAVEMAINSAV.DBF", "CAVEMAINSAV.FPT", "CAVEMAINX.CDX",
                                            "CAVETOPOX.CDX", "CAVEDOCSX.CDX",   "CAVEIMAGX.CDX",   "COUNTRIESX.CDX"};
    const QString folder = detail::tableFolder();
    for (const char* name : kOldFiles) removeFile(findFile(folder, QLatin1String(name)));
    if (owner) owner->unsetCursor();
    if (!silent) {
        if (result) KELINFOBOX(KELTXT(3520), KELTXT(3524));
        else KELERRORBOX(KELTXT(3525));
    }
    return result;
}

}  // namespace kv::upkeep
