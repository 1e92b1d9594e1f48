// links: kv_tables kv_fts
// The re-index run over a full table folder: 100,000 caves (with memo texts), 100,000 links in each
// of the three link tables and small code tables, 1% of every table marked deleted. Each table is
// re-indexed once (pack, every tag, for the caves the full-text rebuild) and its time printed.
//   build/benchmarks/bench_reindex [--caves=N] [--links=N] [google benchmark flags]
// The cave table's time includes its full-text rebuild through the cave server, printed apart.
// Afterwards every table is read back: its record count as filled (less the deleted ones where it
// was packed), its tags checked against it, the caves' full-text index verified; a difference
// makes the program fail.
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

#include "bench/cave_folder.h"
#include "fts/fts.h"

#include "tables/definitions.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int caves = 100000;
int links = 100000;

double fullTextSeconds = 0;

// The program's rebuild, timed.
bool fullTextRebuild() {
    auto start = std::chrono::steady_clock::now();
    bool ok = kv::caveServerFullTextRebuild();
    fullTextSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

struct Step {
    const char* table;
    bool (*reindex)();
};
// The order of the re-index run.
const Step kSteps[] = {{"CAVEMAIN", REINDEXCAVEMAIN}, {"CAVEIMAG", REINDEXCAVEIMAG},   {"COUNTRIES", REINDEXCOUNTRIES},
                       {"CAVETOPO", REINDEXCAVETOPO}, {"CAVEDOCS", REINDEXCAVEDOCS},   {"TYPEENTR", REINDEXTYPEENTR},
                       {"PERSPECT", REINDEXPERSPECT}, {"CORSYS", REINDEXCORSYS}};

double totalSeconds = 0;
std::map<std::string, int> filled;     // records appended per table
std::set<std::string> reindexed;       // tables whose re-index ran and succeeded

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
                faults.push_back(name + ": " + std::to_string(t.recCount()) + " records, " + std::to_string(want) + " expected");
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
        std::printf("verified: the eight tables' record counts, %d tags checked sound, the full-text index of the caves\n", tags);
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

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--links=", 8) == 0) links = std::atoi(argv[i] + 8);
        else rest.push_back(argv[i]);
    }
    int restc = int(rest.size());
    QCoreApplication app(restc, rest.data());
    benchmark::Initialize(&restc, rest.data());

    QTemporaryDir dir;
    xb::settings().defaultFolder = dir.path().toStdString() + "/";
    const QString folder = dir.path() + QLatin1Char('/');
    auto start = std::chrono::steady_clock::now();
    kvbench::makeCaveFolder(folder, caves, links);
    filled = {{"CAVEMAIN", caves}, {"CAVEIMAG", links}, {"CAVETOPO", links}, {"CAVEDOCS", links},
              {"COUNTRIES", 250},  {"TYPEENTR", 60},    {"PERSPECT", 40},    {"CORSYS", 120}};
    std::printf("tables of %d caves and 3 x %d links made in %.1f s\n", caves, links,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    kv::setFullTextRebuild(fullTextRebuild);

    for (const Step& s : kSteps)
        benchmark::RegisterBenchmark((std::string("reindex/") + s.table).c_str(), BM_Reindex, s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("all eight tables: %.2f s, of which the full-text rebuild %.2f s\n", totalSeconds, fullTextSeconds);
    return verifyTables(folder.toStdString()) ? 0 : 1;
}
