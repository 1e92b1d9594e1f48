// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables
// BM_CodeWindowOpen: a code-table list window built, opened on its table and painted offscreen.
// BM_InUseCheck: the delete's in-use check for a code no cave holds (every cave read), with the
// engine's filtered pass over the same caves timed in the same run as its anchor (counter ratio).
// Both read back what the folder holds: the rows the grid shows, a code only the last cave holds.
#include <QApplication>
#include <QImage>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "common/texts.h"
#include "maintenance/codedetaildialog.h"
#include "maintenance/codetables.h"
#include "maintenance/corsyswin.h"
#include "maintenance/landcodeswin.h"
#include "maintenance/perspectwin.h"
#include "maintenance/typeentrwin.h"
#include "tests/support/cavefolder.h"
#include "ui/kelbrowser.h"
#include "xbase/table.h"

namespace codesbench {

constexpr int kCaves = 100000;

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        new QApplication(argc, argv);
        // The English texts, from the build's program folder beside the benchmarks.
        if (!LanguageLibraryHandle)
            LanguageLibraryHandle = kv::LanguageLibrary::load(QCoreApplication::applicationDirPath() +
                                                              QStringLiteral("/../bin/KVEnglish.DLL"));
    }
    return *static_cast<QApplication*>(QApplication::instance());
}

// 100,000 caves spread over the codes of the code tables; the last one alone holds "LU", and 1% are
// marked deleted. Made once per run.
struct Folder {
    kvbench::ProgramFolder program;
    std::string error;
    Folder() {
        qtApp();
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(kCaves);
        const char* const countries[] = {"BE", "FR"};
        for (int i = 0; i < kCaves; ++i) {
            caves[std::size_t(i)].country = countries[i % 2];
            caves[std::size_t(i)].corsys = i % 3 ? "UTM31" : "LAMBERT72";
            caves[std::size_t(i)].deleted = i % 100 == 50;
        }
        caves.back().country = "LU";
        kvtest::CodeTables codes;
        codes.countries.push_back({"LU", "Luxembourg"});
        error = kvtest::writeCaveFolder(program.tables, {std::move(caves), false, codes});
    }
};

Folder& folder() {
    static Folder f;
    return f;
}

bool ready(benchmark::State& state) {
    if (folder().error.empty()) return true;
    state.SkipWithError(folder().error.c_str());
    return false;
}

// KV_CODES_SHOTS=FOLDER: each list window and its detail dialog on the first code saved as PNG.
void screenshots() {
    const QString shots = qEnvironmentVariable("KV_CODES_SHOTS");
    if (shots.isEmpty()) return;
    for (kv::codes::Kind kind : kv::codes::kAllKinds) {
        std::unique_ptr<kv::CodeListWindow> w;
        switch (kind) {
            case kv::codes::Kind::Countries: w = std::make_unique<LANDCODESWIN>(nullptr); break;
            case kv::codes::Kind::EntranceTypes: w = std::make_unique<TYPEENTRWIN>(nullptr); break;
            case kv::codes::Kind::CoordinateSystems: w = std::make_unique<CORSYSWIN>(nullptr); break;
            case kv::codes::Kind::Perspectives: w = std::make_unique<PERSPECTWIN>(nullptr); break;
        }
        w->show();
        QApplication::processEvents();
        const QString name = QString::fromLatin1(w->codeMember().listClass);
        w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
        w->grid()->GOTOP();
        std::unique_ptr<kv::CodeDetailDialog> d = kv::CodeDetailDialog::create(w.get(), w->codeServer());
        d->show();
        QApplication::processEvents();
        d->grab().save(shots + u'/' + QString::fromLatin1(w->codeMember().detailClass) + QStringLiteral(".png"));
        d->ENDWINDOW();
        w->ENDWINDOW();
    }
}

void BM_CodeWindowOpen(benchmark::State& state) {
    if (!ready(state)) return;
    screenshots();
    int rows = 0;
    for (auto _ : state) {
        LANDCODESWIN w(nullptr);
        w.resize(560, 400);
        w.show();
        QApplication::processEvents();
        const QImage painted = w.grab().toImage();
        rows = w.grid() ? w.grid()->ROWCOUNT() : -1;
        w.ENDWINDOW();
        benchmark::DoNotOptimize(painted.constBits());
    }
    if (rows != 4) state.SkipWithError(("the window shows " + std::to_string(rows) + " codes, not 4").c_str());
    state.counters["rows"] = rows;
}

// The anchor: the engine's own pass over the cave order of an open handle, with a filter no cave
// passes (the open is not timed, as in the cave filter's benchmark; the check's own open is).
int filteredPass(xb::Table& c) {
    int shown = 0;
    for (c.goTop(); !c.eof(); c.skip()) ++shown;
    c.releaseMappedPages();
    return shown;
}

void BM_InUseCheck(benchmark::State& state) {
    if (!ready(state)) return;
    const kv::codes::Member& countries = kv::codes::member(kv::codes::Kind::Countries);
    if (kv::codes::codeInUse(countries, QStringLiteral("LU")) != kv::codes::InUse::Yes ||
        kv::codes::codeInUse(countries, QStringLiteral("lu")) != kv::codes::InUse::No) {
        state.SkipWithError("the in-use check does not find the last cave's code");
        return;
    }
    xb::Table anchor("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!anchor.used() || !anchor.setIndex("CAVEMAIN") || !anchor.setOrder("CAVEMAINX1")) {
        state.SkipWithError("CAVEMAIN does not open with its order");
        return;
    }
    anchor.setFilter("CACYCODE = 'XX'");
    using Clock = std::chrono::steady_clock;
    double checkMs = 0, anchorMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const kv::codes::InUse used = kv::codes::codeInUse(countries, QStringLiteral("XX"));
        checkMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.PauseTiming();
        const auto from = Clock::now();
        const int shown = filteredPass(anchor);
        anchorMs += std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        state.ResumeTiming();
        if (used != kv::codes::InUse::No || shown != 0) {
            state.SkipWithError("XX is held by no cave");
            break;
        }
    }
    state.counters["caves"] = kCaves;
    state.counters["anchor_ms"] = anchorMs / double(state.iterations());
    state.counters["ratio"] = anchorMs > 0 ? checkMs / anchorMs : 0;
}

BENCHMARK(BM_CodeWindowOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InUseCheck)->Unit(benchmark::kMillisecond);

}  // namespace codesbench

// ---- backup and restore

// ---- link path conversion

// ---- link maintenance and input history

BENCHMARK_MAIN();
