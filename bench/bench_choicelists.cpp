// links: kv_tables kv_fts kv_cavefolder
// The four choice lists of codes in use as the cave table window fills them after a first run: the
// country table filled from data/countries_template.txt (the French names), the coordinate systems
// from data/corsys_template.txt, entrance types and perspectives as the table definitions make them
// (empty), every table indexed. Times the first fill and then repeated fills of all four lists.
//   build/benchmarks/bench_choicelists [--data=FOLDER] [google benchmark flags]
// The goal is under 5 ms for the four lists. Afterwards the tables are read back (their record
// counts against the templates, the coordinate systems field by field) and every list is compared
// with the active template rows in code order, texts padded as the tables hold them; a difference
// makes the program fail.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tables/choicelists.h"
#include "tables/tool/cavefolder.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

std::string dataFolder = std::filesystem::path(__FILE__).parent_path().parent_path().string() + "/data/";

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The rows of a template text: "|"-separated fields, blanks around them dropped, "#" lines and
// blank lines skipped. UTF-8 as in the file.
std::vector<std::vector<std::string>> templateRows(const std::string& name, std::size_t fields) {
    std::ifstream in(dataFolder + name);
    if (!in) {
        std::fprintf(stderr, "%s%s cannot be read\n", dataFolder.c_str(), name.c_str());
        std::exit(1);
    }
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t from = 0;
        for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
            f.push_back(trim(line.substr(from, bar - from)));
        f.push_back(trim(line.substr(from)));
        if (f.size() != fields) {
            std::fprintf(stderr, "%s: %zu fields in \"%s\"\n", name.c_str(), f.size(), line.c_str());
            std::exit(1);
        }
        rows.push_back(std::move(f));
    }
    return rows;
}

// What a list must hold: the active rows in code order.
struct Expected {
    std::string code;  // as the index orders it: the stored bytes
    std::pair<QString, QString> pair;
};

kv::ChoiceList inCodeOrder(std::vector<Expected> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const Expected& a, const Expected& b) { return a.code < b.code; });
    kv::ChoiceList out;
    for (Expected& e : rows) out.push_back(std::move(e.pair));
    return out;
}

QString padded(const std::string& utf8, int width) { return QString::fromStdString(utf8).leftJustified(width); }

struct Lists {
    kv::ChoiceList countries, entranceTypes, coordinateSystems, perspectives;
};

Lists fillAll() {
    return {kv::activeCountries(), kv::activeEntranceTypes(), kv::activeCoordinateSystems(), kv::activePerspectives()};
}

kv::ChoiceList wantCountries, wantCoordinateSystems;
std::size_t countryRows = 0, corsysRows = 0;
std::vector<std::vector<std::string>> corsysTemplate;

// The first run's country and coordinate-system tables, with their template rows, all indexed.
void makeTables(const QString& folder) {
    kvtest::CaveFolder what;
    what.caveTable = false;
    kvtest::CodeTables& codes = what.codes.emplace(kvtest::CodeTables{{}, {}, {}, {}});
    std::vector<Expected> countries, systems;
    for (const auto& r : templateRows("countries_template.txt", 4)) {
        codes.countries.push_back({r[0], r[2]});
        const QString code = padded(r[0], 2);
        countries.push_back({code.toStdString(), {code + " - " + padded(r[2], 60), code}});
        ++countryRows;
    }
    corsysTemplate = templateRows("corsys_template.txt", 6);
    for (const auto& r : corsysTemplate) {
        codes.coordinateSystems.push_back(
            {r[0], r[1], r[3] == "T", {{"CSDESCUK", r[2]}, {"CSCONVCDE", r[4]}}, {{"CSINDEX", std::stod(r[5])}}});
        if (r[3] != "T") systems.push_back({padded(r[0], 15).toStdString(), {padded(r[1], 45), padded(r[0], 15)}});
        ++corsysRows;
    }
    wantCountries = inCodeOrder(countries);
    wantCoordinateSystems = inCodeOrder(systems);
    kvtest::orExit(kvtest::writeCaveFolder(folder, what));
}

bool verify(const std::string& folder, const Lists& lists) {
    std::vector<std::string> faults;
    const std::pair<const char*, std::size_t> tables[] = {
        {"COUNTRIES", countryRows}, {"CORSYS", corsysRows}, {"TYPEENTR", 0}, {"PERSPECT", 0}};
    for (const auto& [name, rows] : tables) {
        xb::Table t(folder + name, {xb::OpenMode::Shared, true});
        if (!t.used()) faults.push_back(std::string(name) + ": cannot open: " + t.errorMessage());
        else if (t.recCount() != rows)
            faults.push_back(std::string(name) + ": " + std::to_string(t.recCount()) + " records, " +
                             std::to_string(rows) + " in the template");
        if (!std::filesystem::exists(xb::resolvePath(folder + name + ".CDX")))
            faults.push_back(std::string(name) + ": no index file");
    }
    // The coordinate systems' fields the lists do not show, in record order.
    xb::Table corsys(folder + "CORSYS", {xb::OpenMode::Shared, true});
    for (uint32_t r = 1; corsys.used() && r <= corsys.recCount() && r <= corsysTemplate.size(); ++r) {
        const auto& want = corsysTemplate[r - 1];
        const auto text = [&](const char* f) {
            return xb::cp1252ToUtf8(std::string(xb::trimRight(corsys.getString(f))));
        };
        if (!corsys.goTo(r) || text("CSCODE") != want[0] || text("CSDESCUK") != want[2] ||
            corsys.getLogical("CSDEACT") != (want[3] == "T") || text("CSCONVCDE") != want[4] ||
            corsys.getNumber("CSINDEX") != std::stod(want[5]))
            faults.push_back("CORSYS: record " + std::to_string(r) + " is not template row " + want[0]);
    }
    const auto compare = [&](const char* what, const kv::ChoiceList& got, const kv::ChoiceList& want) {
        if (got == want) return;
        std::size_t i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
        faults.push_back(std::string(what) + ": " + std::to_string(got.size()) + " entries, " +
                         std::to_string(want.size()) + " expected, first difference at entry " + std::to_string(i + 1) +
                         (i < got.size() ? ": \"" + got[i].first.toStdString() + "\"" : std::string()));
    };
    compare("countries", lists.countries, wantCountries);
    compare("coordinate systems", lists.coordinateSystems, wantCoordinateSystems);
    compare("entrance types", lists.entranceTypes, {});
    compare("perspectives", lists.perspectives, {});
    if (faults.empty()) {
        std::printf(
            "verified: %zu countries and %zu of %zu coordinate systems active, in code order with their padded "
            "texts; entrance types and perspectives empty; record counts, the systems' other fields and index files as "
            "made\n",
            lists.countries.size(), lists.coordinateSystems.size(), corsysRows);
        return true;
    }
    std::fprintf(stderr, "VERIFICATION FAILED: %zu faults\n", faults.size());
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    return false;
}

std::vector<double> fillMs;

void BM_FourLists(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Lists lists = fillAll();
        fillMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(lists);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0) dataFolder = std::string(argv[i] + 7) + "/";
        else rest.push_back(argv[i]);
    }
    int restc = int(rest.size());
    QCoreApplication app(restc, rest.data());
    benchmark::Initialize(&restc, rest.data());

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    xb::settings().defaultFolder = folder.toStdString();
    const auto made = std::chrono::steady_clock::now();
    makeTables(folder);
    std::printf("tables made from %s: %zu countries, %zu coordinate systems in %.1f ms\n", dataFolder.c_str(),
                countryRows, corsysRows,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count());

    auto start = std::chrono::steady_clock::now();
    const Lists first = fillAll();
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    benchmark::RegisterBenchmark("choicelists/four", BM_FourLists)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double sum = 0, worst = firstMs;
    for (double ms : fillMs) {
        sum += ms;
        worst = std::max(worst, ms);
    }
    const double mean = fillMs.empty() ? firstMs : sum / double(fillMs.size());
    std::printf(
        "four lists: first fill %.2f ms, then %.2f ms on average over %zu fills, slowest %.2f ms (goal 5 ms: %s)\n",
        firstMs, mean, fillMs.size(), worst, worst < 5.0 ? "met" : "MISSED");
    const bool sound = verify(folder.toStdString(), first) && verify(folder.toStdString(), fillAll());
    return sound ? 0 : 1;
}
