// links: kv_xbase
// Orders through the table on 100,000 cave records shaped as in bench_xbase_records: building the
// program's 24 tags (key evaluation, sort, write), random seeks in CAVEMAINX4, a full pass through
// CAVEMAINX1 and a filtered pass in record order. Exclusive handles are what the re-index and the
// one-time runs use; the shared figures are what the windows see.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/platform/xbase/structures.h"
#include "xbase/codec.h"
#include "bench/xbase_caves.h"
#include "xbase/table.h"

namespace {

constexpr uint32_t kRecords = 100000;

std::string benchFolder() { return xbbench::benchFolder("bench-xbase-index"); }

std::string tablePath() { return benchFolder() + "/CAVEMAIN.DBF"; }
std::string bagPath() { return benchFolder() + "/CAVEMAIN.CDX"; }


void makeTable() {
    if (std::filesystem::exists(tablePath())) return;
    xb::Table::create(tablePath(), xbtest::caveMainFields());
    xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
    if (!t.used()) throw xb::Error(t.errorMessage());
    xbbench::appendCaves(t, kRecords);
}

void buildTags() {
    std::filesystem::remove(bagPath());
    xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
    if (!t.used()) throw xb::Error(t.errorMessage());
    t.createTags("CAVEMAIN", xbtest::programTags("CAVEMAIN"));
}

// As the re-index does it: one tag at a time.
void BM_BuildTagsOneByOne(benchmark::State& state) {
    makeTable();
    for (auto _ : state) {
        std::filesystem::remove(bagPath());
        xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
        for (const xb::TagSpec& spec : xbtest::programTags("CAVEMAIN")) t.createTag("CAVEMAIN", spec);
    }
}

void prepare() {
    makeTable();
    if (!std::filesystem::exists(bagPath())) buildTags();
}

void openOrdered(xb::Table& t, xb::OpenMode mode, const char* order) {
    if (!t.open(tablePath(), {mode, true})) throw xb::Error(t.errorMessage());
    if (!t.setIndex("CAVEMAIN") || !t.setOrder(order)) throw xb::Error(t.errorMessage());
}

void BM_BuildAll24Tags(benchmark::State& state) {
    makeTable();
    for (auto _ : state) buildTags();
    state.counters["keys"] = 24.0 * kRecords;
}

// Attaching checks the whole bag once: every page of every tag.
void BM_AttachBag(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        xb::Table t;
        openOrdered(t, xb::OpenMode::Shared, "CAVEMAINX1");
    }
}

void seeks(benchmark::State& state, xb::OpenMode mode) {
    prepare();
    xb::Table t;
    openOrdered(t, mode, "CAVEMAINX4");
    std::vector<xb::Value> values;
    std::mt19937 rng(7);
    for (uint32_t i = 0; i < kRecords; ++i) values.push_back(xb::Value::character(xb::upper(xbbench::caveName(rng() % kRecords + 1))));
    uint64_t hits = 0;
    for (auto _ : state)
        for (const xb::Value& v : values) hits += t.seek(v);
    if (hits != uint64_t(state.iterations()) * kRecords) state.SkipWithError("a seek failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_SeekX4Exclusive(benchmark::State& state) { seeks(state, xb::OpenMode::Exclusive); }
void BM_SeekX4Shared(benchmark::State& state) { seeks(state, xb::OpenMode::Shared); }

void orderedPass(benchmark::State& state, xb::OpenMode mode) {
    prepare();
    xb::Table t;
    openOrdered(t, mode, "CAVEMAINX1");
    uint64_t n = 0;
    for (auto _ : state)
        for (t.goTop(); !t.eof(); t.skip()) ++n;
    if (n != uint64_t(state.iterations()) * kRecords) state.SkipWithError("the pass missed records");
    state.SetItemsProcessed(int64_t(n));
}

void BM_PassX1Exclusive(benchmark::State& state) { orderedPass(state, xb::OpenMode::Exclusive); }
void BM_PassX1Shared(benchmark::State& state) { orderedPass(state, xb::OpenMode::Shared); }

void filteredPass(benchmark::State& state, xb::OpenMode mode) {
    prepare();
    xb::Table t(tablePath(), {mode, true});
    t.setFilter("CACYCODE = \"FR\" .AND. CADEPTH >= 100 .AND. Upper(CANAME) = \"GROTTE 1\"");
    uint64_t n = 0;
    for (auto _ : state)
        for (t.goTop(); !t.eof(); t.skip()) ++n;
    benchmark::DoNotOptimize(n);
}

void BM_FilteredPassExclusive(benchmark::State& state) { filteredPass(state, xb::OpenMode::Exclusive); }
void BM_FilteredPassShared(benchmark::State& state) { filteredPass(state, xb::OpenMode::Shared); }

}  // namespace

BENCHMARK(BM_BuildAll24Tags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BuildTagsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_AttachBag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekX4Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekX4Shared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassX1Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassX1Shared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPassExclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPassShared)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
