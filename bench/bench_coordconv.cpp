// links: kv_coordconv
// Converting 100,000 points of a mix of systems to WGS 84. Goal: under 0.5 s per 100,000.
// Run: build/benchmarks/bench_coordconv [ConvCoord.txt] (default: the program folder's copy).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "coordconv/libconv.h"

namespace {

// Set once in main, before the first load.
std::string g_file;

// A point in its own system, as Conversion takes it: x and y are whole thousandths of the unit,
// written as text. The zone is 0 for systems that have none.
struct Point {
    std::string code, x, y;
    int zone;
};

// The zone belongs to the source system, while option carries the zone wanted in the target, which
// is how points uses it. The results come back as north or latitude first, then east or longitude.
bool convert(const std::string& src, const std::string& dst, const std::string& x, const std::string& y, int zone,
             int option, std::string* lat = nullptr, std::string* lon = nullptr) {
    // The buffer sizes are repeated as 31 in the call and have to change together with these. What
    // arrives in th is not used.
    char la[31], lo[31], th[4];
    char* thp = th;
    const int ok = Conversion(src.c_str(), static_cast<int32_t>(src.size() + 1), dst.c_str(),
                              static_cast<int32_t>(dst.size() + 1), x.c_str(), static_cast<int32_t>(x.size() + 1),
                              y.c_str(), static_cast<int32_t>(y.size() + 1), zone, &thp, la, 31, lo, 31, option);
    // The results are copied only after a success, so the caller's strings stay as they were when
    // a conversion fails.
    if (ok && lat) *lat = la;
    if (ok && lon) *lon = lo;
    return ok != 0;
}

// 100,000 points spread over a square of about 20 km around a place in each system.
const std::vector<Point>& points() {
    // Built on the first call and kept. The parameter file must be loaded by then, because placing
    // the points already converts.
    static std::vector<Point> all = [] {
        struct Place {
            const char* code;
            int zone;
            double lon, lat;
        };
        const Place places[] = {
            {"LAMBERT93", 0, 5.7, 45.2},    {"LAMBERT2E", 0, 1.4, 43.0},      {"UTM_WGS84_N", 31, 2.5, 42.8},
            {"UTM_WGS84_N", 32, 8.9, 46.1}, {"UTM_ETRS89_N", 30, -4.1, 43.2}, {"UTM_ED50_N", 30, -3.6, 37.1},
            {"CH_LV95", 0, 7.6, 46.7},      {"CH_LV03", 0, 8.4, 47.1},        {"BE_LAMBERT72", 0, 5.5, 50.3},
            {"GB_NATGRID", 0, -1.9, 54.2},  {"DE_GK", 4, 11.1, 47.6},         {"AT_BMN", 31, 13.7, 47.6},
            {"CZ_SJTSK", 0, 16.7, 49.4},    {"IT_GAUSSBOAGA", 1, 10.3, 44.1}, {"NL_RD", 0, 5.9, 50.85},
            {"WGS84", 0, 20.1, 42.3},
        };
        std::vector<Point> out;
        const std::size_t n = 100000;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The 16 places take turns, which gives each of them 6,250 of the 100,000 points and
            // changes the system from one call to the next.
            const Place& p = places[i % std::size(places)];
            // The remainders run from 0 to 1999, so the offsets run from -0.1 to 0.0999 degrees.
            // For i = 1 they are 0.0919 and -0.0271, which turns 1.4 and 43.0 into the texts 1492
            // and 42973.
            const double dl = static_cast<double>((i * 7919) % 2000) / 10000.0 - 0.1;
            const double db = static_cast<double>((i * 104729) % 2000) / 10000.0 - 0.1;
            const std::string lon = std::to_string(std::llround((p.lon + dl) * 1000));
            const std::string lat = std::to_string(std::llround((p.lat + db) * 1000));
            std::string north, east;
            if (!convert("WGS84", p.code, lon, lat, 0, p.zone, &north, &east)) {
                std::fprintf(stderr, "cannot place a point in %s: %s\n", p.code,
                             coordconv::lastConversionError().c_str());
                std::exit(1);
            }
            // Conversion returns whole units with decimals but takes thousandths, so a result has
            // to be scaled before it can serve as input.
            const auto thousandths = [](const std::string& v) {
                return std::to_string(std::llround(std::stod(v) * 1000));
            };
            // East goes into x and north into y, the reverse of the order in which convert
            // returned them.
            out.push_back({p.code, thousandths(east), thousandths(north), p.zone});
        }
        return out;
    }();
    return all;
}

void load() {
    // LitFichier reports success as 0, whereas Conversion reports it as a value other than 0. The
    // length here leaves out the closing zero that convert counts.
    if (LitFichier(g_file.c_str(), static_cast<int32_t>(g_file.size())) != 0) {
        std::fprintf(stderr, "cannot read %s\n", g_file.c_str());
        std::exit(1);
    }
}

// Conversion alone, the parameter file loaded once.
void BM_Conversion100k(benchmark::State& state) {
    load();
    const auto& pts = points();
    for (auto _ : state) {
        int failed = 0;
        // Failures are added up and reported after the loop, so no error handling runs between the
        // timed calls.
        for (const Point& p : pts) failed += !convert(p.code, "WGS84", p.x, p.y, p.zone, 0);
        if (failed) state.SkipWithError("a conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}

// As COORDCONVERT does it: the parameter file read again before every point.
void BM_LitFichierAndConversion100k(benchmark::State& state) {
    const auto& pts = points();
    for (auto _ : state) {
        int failed = 0;
        for (const Point& p : pts) {
            // Reading the file is timed here on purpose. The gap between the two benchmarks is the
            // cost of 100,000 reads.
            load();
            failed += !convert(p.code, "WGS84", p.x, p.y, p.zone, 0);
        }
        if (failed) state.SkipWithError("a conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}

BENCHMARK(BM_Conversion100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LitFichierAndConversion100k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Has to run first: it takes the library's own options out of argv, so that what is left in
    // argv[1] is the file name.
    benchmark::Initialize(&argc, argv);
    g_file = argc > 1
                 ? argv[1]
                 : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "ConvCoord.txt")
                       .string();
    load();
    // What the first use of the systems costs: PROJ builds each transformation once.
    const auto t0 = std::chrono::steady_clock::now();
    // The first call of points does all the building, so this time includes the first use of each
    // system. The benchmarks then find the list ready and the transformations made.
    const std::size_t n = points().size();
    const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("parameter file %s\n%zu points in 16 systems; making them (and the transformations) took %.3f s\n",
                g_file.c_str(), n, setup);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
