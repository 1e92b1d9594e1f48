// links: kv_xbase
// Compound index speed: bulk build of the cave table's 24 tags over 100,000 records, random seeks
// on a 50-byte key, a full forward pass, single inserts. Run by hand; prints figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "xbase/cdx.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecords = 100000;

// Key lengths of the cave table's tags in creation order; 0 marks a numeric key.
constexpr int kCaveKeyLens[24] = {60, 0, 70, 50, 110, 0, 0, 110, 10, 90, 100, 62, 70, 24, 24, 75, 110, 100, 85, 9, 100, 15, 8, 8};

std::string tempFile(const char* name) {
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "cdxbench.XXXXXX").string();
        return fs::path(mkdtemp(t.data()));
    }();
    return (dir / name).string();
}

std::string numKey(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = v < 0 ? ~bits : bits ^ (uint64_t(1) << 63);
    std::string k(8, '\0');
    for (int i = 0; i < 8; ++i) k[size_t(i)] = char(bits >> (56 - 8 * i));
    return k;
}

// Name-like text: words of capitals, blank padded, as upper-cased field values give them.
std::string nameKey(std::mt19937& rng, int len) {
    std::string s;
    const int words = 1 + int(rng() % 3);
    for (int w = 0; w < words; ++w) {
        if (w) s += ' ';
        const int n = 3 + int(rng() % 9);
        for (int i = 0; i < n; ++i) s += char('A' + rng() % 26);
    }
    s.resize(size_t(len), ' ');
    return s;
}

const std::vector<xb::CdxKeySet>& caveKeys() {
    static const std::vector<xb::CdxKeySet> sets = [] {
        std::mt19937 rng(1);
        std::vector<xb::CdxKeySet> out;
        for (int len : kCaveKeyLens) {
            xb::CdxKeySet ks(len ? len : 8);
            ks.reserve(kRecords);
            for (uint32_t r = 1; r <= kRecords; ++r) ks.add(len ? nameKey(rng, len) : numKey(double(rng() % 100000)), r);
            out.push_back(std::move(ks));
        }
        return out;
    }();
    return sets;
}

void BM_BulkBuild24Tags(benchmark::State& state) {
    const auto& sets = caveKeys();
    const std::string path = tempFile("CAVEMAIN.CDX");
    for (auto _ : state) {
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        for (size_t i = 0; i < sets.size(); ++i) {
            const int len = kCaveKeyLens[i];
            bag.createTag(std::string("CAVEMAINX") + "123456789ABCDEFGHIJKLMNP"[i], "KEY", "!DELETED()", len ? len : 8, len ? 'C' : 'N', false, sets[i]);
        }
    }
    state.counters["MB"] = double(fs::file_size(path)) / 1e6;
    state.counters["keys"] = double(sets.size() * kRecords);
}
BENCHMARK(BM_BulkBuild24Tags)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulkBuildOneTag60(benchmark::State& state) {
    const auto& ks = caveKeys()[0];
    const std::string path = tempFile("ONE.CDX");
    for (auto _ : state) {
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        bag.createTag("T", "KEY", "", 60, 'C', false, ks);
    }
}
BENCHMARK(BM_BulkBuildOneTag60)->Unit(benchmark::kMillisecond);

// The 50-byte name tag, opened shared (version check per seek) or exclusive.
xb::CdxBag& nameBag(xb::CdxShare share) {
    static const std::string path = [] {
        const std::string p = tempFile("NAMES.CDX");
        xb::CdxBag::create(p).createTag("NAME", "upper(caname)", "", 50, 'C', false, caveKeys()[3]);
        return p;
    }();
    static xb::CdxBag shared = xb::CdxBag::open(path);
    static xb::CdxBag exclusive = xb::CdxBag::open(path, false, xb::CdxShare::Exclusive);
    return share == xb::CdxShare::Shared ? shared : exclusive;
}

void randomSeeks(benchmark::State& state, xb::CdxShare share) {
    auto cur = nameBag(share).cursor("NAME");
    const auto& ks = caveKeys()[3];
    std::mt19937 rng(5);
    std::vector<uint32_t> picks(kRecords);
    for (auto& p : picks) p = uint32_t(rng() % kRecords);
    cur.first();  // warm the cache once
    for (bool on = true; on; on = cur.next()) {
    }
    size_t found = 0;
    for (auto _ : state) {
        for (uint32_t p : picks) found += cur.seek(ks.key(p));
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    state.counters["per_seek"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RandomSeek50Shared(benchmark::State& state) { randomSeeks(state, xb::CdxShare::Shared); }
void BM_RandomSeek50Exclusive(benchmark::State& state) { randomSeeks(state, xb::CdxShare::Exclusive); }
BENCHMARK(BM_RandomSeek50Shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSeek50Exclusive)->Unit(benchmark::kMillisecond);

void forwardPass(benchmark::State& state, xb::CdxShare share) {
    auto cur = nameBag(share).cursor("NAME");
    size_t n = 0;
    for (auto _ : state) {
        for (bool on = cur.first(); on; on = cur.next()) ++n;
    }
    benchmark::DoNotOptimize(n);
    state.SetItemsProcessed(int64_t(n));
}
void BM_ForwardPassShared(benchmark::State& state) { forwardPass(state, xb::CdxShare::Shared); }
void BM_ForwardPassExclusive(benchmark::State& state) { forwardPass(state, xb::CdxShare::Exclusive); }
BENCHMARK(BM_ForwardPassShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardPassExclusive)->Unit(benchmark::kMillisecond);

void BM_KeyCount(benchmark::State& state) {
    auto cur = nameBag(xb::CdxShare::Shared).cursor("NAME");
    uint64_t n = 0;
    for (auto _ : state) n += cur.keyCount();
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_KeyCount)->Unit(benchmark::kMicrosecond);

// Single inserts into the shared 50-byte tag, each under its own lock and version step.
void BM_InsertShared(benchmark::State& state) {
    const std::string path = tempFile("INSERT.CDX");
    xb::CdxBag::create(path).createTag("NAME", "upper(caname)", "", 50, 'C', false, caveKeys()[3]);
    auto bag = xb::CdxBag::open(path);
    std::mt19937 rng(9);
    uint32_t rec = kRecords;
    for (auto _ : state) bag.insert("NAME", nameKey(rng, 50), ++rec);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_InsertShared)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
