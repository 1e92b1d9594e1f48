#pragma once
// The cave table window for the benchmarks: the table folder it runs on (100,000 caves, 30,000 links
// in each link table, made with the program's own creation and re-index functions, kept between runs
// under a stamp and read back through the engine on every run), the window opened as the main
// window opens it, the checks that fail the program, and the common main.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/program_folder.h"
#include "cavetable/cavebrowserwin.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "ui/kelbrowser.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kvbench {

// 100,000 unless --caves says otherwise; read before the tables are made.
inline int caveCount = 100000;
// Links in each link table: 3 for every 10 caves unless --links says otherwise, so that a
// count ten times larger has ten times the links.
inline int linkCount = 30000;
inline int defaultLinks() { return std::max(1000, caveCount / 10 * 3); }
inline constexpr int kPlaces = 3000;
inline const char* const kStatus[] = {"X", "O", "*", "/", "?"};
inline constexpr const char* kLinkTables[][2] = {{"CAVEIMAG", "IM"}, {"CAVETOPO", "TP"}, {"CAVEDOCS", "DC"}};

// The folder a benchmark keeps its tables in between runs, one per cave count, in $TMPDIR (/tmp
// when unset): kv-bench-NAME/SUB, or kv-bench-NAME-COUNT/SUB for other counts than 100,000.
inline const char* keptFolder(const char* name, const char* sub) {
    static std::map<std::string, std::string> made;
    std::string path = QFile::encodeName(QDir::tempPath()).toStdString() + "/kv-bench-" + name;
    if (caveCount != 100000) path += "-" + std::to_string(caveCount);
    if (linkCount != defaultLinks()) path += "-links-" + std::to_string(linkCount);
    path += std::string("/") + sub;
    return made.try_emplace(path, path).first->second.c_str();
}
// The counts in the stamp of kept tables.
inline std::string countStamp() { return "caves=" + std::to_string(caveCount) + " links=" + std::to_string(linkCount); }

inline const std::vector<std::string>& places() {
    static const std::vector<std::string> list = [] {
        kvtest::Words w(9);
        std::vector<std::string> v;
        for (int k = 1; k <= kPlaces; ++k) v.push_back(w.word() + " " + std::to_string(k));
        return v;
    }();
    return list;
}
// The places the caves take: all of them once there are as many caves.
inline int placesUsed() { return std::min(kPlaces, caveCount); }
inline const std::string& placeOf(int recno) { return places()[std::size_t(recno) * 7919 % kPlaces]; }
// The cave of link `recno` in each link table: distinct while there are no more links than caves.
inline int linkKeyOf(int recno) { return 1 + int(std::int64_t(recno) * 104729 % caveCount); }
inline std::string trimmed(const std::string& s) { return std::string(xb::trimRight(s)); }

// ---- results read back

inline bool& failed() {
    static bool f = false;
    return f;
}
inline void fault(const std::string& what) {
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    failed() = true;
}
// The script answering every box and dialog while the benchmarks run.
inline winlib::ModalScript*& boxes() {
    static winlib::ModalScript* script = nullptr;
    return script;
}

// A failed check: the benchmark stops with the reason, the program fails.
inline bool check(benchmark::State& state, bool ok, const std::string& what) {
    if (ok) return true;
    fault(what);
    static std::string reason;  // kept for the reporter
    reason = what;
    state.SkipWithError(reason.c_str());
    return false;
}

// Fails the benchmark when a box was shown since `before`.
inline void noBoxes(benchmark::State& state, std::size_t before) {
    if (boxes()->boxes().size() == before) return;
    const winlib::AskedBox& b = boxes()->boxes()[before];
    check(state, false, "a box was shown: " + b.request.caption.toStdString() + ": " + b.request.text.toStdString());
}

// ---- the table folder

struct CaveTables {
    QString folder;  // ends in '/'
    std::string stamp;  // what made.txt holds once they are made
    bool fullText = false;  // the full-text index built by the re-index, or left out
    // More fields of a cave, set after key, number, place and status.
    std::function<void(xb::Table& caves, int recno)> cave;
    // The reads a benchmark adds to verifyCaveTables; faults appended.
    std::function<void(std::vector<std::string>& faults)> verify;
};

// The made-up tables, then the fields the benchmarks check set to known values: cave key and
// number from the record number, one of 3,000 places, the status codes; links to scattered caves.
// None stays deleted, so the counts are round.
inline void makeCaveTables(const CaveTables& t) {
    QDir(t.folder).removeRecursively();
    QDir().mkpath(t.folder);
    QElapsedTimer clock;
    clock.start();
    kvtest::orExit(kvtest::writeMadeUpFolder(t.folder, caveCount, linkCount));
    {
        xb::Table c("CAVEMAIN", {xb::OpenMode::Exclusive});
        for (int r = 1; r <= caveCount; ++r) {
            c.goTo(uint32_t(r));
            c.putNumber("CAINTKEY", r);
            c.putString("CANUMBER", std::to_string(r));
            c.putString("CALOCAL", placeOf(r));
            c.putString("CASTATUS", kStatus[r % 5]);
            if (t.cave) t.cave(c, r);
            c.recall();  // the re-index packs: every cave stays
        }
        c.commit();
    }
    for (const auto& [table, prefix] : kLinkTables) {
        xb::Table l(table, {xb::OpenMode::Exclusive});
        const std::string key = std::string(prefix) + "INTKEY";
        for (int r = 1; r <= linkCount; ++r) {
            l.goTo(uint32_t(r));
            l.putNumber(key, linkKeyOf(r));
            l.recall();
        }
        l.commit();
    }
    if (t.fullText) kv::setFullTextRebuild({});
    else kv::setFullTextRebuild([] { return true; });
    for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCOUNTRIES, REINDEXCAVETOPO, REINDEXCAVEDOCS,
                        REINDEXTYPEENTR, REINDEXPERSPECT, REINDEXCORSYS})
        if (!f()) {
            std::fprintf(stderr, "a re-index failed: %s\n", kv::lastDefinitionError().c_str());
            std::exit(1);
        }
    kv::setFullTextRebuild({});
    QFile stamp(t.folder + QStringLiteral("made.txt"));
    if (stamp.open(QIODevice::WriteOnly)) stamp.write(t.stamp.c_str());
    std::printf("tables made and indexed in %.1f s\n", double(clock.elapsed()) / 1000);
}

inline bool stampMatches(const CaveTables& t) {
    QFile stamp(t.folder + QStringLiteral("made.txt"));
    return stamp.open(QIODevice::ReadOnly) && stamp.readAll() == QByteArray(t.stamp.c_str());
}

// Reads the tables of the default folder back through the engine: counts, tags' key counts, every
// cave's key, number and place, the links' caves; then the benchmark's own reads. The faults found.
inline std::vector<std::string> verifyCaveTables(const CaveTables& t) {
    std::vector<std::string> faults;
    auto expect = [&faults](bool ok, const std::string& what) {
        if (!ok) faults.push_back(what);
    };
    try {
        xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (!c.used() || !c.setIndex("CAVEMAIN")) return {"CAVEMAIN does not open with its bag: " + c.errorMessage()};
        expect(c.recCount() == uint32_t(caveCount), "CAVEMAIN holds " + std::to_string(c.recCount()) + " records");
        for (const char* tag : {"CAVEMAINX1", "CAVEMAINX4", "CAVEMAINX8", "CAVEMAINXN"})
            expect(c.setOrder(tag) && c.orderCursor() && c.orderCursor()->keyCount() == uint64_t(caveCount),
                   std::string("CAVEMAIN tag ") + tag + ": key count");
        c.setOrder(0);
        const std::size_t key = c.fieldPos("CAINTKEY"), number = c.fieldPos("CANUMBER"), place = c.fieldPos("CALOCAL");
        for (int r = 1; r <= caveCount; ++r) {
            c.goTo(uint32_t(r));
            if (c.deleted() || c.getNumber(key) != r || trimmed(c.getString(number)) != std::to_string(r) ||
                trimmed(c.getString(place)) != placeOf(r)) {
                expect(false, "CAVEMAIN record " + std::to_string(r) + ": key, number or place");
                break;
            }
        }
        for (const auto& [table, prefix] : kLinkTables) {
            xb::Table l(table, {xb::OpenMode::Shared, true});
            expect(l.used() && l.setIndex(table) && l.setOrder(1), std::string(table) + " does not open with its bag");
            expect(l.recCount() == uint32_t(linkCount), std::string(table) + " holds " + std::to_string(l.recCount()));
            expect(l.orderCursor() && l.orderCursor()->keyCount() == uint64_t(linkCount),
                   std::string(table) + ": key count");
            l.setOrder(0);
            l.goTo(linkCount);
            expect(l.getNumber(std::string(prefix) + "INTKEY") == linkKeyOf(linkCount),
                   std::string(table) + ": last link's cave");
        }
        if (t.verify) t.verify(faults);
    } catch (const std::exception& e) {
        faults.push_back(std::string("reading the tables: ") + e.what());
    }
    return faults;
}

// The tables in the folder made when asked, when the stamp differs or when the kept ones do not
// read back; the program ends when even new ones do not.
inline void prepareCaveTables(const CaveTables& t, bool fresh) {
    xb::settings().defaultFolder = QFile::encodeName(t.folder).toStdString();
    if (fresh || !stampMatches(t)) makeCaveTables(t);
    std::vector<std::string> faults = verifyCaveTables(t);
    if (!faults.empty() && !fresh) {
        std::printf("the kept tables do not read back (%s): made again\n", faults.front().c_str());
        makeCaveTables(t);
        faults = verifyCaveTables(t);
    }
    if (!faults.empty()) {
        for (const std::string& f : faults) fault("tables: " + f);
        std::exit(1);
    }
}

// ---- the window

// The window as the main window opens it, 1280x800, shown and painted; nullptr when it could not open.
inline std::unique_ptr<CAVEBROWSERWIN> openWindow() {
    auto w = std::make_unique<CAVEBROWSERWIN>(nullptr);
    if (!w->opened()) return nullptr;
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    w->repaint();
    return w;
}

inline void closeWindow(std::unique_ptr<CAVEBROWSERWIN>& w) {
    if (!w) return;
    w->ENDWINDOW();
    w.reset();
    QApplication::processEvents();
}

// Where --screenshots=DIR asked for pictures of the window; empty: none.
inline QString& screenshotFolder() {
    static QString folder;
    return folder;
}
inline void shot(QWidget& w, const char* name) {
    if (!screenshotFolder().isEmpty())
        w.grab().save(screenshotFolder() + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

// The window open for a benchmark; fails it when the window does not open.
inline std::unique_ptr<CAVEBROWSERWIN> openFor(benchmark::State& state) {
    auto w = openWindow();
    check(state, w != nullptr, "the window did not open");
    return w;
}

// ---- the common main

// A figure beside its anchor: `figure` should take at most `factor` times `anchor`.
struct Anchor {
    const char* figure;
    const char* anchor;
    double factor;
};

struct BenchMain {
    // Makes or checks the tables (--fresh-tables: made anew); the program folder is up.
    std::function<void(bool fresh, ProgramFolder& program)> prepare;
    const char* goals = "";
    std::vector<Anchor> anchors;
};

// The console's report, each benchmark's real time per iteration in ms kept by its name.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime() *
                                         benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                         benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Each figure that ran printed beside its anchor.
inline void printAnchors(const std::vector<Anchor>& anchors, const std::map<std::string, double>& ms) {
    for (const Anchor& a : anchors) {
        const auto f = ms.find(a.figure), n = ms.find(a.anchor);
        if (f == ms.end() || n == ms.end()) continue;
        std::printf("%-28s %9.2f ms | %-30s %9.2f ms | %5.2f x (goal <= %.1f x): %s\n", a.figure, f->second, a.anchor,
                    n->second, f->second / n->second, a.factor, f->second <= a.factor * n->second ? "met" : "NOT MET");
    }
}

// Offscreen unless QT_QPA_PLATFORM says otherwise; the program folder with the shipped language
// library; the tables; every box answered by a script; the benchmarks; 1 when a result was wrong.
// Takes --fresh-tables, --caves N (100,000 unless given), --links N (3 in 10 of the caves unless
// given) and --screenshots=DIR; Google Benchmark sees the rest.
inline int runBenchmarks(int argc, char** argv, const BenchMain& how) {
    bool fresh = false;
    int links = -1;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fresh-tables") fresh = true;
        else if (arg == "--caves" && i + 1 < argc) caveCount = std::atoi(argv[++i]);
        else if (arg.starts_with("--caves=")) caveCount = std::atoi(argv[i] + 8);
        else if (arg == "--links" && i + 1 < argc) links = std::atoi(argv[++i]);
        else if (arg.starts_with("--links=")) links = std::atoi(argv[i] + 8);
        else if (arg.starts_with("--screenshots=")) screenshotFolder() = QString::fromLocal8Bit(argv[i] + 14);
        else args.push_back(argv[i]);
    }
    if (caveCount < 2000) {
        std::fprintf(stderr, "--caves: %d is too few, the benchmarks need at least 2000\n", caveCount);
        return 1;
    }
    linkCount = links < 0 ? defaultLinks() : links;
    // The deletes take the caves of the first 1,000 links of each link table.
    if (linkCount < 1000) {
        std::fprintf(stderr, "--links: %d is too few, the benchmarks need at least 1000\n", linkCount);
        return 1;
    }
    int count = int(args.size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(count, args.data());
    ProgramFolder program;
    // What ships lies in the build's program folder beside this one.
    const QString shipped = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    kv::setLanguageFolder(shipped);
    QString why;
    LanguageLibraryHandle = kv::LanguageLibrary::load(shipped + QStringLiteral("/KVEnglish.DLL"), &why);
    if (!LanguageLibraryHandle) {
        std::fprintf(stderr, "no language library in %s (build the KVEnglish target): %s\n", qPrintable(shipped),
                     qPrintable(why));
        return 1;
    }
    how.prepare(fresh, program);
    winlib::ModalScript script;
    boxes() = &script;
    std::printf("goals: %s\n", how.goals);
    benchmark::Initialize(&count, args.data());
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printAnchors(how.anchors, reporter.ms);
    boxes() = nullptr;
    if (failed()) std::fprintf(stderr, "FAILED: a result read back was wrong (see FAULT lines)\n");
    return failed() ? 1 : 0;
}

}  // namespace kvbench
