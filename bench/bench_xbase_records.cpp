// links: kv_xbase
// Appends 100,000 cave records (with a 1 KB memo each) to an exclusively opened table, then reads
// every field of every record. The handle is exclusive, so writes go through the engine's page
// cache; the one fdatasync of each file happens at the final commit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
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

void BM_AppendCaveRecords(benchmark::State& state) {
    for (auto _ : state) appendAll();
    state.counters["records_per_second"] = benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ReadEveryField(benchmark::State& state) {
    if (!std::filesystem::exists(tablePath())) appendAll();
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
    state.counters["records_per_second"] = benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_AppendCaveRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadEveryField)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    return 0;
}
