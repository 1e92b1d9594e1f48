#include "maintenance/restorerun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/restoreswitch.h"
#include "common/settings.h"
#include "common/stagedcopy.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "ui/pump.h"
#include "winlib/heldlock.h"
#include "winlib/memstats.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv {

namespace {

struct TableDef {
    const char* stem;  // as the backup names it
    const char* upper;  // as the re-index error names it
    bool required;
    bool (*reindex)();
};
// The order of the copies and of the re-index.
const TableDef kTables[] = {
    {"CaveMain", "CAVEMAIN.DBF", true, REINDEXCAVEMAIN},     {"CaveImag", "CAVEIMAG.DBF", true, REINDEXCAVEIMAG},
    {"CaveTopo", "CAVETOPO.DBF", true, REINDEXCAVETOPO},     {"CaveDocs", "CAVEDOCS.DBF", true, REINDEXCAVEDOCS},
    {"Countries", "COUNTRIES.DBF", false, REINDEXCOUNTRIES}, {"Perspect", "PERSPECT.DBF", false, REINDEXPERSPECT},
    {"TypeEntr", "TYPEENTR.DBF", false, REINDEXTYPEENTR},    {"Corsys", "CORSYS.DBF", false, REINDEXCORSYS},
};
// The order of the validity test.
const int kCheckOrder[] = {0, 1, 3, 2, 4, 5, 6, 7};
const QString kStagedSuffix = QStringLiteral(".restore");

RestoreFault& fault() {
    static RestoreFault f;
    return f;
}

enum class Kind { None, Regular, Other };

Kind kindOf(const QString& path) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) return Kind::None;
    return st.type() == std::filesystem::file_type::regular ? Kind::Regular : Kind::Other;
}

// The entry of the folder with that name in any case (every kind of entry); empty when none.
QString entryNamed(const QString& folder, const QString& name) {
    if (kindOf(folder + name) != Kind::None) return name;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

// The live file's own spelling, or the one the table definitions give a new file.
QString liveName(const QString& tableFolder, const QString& stem, const QString& ext) {
    const QString found = entryNamed(tableFolder, stem + ext);
    return found.isEmpty() ? stem.toUpper() + ext.toUpper() : found;
}

void notRegular(const QString& path) {
    KELERRORBOX(path + u'\n' +
                QStringLiteral("This is not a plain file; it was not read. / Ce n'est pas un simple fichier; il n'a "
                               "pas été lu. / Dit is geen gewoon bestand; het werd niet gelezen."));
}

// The copy of one table in the generation.
struct Copy {
    const TableDef* def;
    QString dbf, fpt;  // full paths; fpt empty without a memo file
};

// Every test of one copy, each with its box: a plain file, the validity test, an open of the table.
bool copySound(const Copy& c) {
    if (kindOf(c.dbf) == Kind::Other) {
        notRegular(c.dbf);
        return false;
    }
    if (kindOf(c.dbf) == Kind::Regular && KELHASMEMOFILE(c.dbf)) {
        const QString fpt = KELREPLACEEXT(c.dbf, QStringLiteral("FPT"));
        if (kindOf(fpt) == Kind::Other) {
            notRegular(fpt);
            return false;
        }
    }
    if (!KELISVALIDFOXPRODBF(c.dbf)) return false;
    xb::SettingGuard<bool> noIndex(xb::settings().autoOpenStructural, false);
    xb::Table t(QFile::encodeName(c.dbf).toStdString(), {xb::OpenMode::Shared, true});
    if (!t.used() || t.lastOpenFailed()) {
        KELERRORBOX(c.dbf + u'\n' + QString::fromStdString(t.errorMessage()));
        return false;
    }
    return true;
}

QString safetyNumber() {
    MYAPP* app = KELAPPOBJ();
    return app && app->GLOOINIFILE ? app->GLOOINIFILE->readString(ini::kDefault, ini::kFileBackUpSeqNr) : QString();
}

}  // namespace

bool isGenerationName(const QString& fileName) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{2}cavemain\\.dbf$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(fileName).hasMatch();
}

bool isGenerationFile(const QString& folder, const QString& fileName) {
    return isGenerationName(fileName) && kindOf(folder + fileName) == Kind::Regular;
}

void setRestoreFault(RestoreFault f) { fault() = std::move(f); }

RestoreResult restoreGeneration(const QString& backupFolder, const QString& tableFolder, const QString& fileName,
                                const RestoreServices& services) {
    auto say = [&](const QString& text) {
        if (services.message) services.message(text);
    };
    // The number, and every source name built from it alone.
    if (!isGenerationFile(backupFolder, fileName)) {
        notRegular(backupFolder + fileName);
        return RestoreResult::Stopped;
    }
    const QString nn = fileName.left(2);

    std::vector<Copy> copies;
    for (int i : kCheckOrder) {
        const TableDef& d = kTables[i];
        const QString stem = QLatin1String(d.stem);
        const QString found = entryNamed(backupFolder, nn + stem + QStringLiteral(".DBF"));
        if (found.isEmpty() && !d.required) continue;
        Copy c{&d, backupFolder + (found.isEmpty() ? nn + stem + QStringLiteral(".DBF") : found), {}};
        if (!copySound(c)) return RestoreResult::Stopped;
        if (KELHASMEMOFILE(c.dbf)) c.fpt = KELREPLACEEXT(c.dbf, QStringLiteral("FPT"));
        copies.push_back(c);
    }
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.def < b.def; });

    // Every file read or replaced, held until the switch: nobody opens them meanwhile.
    std::vector<winlib::HeldLock> held;
    auto hold = [&](const QString& path) {
        winlib::HeldLock lock(path);
        if (!lock.held()) return false;
        held.push_back(std::move(lock));
        return true;
    };
    std::vector<QString> liveDbfs;
    for (const TableDef& d : kTables)
        liveDbfs.push_back(liveName(tableFolder, QLatin1String(d.stem), QStringLiteral(".DBF")));
    bool free = true;
    for (const Copy& c : copies) free = free && hold(c.dbf);
    for (const QString& live : liveDbfs)
        if (free && kindOf(tableFolder + live) != Kind::None) free = hold(tableFolder + live);
    if (!free) {
        KELERRORBOX(KELTXT(4184));
        return RestoreResult::Stopped;
    }

    // The chosen generation is read first, so the safety generation may take its number.
    say(KELTXT(4207));
    struct Planned {
        QString source, live, stem, ext;
    };
    std::vector<Planned> planned;
    for (const Copy& c : copies) {
        const QString stem = QLatin1String(c.def->stem);
        const QString dbf = liveDbfs[std::size_t(c.def - kTables)];
        planned.push_back({c.dbf, dbf, stem, QStringLiteral(".DBF")});
        if (!c.fpt.isEmpty()) {
            QString fpt = entryNamed(tableFolder, stem + QStringLiteral(".FPT"));
            if (fpt.isEmpty())
                fpt = dbf.left(dbf.size() - 3) +
                      (dbf.endsWith(QStringLiteral("dbf")) ? QStringLiteral("fpt") : QStringLiteral("FPT"));
            planned.push_back({c.fpt, fpt, stem, QStringLiteral(".FPT")});
        }
    }
    std::vector<RestoreMove> moves;
    for (const Planned& p : planned) moves.push_back({p.live + kStagedSuffix, p.live, {}});
    RestoreSwitch change(tableFolder);
    QString why;
    auto stop = [&](const QString& cause) {
        change.abandon();
        KELERRORBOX(KELTXT(1246) + (cause.isEmpty() ? QString() : u'\n' + cause));
        return RestoreResult::Stopped;
    };
    if (!change.begin(nn, moves, &why)) return stop(why);
    for (const Planned& p : planned) {
        ui::pump();
        if (fault() && !fault()(p.live)) return stop(p.source + QStringLiteral(": the copy failed"));
        if (!copySynced(p.source, tableFolder + p.live + kStagedSuffix, &why)) return stop(why);
    }

    // The safety generation: the live tables as they are now, which must be whole.
    if (!services.backup || !services.backup()) return stop({});
    const QString safety = safetyNumber();
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (kindOf(tableFolder + planned[i].live) == Kind::None) continue;
        const QString copy = entryNamed(backupFolder, safety + planned[i].stem + planned[i].ext);
        if (copy.isEmpty()) return stop(backupFolder + safety + planned[i].stem + planned[i].ext);
        moves[i].safety = backupFolder + copy;
    }

    // The index files of the replaced tables describe the old records: they go with the switch.
    QStringList stale;
    for (const Copy& c : copies) {
        const QString cdx = entryNamed(tableFolder, QLatin1String(c.def->stem) + QStringLiteral(".CDX"));
        if (!cdx.isEmpty()) stale << cdx;
        if (c.def == &kTables[0])
            if (const QString ia = entryNamed(tableFolder, QStringLiteral("CaveMain.IA")); !ia.isEmpty()) stale << ia;
    }
    bool putBack = false;
    if (!change.commit(moves, safety, stale, &why, &putBack)) {
        held.clear();
        // Put back, the tables are those from before; otherwise the next start settles the switch
        // (the caller ends with 1246).
        if (putBack) KELERRORBOX(KELTXT(1246) + u'\n' + why);
        else KELERRORBOX(why);
        return putBack ? RestoreResult::Stopped : RestoreResult::Failed;
    }
    held.clear();

    // The upgrade first: an older cave table lacks fields its tags name.
    if (services.upgrade) services.upgrade();
    say(KELTXT(4200));
    bool failed = false;
    for (const TableDef& d : kTables) {
        // What the upgrade and each table's index builders freed goes back before the next one
        // starts, so their freed memory does not add up over the run.
        winlib::returnFreedMemory();
        ui::pump();
        if (!d.reindex()) {
            failed = true;
            KELERRORBOX(KELTXT(1250) + QLatin1String(d.upper));
        }
    }
    winlib::returnFreedMemory();
    return failed ? RestoreResult::Failed : RestoreResult::Restored;
}

}  // namespace kv
