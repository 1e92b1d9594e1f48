// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables

// ---- backup and restore

// ---- link path conversion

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

void BM_WorkLinksOpen(benchmark::State& state) {
    folder();
    double own = 0, anchor = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        WORKLINKSWIN w(nullptr);
        w.show();
        w.repaint();
        const double ms = msSince(from);
        own += ms;
        state.SetIterationTime(ms / 1000);
        if (w.ODCBROWSER->ROWCOUNT() != kCaves * kLinksPerCave) wrong(state, "rows");
        // The links have no folder and no file here: every painted row is red.
        const QVariant back =
            w.ODCBROWSER->gridModel()->data(w.ODCBROWSER->gridModel()->index(0, 0), Qt::BackgroundRole);
        if (back.value<QColor>() != QColor(Qt::red)) wrong(state, "row colour");
        w.ENDWINDOW();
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
        xb::Table t("CAVEIMAG", {xb::OpenMode::Exclusive});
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
