// links: kv_import kv_shell kv_ui kv_tables kv_common kv_winlib kv_fts kv_xbase Qt6::Widgets kv_test_caves
// The import run over an exchange set of 100,000 caves (about 1 KB of memos each) with 300,000
// links, into an empty installation:
//   BM_ImportExchangeSet   the real run with its log window (offscreen), the backup and re-index
//   BM_ImportNoLog         the same with a sink that drops the lines
//   BM_ImportEngineBaseline the engine's own appends of the same records (appendFrom of each table)
//   BM_ImportEngineIndexed  the same with the cave table shared and its keys kept, then the re-index
//   BM_ImportEngineReplace  the engine's own work of a Replace run: the same appends with the keys
//                          kept, every old cave and link deleted by record number, the re-index
//   BM_ImportReplace       the same set again over the imported caves, every cave found
//   BM_ImportEngineGrouped, BM_ImportEngineReplaceGrouped/N  the two engine runs with the cave
//                          table's key changes in write groups of N records
//   BM_ImportPreflight     the checks before the first write (every record and memo read)
// Counters: loop_s (the record loop), total_s (with backup and re-index), added_mb (growth of the
// anonymous memory during the run), peak_mb (the highest anonymous memory during the loop above the
// start of the run, sampled by the sink every 256 lines), caves_after (read back after each run; a
// wrong count fails);
// BM_ImportNoLog's ratio is its time over BM_ImportEngineBaseline's of the same run, ratio_indexed
// over BM_ImportEngineIndexed's (the same keys kept and the same closing re-index as the run);
// BM_ImportReplace's ratio_engine is its time over BM_ImportEngineReplace's.
//   build/benchmarks/bench_import [--caves=N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/texts.h"
#include "import/importrun.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "ui/logwindow.h"
#include "winlib/memstats.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int g_caves = 100000;
double g_baselineS = 0;  // BM_ImportEngineBaseline of this run, the anchor of BM_ImportNoLog's ratio
double g_indexedS = 0;  // BM_ImportEngineIndexed of this run, the anchor of its ratio_indexed
double g_replaceS = 0;  // BM_ImportEngineReplace of this run, the anchor of BM_ImportReplace's ratio_engine
kvbench::ProgramFolder* g_folder = nullptr;
QString g_set;  // KVCaveMain.DBF of the set
std::map<QString, QByteArray> g_empty;  // the empty installation's files

std::string native(const QString& p) { return QFile::encodeName(p).toStdString(); }

// The set: filled as the benchmarks' table folder, then one key per cave and links to them.
void makeSet() {
    const QString dir = g_folder->program + QStringLiteral("KVExchange/");
    QDir().mkpath(dir);
    {
        xb::SettingGuard<std::string> there(xb::settings().defaultFolder, native(dir));
        kvtest::orExit(kvtest::writeMadeUpFolder(dir, g_caves, g_caves));
        xb::Table c("CAVEMAIN", {xb::OpenMode::Exclusive});
        for (uint32_t r = 1; r <= c.recCount(); ++r) {
            c.goTo(r);
            c.putNumber("CAINTKEY", r);
            if (c.deleted()) c.recall();
        }
        c.close();
        unsigned seed = 11;
        for (const char* t : {"CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            xb::Table l(t, {xb::OpenMode::Exclusive});
            const std::string key = std::string(t).substr(4, 2) == "IM"   ? "IMINTKEY"
                                    : std::string(t).substr(4, 2) == "TO" ? "TPINTKEY"
                                                                          : "DCINTKEY";
            for (uint32_t r = 1; r <= l.recCount(); ++r) {
                l.goTo(r);
                seed = seed * 1103515245u + 12345u;
                l.putNumber(key, 1 + (seed >> 8) % unsigned(g_caves));
                if (l.deleted()) l.recall();
            }
            l.close();
        }
    }
    const std::map<QString, QString> names{
        {"CAVEMAIN.DBF", "KVCaveMain.DBF"},   {"CAVEMAIN.FPT", "KVCaveMain.FPT"}, {"CAVEIMAG.DBF", "KVCaveImag.DBF"},
        {"CAVETOPO.DBF", "KVCaveTopo.DBF"},   {"CAVEDOCS.DBF", "KVCaveDocs.DBF"}, {"PERSPECT.DBF", "KVPerspect.DBF"},
        {"COUNTRIES.DBF", "KVCOUNTRIES.DBF"}, {"CORSYS.DBF", "KVCORSYS.DBF"},     {"TYPEENTR.DBF", "KVTypeEntr.DBF"}};
    for (const QString& f : QDir(dir).entryList(QDir::Files)) {
        const auto it = names.find(f.toUpper());
        if (it == names.end()) QFile::remove(dir + f);
        else QFile::rename(dir + f, dir + it->second);
    }
    g_set = dir + QStringLiteral("KVCaveMain.DBF");
}

void makeEmptyInstallation() {
    const QString t = g_folder->tables;
    CREATECAVEMAIN(t + "CAVEMAIN.DBF");
    CREATECAVEIMAG(t + "CAVEIMAG.DBF");
    CREATECAVETOPO(t + "CAVETOPO.DBF");
    CREATECAVEDOCS(t + "CAVEDOCS.DBF");
    CREATECOUNTRIES(t + "COUNTRIES.DBF");
    CREATETYPEENTR(t + "TYPEENTR.DBF");
    CREATEPERSPECT(t + "PERSPECT.DBF");
    CREATECORSYS(t + "CORSYS.DBF");
    for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS, REINDEXCOUNTRIES,
                        REINDEXTYPEENTR, REINDEXPERSPECT, REINDEXCORSYS})
        f();
    for (const QString& f : QDir(t).entryList(QDir::Files)) {
        QFile file(t + f);
        file.open(QIODevice::ReadOnly);
        g_empty[f] = file.readAll();
    }
}

void restoreEmpty() {
    QDir(g_folder->tables).removeRecursively();
    QDir().mkpath(g_folder->tables);
    for (const auto& [name, bytes] : g_empty) {
        QFile f(g_folder->tables + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}

std::vector<uint32_t> selection() {
    std::vector<uint32_t> s;
    for (uint32_t r = 1; r <= uint32_t(g_caves); ++r) s.push_back(r);
    return s;
}

// Times the loop from the first line to the re-index line, and samples the anonymous memory at
// its start, every 256 lines of it and at its end: from the sink, so the run keeps its one thread.
struct Timing {
    QElapsedTimer clock;
    const QString reindexLine = KELTXT(4107);
    double loopStart = -1, loopEnd = -1;
    long peakKiB = 0, lines = 0;
    void line(const QString& text) {
        if (loopStart < 0) {
            loopStart = clock.nsecsElapsed() / 1e9;
            peakKiB = kvbench::statusKiB("RssAnon:");
        }
        if (loopEnd >= 0) return;
        if (++lines % 256 == 0) peakKiB = std::max(peakKiB, kvbench::statusKiB("RssAnon:"));
        if (text == reindexLine) {
            loopEnd = clock.nsecsElapsed() / 1e9;
            peakKiB = std::max(peakKiB, kvbench::statusKiB("RssAnon:"));
        }
    }
};

struct NullSink : kv::import::LogSink {
    Timing* timing;
    explicit NullSink(Timing* t) : timing(t) {}
    void addLine(const QString& text, bool) override { timing->line(text); }
};

struct WindowSink : kv::import::LogSink {
    Timing* timing;
    LOGWINDOW window;
    explicit WindowSink(Timing* t) : timing(t) {
        window.setCAPTION(QStringLiteral("Text Import Wizard - log"));
        window.show();
    }
    void addLine(const QString& text, bool error) override {
        timing->line(text);
        window.ADDLOGLINE(text, error);
    }
    void addLines(const QStringList& lines) override {
        for (const QString& text : lines) timing->line(text);
        window.addLogLines(lines);
    }
    bool closeAsked() override { return window.LCLOSEASKED; }
};

uint32_t cavesNow() {
    xb::SettingGuard<bool> hidden(xb::settings().deletedHidden, false);
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    return t.recCount();
}

void runImport(benchmark::State& state, kv::import::Rule rule, bool window, bool fresh) {
    double loop = 0, total = 0, added = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) restoreEmpty();
        const uint32_t before = cavesNow();
        winlib::ModalScript script;
        script.answer(winlib::BoxOk).answer(winlib::BoxYes);
        Timing timing;
        kv::import::Seams seams;
        seams.backup = [] {
            kv::upkeep::createKvFileBackup(nullptr);
            return false;  // no box to answer
        };
        const long rss = kvbench::statusKiB("RssAnon:");
        state.ResumeTiming();
        timing.clock.start();
        kv::import::ImportRun run(g_set, selection(), rule, seams);
        if (!run.prepare()) {
            state.SkipWithError(run.result().error.toLocal8Bit().constData());
            return;
        }
        kv::import::Result r;
        if (window) {
            WindowSink sink(&timing);
            r = run.execute(sink);
        } else {
            NullSink sink(&timing);
            r = run.execute(sink);
        }
        const double t = timing.clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        added = std::max(added, (kvbench::statusKiB("RssAnon:") - rss) / 1024.0);
        peak = std::max(peak, (timing.peakKiB - rss) / 1024.0);
        loop += timing.loopEnd - timing.loopStart;
        total += t;
        // Read back: every cave there, the replaced ones gone by the re-index's pack.
        const uint32_t after = cavesNow();
        const uint32_t want = rule == kv::import::Rule::Replace ? before : before + uint32_t(g_caves);
        if (r.outcome != kv::import::Result::Finished || after != want) {
            std::fprintf(stderr, "caves after the run: %u, expected %u (%s)\n", after, want,
                         r.error.toLocal8Bit().constData());
            std::exit(1);
        }
        state.counters["caves_after"] = after;
        state.ResumeTiming();
    }
    state.counters["loop_s"] = loop / double(state.iterations());
    state.counters["total_s"] = total / double(state.iterations());
    state.counters["added_mb"] = added;
    state.counters["peak_mb"] = peak;
    if (!window && rule == kv::import::Rule::Add && g_baselineS > 0)
        state.counters["ratio"] = total / double(state.iterations()) / g_baselineS;
    if (!window && rule == kv::import::Rule::Add && g_indexedS > 0)
        state.counters["ratio_indexed"] = total / double(state.iterations()) / g_indexedS;
    if (rule == kv::import::Rule::Replace && g_replaceS > 0)
        state.counters["ratio_engine"] = total / double(state.iterations()) / g_replaceS;
}

void BM_ImportExchangeSet(benchmark::State& state) { runImport(state, kv::import::Rule::Add, true, true); }
void BM_ImportNoLog(benchmark::State& state) { runImport(state, kv::import::Rule::Add, false, true); }
void BM_ImportReplace(benchmark::State& state) {
    // Over the caves of the last Add run: every one is found.
    runImport(state, kv::import::Rule::Replace, false, false);
}

// The set's four tables appended by the engine into the live ones: every table exclusive without
// its index, or (indexed) the cave table shared with its index, so that every key goes in record
// by record as the run must put it.
void engineAppends(bool indexed, unsigned group = 0) {
    const QString dir = QFileInfo(g_set).path() + u'/';
    for (const auto& [live, set] : {std::pair{"CAVEMAIN", "KVCaveMain.DBF"}, std::pair{"CAVEIMAG", "KVCaveImag.DBF"},
                                    std::pair{"CAVETOPO", "KVCaveTopo.DBF"}, std::pair{"CAVEDOCS", "KVCaveDocs.DBF"}}) {
        const bool keys = indexed && std::strcmp(live, "CAVEMAIN") == 0;
        xb::Table t(live, {keys ? xb::OpenMode::Shared : xb::OpenMode::Exclusive});
        if (keys) t.setIndex("CAVEMAIN");
        if (group && keys) t.beginWriteGroup(group);
        t.appendFrom(native(dir + QString::fromLatin1(set)));
        t.close();
    }
}

// Read back after each run: every cave appended, and (indexed) every one in the cave table's
// first order. A wrong count fails the program.
void checkEngineRun(uint32_t before, bool indexed) {
    const uint32_t after = cavesNow(), want = before + uint32_t(g_caves);
    uint32_t keyed = want;
    if (indexed) {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
        keyed = 0;
        if (t.setIndex("CAVEMAIN") && t.setOrder("CAVEMAINX1"))
            for (t.goTop(); !t.eof(); t.skip()) ++keyed;
    }
    if (after != want || keyed != want) {
        std::fprintf(stderr, "the engine's appends: %u caves, %u in the order, expected %u\n", after, keyed, want);
        std::exit(1);
    }
}

// The indexed run is the anchor of ratio_indexed: the cave table's keys kept as the run keeps
// them, then the closing re-index; keys_s is the appends alone.
void engineRun(benchmark::State& state, bool indexed, unsigned group = 0) {
    double total = 0, keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restoreEmpty();
        const uint32_t before = cavesNow();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        engineAppends(indexed, group);
        keys += clock.nsecsElapsed() / 1e9;
        if (indexed)
            for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS}) f();
        total += clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        checkEngineRun(before, indexed);
        state.ResumeTiming();
    }
    const double each = total / double(state.iterations());
    if (indexed) state.counters["keys_s"] = keys / double(state.iterations());
    state.counters["total_s"] = each;
    if (group) {
        // Beside the record-by-record run of this process, when it ran first.
        if (g_indexedS > 0) state.counters["ratio_record_by_record"] = each / g_indexedS;
        return;
    }
    (indexed ? g_indexedS : g_baselineS) = each;
}

// The engine's share of a Replace run over the caves there: each cave of the set appended as by
// the indexed run and then one cave that was there before marked deleted (its keys leave the
// tags), the link tables' appends and deletes, the re-index that packs them. keys_s is the
// appends and deletes alone.
void engineReplace(benchmark::State& state, unsigned group) {
    double total = 0, keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cavesNow() == 0) {  // run alone: the caves of an Add run first
            engineAppends(true);
            for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS}) f();
        }
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const QString dir = QFileInfo(g_set).path() + u'/';
        for (const auto& [live, set] :
             {std::pair{"CAVEMAIN", "KVCaveMain.DBF"}, std::pair{"CAVEIMAG", "KVCaveImag.DBF"},
              std::pair{"CAVETOPO", "KVCaveTopo.DBF"}, std::pair{"CAVEDOCS", "KVCaveDocs.DBF"}}) {
            const bool cave = std::strcmp(live, "CAVEMAIN") == 0;
            xb::Table t(live, {cave ? xb::OpenMode::Shared : xb::OpenMode::Exclusive});
            if (cave) t.setIndex("CAVEMAIN");
            if (cave && group) t.beginWriteGroup(group);
            xb::Table from(native(dir + QString::fromLatin1(set)), {xb::OpenMode::Shared, true});
            const uint32_t old = t.recCount(), count = from.recCount();
            std::string image;
            for (uint32_t r = 1; r <= std::max(old, count); ++r) {
                if (r <= count && from.readRecord(r, image)) t.appendImage(from, image.data());
                if (r > old) continue;
                t.goTo(r);
                if (!t.deleted()) t.deleteRecord();
            }
            t.close();
        }
        keys += clock.nsecsElapsed() / 1e9;
        for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS}) f();
        total += clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        checkEngineRun(0, true);  // the re-index packed the old caves away
        state.ResumeTiming();
    }
    state.counters["keys_s"] = keys / double(state.iterations());
    state.counters["total_s"] = total / double(state.iterations());
    if (!group) g_replaceS = total / double(state.iterations());
    else if (g_replaceS > 0) state.counters["ratio_record_by_record"] = total / double(state.iterations()) / g_replaceS;
}

void BM_ImportEngineReplace(benchmark::State& state) { engineReplace(state, 0); }
// The same with the cave table's key changes in write groups of range(0) records.
void BM_ImportEngineReplaceGrouped(benchmark::State& state) { engineReplace(state, unsigned(state.range(0))); }

void BM_ImportEngineBaseline(benchmark::State& state) { engineRun(state, false); }
void BM_ImportEngineIndexed(benchmark::State& state) { engineRun(state, true); }
// BM_ImportEngineIndexed with the cave table's key changes in write groups of range(0) records.
void BM_ImportEngineGrouped(benchmark::State& state) { engineRun(state, true, unsigned(state.range(0))); }

void BM_ImportPreflight(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        restoreEmpty();
        winlib::ModalScript script;
        script.answer(winlib::BoxOk);
        state.ResumeTiming();
        kv::import::ImportRun run(g_set, selection(), kv::import::Rule::Add);
        if (!run.prepare()) state.SkipWithError("prepare refused the set");
    }
}

}  // namespace

BENCHMARK(BM_ImportPreflight)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportEngineBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportEngineIndexed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportNoLog)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportExchangeSet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportEngineReplace)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportEngineGrouped)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_ImportEngineReplaceGrouped)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_ImportReplace)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--caves=", 8) == 0) g_caves = std::atoi(argv[i] + 8);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    winlib::giveBackFreedMemoryAsItGoes();  // as the program starts
    QApplication app(argc, argv);
    kvbench::ProgramFolder folder;
    g_folder = &folder;
    if (!kvbench::loadEnglishTexts()) return 1;
    makeSet();
    makeEmptyInstallation();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
