// Delete, print, mail and export of the caves selected in the cave table window.
#include "cavetable/cavecommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "fts/fts.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "ui/kelbrowser.h"
#include "ui/kelprogwin.h"
#include "ui/pump.h"
#include "winlib/heldlock.h"
#include "winlib/modal.h"
#include "xbase/error.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"

namespace kv::cave {
namespace {

constexpr int kNothingToDelete = 4025, kDeleteCaption = 4026, kDeleteCaves = 4027, kDeleteFiles = 4028,
              kNothingDeleted = 4029, kReallyFiles = 4030, kCanceled = 4031;
constexpr int kNothingSelected = 4182, kOneCaveOnly = 4183, kPreparing = 3541;
// Caves taken and journalled together: one sync of the journal for each so many.
constexpr std::size_t kCavesPerJournal = 16;

// The window's own message box: exclamation icon, No the default.
int ask(CAVEBROWSERWIN& window, int text, bool withCancel) {
    winlib::BoxRequest r;
    r.owner = &window;
    r.caption = KELTXT(kDeleteCaption);
    r.text = KELTXT(text);
    r.icon = winlib::BoxIcon::Warning;
    r.buttons = withCancel ? std::vector<int>{winlib::BoxYes, winlib::BoxNo, winlib::BoxCancel}
                           : std::vector<int>{winlib::BoxYes, winlib::BoxNo};
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = withCancel ? winlib::BoxCancel : winlib::BoxNone;
    return winlib::messageBox(r);
}

void inform(CAVEBROWSERWIN& window, int text) {
    winlib::BoxRequest r;
    r.owner = &window;
    r.caption = KELTXT(kDeleteCaption);
    r.text = KELTXT(text);
    r.icon = winlib::BoxIcon::Information;
    winlib::messageBox(r);
}

// The selection as record numbers in the grid's order, taken once: the loops below move the server
// and let window messages through, which must not change what they work on.
std::vector<int> selectedRecords(KELBROWSER& grid) {
    std::vector<int> recnos;
    recnos.reserve(std::size_t(grid.SELECTIONROWCOUNT()));
    for (int r = grid.SELECTIONFIRSTROW(); r > 0; r = grid.SELECTIONNEXTROW()) recnos.push_back(r);
    return recnos;
}

QString programFolder() {
    const MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCPROGRAMDIR : QString();
}

// ---- delete

struct LinkTable {
    DBSERVER* server;
    const char* key;
    const char* path;
    const char* name;
    const char* webLink;  // nullptr: the table holds files only
};

void release(DBSERVER& server, std::vector<int>& recnos) {
    for (int r : recnos) server.UNLOCK(r);
    recnos.clear();
}

// Locks every link record of the cave in one table into `locked`; false when one is held elsewhere
// (or the table cannot be read), with the ones locked here released again.
bool lockLinks(DBSERVER* s, const char* keyField, qlonglong key, std::vector<int>& locked) {
    if (!s || !s->USED()) return false;
    const QString field = QString::fromLatin1(keyField);
    s->SEEK(key);
    while (!s->ATEOF() && s->FIELDGET(field).toLongLong() == key) {
        if (!s->RLOCK()) {
            release(*s, locked);
            return false;
        }
        locked.push_back(s->RECNO());
        if (!s->SKIP(1)) break;
    }
    return true;
}

// Jobs run on threads of their own (one each, no engine call there) while `between` is called
// every few milliseconds: on a busy disk one sync, or even a write, can take longer than the
// windows may wait. False when a job failed.
bool runAside(const std::vector<std::function<bool()>>& jobs, const std::function<void()>& between) {
    std::vector<std::future<bool>> running;
    running.reserve(jobs.size());
    for (const std::function<bool()>& job : jobs) running.push_back(std::async(std::launch::async, job));
    bool ok = true;
    for (std::future<bool>& r : running) {
        while (r.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) between();
        ok = r.get() && ok;
    }
    return ok;
}

// Each file synced aside through a fresh handle of its own.
bool syncAside(const std::vector<std::string>& files, const std::function<void()>& between) {
    std::vector<std::function<bool()>> jobs;
    for (const std::string& f : files)
        jobs.emplace_back([f] {
            xb::File file;
            std::string why;
            if (!file.open(f, false, false, &why)) return false;
            try {
                file.syncWhole();
                return true;
            } catch (const xb::Error&) {
                return false;
            }
        });
    return runAside(jobs, between);
}

// The delete is a run of small commits that write their records without syncing them: the run
// syncs the tables once for each group of caves (before its journal moves on to the next), and
// the indexes once at the end (a crash on the way leaves them marked for a rebuild).
// `there` says whether the servers are still the window's: a window closed meanwhile closed them,
// which ended their batches.
class CommitBatch {
public:
    CommitBatch(std::function<bool()> there, std::initializer_list<DBSERVER*> servers) : there_(std::move(there)) {
        for (DBSERVER* s : servers)
            if (s && s->USED() && s->beginCommitBatch(true)) held_.push_back(s);
    }
    ~CommitBatch() { end({}); }
    // The table files written meanwhile.
    std::vector<std::string> tableFiles() const {
        std::vector<std::string> files;
        if (there_())
            for (DBSERVER* s : held_)
                if (s->USED()) files.push_back(s->table().path());
        return files;
    }
    // Ends each batch (its index synced), `between` called after each. With `between`, what the
    // run wrote is first synced aside while `between` is called: the index pages evicted during
    // the run reach the disk there rather than in the syncs of each batch's end, which would hold
    // the windows for longer.
    void end(const std::function<void()>& between) {
        if (between && there_()) {
            std::vector<std::string> files = tableFiles();
            for (DBSERVER* s : held_)
                if (s->USED())
                    for (const std::string& bag : s->table().indexBags()) files.push_back(bag);
            syncAside(files, between);
        }
        while (!held_.empty() && there_()) {
            DBSERVER* s = held_.front();
            held_.erase(held_.begin());
            s->endCommitBatch();
            if (between) between();
        }
        held_.clear();
    }
    CommitBatch(const CommitBatch&) = delete;
    CommitBatch& operator=(const CommitBatch&) = delete;

private:
    std::function<bool()> there_;
    std::vector<DBSERVER*> held_;
};

// A cave taken for the delete: its record and the link records of each link table, all locked.
struct Taken {
    int recno = 0;
    qlonglong key = 0;
    std::array<std::vector<int>, 3> links;
};

void release(CAVEMAINSRV& cave, std::array<LinkTable, 3>& links, Taken& t) {
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i].server) release(*links[i].server, t.links[i]);
    cave.UNLOCK(t.recno);
}

// The cave and every link of it locked before anything changes (stops at the first refusal).
std::optional<Taken> take(CAVEMAINSRV& cave, std::array<LinkTable, 3>& links, int recno) {
    if (!cave.GOTO(recno) || cave.ATEOF() || cave.RECNO() != recno) return std::nullopt;
    if (!cave.RLOCK()) return std::nullopt;
    Taken t;
    t.recno = recno;
    // Gone meanwhile: its key may already belong to nobody, or to links of a new cave.
    if (cave.DELETED()) {
        cave.UNLOCK(recno);
        return std::nullopt;
    }
    t.key = cave.FIELDGET(QStringLiteral("CAINTKEY")).toLongLong();
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!lockLinks(links[i].server, links[i].key, t.key, t.links[i])) {
            release(cave, links, t);
            return std::nullopt;
        }
    return t;
}

// Link by link: its file to the trash (on request), the link deleted and committed; the cave record
// last, so that a cave whose links could not all go stays (the journal finishes it later). Records
// already deleted are passed over. Unlocks all; false when the cave is not gone.
bool deleteTaken(CAVEMAINSRV& cave, std::array<LinkTable, 3>& links, Taken& t, bool files, const QString& program) {
    bool linksGone = true;
    for (std::size_t i = 0; i < links.size(); ++i) {
        LinkTable& lt = links[i];
        DBSERVER& s = *lt.server;
        for (int r : t.links[i]) {
            if (linksGone && s.GOTO(r)) {
                if (s.DELETED()) continue;
                const bool web = lt.webLink && s.FIELDGET(QString::fromLatin1(lt.webLink)).toBool();
                if (files && !web) {
                    const QString file =
                        kv::trashableLinkFile(program, s.FIELDGET(QString::fromLatin1(lt.path)).toString(),
                                              s.FIELDGET(QString::fromLatin1(lt.name)).toString());
                    if (!file.isEmpty()) KELFWINDELETE(file, false);  // the shell shows its own failures
                }
                linksGone = s.DELETE() && s.COMMIT();
            } else {
                linksGone = false;
            }
        }
        release(s, t.links[i]);
    }
    // The table's own commit: the search server's would take the full-text entry that DELETE marked
    // deleted back into the index.
    bool caveGone = false;
    if (linksGone && cave.GOTO(t.recno)) {
        if (cave.DELETED()) caveGone = cave.S_DELETEKEY();
        else caveGone = cave.DELETE() && cave.DBSERVER::COMMIT();
    }
    cave.UNLOCK(t.recno);
    return caveGone;
}

// ---- the delete's journal
// Four tables cannot change at once, so the caves a run is about to delete (each with its link
// records) are written to a file of the run's own in the table folder before any of them changes,
// and synced. A run killed part way through a cave is finished from that file by the next delete or
// the next open of the window: a cave of which anything went goes whole; one untouched stays. The
// run holds a lock on its file while it lives, so no other program finishes a run that is alive.
constexpr char kJournalPrefix[] = "KVDEL";
constexpr char kJournalSuffix[] = ".TMP";

QString tableFolder() {
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// One line per cave: "recno key files i,i;t,t;d,d".
QByteArray journalText(const std::vector<Taken>& caves, bool files) {
    QByteArray out;
    for (const Taken& t : caves) {
        out += QByteArray::number(t.recno) + ' ' + QByteArray::number(t.key) + (files ? " 1 " : " 0 ");
        for (std::size_t i = 0; i < t.links.size(); ++i) {
            if (i) out += ';';
            for (std::size_t j = 0; j < t.links[i].size(); ++j) {
                if (j) out += ',';
                out += QByteArray::number(t.links[i][j]);
            }
        }
        out += '\n';
    }
    return out;
}

struct JournalLine {
    Taken cave;
    bool files = false;
};

std::vector<JournalLine> parseJournal(const QByteArray& text) {
    std::vector<JournalLine> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 4) continue;  // a line cut short by the kill: nothing of it was begun
        JournalLine l;
        bool ok1 = false, ok2 = false;
        l.cave.recno = parts[0].toInt(&ok1);
        l.cave.key = parts[1].toLongLong(&ok2);
        l.files = parts[2] == "1";
        const QList<QByteArray> tables = parts[3].split(';');
        if (!ok1 || !ok2 || tables.size() != 3) continue;
        for (std::size_t i = 0; i < 3; ++i)
            for (const QByteArray& r : tables[qsizetype(i)].split(','))
                if (!r.isEmpty()) l.cave.links[i].push_back(r.toInt());
        out.push_back(std::move(l));
    }
    return out;
}

class DeleteJournal {
public:
    DeleteJournal()
        : path_(tableFolder() + QLatin1String(kJournalPrefix) + QString::number(QCoreApplication::applicationPid()) +
                QLatin1String(kJournalSuffix)) {
        std::string why;
        if (file_.open(QFile::encodeName(path_).toStdString(), true, true, &why)) lock_ = winlib::HeldLock(path_);
        if (!lock_.held()) file_.close();  // no journal: the run goes on as before it had one
    }
    // Kept when a cave of the run could not be finished; the next open finishes it.
    ~DeleteJournal() {
        if (!file_.isOpen()) return;
        if (unfinished_.empty() || !write({}, files_)) xb::unlinkPath(file_.path());
        file_.close();
        lock_.release();
    }
    DeleteJournal(const DeleteJournal&) = delete;
    DeleteJournal& operator=(const DeleteJournal&) = delete;
    // The caves next in line, in place of the ones before (all of those are done or untouched,
    // and synced), synced before any of them changes.
    bool write(const std::vector<Taken>& caves, bool files) {
        if (!file_.isOpen()) return false;
        files_ = files;
        const QByteArray text = journalText(unfinished_, files) + journalText(caves, files);
        try {
            file_.truncate(0);
            file_.write(0, text.constData(), std::size_t(text.size()));
            file_.sync();
            return true;
        } catch (const xb::Error&) {
            return false;
        }
    }
    // A cave whose delete failed part way (a write refused): named in every later write.
    void unfinished(const Taken& t) { unfinished_.push_back(t); }

private:
    QString path_;
    xb::File file_;
    winlib::HeldLock lock_;
    bool files_ = false;
    std::vector<Taken> unfinished_;
};

// One journalled cave: untouched, done, or finished now. False when it could not be finished.
bool finishCave(CAVEMAINSRV& cave, std::array<LinkTable, 3>& links, const JournalLine& l, const QString& program) {
    // Another cave at that place (a pack renumbered the table since): nothing of this run is left.
    if (!cave.GOTO(l.cave.recno) || cave.RECNO() != l.cave.recno ||
        cave.FIELDGET(QStringLiteral("CAINTKEY")).toLongLong() != l.cave.key)
        return true;
    bool begun = cave.DELETED();
    std::array<std::vector<int>, 3> same;
    for (std::size_t i = 0; i < links.size(); ++i) {
        DBSERVER* s = links[i].server;
        if (!s || !s->USED()) return false;
        const QString field = QString::fromLatin1(links[i].key);
        for (int r : l.cave.links[i]) {
            if (!s->GOTO(r) || s->RECNO() != r || s->FIELDGET(field).toLongLong() != l.cave.key) continue;
            if (s->DELETED()) begun = true;
            else same[i].push_back(r);
        }
    }
    if (!begun) return true;
    if (!cave.RLOCK()) return false;
    Taken t{l.cave.recno, l.cave.key, {}};
    for (std::size_t i = 0; i < links.size(); ++i)
        for (int r : same[i]) {
            if (!links[i].server->RLOCK(r)) {
                release(cave, links, t);
                return false;
            }
            t.links[i].push_back(r);
        }
    return deleteTaken(cave, links, t, l.files, program);
}

std::array<LinkTable, 3> linkTables(CAVEBROWSERWIN& window) {
    return {{{window.ODBCAVEIMAG.get(), "IMINTKEY", "IMPATH", "IMNAME", nullptr},
             {window.ODBCAVETOPO.get(), "TPINTKEY", "TPPATH", "TPNAME", nullptr},
             {window.ODBCAVEDOCS.get(), "DCINTKEY", "DCPATH", "DCNAME", "DCWEBLINK"}}};
}

// ---- print selection

QString printTablePath() {
    QString folder = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("CAPRINT.DBF");
}

void ensurePrintTable() {
    if (!KELFILEEXISTS(printTablePath())) CREATECAPRINT();
}

bool openedOrReported(const CAPRINTSRV& print) {
    if (!print.NETERR() && print.USED()) return true;
    KELERRORBOX(kv::openFailureText(print));
    return false;
}

// The engine's reason for the write that failed last, for the error box that replaces the window.
QString writeFailure(const CAPRINTSRV& print) {
    const QString reason = print.STATUS() ? print.STATUS()->DESCRIPTION() : QString();
    return KELTXT(4023) + QStringLiteral("\r\n") + reason + QStringLiteral(" (CAPRINT.DBF)");
}

// The hourglass over the window for a while; the arrow again on every path out.
class WaitPointer {
public:
    explicit WaitPointer(QWidget& w) : w_(&w) { w_->setCursor(Qt::WaitCursor); }
    ~WaitPointer() { restore(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
    void restore() {
        if (w_) w_->unsetCursor();
        w_ = nullptr;
    }

private:
    QPointer<QWidget> w_;
};

void focusGrid(CAVEBROWSERWIN& window) {
    // A window of the command (the progress window, a box) may have taken the activation with it.
    QWidget* top = window.ODCBROWSER->window();
    if (top->isVisible() && !top->isActiveWindow()) top->activateWindow();
    window.ODCBROWSER->setFocus();
}

// The last step of print and mail: the grid has the focus, the pointer is the arrow.
void gridFocus(CAVEBROWSERWIN& window) {
    window.unsetCursor();
    focusGrid(window);
}

std::map<QString, OutputWindowOpener>& openers() {
    static std::map<QString, OutputWindowOpener> all;
    return all;
}

}  // namespace

int finishInterruptedDeletes(CAVEBROWSERWIN& window) {
    CAVEMAINSRV* cave = window.ODBCAVEMAIN.get();
    if (!cave || !cave->USED()) return 0;
    const QString folder = tableFolder();
    const QStringList names =
        QDir(folder).entryList({QLatin1String(kJournalPrefix) + u'*' + QLatin1String(kJournalSuffix)}, QDir::Files);
    if (names.isEmpty()) return 0;
    std::array<LinkTable, 3> links = linkTables(window);
    const QString program = programFolder();
    int finished = 0;
    for (const QString& name : names) {
        // Held: its run is alive.
        const winlib::HeldLock lock(folder + name);
        if (!lock.held()) continue;
        QFile f(folder + name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        bool done = true;
        for (const JournalLine& l : parseJournal(f.readAll())) done = finishCave(*cave, links, l, program) && done;
        // Kept when a cave could not be finished (a lock held elsewhere): the next try finishes it.
        if (done && xb::unlinkPath(QFile::encodeName(folder + name).toStdString())) ++finished;
    }
    return finished;
}

void deleteSelectedCaves(CAVEBROWSERWIN& window) {
    // The progress window is modal; a call from code while a delete runs is refused as well.
    static bool running = false;
    if (running) return;
    KELBROWSER& grid = *window.ODCBROWSER;
    if (!grid.USED() || !window.ODBCAVEMAIN) return;
    if (grid.SELECTIONROWCOUNT() == 0 || grid.CURRENTROW() == 0) {
        KELERRORBOX(KELTXT(kNothingToDelete));
        return;
    }
    if (ask(window, kDeleteCaves, false) != winlib::BoxYes) {
        focusGrid(window);
        return;
    }
    const int withFiles = ask(window, kDeleteFiles, true);
    if (withFiles != winlib::BoxYes && withFiles != winlib::BoxNo) {
        inform(window, kNothingDeleted);
        return;
    }
    if (withFiles == winlib::BoxYes && ask(window, kReallyFiles, false) != winlib::BoxYes) {
        inform(window, kCanceled);
        return;
    }
    {
        running = true;
        const struct Done {
            ~Done() { running = false; }
        } done;
        // The records taken before the progress window lets anything through.
        const std::vector<int> recnos = selectedRecords(grid);
        const QPointer<CAVEBROWSERWIN> alive(&window);
        WaitPointer wait(window);
        grid.SUSPENDNOTIFICATION();
        // A cave left by a run killed earlier, finished with its own syncs before this run's.
        finishInterruptedDeletes(window);
        std::array<LinkTable, 3> links = linkTables(window);
        const QString program = programFolder();
        CAVEMAINSRV* cave = window.ODBCAVEMAIN.get();
        // The window lets messages through from here on: whatever closes it (or only its servers)
        // meanwhile, nothing is touched through them afterwards.
        const auto there = [&, imag = links[0].server, topo = links[1].server, docs = links[2].server] {
            return alive && window.ODBCAVEMAIN.get() == cave && window.ODBCAVEIMAG.get() == imag &&
                   window.ODBCAVETOPO.get() == topo && window.ODBCAVEDOCS.get() == docs;
        };
        {
            // Modal: the windows repaint while it runs, but take no input that could start a
            // second command on the same servers.
            KELPROGWIN progress(nullptr);
            progress.setWindowModality(Qt::ApplicationModal);
            progress.setCAPTION(QString::number(recnos.size()) + QStringLiteral(" Records"));
            progress.setSUBTITLE(KELTXT(kDeleteCaption));
            progress.setBARTOTAL(std::uint32_t(recnos.size()));
            progress.SHOW();
            if (!there()) return;
            QElapsedTimer sincePump;
            sincePump.start();
            std::uint64_t lastPumps = ui::pumpCount();
            // The windows let through at least every 25 ms between the bar's whole percents.
            const auto giveWay = [&] {
                if (ui::pumpCount() != lastPumps) {
                    lastPumps = ui::pumpCount();
                    sincePump.restart();
                } else if (sincePump.elapsed() >= 25) {
                    ui::pump();
                    lastPumps = ui::pumpCount();
                    sincePump.restart();
                }
            };
            CommitBatch batch{there, {cave, links[0].server, links[1].server, links[2].server}};
            // The full-text index opened once for the run, not once per cave; its changes are
            // synced with the tables'.
            giveWay();
            const bool held = cave->S_OPENFORCHANGES();
            std::string fullText;
            if (held && FtsHoldSyncs(cave->indexObject().HANDLE(), 1) == 1)
                fullText =
                    QFile::encodeName(QFileInfo(cave->indexObject().FILENAME()).absoluteFilePath()).toStdString();
            giveWay();
            if (!there()) return;
            DeleteJournal journal;
            const bool files = withFiles == winlib::BoxYes;
            // The group's changes made durable before the journal moves on: a crash later loses
            // none of the caves it no longer names.
            const auto syncGroup = [&] {
                std::vector<std::string> written = batch.tableFiles();
                if (!fullText.empty()) written.push_back(fullText);
                return syncAside(written, giveWay);
            };
            std::vector<Taken> next;
            std::size_t at = 0;
            bool stopped = false;
            while (!stopped && at < recnos.size()) {
                if (!there() || !progress.OK) break;
                // A few caves taken (locked with their links) and written to the journal at a time.
                next.clear();
                std::uint32_t skipped = 0;
                for (; at < recnos.size() && next.size() < kCavesPerJournal; ++at)
                    if (std::optional<Taken> t = take(*cave, links, recnos[at])) next.push_back(std::move(*t));
                    else ++skipped;
                // Written and synced aside: the journal is the run's own, nothing else touches it meanwhile.
                runAside({[&] { return journal.write(next, files); }}, giveWay);
                for (std::size_t i = 0; i < next.size(); ++i) {
                    // Abort is looked at between caves: a cave goes whole or stays.
                    progress.UPDATEBAR(1);
                    if (!there() || !progress.OK) {
                        if (there())
                            for (std::size_t j = i; j < next.size(); ++j) release(*cave, links, next[j]);
                        stopped = true;
                        break;
                    }
                    const Taken journalled = next[i];
                    if (!deleteTaken(*cave, links, next[i], files, program)) journal.unfinished(journalled);
                    giveWay();
                }
                // A disk that refuses a sync gets no more changes.
                if (there() && !syncGroup()) stopped = true;
                if (!stopped && skipped) progress.UPDATEBAR(skipped);
            }
            // Closed meanwhile: its close ended the batches and the index's run, and synced them.
            if (!there()) return;
            if (held) cave->S_CLOSE();
            // Each index synced on its own, the windows let through between them.
            batch.end(giveWay);
            if (!there()) return;
            progress.DESTROY();
            ui::pump();
        }
        grid.RESETNOTIFICATION();
        grid.SELECTIONREMOVE();
        window.SETCAVEFILTER();
        window.TOONAANTALRECS();
    }
    focusGrid(window);
}

void printSelectedCaves(CAVEBROWSERWIN& window) {
    KELBROWSER& grid = *window.ODCBROWSER;
    if (!grid.USED() || !window.ODBCAVEMAIN) return gridFocus(window);
    // Selected records that are no rows (any more) count as nothing selected.
    const std::vector<int> recnos = grid.ROWCOUNT() > 0 ? selectedRecords(grid) : std::vector<int>{};
    if (recnos.empty()) {
        KELERRORBOX(KELTXT(kNothingSelected));
        return gridFocus(window);
    }
    ensurePrintTable();
    CAPRINTSRV print(printTablePath(), false);
    if (!openedOrReported(print)) return;
    print.setCONCURRENCYCONTROL(0);
    if (!print.ZAP()) {
        print.CLOSE();
        return;
    }
    const int total = int(recnos.size());
    KELPROGWIN progress(nullptr);
    progress.setCAPTION(QString::number(total) + QStringLiteral(" Records"));
    progress.setSUBTITLE(KELTXT(kPreparing));
    progress.setBARTOTAL(std::uint32_t(total));
    progress.SHOW();

    // The progress window lets messages through: the cave table window may close meanwhile.
    const QPointer<CAVEBROWSERWIN> alive(&window);
    CAVEMAINSRV* cave = window.ODBCAVEMAIN.get();
    cave->SUSPENDNOTIFICATION();
    const int first = recnos.front();
    const int keyPos = cave->FIELDPOS(QStringLiteral("CAINTKEY"));
    const int printKey = print.FIELDPOS(QStringLiteral("PRINTKEY"));
    int written = 0;
    QString failure;
    {
        WaitPointer wait(window);
        for (int recno : recnos) {
            progress.UPDATEBAR(1);
            if (!progress.OK || !alive || window.ODBCAVEMAIN.get() != cave) break;
            // Read in place: moving the server would position its three link servers every time.
            const QVariant key = cave->peekField(recno, keyPos);
            if (!key.isValid()) continue;  // gone meanwhile
            if (!print.APPEND(true) || !print.FIELDPUT(printKey, key).isValid()) {
                failure = writeFailure(print);
                break;
            }
            ++written;
        }
    }
    if (!print.COMMIT() && failure.isEmpty()) failure = writeFailure(print);
    print.UNLOCK();
    if (alive && window.ODBCAVEMAIN.get() == cave) {
        cave->RESETNOTIFICATION();
        cave->GOTO(first);
    }
    print.CLOSE();
    progress.DESTROY();
    if (!alive) return;
    if (!failure.isEmpty()) {
        // The print window would print a selection that is not on disk.
        KELERRORBOX(failure);
        return gridFocus(window);
    }
    OutputWindows::open(QStringLiteral("AFDRUKWIN"),
                        {&window, QStringLiteral("OVZ") + QString::number(written), nullptr});
    if (alive) gridFocus(window);
}

void mailSelectedCave(CAVEBROWSERWIN& window) {
    KELBROWSER& grid = *window.ODCBROWSER;
    if (!grid.USED() || !window.ODBCAVEMAIN) return gridFocus(window);
    if (grid.SELECTIONROWCOUNT() == 0 || grid.ROWCOUNT() == 0) {
        KELERRORBOX(KELTXT(kNothingSelected));
        return gridFocus(window);
    }
    if (grid.SELECTIONROWCOUNT() > 1) {
        KELERRORBOX(KELTXT(kOneCaveOnly));
        return;
    }
    ensurePrintTable();
    std::unique_ptr<CAPRINTSRV> print;
    {
        // Exclusive for this open only: the switch is the whole process's.
        const xb::SettingGuard<bool> exclusive(xb::settings().exclusiveDefault, true);
        print = std::make_unique<CAPRINTSRV>();
    }
    if (!openedOrReported(*print)) return;
    if (!print->ZAP()) {
        print->CLOSE();
        return;
    }
    CAVEMAINSRV& cave = *window.ODBCAVEMAIN;
    cave.SUSPENDNOTIFICATION();
    QString failure;
    if (const int recno = grid.SELECTIONFIRSTROW(); recno > 0) {
        cave.GOTO(recno);
        if (!print->APPEND() ||
            !print->FIELDPUT(QStringLiteral("PRINTKEY"), cave.FIELDGET(QStringLiteral("CAINTKEY"))).isValid())
            failure = writeFailure(*print);
    }
    if (!print->COMMIT() && failure.isEmpty()) failure = writeFailure(*print);
    print->CLOSE();
    cave.RESETNOTIFICATION();
    if (!failure.isEmpty()) {
        KELERRORBOX(failure);
        return gridFocus(window);
    }
    OutputWindows::open(QStringLiteral("SENDMAILWIN"), {&window, QString(), grid.dbServer()});
    gridFocus(window);
}

void exportSelectedCaves(CAVEBROWSERWIN& window) {
    KELBROWSER& grid = *window.ODCBROWSER;
    if (grid.SELECTIONROWCOUNT() == 0 || grid.CURRENTROW() == 0) {
        KELERRORBOX(KELTXT(kNothingToDelete));
        return;
    }
    if (grid.USED()) OutputWindows::open(QStringLiteral("TEXTEXPORTWIN"), {&window, QString(), nullptr});
    focusGrid(window);
}

void OutputWindows::setOpener(const QString& window, OutputWindowOpener opener) {
    if (opener) openers()[window] = std::move(opener);
    else openers().erase(window);
}

void OutputWindows::open(const QString& window, const OutputRequest& request) {
    if (const auto it = openers().find(window); it != openers().end()) return it->second(request);
    // Until the output windows exist: what the window would have been given.
    QStringList handed;
    if (!request.mode.isEmpty()) handed << request.mode;
    if (request.server && request.server->USED() && !request.server->ATEOF())
        handed << QStringLiteral("CAINTKEY ") + request.server->FIELDGET(QStringLiteral("CAINTKEY")).toString();
    if (window == QLatin1String("TEXTEXPORTWIN") && request.owner && request.owner->ODCBROWSER)
        handed << QStringLiteral("SELECTIONROWCOUNT ") +
                      QString::number(request.owner->ODCBROWSER->SELECTIONROWCOUNT());
    KELINFOBOX(window, handed.join(QStringLiteral("\r\n")));
}

}  // namespace kv::cave
