#include "shell/upkeep_firstrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <exception>
#include <vector>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "winlib/system.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

QString& shippedOverride() {
    static QString folder;
    return folder;
}

QString withSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The table layer's default folder, where bare table names resolve.
QString tableFolder() { return withSlash(QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder))); }

void setTableFolder(const QString& folder) { xb::settings().defaultFolder = QFile::encodeName(folder).toStdString(); }

// The file of that name in the folder, the name written as it is found there (exact case first, then
// any case); empty when there is none.
QString findIn(const QString& folder, const QString& name) {
    if (folder.isEmpty()) return QString();
    const QString exact = withSlash(folder) + name;
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return withSlash(folder) + entry;
    return QString();
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

// ---- a first run in the making

// While a first run makes its tables, the table folder holds this mark: its first line says whose it
// is, each further line names what the run made (a table's stem, or the Demo folder it copied) before
// it is made. A start that finds the mark erases what it names and makes the first run again.
const char kMarkName[] = "KVFIRSTRUN.TMP";
const char kMarkHead[] = "Korvella: first run in progress";
const char kMarkDemo[] = "Demo/";

struct FirstRunMark {
    QString path;  // empty: no first run in the making in this process
    std::vector<QString> demoErases;  // demonstration files erased once the run is complete
};
FirstRunMark& firstRunMark() {
    static FirstRunMark mark;
    return mark;
}

// Appends a line to the mark, synced, so that it is on disk before what it names is made.
bool writeMark(const QString& path, const QString& line, bool create) {
    xb::File f;
    if (!f.open(QFile::encodeName(path).toStdString(), true, create, nullptr)) return false;
    try {
        if (create) f.truncate(0);
        const QByteArray bytes = line.toUtf8() + "\n";
        f.write(f.size(), bytes.constData(), std::size_t(bytes.size()));
        f.sync();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void noteMade(const QString& line) {
    const FirstRunMark& mark = firstRunMark();
    if (!mark.path.isEmpty()) writeMark(mark.path, line, false);
}

// ---- the eight tables

struct TableRow {
    const char* tested;  // looked for in the table folder
    const char* created;  // the name a new table gets
    bool (*create)(const QString&);
    bool (*refill)();
    bool (*reindex)();
};

const TableRow kTables[] = {
    {"CAVEMAIN.DBF", "CaveMain.DBF", CREATECAVEMAIN, nullptr, REINDEXCAVEMAIN},
    {"CAVETOPO.DBF", "CaveTopo.DBF", CREATECAVETOPO, nullptr, REINDEXCAVETOPO},
    {"CAVEIMAG.DBF", "CaveIMAG.DBF", CREATECAVEIMAG, nullptr, REINDEXCAVEIMAG},
    {"CAVEDOCS.DBF", "CaveDOCS.DBF", CREATECAVEDOCS, nullptr, REINDEXCAVEDOCS},
    {"COUNTRIES.DBF", "Countries.DBF", CREATECOUNTRIES, kv::upkeep::refillCountries, REINDEXCOUNTRIES},
    {"PERSPECT.DBF", "Perspect.DBF", CREATEPERSPECT, nullptr, REINDEXPERSPECT},
    {"TYPEENTR.DBF", "TYPEENTR.DBF", CREATETYPEENTR, nullptr, REINDEXTYPEENTR},
    {"CORSYS.DBF", "CORSYS.DBF", CREATECORSYS, kv::upkeep::refillCorsys, REINDEXCORSYS},
};

// ---- templates

// The user's template in the temporary folder, else the shipped one (below Templates/, in the
// language's folder when given), from the program folder first and the shipped folder second.
QString templateTable(const QString& name, const QString& languageFolder) {
    const MYAPP* app = KELAPPOBJ();
    if (!app) return QString();
    if (QString user = findIn(app->GLOCTEMPDIR, name); !user.isEmpty()) return user;
    const QString below = QStringLiteral("Templates/") + languageFolder;
    for (const QString& root : {app->GLOCPROGRAMDIR, kv::upkeep::shippedFolder()})
        if (QString shipped = findIn(withSlash(root) + below, name); !shipped.isEmpty()) return shipped;
    return QString();
}

// The shipped templates' folder of the running language: E/, F/ or S/ (English without a letter).
QString templateLanguage() {
    const MYAPP* app = KELAPPOBJ();
    QString letter = app ? app->GLOCLANGUAGE : QString();
    if (letter != u"E" && letter != u"F" && letter != u"S") letter = QStringLiteral("E");
    return letter + u'/';
}

bool refill(const QString& templateName, const char* liveName, const QString& languageFolder) {
    const QString source = templateTable(templateName, languageFolder);
    if (source.isEmpty()) return true;
    xb::Table live(liveName, {xb::OpenMode::Shared});
    if (live.lastOpenFailed() || !live.used()) return false;
    try {
        live.appendFrom(QFile::encodeName(source).toStdString());
    } catch (const std::exception&) {
        // A template that cannot be appended leaves the code table empty, without a message.
    }
    live.close();
    return true;
}

// ---- the demonstration cave

struct DemoPair {
    const char* live;  // opened by bare name in the table folder
    const char* server;  // the server's table name, for the message
    const char* source;
    const char* memo;  // erased with the source; nullptr: none
    bool (*reindex)();
};

const DemoPair kDemo[] = {
    {"cavemain.dbf", "CAVEMAIN", "DEMOMAIN.DBF", "DEMOMAIN.FPT", REINDEXCAVEMAIN},
    {"caveimag.dbf", "CAVEIMAG", "DEMOIMAG.DBF", nullptr, REINDEXCAVEIMAG},
    {"Cavetopo.dbf", "CAVETOPO", "DEMOTOPO.DBF", nullptr, REINDEXCAVETOPO},
};

// Copies the files of the shipped Demo folder into a program folder that has none.
void copyShippedDemo(const QString& demo) {
    const QString shipped = kv::upkeep::shippedFolder() + QStringLiteral("Demo/");
    if (KELISDIR(demo) || !KELISDIR(shipped) || sameFolder(demo, shipped)) return;
    noteMade(QLatin1String(kMarkDemo));
    if (!QDir().mkpath(demo)) return;
    for (const QFileInfo& f : QDir(shipped).entryInfoList(QDir::Files)) {
        xb::writePoint(xb::WritePoint::Write, QFile::encodeName(demo + f.fileName()).constData());
        QFile::copy(f.filePath(), demo + f.fileName());  // a file that did not copy fails the presence test
    }
}

// ---- the move of an older version's tables

using MoveFn = std::function<bool(const QString&, const QString&)>;

// The files of one table in the program folder, in the order they move: DBF, CDX, FPT, IA (the
// cave table), or DBF, CDX and the memo file of a table with one.
struct TableFiles {
    QString dbf;
    std::vector<QString> others;
    bool memoMissing = false;  // a 0xF5 table without its FPT
};

TableFiles filesOf(const QString& folder, const QString& table, bool withIa) {
    TableFiles files;
    files.dbf = findIn(folder, table + QStringLiteral(".DBF"));
    if (files.dbf.isEmpty()) return files;
    const QString cdx = findIn(folder, table + QStringLiteral(".CDX"));
    if (!cdx.isEmpty()) files.others.push_back(cdx);
    if (KELHASMEMOFILE(files.dbf)) {
        const QString fpt = findIn(folder, table + QStringLiteral(".FPT"));
        if (fpt.isEmpty()) files.memoMissing = true;
        else files.others.push_back(fpt);
    }
    if (withIa) {
        const QString ia = findIn(folder, table + QStringLiteral(".IA"));
        if (!ia.isEmpty()) files.others.push_back(ia);
    }
    return files;
}

// The cave table: all its files move, or none stays moved. False when the table stays in the
// program folder.
bool moveCaveTable(const QString& program, const QString& tables, const MoveFn& move) {
    const TableFiles files = filesOf(program, QStringLiteral("CAVEMAIN"), true);
    std::vector<QString> order{files.dbf};
    order.insert(order.end(), files.others.begin(), files.others.end());
    std::vector<std::pair<QString, QString>> moved;
    bool ok = !files.memoMissing;
    for (const QString& from : order) {
        if (!ok) break;
        const QString to = tables + QFileInfo(from).fileName();
        if (move(from, to)) moved.emplace_back(from, to);
        else ok = false;
    }
    if (ok) return true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) move(it->second, it->first);
    KELERRORBOX(KELTXT(3557));
    // Only a folder that holds the cave table can be the default one.
    if (!findIn(program, QStringLiteral("CAVEMAIN.DBF")).isEmpty()) {
        setTableFolder(program);
        return false;
    }
    return true;
}

// Another table: each file that exists moves; a failure names the file and the next one goes on.
void moveTable(const TableFiles& files, const QString& program, const QString& tables, const MoveFn& move) {
    std::vector<QString> order{files.dbf};
    order.insert(order.end(), files.others.begin(), files.others.end());
    for (const QString& from : order) {
        const QString name = QFileInfo(from).fileName();
        if (!move(from, tables + name)) KELERRORBOX(KELTXT(3557) + QStringLiteral("  ") + program + name);
    }
}

}  // namespace

namespace kv::upkeep {

void setShippedFolder(const QString& folder) { shippedOverride() = withSlash(folder); }

QString shippedFolder() {
    return shippedOverride().isEmpty() ? withSlash(winlib::executableFolder()) : shippedOverride();
}

bool checkFilesPresence() {
    const QString folder = tableFolder();
    for (const TableRow& t : kTables)
        if (findIn(folder, QLatin1String(t.tested)).isEmpty()) return false;
    return true;
}

QString tablesExpected(bool switchesRan, const QString& programFolder) {
    QStringList why;
    // A completed start writes the one-time switches "0" (a first run too).
    if (switchesRan) why << QStringLiteral("the settings say that Korvella has run from this folder before");
    const QString save = withSlash(programFolder) + QStringLiteral("KVSave/");
    const QStringList copies = QDir(save).entryList({QStringLiteral("[0-9][0-9]CaveMain.DBF")}, QDir::Files);
    if (!copies.isEmpty())
        why << QStringLiteral("%1 holds backup copies of the tables").arg(QDir::toNativeSeparators(save));
    return why.join(QStringLiteral(", and "));
}

QStringList setAsideFilesOfMissingTables() {
    const QString folder = tableFolder();
    QStringList kept;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const TableRow& t : kTables) {
        if (!findIn(folder, QLatin1String(t.tested)).isEmpty()) continue;
        const QString stem = QFileInfo(QLatin1String(t.created)).completeBaseName();
        for (const QString& name : names) {
            // Only a memo file holds what cannot be made again; an index is rebuilt from the table.
            if (name.compare(stem + QStringLiteral(".FPT"), Qt::CaseInsensitive) != 0) continue;
            const QString ext = name.mid(stem.size() + 1);
            for (int n = 1; n < 100; ++n) {
                const QString aside = name.left(stem.size()) + QStringLiteral("_kept%1.").arg(n) + ext;
                // Any letter case: the folder may be copied to a system that does not tell them apart.
                if (!findIn(folder, aside).isEmpty() || QFileInfo(folder + aside).isSymLink()) continue;
                if (xb::renamePath(QFile::encodeName(folder + name).toStdString(),
                                   QFile::encodeName(folder + aside).toStdString()))
                    kept << aside;
                break;
            }
        }
    }
    return kept;
}

bool createFiles(QWidget*) {
    const QString folder = tableFolder();
    bool result = true;
    // A memo file without its table is the user's: kept under another name, not overwritten.
    if (const QStringList kept = setAsideFilesOfMissingTables(); !kept.isEmpty())
        KELWARNINGBOX(KELTXT(3504),
                      QStringLiteral("The folder %1 held files of tables that are missing; they have been kept "
                                     "under new names before the new tables were made: %2")
                          .arg(QDir::toNativeSeparators(folder), kept.join(QStringLiteral(", "))));
    for (const TableRow& t : kTables) {
        if (!findIn(folder, QLatin1String(t.tested)).isEmpty()) continue;
        noteMade(QFileInfo(QLatin1String(t.created)).completeBaseName());
        if (!t.create(folder + QLatin1String(t.created))) {
            result = false;
            continue;
        }
        if (t.refill) t.refill();
        t.reindex();  // a failure here is left to the next re-index run
    }
    if (result) KELINFOBOX(KELTXT(3526), KELTXT(3527));
    else KELERRORBOX(KELTXT(3528));
    return result;
}

bool repairHalfMadeFirstRun() {
    const QString path = tableFolder() + QLatin1String(kMarkName);
    QFile mark(path);
    if (!mark.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = mark.readAll().split('\n');
    mark.close();
    // Only a mark of ours names what may be erased.
    if (lines.isEmpty() || lines.front() != kMarkHead) return false;
    const MYAPP* app = KELAPPOBJ();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.isEmpty()) continue;
        if (line == QLatin1String(kMarkDemo)) {
            if (app) QDir(withSlash(app->GLOCPROGRAMDIR) + QLatin1String(kMarkDemo)).removeRecursively();
            continue;
        }
        bool known = false;
        for (const TableRow& t : kTables) known |= QFileInfo(QLatin1String(t.created)).completeBaseName() == line;
        if (!known) continue;
        // The table did not exist before this run: every file of its stem is the run's own (its
        // memo, index and full-text files, and what a killed pack or index build left beside them).
        QDir folder(tableFolder());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith(line + u'.', Qt::CaseInsensitive)) QFile::remove(folder.filePath(name));
    }
    return xb::unlinkPath(QFile::encodeName(path).toStdString());
}

bool beginFirstRun() {
    FirstRunMark& mark = firstRunMark();
    mark.demoErases.clear();
    mark.path = tableFolder() + QLatin1String(kMarkName);
    if (writeMark(mark.path, QLatin1String(kMarkHead), true)) return true;
    mark.path.clear();
    return false;
}

void endFirstRun() {
    FirstRunMark& mark = firstRunMark();
    if (mark.path.isEmpty()) return;
    const bool ended = xb::unlinkPath(QFile::encodeName(mark.path).toStdString());
    mark.path.clear();
    if (ended)
        for (const QString& file : mark.demoErases) QFile::remove(file);
    mark.demoErases.clear();
}

QString writeProtectedFolder(const QString& programFolder) {
    const QString program = withSlash(programFolder);
    for (const QString& folder : {program, program + QStringLiteral("DBFFiles/")}) {
        if (!KELISDIR(folder)) continue;
        QTemporaryFile probe(folder + QStringLiteral("KVWRITE.XXXXXX"));
        if (!probe.open()) return folder;
        probe.close();
        // Opened for writing, not written: the files keep their bytes and dates.
        for (const QFileInfo& f : QDir(folder).entryInfoList(
                 {QStringLiteral("*.DBF"), QStringLiteral("*.FPT"), QStringLiteral("*.CDX"), QStringLiteral("*.INI")},
                 QDir::Files)) {
            QFile file(f.filePath());
            if (!file.open(QIODevice::ReadWrite)) return folder;
        }
    }
    return QString();
}

bool refillCountries() { return refill(QStringLiteral("COUNTRIES.DBF"), "COUNTRIES.dbf", templateLanguage()); }

bool refillCorsys() { return refill(QStringLiteral("CORSYS.DBF"), "CORSYS.dbf", templateLanguage()); }

bool importDemoCave(QWidget*) {
    const MYAPP* app = KELAPPOBJ();
    if (!app) return false;
    const QString demo = withSlash(app->GLOCPROGRAMDIR) + QStringLiteral("Demo/");
    copyShippedDemo(demo);
    if (!KELISDIR(demo)) return false;
    for (const char* name : {"demomain.dbf", "demomain.fpt", "demotopo.dbf", "demoimag.dbf"})
        if (findIn(demo, QLatin1String(name)).isEmpty()) return false;
    const bool shipped = sameFolder(demo, shippedFolder() + QStringLiteral("Demo/"));

    bool result = true;
    for (const DemoPair& pair : kDemo) {
        xb::Table live(pair.live, {xb::OpenMode::Shared});
        if (live.lastOpenFailed() || !live.used()) {
            KELERRORBOX(KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QLatin1String(pair.server) +
                        QStringLiteral(".DBF"));
            return false;
        }
        // The demonstration keys start at 1: in a table that has caves they would clash.
        if (pair.reindex == REINDEXCAVEMAIN && live.recCount() > 0) return false;
        const QString source = findIn(demo, QLatin1String(pair.source));
        bool appended = false;
        try {
            live.appendFrom(QFile::encodeName(source).toStdString());
            appended = true;
        } catch (const std::exception&) {
            result = false;
        }
        live.close();
        if (appended && !shipped) {
            // In a first run the files go once it is complete: a run made again needs them.
            QStringList erase{source};
            if (pair.memo) erase << findIn(demo, QLatin1String(pair.memo));
            for (const QString& file : erase) {
                if (!firstRunMark().path.isEmpty()) firstRunMark().demoErases.push_back(file);
                else QFile::remove(file);
            }
        }
        pair.reindex();
    }
    return result;
}

void checkMoveDataFiles(MYAPP& app, const MoveSeams& seams) {
    const QString program = withSlash(app.GLOCPROGRAMDIR);
    const QString tables = withSlash(app.GLOCDBFFILESPATH);
    if (!KELISDIR(tables)) QDir().mkpath(program + QStringLiteral("DBFFiles"));
    const MoveFn move = seams.move ? seams.move : MoveFn(KELFILEMOVESILENT);

    const bool programHasCaves = !findIn(program, QStringLiteral("CAVEMAIN.DBF")).isEmpty();
    const bool tablesHaveCaves = !findIn(tables, QStringLiteral("CAVEMAIN.DBF")).isEmpty();
    if (!programHasCaves && !tablesHaveCaves) return;

    if (programHasCaves && !tablesHaveCaves) {
        bool room = true;
        if (seams.freeSpace) {
            room = seams.freeSpace();
        } else {
            // The space test counts the default folder's cave files: those to move are here.
            xb::SettingGuard<std::string> here(xb::settings().defaultFolder, QFile::encodeName(program).toStdString());
            room = app.CHECKFREESPACE();
        }
        if (!room) return;
        KELINFOBOX(QStringLiteral("Info"), KELTXT(3556) + tables);
        // With the cave table left in the program folder, every table stays beside it.
        if (!moveCaveTable(program, tables, move)) return;
    }

    for (const char* name : {"CAVEIMAG", "CAVEDOCS", "CAVETOPO", "EDITSTR"}) {
        const QString table = QLatin1String(name);
        if (findIn(program, table + QStringLiteral(".DBF")).isEmpty()) continue;
        if (!findIn(tables, table + QStringLiteral(".DBF")).isEmpty()) continue;
        moveTable(filesOf(program, table, false), program, tables, move);
    }
    if (const QString print = findIn(program, QStringLiteral("CAPRINT.DBF"));
        !print.isEmpty() && findIn(tables, QStringLiteral("CAPRINT.DBF")).isEmpty())
        moveTable({print, {}, false}, program, tables, move);

    for (const char* name : {"CORSYS", "COUNTRIES", "PERSPECT", "TYPEENTR"}) {
        const QString table = QLatin1String(name);
        const TableFiles files = filesOf(program, table, false);
        if (files.dbf.isEmpty()) continue;
        if (findIn(tables, table + QStringLiteral(".DBF")).isEmpty()) {
            moveTable(files, program, tables, move);
        } else {
            // A stale copy of a code table the table folder already has.
            QFile::remove(files.dbf);
            for (const QString& other : files.others) QFile::remove(other);
        }
    }
}

}  // namespace kv::upkeep
