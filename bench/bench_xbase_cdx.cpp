// links: kv_xbase
// Compound index speed: bulk build of the cave table's 24 tags over 100,000 records, random seeks
// on a 50-byte key, a full forward pass, single inserts. Run by hand; prints figures. Every bag
// written is read back (its check, then each tag's entries against the keys given); a difference
// makes the program fail.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

#include "xbase/cdx.h"

namespace {

namespace fs = std::filesystem;

// The build gives the records the numbers 1 to kRecords, so the inserts count on from kRecords + 1
// without meeting a number already in the bag.
constexpr uint32_t kRecords = 100000;

// Key lengths of the cave table's tags in creation order; 0 marks a numeric key.
constexpr int kCaveKeyLens[24] = {60, 0,  70, 50, 110, 0,   0,  110, 10,  90, 100, 62,
                                  70, 24, 24, 75, 110, 100, 85, 9,   100, 15, 8,   8};

std::string tempFile(const char* name) {
    // Made once, on the first call: mkdtemp fills in the six X in place. The bags thus share one
    // folder, which main removes as a whole.
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "cdxbench.XXXXXX").string();
        return fs::path(mkdtemp(t.data()));
    }();
    return (dir / name).string();
}

// Turns a double into eight bytes whose unsigned byte order is the numeric order. A positive value
// gets its sign bit set, a negative one has all its bits inverted, so that larger magnitudes sort
// lower. 1.0 (3FF0 and zeros) becomes BFF0 and zeros, -1.0 (BFF0 and zeros) becomes 400F and then
// all F, which sorts before it.
std::string numKey(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = v < 0 ? ~bits : bits ^ (uint64_t(1) << 63);
    std::string k(8, '\0');
    // The high byte goes first (shift 56 for i = 0, shift 0 for i = 7), so sign and exponent
    // decide before the mantissa, whatever the byte order of the machine.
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
    // Pads or cuts. Three words of 11 letters and two blanks make at most 35 characters, so a
    // 50-byte key ends in at least 15 blanks, while an 8-byte key may lose its end. Short keys can
    // therefore repeat under different record numbers.
    s.resize(size_t(len), ' ');
    return s;
}

// The keys are made once, on the first call, and stay in place until the process ends, so callers
// may keep pointers to the sets. One generator runs through all the sets in turn: changing a
// length or the order in kCaveKeyLens also changes the keys of the sets after it.
const std::vector<xb::CdxKeySet>& caveKeys() {
    static const std::vector<xb::CdxKeySet> sets = [] {
        std::mt19937 rng(1);
        std::vector<xb::CdxKeySet> out;
        for (int len : kCaveKeyLens) {
            xb::CdxKeySet ks(len ? len : 8);
            ks.reserve(kRecords);
            for (uint32_t r = 1; r <= kRecords; ++r)
                ks.add(len ? nameKey(rng, len) : numKey(double(rng() % 100000)), r);
            out.push_back(std::move(ks));
        }
        return out;
    }();
    return sets;
}

// Set by verifyBag and not cleared again; main turns it into the exit code, so the other checks
// still run after a difference.
bool g_failed = false;
bool g_oneTagBuilt = false;  // read back once at the end: the runner calls a benchmark
uint32_t g_lastInsert = 0;  // several times, each over a new file

// Opens the bag afresh and compares it with what was written: no fault or unused page, the tags
// in order, each tag's key count and its leaf entries in key order against the keys given.
void verifyBag(const std::string& path, const std::vector<std::pair<std::string, const xb::CdxKeySet*>>& want,
               const char* when) {
    std::vector<std::string> faults, leaks;
    std::vector<xb::CdxTagEntries> entries;
    uint64_t keys = 0;
    try {
        const xb::CdxBag bag = xb::CdxBag::open(path, true);
        faults = bag.check(&leaks, &entries);
        for (const std::string& l : leaks) faults.push_back("unused page: " + l);
        const std::vector<xb::CdxTagInfo> tags = bag.tags();
        if (tags.size() != want.size() || entries.size() != want.size())
            faults.push_back(std::to_string(tags.size()) + " tags, " + std::to_string(want.size()) + " written");
        // Bounded by all three sizes: a wrong number of tags has been noted above, and the tags
        // present on both sides are still compared.
        for (std::size_t i = 0; i < want.size() && i < tags.size() && i < entries.size(); ++i) {
            const auto& [name, set] = want[i];
            if (tags[i].name != name)
                faults.push_back("tag " + std::to_string(i + 1) + " is " + tags[i].name + ", not " + name);
            const uint64_t n = bag.cursor(tags[i].name).keyCount();
            keys += n;
            if (n != set->size())
                faults.push_back(name + ": " + std::to_string(n) + " keys, " + std::to_string(set->size()) +
                                 " written");
            // Holds positions in the set as it was filled, not record numbers; set->key(order[j])
            // is the key expected as entry j of the leaves.
            const std::vector<uint32_t> order = set->sortedOrder();
            const xb::CdxKeySet& got = entries[i].keys;
            // Starts at 1 when the sizes differ, so that a bag that merely lacks its last entries
            // is still reported. The loop compares by position: with A, B, C written and B, C
            // read, bad ends at 3 (1 for the size, 2 for the shifted entries).
            std::size_t bad = got.size() == order.size() ? 0 : 1;
            for (std::size_t j = 0; j < order.size() && j < got.size(); ++j)
                bad += got.key(j) != set->key(order[j]) || got.recno(j) != set->recno(order[j]);
            if (bad) faults.push_back(name + ": " + std::to_string(bad) + " entries differ from the keys written");
        }
    } catch (const std::exception& e) {
        // A bag that cannot be opened or read counts as one more fault, so the program goes on to
        // the next check.
        faults.push_back(std::string("cannot read the bag: ") + e.what());
    }
    if (faults.empty()) {
        std::printf("%s: verified, %zu tags, %llu keys, bag check sound\n", when, want.size(),
                    (unsigned long long)keys);
        return;
    }
    g_failed = true;
    std::fprintf(stderr, "%s: VERIFICATION FAILED: %zu faults\n", when, faults.size());
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
}

// Takes i from 0 to 23, one character for each of the 24 tags: 0 gives CAVEMAINX1, 9 gives
// CAVEMAINXA and 23 gives CAVEMAINXP, as the letter O is left out.
std::string caveTagName(std::size_t i) { return std::string("CAVEMAINX") + "123456789ABCDEFGHIJKLMNP"[i]; }

void BM_BulkBuild24Tags(benchmark::State& state) {
    // Fetched before the loop, so that making the keys is not timed.
    const auto& sets = caveKeys();
    const std::string path = tempFile("CAVEMAIN.CDX");
    for (auto _ : state) {
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        for (size_t i = 0; i < sets.size(); ++i) {
            const int len = kCaveKeyLens[i];
            // Length and type follow the same rule as in caveKeys: 0 stands for an 8-byte key of
            // type N. The two must agree, since the key set was made with that width.
            bag.createTag(caveTagName(i), "KEY", "!DELETED()", len ? len : 8, len ? 'C' : 'N', false, sets[i]);
        }
    }
    state.counters["MB"] = double(fs::file_size(path)) / 1e6;
    state.counters["keys"] = double(sets.size() * kRecords);
    std::vector<std::pair<std::string, const xb::CdxKeySet*>> want;
    for (std::size_t i = 0; i < sets.size(); ++i) want.emplace_back(caveTagName(i), &sets[i]);
    verifyBag(path, want, "24-tag bulk build");
}
// With a fixed count the runner has no need to call the function again to find one, so the check
// after the loop runs once for the three builds.
BENCHMARK(BM_BulkBuild24Tags)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulkBuildOneTag60(benchmark::State& state) {
    const auto& ks = caveKeys()[0];
    const std::string path = tempFile("ONE.CDX");
    for (auto _ : state) {
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        bag.createTag("T", "KEY", "", 60, 'C', false, ks);
    }
    g_oneTagBuilt = true;
}
BENCHMARK(BM_BulkBuildOneTag60)->Unit(benchmark::kMillisecond);

// The 50-byte name tag, opened shared (version check per seek) or exclusive.
xb::CdxBag& nameBag(xb::CdxShare share) {
    // The bag that create returns is gone at the end of its statement, before the file is verified
    // and opened again below.
    static const std::string path = [] {
        const std::string p = tempFile("NAMES.CDX");
        xb::CdxBag::create(p).createTag("NAME", "upper(caname)", "", 50, 'C', false, caveKeys()[3]);
        verifyBag(p, {{"NAME", &caveKeys()[3]}}, "name tag");
        return p;
    }();
    // Both handles are opened on the first call, whichever share is asked for, and are kept, so
    // opening is not part of the timed loops.
    static xb::CdxBag shared = xb::CdxBag::open(path);
    static xb::CdxBag exclusive = xb::CdxBag::open(path, false, xb::CdxShare::Exclusive);
    return share == xb::CdxShare::Shared ? shared : exclusive;
}

void randomSeeks(benchmark::State& state, xb::CdxShare share) {
    auto cur = nameBag(share).cursor("NAME");
    const auto& ks = caveKeys()[3];
    std::mt19937 rng(5);
    std::vector<uint32_t> picks(kRecords);
    // Drawn before the timing, and from a fixed seed, so the shared and the exclusive run look up
    // the same keys in the same order.
    for (auto& p : picks) p = uint32_t(rng() % kRecords);
    cur.first();  // warm the cache once
    for (bool on = true; on; on = cur.next()) {}
    size_t found = 0;
    for (auto _ : state) {
        for (uint32_t p : picks) found += cur.seek(ks.key(p));
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
    // The rate flag multiplies by the iterations and divides by the time, and kInvert turns that
    // into seconds per seek: 200 ms for one iteration of 100,000 seeks shows as 2 microseconds.
    state.counters["per_seek"] = benchmark::Counter(
        double(kRecords), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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
    // n has grown over all the iterations, so it is not multiplied by their number as in
    // randomSeeks.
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
    // The runner may call this several times. The bag is built anew and rng and rec start over, so
    // the file left at the end matches the last call alone.
    const std::string path = tempFile("INSERT.CDX");
    xb::CdxBag::create(path).createTag("NAME", "upper(caname)", "", 50, 'C', false, caveKeys()[3]);
    auto bag = xb::CdxBag::open(path);
    std::mt19937 rng(9);
    uint32_t rec = kRecords;
    // Drawing the key is part of the time measured. verifyInserts relies on one nameKey call of
    // length 50 per record number.
    for (auto _ : state) bag.insert("NAME", nameKey(rng, 50), ++rec);
    state.SetItemsProcessed(int64_t(state.iterations()));
    g_lastInsert = rec;
}

// The bag of the last run of BM_InsertShared: the build's keys and the same draws again.
void verifyInserts() {
    xb::CdxKeySet all(50);
    const xb::CdxKeySet& built = caveKeys()[3];
    all.reserve(built.size() + (g_lastInsert - kRecords));
    for (std::size_t i = 0; i < built.size(); ++i) all.add(built.key(i), built.recno(i));
    // Same seed and length as in BM_InsertShared, so the draws repeat: with g_lastInsert at
    // 100003, three keys are added for records 100001 to 100003.
    std::mt19937 again(9);
    for (uint32_t r = kRecords + 1; r <= g_lastInsert; ++r) all.add(nameKey(again, 50), r);
    verifyBag(tempFile("INSERT.CDX"), {{"NAME", &all}}, "single inserts");
}
BENCHMARK(BM_InsertShared)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line may leave a benchmark out; the two conditions keep a bag that
    // was not written from being reported as a fault.
    if (g_oneTagBuilt) verifyBag(tempFile("ONE.CDX"), {{"T", &caveKeys()[0]}}, "one-tag bulk build");
    if (g_lastInsert) verifyInserts();
    // Comes after the last check, as the checks read the files. The name serves just to find the
    // folder.
    fs::remove_all(fs::path(tempFile("ONE.CDX")).parent_path());
    if (g_failed) std::fprintf(stderr, "a bag read back differs from what was written\n");
    return g_failed ? 1 : 0;
}
