// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables
// BM_CodeWindowOpen: a code-table list window built, opened on its table and painted offscreen.
// BM_InUseCheck: the delete's in-use check for a code no cave holds (every cave read), with the
// engine's filtered pass over the same caves timed in the same run as its anchor (counter ratio).
// Both read back what the folder holds: the rows the grid shows, a code only the last cave holds.
#include <QApplication>
#include <QImage>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "common/texts.h"
#include "maintenance/codedetaildialog.h"
#include "maintenance/codetables.h"
#include "maintenance/corsyswin.h"
#include "maintenance/landcodeswin.h"
#include "maintenance/perspwin.h"
#include "maintenance/typeentrwin.h"
#include "tests/support/cavefolder.h"
#include "ui/kelbrowser.h"
#include "xbase/table.h"

namespace codesbench {

constexpr int kCaves = 100000;

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        new QApplication(argc, argv);
        // The English texts, from the build's program folder beside the benchmarks.
        if (!LanguageLibraryHandle)
            LanguageLibraryHandle = kv::LanguageLibrary::load(QCoreApplication::applicationDirPath() +
                                                              QStringLiteral("/../bin/KVEnglish.DLL"));
    }
    return *static_cast<QApplication*>(QApplication::instance());
}

// 100,000 caves spread over the codes of the code tables; the last one alone holds "LU", and 1% are
// marked deleted. Made once per run.
struct Folder {
    kvbench::ProgramFolder program;
    std::string error;
    Folder() {
        qtApp();
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(kCaves);
        const char* const countries[] = {"BE", "FR"};
        for (int i = 0; i < kCaves; ++i) {
            caves[std::size_t(i)].country = countries[i % 2];
            caves[std::size_t(i)].corsys = i % 3 ? "UTM31" : "LAMBERT72";
            caves[std::size_t(i)].deleted = i % 100 == 50;
        }
        caves.back().country = "LU";
        kvtest::CodeTables codes;
        codes.countries.push_back({"LU", "Luxembourg"});
        error = kvtest::writeCaveFolder(program.tables, {std::move(caves), false, codes});
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

bool ready(benchmark::State& state) {
    if (folder().error.empty()) return true;
    state.SkipWithError(folder().error.c_str());
    return false;
}

// KV_CODES_SHOTS=FOLDER: each list window and its detail dialog on the first code saved as PNG.
void screenshots() {
    const QString shots = qEnvironmentVariable("KV_CODES_SHOTS");
    if (shots.isEmpty()) return;
    for (kv::codes::Kind kind : kv::codes::kAllKinds) {
        std::unique_ptr<kv::CodeListWindow> w;
        switch (kind) {
            case kv::codes::Kind::Countries: w = std::make_unique<LANDCODESWIN>(nullptr); break;
            case kv::codes::Kind::EntranceTypes: w = std::make_unique<TYPEENTRWIN>(nullptr); break;
            case kv::codes::Kind::CoordinateSystems: w = std::make_unique<CORSYSWIN>(nullptr); break;
            case kv::codes::Kind::Perspectives: w = std::make_unique<PERSPECTWIN>(nullptr); break;
        }
        w->show();
        QApplication::processEvents();
        const QString name = QString::fromLatin1(w->codeMember().listClass);
        w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
        w->grid()->GOTOP();
        std::unique_ptr<kv::CodeDetailDialog> d = kv::CodeDetailDialog::create(w.get(), w->codeServer());
        d->show();
        QApplication::processEvents();
        d->grab().save(shots + u'/' + QString::fromLatin1(w->codeMember().detailClass) + QStringLiteral(".png"));
        d->ENDWINDOW();
        w->ENDWINDOW();
    }
}

void BM_CodeWindowOpen(benchmark::State& state) {
    if (!ready(state)) return;
    screenshots();
    int rows = 0;
    for (auto _ : state) {
        LANDCODESWIN w(nullptr);
        w.resize(560, 400);
        w.show();
        QApplication::processEvents();
        const QImage painted = w.grab().toImage();
        rows = w.grid() ? w.grid()->ROWCOUNT() : -1;
        w.ENDWINDOW();
        benchmark::DoNotOptimize(painted.constBits());
    }
    if (rows != 4) state.SkipWithError(("the window shows " + std::to_string(rows) + " codes, not 4").c_str());
    state.counters["rows"] = rows;
}

// The anchor: the engine's own pass over the cave order of an open handle, with a filter no cave
// passes (the open is not timed, as in the cave filter's benchmark; the check's own open is).
int filteredPass(xb::Table& c) {
    int shown = 0;
    for (c.goTop(); !c.eof(); c.skip()) ++shown;
    c.releaseMappedPages();
    return shown;
}

void BM_InUseCheck(benchmark::State& state) {
    if (!ready(state)) return;
    const kv::codes::Member& countries = kv::codes::member(kv::codes::Kind::Countries);
    if (kv::codes::codeInUse(countries, QStringLiteral("LU")) != kv::codes::InUse::Yes ||
        kv::codes::codeInUse(countries, QStringLiteral("lu")) != kv::codes::InUse::No) {
        state.SkipWithError("the in-use check does not find the last cave's code");
        return;
    }
    xb::Table anchor("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!anchor.used() || !anchor.setIndex("CAVEMAIN") || !anchor.setOrder("CAVEMAINX1")) {
        state.SkipWithError("CAVEMAIN does not open with its order");
        return;
    }
    anchor.setFilter("CACYCODE = 'XX'");
    using Clock = std::chrono::steady_clock;
    double checkMs = 0, anchorMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const kv::codes::InUse used = kv::codes::codeInUse(countries, QStringLiteral("XX"));
        checkMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.PauseTiming();
        const auto from = Clock::now();
        const int shown = filteredPass(anchor);
        anchorMs += std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        state.ResumeTiming();
        if (used != kv::codes::InUse::No || shown != 0) {
            state.SkipWithError("XX is held by no cave");
            break;
        }
    }
    state.counters["caves"] = kCaves;
    state.counters["anchor_ms"] = anchorMs / double(state.iterations());
    state.counters["ratio"] = anchorMs > 0 ? checkMs / anchorMs : 0;
}

BENCHMARK(BM_CodeWindowOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InUseCheck)->Unit(benchmark::kMillisecond);

}  // namespace codesbench

// ---- backup and restore

// BM_Restore: a restore of a whole generation (staged copies, safety generation, switch, upgrade
// check, re-index) of 100,000 caves and 300,000 links, timed in the same run as its anchor, one
// backup generation and CALLREINDEX on the same tables; counters `ratio` (restore / anchor, goal
// <= 1.3) and `anon_mb` (the anonymous memory the restore took at its highest, goal < 64). What
// it wrote is read back: every restored table file equal to the generation's copy, every cave there.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/files.h"
#include "common/settings.h"
#include "maintenance/restorerun.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace restorebench {

QStringList tableFiles(const QString& folder, const QString& prefix = {}) {
    return QDir(folder).entryList({prefix + QStringLiteral("*.DBF"), prefix + QStringLiteral("*.FPT")}, QDir::Files);
}

void BM_Restore(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    const int caves = int(state.range(0));
    kvbench::ProgramFolder folder;
    const QString& tables = folder.tables;
    const QString save = folder.program + QStringLiteral("KVSave/");
    winlib::ModalScript boxes;
    kvtest::CaveFolder what;
    what.caves = kvtest::numberedCaves(caves);
    for (kvtest::Cave& c : what.caves) {
        c.texts["CAHISTORY"] = "Explored in several campaigns\r\nwith a survey of the lower galleries";
        c.imageLinks = c.topoLinks = c.docLinks = 1;
    }
    what.codes = kvtest::CodeTables{};
    if (const std::string e = kvtest::writeCaveFolder(tables, what); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    // Three rounds, each anchor beside its restore; the best of each, as other programs load the disk.
    QElapsedTimer t;
    double anchor = 1e9, restore = 1e9, anchorAnon = 0, restoreAnon = 0;
    // The highest anonymous memory over the start, sampled whenever the run lets events through.
    auto watched = [&](const std::function<void()>& run) {
        const long base = kvbench::statusKiB("RssAnon:");
        long peak = base;
        QTimer sampler;
        sampler.setInterval(0);
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, kvbench::statusKiB("RssAnon:")); });
        sampler.start();
        t.start();
        run();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        peak = std::max(peak, kvbench::statusKiB("RssAnon:"));
        return std::pair{seconds, double(peak - base) / 1024.0};
    };
    for (auto _ : state) {
        bool saved = true;
        kv::RestoreResult r = kv::RestoreResult::Restored;
        QString nn;
        for (int round = 0; round < 3 && saved && r == kv::RestoreResult::Restored; ++round) {
            // The anchor: one generation and the re-index run.
            const auto [a, aAnon] = watched([&] {
                saved = kv::upkeep::createKvFileBackup(nullptr);
                kv::upkeep::callReindex(nullptr);
            });
            anchor = std::min(anchor, a);
            anchorAnon = std::max(anchorAnon, aAnon);
            nn = folder.app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr);
            boxes.clear();
            kv::RestoreServices services;
            services.backup = [] { return kv::upkeep::createKvFileBackup(nullptr); };
            services.upgrade = [] { kv::upkeep::convertDbf(nullptr, true); };
            const auto [b, bAnon] = watched(
                [&] { r = kv::restoreGeneration(save, tables, nn + QStringLiteral("CaveMain.DBF"), services); });
            restore = std::min(restore, b);
            restoreAnon = std::max(restoreAnon, bAnon);
        }
        if (!saved) {
            state.SkipWithError("the backup failed");
            return;
        }
        if (r != kv::RestoreResult::Restored || !boxes.boxes().empty()) {
            state.SkipWithError("the restore failed");
            return;
        }
        // Read back: each restored file equals the generation's copy, and every cave is there.
        int compared = 0;
        for (const QString& f : tableFiles(save, nn)) {
            const QString live = kv::nativePath(tables + f.mid(2));
            if (QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), save + f, live}) != 0) {
                state.SkipWithError(("the restored " + f + " differs from the generation").toStdString().c_str());
                return;
            }
            ++compared;
        }
        xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (compared != 9 || !cave.used() || int(cave.recCount()) != caves) {
            state.SkipWithError("the restored tables are not whole");
            return;
        }
        state.SetIterationTime(restore);
    }
    state.counters["anchor_s"] = anchor;
    state.counters["restore_s"] = restore;
    state.counters["ratio"] = restore / anchor;
    state.counters["anon_mb"] = restoreAnon;
    state.counters["anchor_anon_mb"] = anchorAnon;
}
BENCHMARK(BM_Restore)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace restorebench

// ---- link path conversion
// BM_ReplacePaths: the replacement over 3 x 100,000 link folders (100,000 caves with one link of each
// kind), its preview and its write, against CONVERTLINKS on the same folders in the same run
// (counter ratio, goal <= 2); the backup generation the run makes first is timed on its own
// (backup_s). Every folder is read back afterwards.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/program_folder.h"
#include "common/files.h"
#include "maintenance/replacepathsrun.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace paths {

constexpr int kCaves = 100000;
const char* const kLinkTables[][2] = {{"CAVEIMAG", "IMPATH"}, {"CAVEDOCS", "DCPATH"}, {"CAVETOPO", "TPPATH"}};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qApp;
}

// Nine folders in ten in the program folder, as a user typed them (lower case), one elsewhere.
std::string storedFolder(const std::string& program, int r) {
    const std::string word = "cave" + std::to_string(r % 4999);
    return r % 10 == 0 ? "d:\\photos\\" + word + "\\" : program + "images\\" + word + "\\";
}

struct Folder {
    kvbench::ProgramFolder program;
    std::string stored;  // the program folder as the tables store it, lower case
    QString saved;  // the link tables as built
    Folder() {
        kvtest::CaveFolder what;
        what.caves = kvtest::numberedCaves(kCaves);
        for (kvtest::Cave& c : what.caves) c.imageLinks = c.topoLinks = c.docLinks = 1;
        what.codes = kvtest::CodeTables{};
        if (const std::string e = kvtest::writeCaveFolder(program.tables, what); !e.empty()) die(e);
        stored = kv::storedPath(program.program).toLower().toStdString();
        for (const auto& [table, field] : kLinkTables) {
            xb::Table t(table, {xb::OpenMode::Exclusive});
            for (uint32_t r = 1; r <= t.recCount(); ++r) {
                t.goTo(r);
                t.putString(field, storedFolder(stored, int(r)));
            }
        }
        if (!REINDEXCAVEIMAG() || !REINDEXCAVEDOCS() || !REINDEXCAVETOPO()) die(kv::lastDefinitionError());
        saved = program.program + QStringLiteral("saved/");
        QDir().mkpath(saved);
        for (const QString& f : linkFiles()) QFile::copy(program.tables + f, saved + f);
    }
    static QStringList linkFiles() {
        QStringList out;
        for (const auto& t : kLinkTables)
            for (const char* ext : {".DBF", ".CDX"}) out << QLatin1String(t[0]) + QLatin1String(ext);
        return out;
    }
    void restore() const {
        for (const QString& f : linkFiles()) {
            QFile::remove(program.tables + f);
            QFile::copy(saved + f, program.tables + f);
        }
    }
    [[noreturn]] static void die(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
};

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

void BM_ReplacePaths(benchmark::State& state) {
    application();
    static Folder folder;
    const std::string replacement = "E:\\Korvella\\";
    for (auto _ : state) {
        folder.restore();
        QElapsedTimer anchor;
        {
            winlib::ModalScript boxes;
            boxes.answer(winlib::BoxYes);
            anchor.start();
            kv::upkeep::convertLinks(nullptr);
        }
        const double anchorS = seconds(anchor);
        folder.restore();

        kv::paths::ReplacePathsRun run(QString::fromStdString(folder.stored), QString::fromStdString(replacement));
        QElapsedTimer t;
        t.start();
        if (!run.open().isEmpty()) state.SkipWithError("a link table did not open");
        run.preview();
        const double previewS = seconds(t);
        QElapsedTimer backup;
        backup.start();
        if (!kv::upkeep::createKvFileBackup(nullptr)) state.SkipWithError("no backup generation");
        const double backupS = seconds(backup);
        t.restart();
        QString why;
        if (!run.write(&why)) state.SkipWithError(why.toStdString().c_str());
        run.close();
        const double writeS = seconds(t);
        state.SetIterationTime(previewS + writeS);

        // Read back: every folder as the rule gives it.
        long wrong = 0, read = 0;
        for (const auto& [table, field] : kLinkTables) {
            xb::Table check(table, {xb::OpenMode::Shared, true});
            for (uint32_t r = 1; r <= check.recCount(); ++r) {
                check.goTo(r);
                std::string want = storedFolder(folder.stored, int(r));
                for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
                const std::string upperProgram = QString::fromStdString(folder.stored).toUpper().toStdString();
                if (want.rfind(upperProgram, 0) == 0) want = replacement + want.substr(upperProgram.size());
                ++read;
                if (check.getText(field) != want) ++wrong;
            }
        }
        if (wrong) state.SkipWithError((std::to_string(wrong) + " folders read back wrong").c_str());
        state.counters["anchor_s"] = anchorS;
        state.counters["preview_s"] = previewS;
        state.counters["write_s"] = writeS;
        state.counters["backup_s"] = backupS;
        state.counters["ratio"] = (previewS + writeS) / anchorS;
        state.counters["ratio_with_backup"] = (previewS + backupS + writeS) / anchorS;
        state.counters["changed"] = run.changedTotal();
        state.counters["read_back"] = double(read);
    }
}
BENCHMARK(BM_ReplacePaths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace paths

// ---- link maintenance and input history

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <optional>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/files.h"
#include "maintenance/autotypewin.h"
#include "maintenance/linkkind.h"
#include "maintenance/worklinksrun.h"
#include "maintenance/worklinkswin.h"
#include "tables/servers.h"
#include "tests/support/cavefolder.h"
#include "ui/bbrowser.h"
#include "ui/bdatacolumn.h"
#include "ui/gridmodel.h"
#include "winlib/modal.h"

namespace worklinksbench {

constexpr int kCaves = 100'000, kLinksPerCave = 3, kStrings = 100'000, kUpdateRows = 10'000, kCopyFiles = 1'000;

bool g_wrong = false;
void wrong(benchmark::State& state, const char* what) {
    g_wrong = true;
    state.SkipWithError(what);
}

// The one Qt application of the program, made by whichever benchmark needs it first.
void needApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The folder of these benchmarks: 100,000 caves with three image links each, 100,000 history
// strings, made once and read back.
struct Folder {
    kvbench::ProgramFolder program;
    winlib::ModalScript script;  // every box answered, none shown
    Folder() {
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(kCaves);
        for (kvtest::Cave& c : caves) c.imageLinks = kLinksPerCave;
        if (const std::string e = kvtest::writeCaveFolder(program.tables, {std::move(caves), true, {}}); !e.empty()) {
            std::fprintf(stderr, "%s\n", e.c_str());
            std::exit(1);
        }
        if (!program.app->EDITSTRSRVOPEN()) std::exit(1);
        program.app->EDITSTRSRVCLOSE();
        {
            xb::Table t("EDITSTR", {xb::OpenMode::Exclusive});
            for (int i = 0; i < kStrings; ++i) {
                t.append();
                t.putString("FWINDOW", "CAVEDETPAG" + std::to_string(i % 7) + "WIN");
                t.putString("FCONTROL", "SLE" + std::to_string(i % 13));
                t.putText("FSTRDATE", "20240317");
                t.putString("FSTRING", "string " + std::to_string(i * 7919 % kStrings));
            }
            t.commit();
        }
        if (!program.app->EDITSTRSRVREINDEX()) std::exit(1);
        xb::Table imag("CAVEIMAG", {xb::OpenMode::Shared});
        xb::Table strs("EDITSTR", {xb::OpenMode::Shared});
        if (imag.recCount() != uint32_t(kCaves * kLinksPerCave) || strs.recCount() != uint32_t(kStrings)) {
            std::fprintf(stderr, "the tables read back hold %u links and %u strings\n", imag.recCount(),
                         strs.recCount());
            std::exit(1);
        }
    }
};
Folder& folder() {
    needApplication();
    static Folder f;
    return f;
}

double msSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The anchor, of the shape of bench_grid's BM_GridOpen: the grid kit's grid over the 100,000
// caves with 23 fields and the three link relations, painted.
double gridOpenMs() {
    const auto from = std::chrono::steady_clock::now();
    CAVEMAINSRV caves;
    CAVEIMAGSRV imag;
    CAVETOPOSRV topo;
    CAVEDOCSSRV docs;
    caves.SETORDER(QStringLiteral("CAVEMAINX4"));
    const std::pair<DBSERVER*, const char*> links[] = {
        {&imag, "CaveImagX1"}, {&topo, "CaveTopoX1"}, {&docs, "CaveDocsX1"}};
    for (const auto& [link, tag] : links) {
        link->SETORDER(QString::fromLatin1(tag));
        caves.SETRELATION(*link, QStringLiteral("CAINTKEY"));
    }
    BBROWSER g(nullptr, 100, QPoint(0, 0), QSize(1280, 800));
    g.SUSPENDNOTIFICATION();
    g.USE(&caves);
    for (const char* f :
         {"CANUMBER",   "CAZONE",     "CANAME",   "CASYSTEM",   "CADEPTH",   "CADEV",     "CACYCODE", "CAPROVDEP",
          "CALOCAL",    "CAMASSIF",   "CAAREA",   "CAPERSPECT", "CAXCOORD",  "CAYCOORD",  "CAZCOORD", "CACORSYS",
          "CAEXPLNAME", "CATYPEENTR", "CAOLDNR1", "CAAUTHOR",   "CAENTDATE", "CAMODDATE", "CAMAP"})
        g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(60);
    for (const auto& [link, tag] : links) {
        DBSERVER* s = link;
        g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(tag).mid(4, 4),
                                                  [s](int) { return QVariant(s->ATEOF() ? 0 : 1); }),
                    1)
            ->setWIDTH(18);
    }
    g.RESETNOTIFICATION();
    g.show();
    g.repaint();
    const double ms = msSince(from);
    if (g.ROWCOUNT() != kCaves) g_wrong = true;
    return ms;
}

// The window opened and painted; its time in milliseconds.
double workLinksOpenMs(benchmark::State& state) {
    const auto from = std::chrono::steady_clock::now();
    WORKLINKSWIN w(nullptr);
    w.show();
    w.repaint();
    const double ms = msSince(from);
    if (w.ODCBROWSER->ROWCOUNT() != kCaves * kLinksPerCave) wrong(state, "rows");
    // The links have no folder and no file here: every painted row is red.
    const QVariant back = w.ODCBROWSER->gridModel()->data(w.ODCBROWSER->gridModel()->index(0, 0), Qt::BackgroundRole);
    if (back.value<QColor>() != QColor(Qt::red)) wrong(state, "row colour");
    w.ENDWINDOW();
    return ms;
}

void BM_WorkLinksOpen(benchmark::State& state) {
    folder();
    // The first window of the process pays for what the program's main window has done before
    // any window opens (the first picture decoded, the first grid made): timed apart, as cold_ms
    // beside the anchor's first open, so the timed rounds compare warm with warm.
    state.counters["cold_ms"] = workLinksOpenMs(state);
    state.counters["cold_grid_ms"] = gridOpenMs();
    double own = 0, anchor = 0;
    for (auto _ : state) {
        const double ms = workLinksOpenMs(state);
        own += ms;
        state.SetIterationTime(ms / 1000);
        anchor += gridOpenMs();
    }
    state.counters["grid_ms"] = anchor / double(state.iterations());
    state.counters["ratio"] = anchor > 0 ? own / anchor : 0;
    state.counters["rss_mb"] = double(kvbench::statusKiB("VmRSS:")) / 1024;
}

void BM_AutoTypeOpen(benchmark::State& state) {
    folder();
    double own = 0, anchor = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        AUTOTYPEWIN w(nullptr);
        w.show();
        w.repaint();
        const double ms = msSince(from);
        own += ms;
        state.SetIterationTime(ms / 1000);
        if (!w.opened() || w.ODCBROWSER->ROWCOUNT() != kStrings) wrong(state, "rows");
        w.ENDWINDOW();
        anchor += gridOpenMs();
    }
    state.counters["grid_ms"] = anchor / double(state.iterations());
    state.counters["ratio"] = anchor > 0 ? own / anchor : 0;
}

void BM_WorkLinksSelectAll(benchmark::State& state) {
    folder();
    WORKLINKSWIN w(nullptr);
    w.show();
    for (auto _ : state) {
        w.PBSELECTALL();
        if (w.ODCBROWSER->SELECTIONROWCOUNT() != kCaves * kLinksPerCave) wrong(state, "selection");
        state.PauseTiming();
        w.ODCBROWSER->SELECTIONREMOVE();
        state.ResumeTiming();
    }
    w.ENDWINDOW();
}

// Each stored folder of the records 1..n, as the engine reads it back: all equal to the given one.
bool foldersAre(int n, const std::string& stored) {
    xb::Table t("CAVEIMAG", {xb::OpenMode::Shared});
    for (int r = 1; r <= n; ++r) {
        if (!t.goTo(uint32_t(r))) return false;
        std::string s = t.getString("IMPATH");
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (s != stored) return false;
    }
    return true;
}

void BM_WorkLinksUpdate(benchmark::State& state) {
    Folder& f = folder();
    const QString dest[2] = {f.program.program + QStringLiteral("Moved/A/"),
                             f.program.program + QStringLiteral("Moved/B/")};
    for (const QString& d : dest) QDir().mkpath(d);
    std::vector<int> recnos;
    for (int r = 1; r <= kUpdateRows; ++r) recnos.push_back(r);
    int turn = 0;
    for (auto _ : state) {
        const QString& to = dest[turn % 2];
        CAVEIMAGSRV writer(QVariant(), QVariant(true));
        kv::WorkLinksRun run(kv::LinkKind::images(), writer, f.program.program, to, kv::WorkLinksRun::Action::Update);
        run.report = [&state](const QString&) { wrong(state, "a row was refused"); };
        if (run.run(recnos) != kUpdateRows) wrong(state, "rows done");
        state.PauseTiming();
        writer.CLOSE();
        if (!foldersAre(kUpdateRows, KELABS2RELPATH(f.program.program, to).toStdString())) wrong(state, "read back");
        ++turn;
        state.ResumeTiming();
    }
}

void BM_WorkLinksCopy(benchmark::State& state) {
    Folder& f = folder();
    const QString source = f.program.program + QStringLiteral("LINKS/");
    QDir().mkpath(source);
    const QByteArray megabyte(1 << 20, 'k');
    {
        // Written with the table's index, as the program writes it: a write without it would make
        // the run's open rebuild every tag (a table changed by a tool that keeps no index).
        xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
        if (!t.setIndex("CAVEIMAG")) std::exit(1);
        for (int r = 1; r <= kCopyFiles; ++r) {
            const std::string name = "f" + std::to_string(r) + ".bin";
            QFile file(source + QString::fromStdString(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(megabyte) != megabyte.size()) std::exit(1);
            t.goTo(uint32_t(r));
            t.putString("IMPATH", "..\\LINKS\\");
            t.putString("IMNAME", name);
        }
        t.commit();
    }
    std::vector<int> recnos;
    for (int r = 1; r <= kCopyFiles; ++r) recnos.push_back(r);
    const QString dest = f.program.program + QStringLiteral("Copies/"),
                  cpDest = f.program.program + QStringLiteral("ByCp/");
    double own = 0, cp = 0, cpSync = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dest).removeRecursively();
        QDir(cpDest).removeRecursively();
        QDir().mkpath(dest);
        QDir().mkpath(cpDest);
        {
            // The links point back at the sources before each copy.
            xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
            if (!t.setIndex("CAVEIMAG")) wrong(state, "index");
            for (int r = 1; r <= kCopyFiles; ++r) {
                t.goTo(uint32_t(r));
                t.putString("IMPATH", "..\\LINKS\\");
            }
            t.commit();
        }
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        {
            CAVEIMAGSRV writer(QVariant(), QVariant(true));
            kv::WorkLinksRun run(kv::LinkKind::images(), writer, f.program.program, dest,
                                 kv::WorkLinksRun::Action::Copy);
            run.report = [&state](const QString&) { wrong(state, "a row was refused"); };
            if (run.run(recnos) != kCopyFiles) wrong(state, "rows done");
        }
        const double ms = msSince(from);
        own += ms;
        state.SetIterationTime(ms / 1000);
        state.PauseTiming();
        QStringList files = QDir(source).entryList({QStringLiteral("*.bin")}, QDir::Files);
        for (QString& file : files) file.prepend(source);
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("cp"), files << cpDest);
        p.waitForFinished(-1);
        cp += double(t.nsecsElapsed()) / 1e6;
        if (p.exitCode() != 0) wrong(state, "cp");
        // The run's per-row commits put its copies on the disk; cp leaves them in memory.
        QProcess sync;
        sync.start(QStringLiteral("sync"), {QStringLiteral("-f"), cpDest});
        sync.waitForFinished(-1);
        cpSync += double(t.nsecsElapsed()) / 1e6;
        if (QDir(dest).entryList(QDir::Files).size() != kCopyFiles ||
            QFileInfo(dest + QStringLiteral("f500.bin")).size() != megabyte.size() ||
            !foldersAre(kCopyFiles, KELABS2RELPATH(f.program.program, dest).toStdString()))
            wrong(state, "read back");
        state.ResumeTiming();
    }
    state.counters["cp_ms"] = cp / double(state.iterations());
    state.counters["cp_ratio"] = cp > 0 ? own / cp : 0;
    state.counters["cp_sync_ratio"] = cpSync > 0 ? own / cpSync : 0;
}

}  // namespace worklinksbench

BENCHMARK(worklinksbench::BM_WorkLinksOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(worklinksbench::BM_AutoTypeOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(worklinksbench::BM_WorkLinksSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(worklinksbench::BM_WorkLinksUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(worklinksbench::BM_WorkLinksCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
