// links: kv_xbase
// Appends 100,000 cave records (with a 1 KB memo each) to an exclusively opened table, then reads
// every field of every record, then deletes every 50th and packs. The handle is exclusive, so
// writes go through the engine's page cache; the one fdatasync of each file happens at the final
// commit. After the append and after the pack the table is compared with what the generator wrote,
// through the engine and through python3-dbfread; a difference makes the program fail.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/xbase_caves.h"
#include "tests/platform/xbase/structures.h"
#include "xbase/table.h"

namespace {

constexpr uint32_t kRecords = 100000;

std::string benchFolder() { return xbbench::benchFolder("bench-xbase"); }

std::string tablePath() { return benchFolder() + "/CAVEMAIN.DBF"; }

void appendAll() {
    xb::Table::create(tablePath(), xbtest::caveMainFields());
    xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
    if (!t.used()) throw xb::Error(t.errorMessage());
    xbbench::appendCaves(t, kRecords);
}

bool g_failed = false;

void verify(const std::function<bool(uint32_t)>& kept, const char* when) {
    if (!xbbench::verifyCaves(tablePath(), kRecords, kept, when)) g_failed = true;
}

bool everyRecord(uint32_t) { return true; }
bool notFiftieth(uint32_t i) { return i % 50 != 0; }

void BM_AppendCaveRecords(benchmark::State& state) {
    for (auto _ : state) appendAll();
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
    verify(everyRecord, "after append and commit");
}

void BM_ReadEveryField(benchmark::State& state) {
    if (!std::filesystem::exists(tablePath())) {
        appendAll();
        verify(everyRecord, "after append and commit");
    }
    std::size_t bytes = 0;
    double sum = 0;
    for (auto _ : state) {
        xb::Table t(tablePath(), {xb::OpenMode::Exclusive, true});
        const std::size_t n = t.fieldCount();
        std::vector<char> types(n + 1);
        for (std::size_t i = 1; i <= n; ++i) types[i] = t.fieldType(i);
        for (t.goTop(); !t.eof(); t.skip()) {
            for (std::size_t i = 1; i <= n; ++i) {
                switch (types[i]) {
                    case 'C': bytes += t.getRaw(i).size(); break;
                    case 'N': sum += t.getNumber(i); break;
                    case 'D': sum += t.getDate(i); break;
                    case 'L': sum += t.getLogical(i); break;
                    case 'M': bytes += t.getMemo(i).size(); break;
                }
            }
        }
    }
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

// A fresh table each time: every 50th record deleted (not timed), then the pack.
void BM_PackCaveRecords(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        appendAll();
        xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
        if (!t.used()) throw xb::Error(t.errorMessage());
        for (uint32_t r = 50; r <= kRecords; r += 50) {
            t.goTo(r);
            t.deleteRecord();
        }
        t.commit();
        state.ResumeTiming();
        t.pack();
        t.close();
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
    verify(notFiftieth, "after delete and pack");
}

}  // namespace

BENCHMARK(BM_AppendCaveRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadEveryField)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PackCaveRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    if (g_failed) std::fprintf(stderr, "the table read back differs from what was written\n");
    return g_failed ? 1 : 0;
}
