// links: kv_tables kv_fts kv_winlib kv_test_caves
// The re-index run over a full table folder: 100,000 caves (with memo texts), as many links as caves
// (unless --links says otherwise) in each of the three link tables and small code tables, 1% of every
// table marked deleted. Each table is re-indexed once (pack, every tag, for the caves the full-text
// rebuild) and its time printed.
//   build/benchmarks/bench_reindex [--caves=N] [--links=N] [--indexed] [google benchmark flags]
// --indexed: the folder is re-indexed once before the run and 1% of every table marked deleted again,
// as a folder in use has its index files (whose cached pages the new ones then take over).
// The cave table's time includes its full-text rebuild, made beside its tags.
// Afterwards every table is read back: its record count as filled (less the deleted ones where it
// was packed), its tags checked against it, the caves' full-text index verified; a difference
// makes the program fail. Then the whole run as BM_ReindexAll beside its anchor, the engine's own
// build of the caves' 24 tags (BM_BuildAll24Tags) and of the other tables' tags (BM_BuildOtherTags)
// plus the full-text rebuild alone (BM_FtsBuild), and the resident memory before the run and after.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "fts/fts.h"

#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "winlib/memstats.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int caves = 100000;
int links = -1;  // as many as caves unless given
bool indexed = false;

struct Step {
    const char* table;
    bool (*reindex)();
};
// The order of the re-index run.
const Step kSteps[] = {{"CAVEMAIN", REINDEXCAVEMAIN}, {"CAVEIMAG", REINDEXCAVEIMAG}, {"COUNTRIES", REINDEXCOUNTRIES},
                       {"CAVETOPO", REINDEXCAVETOPO}, {"CAVEDOCS", REINDEXCAVEDOCS}, {"TYPEENTR", REINDEXTYPEENTR},
                       {"PERSPECT", REINDEXPERSPECT}, {"CORSYS", REINDEXCORSYS}};

double totalSeconds = 0;
std::map<std::string, int> filled;  // records appended per table
std::set<std::string> reindexed;  // tables whose re-index ran and succeeded

// Every table as the re-index left it: record count, tags, for the caves the full-text index.
bool verifyTables(const std::string& folder) {
    std::vector<std::string> faults;
    int tags = 0;
    for (const Step& s : kSteps) {
        const std::string name = s.table;
        const bool packed = reindexed.count(name) != 0;
        const uint32_t want = uint32_t(filled[name] - (packed ? filled[name] / 100 : 0));
        try {
            xb::Table t(folder + name + ".DBF", {xb::OpenMode::Exclusive, true});
            if (!t.used()) {
                faults.push_back(name + ": cannot open: " + t.errorMessage());
                continue;
            }
            if (t.recCount() != want)
                faults.push_back(name + ": " + std::to_string(t.recCount()) + " records, " + std::to_string(want) +
                                 " expected");
            if (std::filesystem::exists(folder + name + ".CDX")) {
                if (!t.setIndex(name)) {
                    faults.push_back(name + ": the bag does not attach: " + t.errorMessage());
                } else {
                    tags += t.orderCount();
                    for (const std::string& f : t.checkIndexes()) faults.push_back(name + ": " + f);
                }
            } else if (packed && s.reindex != REINDEXCORSYS && s.reindex != REINDEXTYPEENTR) {
                faults.push_back(name + ": no index file after the re-index");
            }
            if (name == "CAVEMAIN" && packed) {
                const int32_t h = FtsOpen((folder + "CAVEMAIN.IA").c_str(), 100, fts::kOpenReadOnly);
                if (h < 0) faults.push_back("CAVEMAIN.IA does not open: " + std::to_string(h));
                else {
                    if (FtsVerify(h) != 1) faults.push_back("CAVEMAIN.IA fails its verification");
                    if (FtsNumRecs(h) != int32_t(want))
                        faults.push_back("CAVEMAIN.IA holds " + std::to_string(FtsNumRecs(h)) + " entries");
                    FtsClose(h);
                }
            }
        } catch (const std::exception& e) {
            faults.push_back(name + ": " + e.what());
        }
    }
    if (faults.empty()) {
        std::printf(
            "verified: the eight tables' record counts, %d tags checked sound, the full-text index of the caves\n",
            tags);
        return true;
    }
    std::fprintf(stderr, "VERIFICATION FAILED: %zu faults\n", faults.size());
    for (std::size_t i = 0; i < faults.size() && i < 8; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
    return false;
}

void BM_Reindex(benchmark::State& state, Step step) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool ok = step.reindex();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totalSeconds += s;
        if (!ok) state.SkipWithError(kv::lastDefinitionError().c_str());
        else reindexed.insert(step.table);
    }
}

// --indexed: every table re-indexed once, then every 100th record marked deleted through its index.
void indexFirst() {
    for (const Step& s : kSteps) {
        if (!s.reindex()) kvtest::orExit(std::string(s.table) + ": " + kv::lastDefinitionError());
        xb::Table t(s.table, {xb::OpenMode::Exclusive});
        if (!t.used()) kvtest::orExit(std::string(s.table) + ": " + t.errorMessage());
        filled[s.table] = int(t.recCount());
        for (uint32_t n = 100; n <= t.recCount(); n += 100)
            if (t.goTo(n)) t.deleteRecord();
        t.commit();
    }
}

double anchorTagSeconds = 0, anchorOtherSeconds = 0, anchorFtsSeconds = 0;
long rssBefore = 0, rssAfter = 0;
std::string tableFolder;
bool sound = false, afterRun = false;

// Once, when the re-index steps are over: the memory they kept, then the tables read back.
void afterReindex() {
    if (afterRun) return;
    afterRun = true;
    winlib::returnFreedMemory();  // as the program's re-index run ends
    rssAfter = kvbench::statusKiB("VmRSS:");
    sound = verifyTables(tableFolder);
}

// A table's tags as its bag holds them, built again by the engine alone into a bag of its own;
// the tags built.
int buildTagsAgain(const char* table, double& seconds) {
    xb::Table t(table, {xb::OpenMode::Exclusive});
    std::vector<xb::TagSpec> specs;
    if (t.setIndex(table))
        for (int o = 1; o <= t.orderCount(); ++o) {
            const xb::OrderInfo i = t.orderInfo(o);
            specs.push_back({i.tag, i.keyExpr, i.forExpr, i.descending});
        }
    t.closeIndexes();
    if (specs.empty()) return 0;
    auto start = std::chrono::steady_clock::now();
    t.createTags("ANCHOR", specs);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.close();
    std::filesystem::remove(xb::settings().defaultFolder + "ANCHOR.CDX");
    return int(specs.size());
}

void BM_BuildAll24Tags(benchmark::State& state) {
    afterReindex();
    for (auto _ : state) {
        anchorTagSeconds = 0;
        const int tags = buildTagsAgain("CAVEMAIN", anchorTagSeconds);
        state.counters["tags"] = double(tags);
        if (tags != 24) state.SkipWithError("CAVEMAIN has not its 24 tags");
    }
}

// The other tables' tags, so that the anchor covers the tables the run re-indexes.
void BM_BuildOtherTags(benchmark::State& state) {
    afterReindex();
    for (auto _ : state) {
        anchorOtherSeconds = 0;
        int tags = 0;
        for (const Step& s : kSteps)
            if (std::strcmp(s.table, "CAVEMAIN") != 0) tags += buildTagsAgain(s.table, anchorOtherSeconds);
        state.counters["tags"] = double(tags);
    }
}

void BM_FtsBuild(benchmark::State& state) {
    afterReindex();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!kv::caveServerFullTextRebuild()) state.SkipWithError("the full-text rebuild failed");
        anchorFtsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--links=", 8) == 0) links = std::atoi(argv[i] + 8);
        else if (std::strcmp(argv[i], "--indexed") == 0) indexed = true;
        else rest.push_back(argv[i]);
    }
    if (links < 0) links = caves;
    winlib::giveBackFreedMemoryAsItGoes();  // as the program starts
    int restc = int(rest.size());
    QCoreApplication app(restc, rest.data());
    benchmark::Initialize(&restc, rest.data());

    QTemporaryDir dir;
    xb::settings().defaultFolder = dir.path().toStdString() + "/";
    const QString folder = dir.path() + QLatin1Char('/');
    auto start = std::chrono::steady_clock::now();
    kvtest::orExit(kvtest::writeMadeUpFolder(folder, caves, links));
    filled = {{"CAVEMAIN", caves}, {"CAVEIMAG", links}, {"CAVETOPO", links}, {"CAVEDOCS", links},
              {"COUNTRIES", 250},  {"TYPEENTR", 60},    {"PERSPECT", 40},    {"CORSYS", 120}};
    if (indexed) indexFirst();
    std::printf("tables of %d caves and 3 x %d links made%s in %.1f s\n", caves, links,
                indexed ? ", indexed and 1% marked deleted again" : "",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    for (const Step& s : kSteps)
        benchmark::RegisterBenchmark((std::string("reindex/") + s.table).c_str(), BM_Reindex, s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // One run of every benchmark: the library's second run of a cleared registry crashes, and a
    // crash leaves the temporary folder behind. The anchors run last, on the tables the re-index
    // left, once those were measured and read back.
    benchmark::RegisterBenchmark("BM_BuildAll24Tags", BM_BuildAll24Tags)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_BuildOtherTags", BM_BuildOtherTags)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_FtsBuild", BM_FtsBuild)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    rssBefore = kvbench::statusKiB("VmRSS:");
    tableFolder = folder.toStdString();
    benchmark::RunSpecifiedBenchmarks();
    afterReindex();  // also when a filter left the anchors out
    benchmark::Shutdown();
    // The full-text rebuild runs beside the cave table's tags: it has no time of its own here.
    std::printf("all eight tables: %.2f s\n", totalSeconds);
    const double anchor = anchorTagSeconds + anchorOtherSeconds + anchorFtsSeconds;
    const auto met = [](bool m) { return m ? "met" : "NOT MET"; };
    // A figure or anchor that did not run (filtered out, or failed) gives no quotient.
    if (totalSeconds > 0 && anchorTagSeconds > 0 && anchorFtsSeconds > 0)
        std::printf(
            "BM_ReindexAll %.0f ms | BM_BuildAll24Tags + BM_BuildOtherTags + BM_FtsBuild %.0f + %.0f + %.0f ms | %.2f x "
            "(goal <= 1.2 x): %s\n",
            totalSeconds * 1000, anchorTagSeconds * 1000, anchorOtherSeconds * 1000, anchorFtsSeconds * 1000,
            totalSeconds / anchor, met(totalSeconds <= 1.2 * anchor));
    std::printf("resident memory before the run %.0f MB, after it %.0f MB: %+.0f MB (goal <= +30 MB): %s\n",
                rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
                met(rssAfter - rssBefore <= 30 * 1024));
    return sound ? 0 : 1;
}
