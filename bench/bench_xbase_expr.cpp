// links: kv_xbase
// Expression speed, 100,000 evaluations per iteration: the grid filter, the key of the first cave tag,
// a coordinate STR() key, a numeric key, and compiling. Goals: the filter well under 40 ms per 100,000
// records, the name key a few ms.
// The argument is how many distinct records the evaluations run over: 1000 keeps them in the cache
// (what evaluating the record buffer the table just read costs), 100000 walks one 45 MB block and so
// measures the memory as much as the evaluator.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "xbase/expr.h"

namespace {

constexpr int kRecords = 100000;

// The cave fields the measured texts read, with filler where the table has others.
struct Caves {
    xb::RecordLayout layout{{{"CAINTKEY", 'N', 9},
                             {"CANAME", 'C', 50},
                             {"FILLER1", 'C', 100},
                             {"CANUMBER", 'C', 10},
                             {"CACYCODE", 'C', 2},
                             {"CAXCOORD", 'N', 12, 4},
                             {"CAYCOORD", 'N', 12, 4},
                             {"CADEPTH", 'N', 7, 1},
                             {"FILLER2", 'C', 250}}};
    std::string block;  // the records one after the other, as in the table file
    std::size_t length = layout.recordLength();

    const char* record(std::size_t i) const { return block.data() + i * length; }

    Caves() {
        const char* countries[] = {"FR", "BE", "ES", "IT"};
        const char* names[] = {"Grotte 1", "grotte de la sala", "Aven", "Gouffre Berger", "Cueva"};
        block.reserve(kRecords * length);
        for (int i = 0; i < kRecords; ++i) {
            char buf[64];
            std::string r(layout.recordLength(), ' ');
            auto put = [&](int idx, const std::string& v) {
                const xb::FieldDesc& f = layout.field(static_cast<std::size_t>(idx));
                r.replace(f.offset, v.size() < f.width ? v.size() : f.width, v);
            };
            std::snprintf(buf, sizeof buf, "%9d", i + 1);
            put(0, buf);
            put(1, names[i % 5] + std::string(" ") + std::to_string(i % 97));
            put(3, "N" + std::to_string(i));
            put(4, countries[i % 4]);
            std::snprintf(buf, sizeof buf, "%12.4f", (i % 2000) * 123.4567 - 50000);
            put(5, buf);
            std::snprintf(buf, sizeof buf, "%12.4f", (i % 3000) * 45.5 + 10000);
            put(6, buf);
            std::snprintf(buf, sizeof buf, "%7.1f", (i % 1500) * 0.7);
            put(7, buf);
            block += r;
        }
    }
};

const Caves& caves() {
    static const Caves c;
    return c;
}

// Runs f(record view) 100,000 times over the first state.range(0) records.
template <class F>
void overRecords(benchmark::State& state, F f) {
    const Caves& c = caves();
    const auto distinct = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (std::size_t done = 0; done < kRecords;) {
            for (std::size_t i = 0; i < distinct && done < kRecords; ++i, ++done)
                f(xb::RecordView{&c.layout, c.record(i), static_cast<uint32_t>(i + 1), nullptr});
        }
    }
    state.counters["ns_per_record"] =
        benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Filter100k(benchmark::State& state) {
    xb::Expr e =
        xb::Expr::compile("CACYCODE = \"FR\" .AND. CADEPTH >= 100 .AND. Upper(CANAME) = \"GROTTE 1\"", caves().layout);
    std::size_t hits = 0;
    overRecords(state, [&](const xb::RecordView& r) { hits += e.evalBool(r); });
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Filter100k)->Arg(1000)->Arg(kRecords)->Unit(benchmark::kMillisecond);

void keyBench(benchmark::State& state, const char* text) {
    xb::Expr e = xb::Expr::compile(text, caves().layout);
    std::string key;
    overRecords(state, [&](const xb::RecordView& r) {
        e.evalKey(r, key);
        benchmark::DoNotOptimize(key.data());
    });
    state.counters["key_length"] = static_cast<double>(e.length());
}

void BM_NameKey100k(benchmark::State& state) { keyBench(state, "upper(canumber)+Upper(caname)"); }
BENCHMARK(BM_NameKey100k)->Arg(1000)->Arg(kRecords)->Unit(benchmark::kMillisecond);

// The same key through the general stack machine (IIF() takes it off the shortcut for plain keys).
void BM_NameKeyMachine100k(benchmark::State& state) { keyBench(state, "IIF(.T., upper(canumber)+Upper(caname), '')"); }
BENCHMARK(BM_NameKeyMachine100k)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CoordinateKey100k(benchmark::State& state) { keyBench(state, "str(caXcoord)+str(caYcoord)"); }
BENCHMARK(BM_CoordinateKey100k)->Arg(1000)->Arg(kRecords)->Unit(benchmark::kMillisecond);

void BM_NumericKey100k(benchmark::State& state) { keyBench(state, "caintkey"); }
BENCHMARK(BM_NumericKey100k)->Arg(1000)->Arg(kRecords)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state) {
    const Caves& c = caves();
    for (auto _ : state) {
        xb::Expr e = xb::Expr::compile(
            "CaCyCode='BE' .AND. CaNumber='X' .AND.CAXCOORD<=12.5.AND.Upper(CANAME)='GROTTE' .AND. CADEPTH>=100",
            c.layout);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
