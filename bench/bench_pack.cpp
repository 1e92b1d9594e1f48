// links: kv_tables kv_xbase kv_test_caves
// The pack of the made-up cave table (100,000 caves with memo texts, every 100th marked deleted)
// and of one link table, each beside its anchor: a copy of the same files synced to the disk, the
// least that any rewrite a crash cannot spoil costs. Then the pack of each once packed, when it
// has nothing to remove. Every pack works on a fresh copy of the files.
//   build/benchmarks/bench_pack [--caves=N] [--links=N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/tool/cavefolder.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int caves = 100000;
int links = 100000;
std::string folder;
std::map<std::string, double> seconds;  // median of each benchmark

std::vector<std::string> filesOf(const std::string& table) {
    std::vector<std::string> out{table + ".DBF"};
    if (std::filesystem::exists(folder + table + ".FPT")) out.push_back(table + ".FPT");
    return out;
}

// The table's files under the name WORK, untimed.
void freshCopy(const std::string& table) {
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) std::filesystem::remove(folder + "WORK" + ext);
    for (const std::string& f : filesOf(table)) {
        const std::string to = folder + "WORK" + f.substr(f.size() - 4);
        std::filesystem::copy_file(folder + f, to);
        // On the disk, as a table that has been in use is: the pack's own sync of it then costs nothing.
        const int fd = ::open(to.c_str(), O_RDONLY);
        if (fd < 0 || ::fdatasync(fd) != 0) std::exit(2);
        ::close(fd);
    }
}

void syncedCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) std::exit(2);
    std::vector<char> buf(1 << 20);
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
        if (::write(out, buf.data(), std::size_t(n)) != n) std::exit(2);
    if (::fdatasync(out) != 0) std::exit(2);
    ::close(in);
    ::close(out);
}

// The kept records' values, memo texts included, in record order: what a pack must give back.
std::pair<uint32_t, std::uint64_t> keptValues(xb::Table& t) {
    uint32_t kept = 0;
    std::uint64_t h = 1469598103934665603ull;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (t.deleted()) continue;
        ++kept;
        for (std::size_t f = 1; f <= t.fieldCount(); ++f)
            for (const unsigned char c : t.getString(f) + '\x1f') h = (h ^ c) * 1099511628211ull;
    }
    return {kept, h};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_Pack(benchmark::State& state, std::string name, std::string table, bool packedBefore) {
    std::vector<double> runs;
    for (auto _ : state) {
        freshCopy(table);
        xb::Table t("WORK", {xb::OpenMode::Exclusive});
        if (!t.used()) {
            state.SkipWithError(t.errorMessage().c_str());
            break;
        }
        if (packedBefore) t.pack();
        const uint32_t before = t.recCount();
        const auto values = keptValues(t);
        auto start = std::chrono::steady_clock::now();
        t.pack();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        runs.push_back(s);
        state.counters["removed"] = double(before - t.recCount());
        if (t.recCount() != values.first || keptValues(t) != values) {
            state.SkipWithError("the packed table does not read back as the kept records");
            break;
        }
    }
    seconds[name] = median(runs);
}

void BM_SyncedCopy(benchmark::State& state, std::string name, std::string table) {
    std::vector<double> runs;
    for (auto _ : state) {
        for (const std::string& f : filesOf(table)) std::filesystem::remove(folder + "COPY" + f.substr(f.size() - 4));
        auto start = std::chrono::steady_clock::now();
        for (const std::string& f : filesOf(table)) syncedCopy(folder + f, folder + "COPY" + f.substr(f.size() - 4));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        runs.push_back(s);
    }
    seconds[name] = median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    // Our own options out, the rest to the benchmark library.
    const std::pair<std::string_view, int*> options[] = {{"--caves=", &caves}, {"--links=", &links}};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto own = std::find_if(std::begin(options), std::end(options),
                                      [&](const auto& o) { return arg.substr(0, o.first.size()) == o.first; });
        if (own == std::end(options)) rest.push_back(argv[i]);
        else *own->second = std::atoi(argv[i] + own->first.size());
    }
    int restc = int(rest.size());
    QCoreApplication app(restc, rest.data());
    benchmark::Initialize(&restc, rest.data());
    QTemporaryDir dir;
    folder = dir.path().toStdString() + "/";
    xb::settings().defaultFolder = folder;
    kvtest::orExit(kvtest::writeMadeUpFolder(dir.path() + QLatin1Char('/'), caves, links));
    struct Pair {
        const char* what;
        const char* table;
    };
    const Pair pairs[] = {{"Caves", "CAVEMAIN"}, {"Links", "CAVEIMAG"}};
    for (const Pair& p : pairs) {
        const std::string w = p.what;
        const std::string names[] = {"BM_Pack" + w, "BM_SyncedCopy" + w, "BM_Pack" + w + "NothingToRemove"};
        for (benchmark::internal::Benchmark* b :
             {benchmark::RegisterBenchmark(names[0].c_str(), BM_Pack, names[0], std::string(p.table), false),
              benchmark::RegisterBenchmark(names[1].c_str(), BM_SyncedCopy, names[1], std::string(p.table)),
              benchmark::RegisterBenchmark(names[2].c_str(), BM_Pack, names[2], std::string(p.table), true)})
            b->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Pair& p : pairs) {
        const std::string w = p.what;
        const double pack = seconds["BM_Pack" + w], copy = seconds["BM_SyncedCopy" + w],
                     none = seconds["BM_Pack" + w + "NothingToRemove"];
        if (copy > 0)
            std::printf("BM_Pack%s %.0f ms | BM_SyncedCopy%s %.0f ms | %.2f x; nothing to remove: %.0f ms\n", p.what,
                        pack * 1000, p.what, copy * 1000, pack / copy, none * 1000);
    }
    return 0;
}
