// links: kv_import kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets
// The text conversion run over 100,000 lines of 12 zones (one of them a memo of about 200
// characters), into ImportTmp.DBF, with a sink that keeps the lines as the log window does:
//   BM_TextConversion      both passes, the table written and renamed into place
//   BM_XbtoolAppendBaseline `xbtool append` of the same rows as TSV into a table of the same fields
// Counters: total_s, added_mb (growth of the anonymous memory during the run), ratio (the run's
// time over the baseline's, timed in the same process run), lines_after (read back; a wrong
// count fails).
//   build/benchmarks/bench_textconv [--lines=N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/texts.h"
#include "import/textconversion.h"
#include "tables/definitions.h"
#include "xbase/table.h"

namespace {

int g_lines = 100000;
kvbench::ProgramFolder* g_folder = nullptr;
double g_baseline_s = 0;

const std::vector<kv::import::TextField> kFields{
    {"CANAME", 'C', 50, 0},  {"CANUMBER", 'C', 10, 0}, {"CACYCODE", 'C', 2, 0},  {"CAPROVDEP", 'C', 30, 0},
    {"CALOCAL", 'C', 50, 0}, {"CASTATUS", 'C', 1, 0},  {"CAXCOORD", 'N', 12, 4}, {"CAYCOORD", 'N', 12, 4},
    {"CAZCOORD", 'N', 9, 4}, {"CADEPTH", 'N', 7, 1},   {"CACONFID", 'L', 1, 0},  {"CADESCRIP", 'M', 10, 0}};

std::string textPath() { return QFile::encodeName(g_folder->program).toStdString() + "caves.txt"; }
std::string tsvPath() { return QFile::encodeName(g_folder->program).toStdString() + "caves.tsv"; }

// The same rows twice: delimited for the run, tab-separated for xbtool.
void makeFiles() {
    std::ofstream text(textPath(), std::ios::binary), tsv(tsvPath(), std::ios::binary);
    const std::string memo(200, 'm');
    for (int i = 1; i <= g_lines; ++i) {
        const std::string n = std::to_string(i);
        const std::string zones[] = {
            "Grotte " + n, n,       "BE",    "Namur", "Locality " + n, "X", std::to_string(150000 + i % 1000) + ".25",
            "120000.5",    "245.1", "123.4", "Y",     memo + n};
        for (int z = 0; z < 12; ++z) {
            text << zones[z] << (z < 11 ? "|" : "\r\n");
            tsv << (z == 10 ? std::string("T") : zones[z]) << (z < 11 ? "\t" : "\n");
        }
    }
}

struct NullSink : kv::import::LogSink {
    QStringList lines;
    void addLine(const QString& text, bool) override { lines << text; }
};

uint32_t recordsOf(const std::string& path) {
    xb::Table t(path, {xb::OpenMode::Shared, true});
    return t.used() ? t.recCount() : 0;
}

void BM_XbtoolAppendBaseline(benchmark::State& state) {
    char buf[4096];
    const ssize_t len = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string self(buf, std::size_t(len > 0 ? len : 0));
    const std::string tool = self.substr(0, self.rfind('/')) + "/../tools/xbtool";
    const std::string table = QFile::encodeName(g_folder->program).toStdString() + "BASE.DBF";
    std::string spec;
    for (const auto& f : kFields)
        spec += (spec.empty() ? "" : ",") + f.name + ":" + f.type + ":" + std::to_string(f.width) + ":" +
                std::to_string(f.decimals);
    for (auto _ : state) {
        const std::string cmd = "'" + tool + "' create '" + table + "' '" + spec + "' && '" + tool + "' append '" +
                                table + "' < '" + tsvPath() + "'";
        QElapsedTimer clock;
        clock.start();
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("xbtool failed");
            return;
        }
        g_baseline_s = double(clock.nsecsElapsed()) / 1e9;
        state.counters["total_s"] = g_baseline_s;
    }
    state.counters["lines_after"] = recordsOf(table);
}

void BM_TextConversion(benchmark::State& state) {
    const std::string table = QFile::encodeName(g_folder->app->GLOCTEMPDIR).toStdString() + "ImportTmp.DBF";
    for (auto _ : state) {
        const long before = kvbench::statusKiB("RssAnon:");
        long peak = before;
        kv::import::TextConversionOptions o;
        o.textFile = QFile::decodeName(textPath().c_str());
        o.tempFolder = g_folder->app->GLOCTEMPDIR;
        o.fields = kFields;
        QElapsedTimer clock;
        clock.start();
        NullSink sink;
        kv::import::TextConversion run(o);
        if (!run.check()) {
            state.SkipWithError("the check refused the file");
            return;
        }
        peak = std::max(peak, kvbench::statusKiB("RssAnon:"));
        const auto r = run.execute(sink);
        const double total = double(clock.nsecsElapsed()) / 1e9;
        peak = std::max(peak, kvbench::statusKiB("RssAnon:"));
        if (r.outcome != kv::import::TextConversionResult::Finished) {
            state.SkipWithError("the run failed");
            return;
        }
        state.counters["total_s"] = total;
        state.counters["added_mb"] = double(peak - before) / 1024.0;
        if (g_baseline_s > 0) state.counters["ratio"] = total / g_baseline_s;
    }
    const uint32_t after = recordsOf(table);
    state.counters["lines_after"] = after;
    if (after != uint32_t(g_lines)) state.SkipWithError("ImportTmp.DBF does not hold every line");
}

// The baseline first, so that the run's ratio is taken against this process's own figure.
BENCHMARK(BM_XbtoolAppendBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextConversion)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--lines=", 8) == 0) g_lines = std::atoi(argv[i] + 8);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvbench::ProgramFolder folder;
    g_folder = &folder;
    if (!kvbench::loadEnglishTexts()) return 1;
    CREATECOUNTRIES(folder.tables + QStringLiteral("COUNTRIES.DBF"));
    REINDEXCOUNTRIES();
    makeFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
