// links: kv_xbase
// Orders through the table on 100,000 cave records shaped as in bench_xbase_records: building the
// program's 24 tags (key evaluation, sort, write), random seeks in CAVEMAINX4, a full pass through
// CAVEMAINX1 and two filtered passes in record order (one filter keeps nothing, one 5 %).
// Exclusive handles are what the re-index and the one-time runs use; the shared figures are what
// the windows see. Two figures are whole processes
// (xbtool beside this program): the first attach and seek of a fresh process, on this bag and on
// a 10-record table with the same tags, and the full check of the bag (checkcdx).
// After each build the bag is read back (checked against the table, each tag's key count against
// the records its FOR lets through); a difference makes the program fail.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "bench/xbase_caves.h"
#include "tests/platform/xbase/structures.h"
#include "xbase/codec.h"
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

bool g_failed = false;

// Reads the bag back: the full check of every tag against the table, then each tag's key count
// against the records its FOR condition lets through (counted once per condition text).
void verifyTags(const char* when) {
    std::vector<std::string> faults;
    xb::Table t(tablePath(), {xb::OpenMode::Exclusive, true});
    if (!t.used() || !t.setIndex("CAVEMAIN")) {
        faults.push_back("cannot open the table with its bag: " + t.errorMessage());
    } else {
        faults = t.checkIndexes();
        const std::size_t wantTags = xbtest::programTags("CAVEMAIN").size();
        if (std::size_t(t.orderCount()) != wantTags)
            faults.push_back(std::to_string(t.orderCount()) + " tags, " + std::to_string(wantTags) + " built");
        std::map<std::string, uint64_t> passing;
        for (int o = 1; o <= t.orderCount(); ++o) {
            const xb::OrderInfo info = t.orderInfo(o);
            if (!passing.count(info.forExpr)) {
                t.setOrder(0);
                uint64_t n = 0;
                for (uint32_t r = 1; r <= t.recCount(); ++r) {
                    t.goTo(r);
                    n += info.forExpr.empty() || t.eval(info.forExpr).log;
                }
                passing[info.forExpr] = n;
            }
            t.setOrder(o);
            const uint64_t keys = t.orderCursor()->keyCount();
            if (keys != passing[info.forExpr])
                faults.push_back(info.tag + ": " + std::to_string(keys) + " keys, " +
                                 std::to_string(passing[info.forExpr]) + " records pass its FOR");
        }
    }
    if (faults.empty()) {
        std::printf("%s: verified, %d tags sound, each with one key per record passing its FOR (%u records)\n", when,
                    t.orderCount(), t.recCount());
        return;
    }
    g_failed = true;
    std::fprintf(stderr, "%s: VERIFICATION FAILED: %zu faults\n", when, faults.size());
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
}

// As the re-index does it: one tag at a time.
void BM_BuildTagsOneByOne(benchmark::State& state) {
    makeTable();
    for (auto _ : state) {
        std::filesystem::remove(bagPath());
        xb::Table t(tablePath(), {xb::OpenMode::Exclusive});
        for (const xb::TagSpec& spec : xbtest::programTags("CAVEMAIN")) t.createTag("CAVEMAIN", spec);
    }
    verifyTags("after building the tags one by one");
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
    verifyTags("after building the 24 tags");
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
    for (uint32_t i = 0; i < kRecords; ++i)
        values.push_back(xb::Value::character(xb::upper(xbbench::caveName(rng() % kRecords + 1))));
    uint64_t hits = 0;
    for (auto _ : state)
        for (const xb::Value& v : values) hits += t.seek(v);
    if (hits != uint64_t(state.iterations()) * kRecords) state.SkipWithError("a seek failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

// ---- whole processes --------------------------------------------------------------------------

std::string xbtoolPath() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) throw xb::Error("cannot find this program");
    std::string self(buf, std::size_t(n));
    return self.substr(0, self.rfind('/')) + "/../tools/xbtool";
}

// Runs xbtool with args, returns what it printed; a failure ends the benchmark.
std::string runTool(const std::vector<std::string>& args, int wantExit = 0) {
    int fds[2];
    if (::pipe(fds) != 0) throw xb::Error("pipe");
    const std::string tool = xbtoolPath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(r));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != wantExit) throw xb::Error("xbtool " + args[0] + " failed: " + out);
    return out;
}

std::string smallTablePath() { return benchFolder() + "/SMALL/CAVEMAIN.DBF"; }

void prepareSmall() {
    if (std::filesystem::exists(smallTablePath())) return;
    std::filesystem::create_directories(benchFolder() + "/SMALL");
    xb::Table::create(smallTablePath(), xbtest::caveMainFields());
    xb::Table t(smallTablePath(), {xb::OpenMode::Exclusive});
    if (!t.used()) throw xb::Error(t.errorMessage());
    xbbench::appendCaves(t, 10);
    t.createTags("CAVEMAIN", xbtest::programTags("CAVEMAIN"));
}

// A fresh process opens the table, attaches the bag and seeks one cave by name (warm cache).
void attachAndSeek(benchmark::State& state, const std::string& table, uint32_t recno) {
    const std::string name = xb::cp1252ToUtf8(xb::upper(xbbench::caveName(recno)));
    runTool({"seek", table, "CAVEMAINX4", name});  // warms the page cache
    for (auto _ : state) {
        const std::string out = runTool({"seek", table, "CAVEMAINX4", name});
        if (std::stoul(out) != recno) state.SkipWithError("the seek found another record");
    }
}

void BM_FreshProcessAttachSeek(benchmark::State& state) {
    prepare();
    attachAndSeek(state, tablePath(), 76543);
}

void BM_FreshProcessAttachSeek10Records(benchmark::State& state) {
    prepareSmall();
    attachAndSeek(state, smallTablePath(), 7);
}

// The full check of the 24-tag bag against the table, as a whole process.
void BM_CheckCdx(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        const std::string out = runTool({"checkcdx", tablePath()});
        if (out.find("24 tags ok") == std::string::npos) state.SkipWithError(("checkcdx: " + out).c_str());
    }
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

// The old filter keeps no record: it measures rejection only. The new one keeps 5 % of the caves
// (a depth of 475 m or more: 50 of every 1,000 records) and so also the records it lets through.
constexpr const char* kRejectAll = "CACYCODE = \"FR\" .AND. CADEPTH >= 100 .AND. Upper(CANAME) = \"GROTTE 1\"";
constexpr const char* kKeep5Percent = "CACYCODE = \"FR\" .AND. CADEPTH >= 475 .AND. Upper(CANAME) = \"GROTTE N\"";

void filteredPass(benchmark::State& state, xb::OpenMode mode, const char* filter, uint64_t expected) {
    prepare();
    xb::Table t(tablePath(), {mode, true});
    t.setFilter(filter);
    uint64_t n = 0;
    for (auto _ : state)
        for (t.goTop(); !t.eof(); t.skip()) ++n;
    const uint64_t selected = state.iterations() ? n / uint64_t(state.iterations()) : 0;
    if (selected != expected) state.SkipWithError(("the filter kept " + std::to_string(selected) + " records").c_str());
    state.counters["selected"] = double(selected);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_FilteredPassExclusive(benchmark::State& state) { filteredPass(state, xb::OpenMode::Exclusive, kRejectAll, 0); }
void BM_FilteredPassShared(benchmark::State& state) { filteredPass(state, xb::OpenMode::Shared, kRejectAll, 0); }
void BM_FilteredPass5PercentExclusive(benchmark::State& state) {
    filteredPass(state, xb::OpenMode::Exclusive, kKeep5Percent, kRecords / 20);
}
void BM_FilteredPass5PercentShared(benchmark::State& state) {
    filteredPass(state, xb::OpenMode::Shared, kKeep5Percent, kRecords / 20);
}

}  // namespace

BENCHMARK(BM_BuildAll24Tags)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BuildTagsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_AttachBag)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshProcessAttachSeek)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshProcessAttachSeek10Records)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckCdx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SeekX4Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekX4Shared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassX1Exclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassX1Shared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPassExclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPassShared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPass5PercentExclusive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilteredPass5PercentShared)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchFolder());
    if (g_failed) std::fprintf(stderr, "the tags read back differ from what was built\n");
    return g_failed ? 1 : 0;
}
