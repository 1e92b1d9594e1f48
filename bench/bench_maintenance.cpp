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
// BM_ReplacePaths: the replacement over 3 x 100,000 link folders (100,000 caves with one link of each
// kind), its preview and its write, against CONVERTLINKS on the same folders in the same run
// (counter ratio, goal <= 2); the backup generation the run makes first is timed on its own
// (backup_s). Every folder is read back afterwards.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/program_folder.h"
#include "common/files.h"
#include "maintenance/replacepathsrun.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace paths {

constexpr int kCaves = 100000;
const char* const kLinkTables[][2] = {{"CAVEIMAG", "IMPATH"}, {"CAVEDOCS", "DCPATH"}, {"CAVETOPO", "TPPATH"}};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qApp;
}

// Nine folders in ten in the program folder, as a user typed them (lower case), one elsewhere.
std::string storedFolder(const std::string& program, int r) {
    const std::string word = "cave" + std::to_string(r % 4999);
    return r % 10 == 0 ? "d:\\photos\\" + word + "\\" : program + "images\\" + word + "\\";
}

struct Folder {
    kvbench::ProgramFolder program;
    std::string stored;  // the program folder as the tables store it, lower case
    QString saved;  // the link tables as built
    Folder() {
        kvtest::CaveFolder what;
        what.caves = kvtest::numberedCaves(kCaves);
        for (kvtest::Cave& c : what.caves) c.imageLinks = c.topoLinks = c.docLinks = 1;
        what.codes = kvtest::CodeTables{};
        if (const std::string e = kvtest::writeCaveFolder(program.tables, what); !e.empty()) die(e);
        stored = kv::storedPath(program.program).toLower().toStdString();
        for (const auto& [table, field] : kLinkTables) {
            xb::Table t(table, {xb::OpenMode::Exclusive});
            for (uint32_t r = 1; r <= t.recCount(); ++r) {
                t.goTo(r);
                t.putString(field, storedFolder(stored, int(r)));
            }
        }
        if (!REINDEXCAVEIMAG() || !REINDEXCAVEDOCS() || !REINDEXCAVETOPO()) die(kv::lastDefinitionError());
        saved = program.program + QStringLiteral("saved/");
        QDir().mkpath(saved);
        for (const QString& f : linkFiles()) QFile::copy(program.tables + f, saved + f);
    }
    static QStringList linkFiles() {
        QStringList out;
        for (const auto& t : kLinkTables)
            for (const char* ext : {".DBF", ".CDX"}) out << QLatin1String(t[0]) + QLatin1String(ext);
        return out;
    }
    void restore() const {
        for (const QString& f : linkFiles()) {
            QFile::remove(program.tables + f);
            QFile::copy(saved + f, program.tables + f);
        }
    }
    [[noreturn]] static void die(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
};

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

void BM_ReplacePaths(benchmark::State& state) {
    application();
    static Folder folder;
    const std::string replacement = "E:\\Korvella\\";
    for (auto _ : state) {
        folder.restore();
        QElapsedTimer anchor;
        {
            winlib::ModalScript boxes;
            boxes.answer(winlib::BoxYes);
            anchor.start();
            kv::upkeep::convertLinks(nullptr);
        }
        const double anchorS = seconds(anchor);
        folder.restore();

        kv::paths::ReplacePathsRun run(QString::fromStdString(folder.stored), QString::fromStdString(replacement));
        QElapsedTimer t;
        t.start();
        if (!run.open().isEmpty()) state.SkipWithError("a link table did not open");
        run.preview();
        const double previewS = seconds(t);
        QElapsedTimer backup;
        backup.start();
        if (!kv::upkeep::createKvFileBackup(nullptr)) state.SkipWithError("no backup generation");
        const double backupS = seconds(backup);
        t.restart();
        QString why;
        if (!run.write(&why)) state.SkipWithError(why.toStdString().c_str());
        run.close();
        const double writeS = seconds(t);
        state.SetIterationTime(previewS + writeS);

        // Read back: every folder as the rule gives it.
        long wrong = 0, read = 0;
        for (const auto& [table, field] : kLinkTables) {
            xb::Table check(table, {xb::OpenMode::Shared, true});
            for (uint32_t r = 1; r <= check.recCount(); ++r) {
                check.goTo(r);
                std::string want = storedFolder(folder.stored, int(r));
                for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
                const std::string upperProgram = QString::fromStdString(folder.stored).toUpper().toStdString();
                if (want.rfind(upperProgram, 0) == 0) want = replacement + want.substr(upperProgram.size());
                ++read;
                if (check.getText(field) != want) ++wrong;
            }
        }
        if (wrong) state.SkipWithError((std::to_string(wrong) + " folders read back wrong").c_str());
        state.counters["anchor_s"] = anchorS;
        state.counters["preview_s"] = previewS;
        state.counters["write_s"] = writeS;
        state.counters["backup_s"] = backupS;
        state.counters["ratio"] = (previewS + writeS) / anchorS;
        state.counters["ratio_with_backup"] = (previewS + backupS + writeS) / anchorS;
        state.counters["changed"] = run.changedTotal();
        state.counters["read_back"] = double(read);
    }
}
BENCHMARK(BM_ReplacePaths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace paths

// ---- link maintenance and input history

BENCHMARK_MAIN();
