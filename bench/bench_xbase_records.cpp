// links: kv_xbase
// Appends 100,000 cave records (with a 1 KB memo each) to an exclusively opened table, then reads
// every field of every record. The handle is exclusive, so writes go through the engine's page
// cache; the one fdatasync of each file happens at the final commit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/xbase/structures.h"
#include "xbase/table.h"

namespace {

constexpr uint32_t kRecords = 100000;

std::string benchFolder() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "bench-xbase-XXXXXX").string();
        return std::string(::mkdtemp(tmpl.data()));
    }();
    return dir;
}

std::string tablePath() { return benchFolder() + "/CAVEMAIN.DBF"; }

void appendAll() {
    xb::Table::create(tablePath(), xbtest::caveMainFields());
    xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
    if (!t.used()) throw xb::Error(t.errorMessage());
    std::string memo;
    while (memo.size() < 1024) memo += "Puits d'entr\xE9" "e, m\xE9" "andre, salle terminale.\r\n";
    memo.resize(1024);
    const std::size_t key = t.fieldPos("CAINTKEY"), name = t.fieldPos("CANAME"), number = t.fieldPos("CANUMBER"),
                      system = t.fieldPos("CASYSTEM"), country = t.fieldPos("CACYCODE"), x = t.fieldPos("CAXCOORD"),
                      y = t.fieldPos("CAYCOORD"), z = t.fieldPos("CAZCOORD"), depth = t.fieldPos("CADEPTH"),
                      dev = t.fieldPos("CADEV"), entered = t.fieldPos("CAENTDATE"), confid = t.fieldPos("CACONFID"),
                      history = t.fieldPos("CAHISTORY");
    const xb::JulianDay day = xb::julianFromYmd(2015, 2, 17);
    for (uint32_t i = 1; i <= kRecords; ++i) {
        t.append();
        t.putNumber(key, i);
        t.putString(name, "Grotte n\xB0" + std::to_string(i));
        t.putString(number, std::to_string(i % 977));
        t.putString(system, "R\xE9seau de la Dent de Crolles");
        t.putString(country, "FR");
        t.putNumber(x, 912345.1234 + i);
        t.putNumber(y, 2034567.5 - i);
        t.putNumber(z, 1234.5);
        t.putNumber(depth, -i % 1000 * 0.5);
        t.putNumber(dev, i % 70000);
        t.putDate(entered, day + static_cast<xb::JulianDay>(i % 3000));
        t.putLogical(confid, i % 7 == 0);
        t.putString(history, memo);
    }
    t.commit();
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
