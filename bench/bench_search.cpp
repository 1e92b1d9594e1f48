// links: kv_common kv_tables kv_fts kv_cavefolder
// The cave server's full-text search over 100,000 caves of realistic text: the rebuild through
// S_BUILD, and searches through S_FIND, each candidate verified against its record.
//   build/benchmarks/bench_search [--caves=N] [google benchmark flags]
// The cave texts are those of bench_fts.cpp (its generator is compiled in here), each split at its
// "~" into the 32 fields of the cave key. Afterwards the table and the index are read back: the
// record count, sample records field by field, and searches for their name and number, which must
// find them; a difference makes the program fail.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

#define main bench_fts_main
#include "bench_fts.cpp"
#undef main

#include "tables/definitions.h"
#include "tables/servers.h"
#include "tables/tool/cavefolder.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace search_bench {

int caves = 100000;
QString folder;
std::size_t textBytes = 0;
std::map<int, std::string> samples;  // generated texts of a few records, to read back

// CAVEMAIN.DBF with one record per generated text, its pieces in the key fields; not re-indexed,
// the searches need no tag.
void makeTable() {
    CaveTexts gen(20240601);
    kvtest::CaveFolder what;
    what.links = false;
    what.reindex = false;
    what.made = caves;
    std::vector<std::string*> pieces;  // each piece's field in the one cave the builder fills
    what.make = [&](int i, kvtest::Cave& c) {
        if (pieces.empty())
            for (const QString& f : CAVEMAINSRV::keyFields())
                pieces.push_back(f == u"CANAME" ? &c.name : f == u"CANUMBER" ? &c.number : &c.texts[f.toStdString()]);
        const std::string text = gen.next(i);
        // Stored as Windows-1252: a byte per character.
        textBytes += std::size_t(std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; }));
        if (i == 1 || i == caves / 2 || i == caves) samples[i] = xb::utf8ToCp1252(text);
        std::size_t from = 0;
        for (std::string* piece : pieces) {
            const std::size_t to = std::min(text.find('~', from), text.size());
            piece->assign(text, from, to - from);
            from = to + 1;
        }
    };
    kvtest::orExit(kvtest::writeCaveFolder(folder, what));
}

void BM_Rebuild(benchmark::State& state) {
    CAVEMAINSRV srv;
    if (!srv.USED()) std::abort();
    for (auto _ : state)
        if (!srv.S_BUILD()) std::abort();
}

// The rebuild's own part: every record read and its key text made, without the engine.
void BM_KeyTexts(benchmark::State& state) {
    CAVEMAINSRV srv;
    std::string image;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const uint32_t n = srv.table().recCount();
        for (uint32_t r = 1; r <= n; ++r) {
            srv.table().readRecord(r, image);
            const xb::RecordView v{&srv.table().layout(), image.data(), r, srv.table().memoReader()};
            bytes += std::size_t(srv.S_BLOCK(srv, v).size());
        }
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_Find(benchmark::State& state, const QString& words) {
    CAVEMAINSRV srv;
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto found = srv.S_FIND(words);
        if (!found) std::abort();
        hits = found->size();
    }
    state.counters["hits"] = double(hits);
}

// The table as written (sample records field by field: each piece of the text cut to its field)
// and the index built from it (a search for a sample's name and number finds it).
bool verify() {
    std::vector<std::string> faults;
    CAVEMAINSRV srv;
    xb::Table& t = srv.table();
    if (t.recCount() != uint32_t(caves))
        faults.push_back(std::to_string(t.recCount()) + " records, " + std::to_string(caves) + " written");
    std::vector<std::size_t> pos;
    for (const QString& f : CAVEMAINSRV::keyFields()) pos.push_back(t.fieldPos(f.toStdString()));
    for (const auto& [i, text] : samples) {
        const std::string at = "record " + std::to_string(i);
        if (!t.goTo(uint32_t(i))) {
            faults.push_back(at + " missing");
            continue;
        }
        if (t.getNumber("CAINTKEY") != i) faults.push_back(at + ": CAINTKEY");
        std::size_t from = 0;
        for (std::size_t k = 0; k < pos.size(); ++k) {
            const std::size_t to = std::min(text.find('~', from), text.size());
            std::string piece = text.substr(from, to - from);
            from = to + 1;
            if (t.fieldType(pos[k]) == 'C' && piece.size() > std::size_t(t.fieldWidth(pos[k])))
                piece.resize(std::size_t(t.fieldWidth(pos[k])));
            if (std::string(xb::trimRight(t.getString(pos[k]))) != std::string(xb::trimRight(piece)))
                faults.push_back(at + ": " + CAVEMAINSRV::keyFields()[int(k)].toStdString());
        }
        const std::string words = std::string(xb::trimRight(t.getString("CANAME"))) + " " +
                                  std::string(xb::trimRight(t.getString("CANUMBER")));
        const auto found = srv.S_FIND(QString::fromStdString(xb::cp1252ToUtf8(words)));
        if (!found || std::find(found->begin(), found->end(), i) == found->end())
            faults.push_back(at + ": a search for \"" + xb::cp1252ToUtf8(words) + "\" does not find it");
    }
    if (faults.empty()) {
        std::printf("verified: %d records, %zu sample records field by field, each found by its name and number\n",
                    caves, samples.size());
        return true;
    }
    std::fprintf(stderr, "VERIFICATION FAILED: %zu faults\n", faults.size());
    for (std::size_t i = 0; i < faults.size() && i < 8; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
    return false;
}

}  // namespace search_bench

int main(int argc, char** argv) {
    using namespace search_bench;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = dir.path() + u'/';
    xb::settings().defaultFolder = QFile::encodeName(dir.path()).toStdString();
    const auto t0 = std::chrono::steady_clock::now();
    makeTable();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%d caves, %.1f MB of key text (table written in %.1f s)\n", caves, double(textBytes) / 1e6,
                std::chrono::duration<double>(t1 - t0).count());
    {
        CAVEMAINSRV srv;
        if (!srv.S_BUILD()) std::abort();
    }
    benchmark::RegisterBenchmark("S_BUILD", BM_Rebuild)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("key_texts", BM_KeyTexts)->Iterations(3)->Unit(benchmark::kMillisecond);
    for (const char* w : {"MORO", "SALA", "SOBA", "LA", "QX", "ÑA", "CUEVA AGUA VIENTO", "RIVIÈRE SIPHON AMONT",
                          "CUEVA DE LAS SALAS"}) {
        const QString words = QString::fromUtf8(w);
        benchmark::RegisterBenchmark(("S_FIND/" + std::string(w)).c_str(), [words](benchmark::State& s) {
            BM_Find(s, words);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return verify() ? 0 : 1;
}
