// links: kv_cavedetail kv_cavetable kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// The cave detail window (CAVEDETMAINWIN) over 100,000 caves, 30,000 links in each link table and
// 100,000 input-history strings spread over the eleven history boxes of its first page, shared,
// offscreen unless QT_QPA_PLATFORM says otherwise, opened from a real cave table window: opening
// a cave in the middle of the grid (all six pages built and loaded, shown, painted), with the
// memory kept over 200 rounds of opening and closing after 50 to warm up; saving an edited cave
// (the window then closes); saving a new cave (its key, the append, the full-text entry and the
// history commit). Each reads back what it did through the engine; a wrong result or any message
// box fails the program. The goals are printed, never asserted. Beside the timings: the first open
// in the process, an open with the input history closed, the owner's grid read again, and twelve
// settings written one by one.
// The tables are made once with the program's own creation and re-index functions (the full-text
// index and the input history included) in $TMPDIR/kv-bench-cavedetail/tables (--fresh-tables makes
// them again) and read back on every run; the saves work on $TMPDIR/kv-bench-cavedetail/copy, copied
// once per run. --screenshots=DIR saves the window opened on a cave and on a new one.
//   build-x/benchmarks/bench_cavedetail [--fresh-tables] [--screenshots=DIR] [--benchmark_filter=...]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/cave_window.h"
#include "bench/detail_window.h"
#include "bench/proc_status.h"
#include "cavedetail/cavedetlinkpages.h"
#include "cavedetail/cavedetmainwin.h"
#include "cavedetail/cavedetpag1win.h"
#include "cavedetail/cavedetpag23win.h"
#include "cavetable/cavebrowserwin.h"
#include "tables/servers.h"
#include "ui/kelbrowser.h"
#include "ui/kelcombobox.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/dbserver.h"
#include "winlib/inifile.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using kvbench::caveCount;
using kvbench::check;
using kvbench::noBoxes;
using kvbench::shot;

// The tables kept between runs, and the copy the writing benchmarks work on.
const char* tablesFolder() { return kvbench::keptFolder("cavedetail", "tables/"); }
const char* copyPath() { return kvbench::keptFolder("cavedetail", "copy/"); }
constexpr int kWarmUpRounds = 50;
constexpr int kLeakRounds = 200;

MYAPP* g_app = nullptr;

kvbench::CaveTables tables() {
    return {QString::fromLatin1(tablesFolder()),
            kvbench::countStamp() + " places=3000 fulltext=1 history-fields=11 coordinates=1 layout=1", true,
            kvbench::detailCave, kvbench::verifyDetailCaves};
}

// ---- what the window shows

QComboBox* box(CAVEDETPAG1WIN& page, const char* control) {
    return qobject_cast<QComboBox*>(page.control(QString::fromLatin1(control)));
}

// The window open on the cave of the record: shown, its pages built, the cave in page 1, every
// history string in its box once the boxes are used, the link pages open.
bool showsCave(benchmark::State& state, CAVEDETMAINWIN& w, int recno) {
    CAVEDETPAG1WIN* p = w.OTPCAVEDETPAG1WIN;
    bool ok = check(state,
                    w.isVisible() && p && w.OTPCAVEDETPAG2WIN && w.OTPCAVEDETPAG3WIN && w.OTPCAVEDETPAG4WIN &&
                        w.OTPCAVEDETPAG5WIN && w.OTPCAVEDETPAG6WIN,
                    "the window is not shown with its six pages");
    if (!ok) return false;
    // The boxes read their strings when first used; here all of them are, outside the timing.
    int history = 0;
    for (const kvbench::HistoryBox& b : kvbench::kHistoryBoxes)
        if (auto* c = qobject_cast<KELCOMBOBOXAUTO*>(box(*p, b.control))) {
            c->ensureFilled();
            history += c->count();
        }
    ok = check(state, w.SLECAINTKEY() == recno && w.ICAVERECNO == recno,
               "key " + std::to_string(w.SLECAINTKEY()) + ", record " + std::to_string(w.ICAVERECNO) + ", cave " +
                   std::to_string(recno) + " expected") &&
         check(state, p->control<KELSINGLELINEEDIT>("SLECANUMBER")->text().trimmed() == QString::number(recno),
               "number shown: " + p->control<KELSINGLELINEEDIT>("SLECANUMBER")->text().toStdString()) &&
         check(state,
               p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->currentText() == winlib::fieldText(kvbench::placeOf(recno)),
               "place shown: " + p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->currentText().toStdString()) &&
         check(state, history == kvbench::kHistoryRows, std::to_string(history) + " history strings in the boxes");
    for (QWidget* page : {w.OTPCAVEDETPAG4WIN, w.OTPCAVEDETPAG5WIN, w.OTPCAVEDETPAG6WIN}) {
        auto* links = qobject_cast<CAVEDETLINKPAGE*>(page);
        ok = ok && check(state, links && links->opened(), "a link page did not open its table");
    }
    return ok;
}

// The cave at the middle row of the grid, the grid's server on it.
int middleCave(CAVEBROWSERWIN& owner) {
    const int recno = owner.BROWSER()->recnoAt(caveCount / 2);
    return kvbench::goToRecord(owner, recno) ? recno : 0;
}

// ---- the copy the saves work on

// Made once per run; the program is pointed at it for as long as the object lives.
class OnCopy {
public:
    OnCopy() {
        static bool copied = false;
        if (!copied) {
            g_app->EDITSTRSRVCLOSE();
            QElapsedTimer clock;
            clock.start();
            kvbench::copyFolder(QString::fromLatin1(tablesFolder()), QString::fromLatin1(copyPath()));
            std::printf("tables copied to %s in %.1f s\n", copyPath(), double(clock.elapsed()) / 1000);
            copied = true;
        }
        kvbench::useTables(*g_app, QString::fromLatin1(copyPath()));
    }
    ~OnCopy() { kvbench::useTables(*g_app, QString::fromLatin1(tablesFolder())); }
    OnCopy(const OnCopy&) = delete;
    OnCopy& operator=(const OnCopy&) = delete;
};

struct Stored {
    bool deleted = true;
    double key = 0;
    std::string number, name, synonym;
    xb::JulianDay modified = 0;
};

Stored storedCave(int recno) {
    Stored s;
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!c.used() || !c.goTo(uint32_t(recno))) return s;
    s.deleted = c.deleted();
    s.key = c.getNumber("CAINTKEY");
    s.number = kvbench::trimmed(c.getString("CANUMBER"));
    s.name = kvbench::trimmed(c.getString("CANAME"));
    s.synonym = kvbench::trimmed(c.getString("CANAMESYN"));
    s.modified = c.getDate("CAMODDATE");
    return s;
}

struct TableState {
    uint32_t records = 0;
    double highestKey = 0;
};

// The record count, and the highest key in the key order.
TableState caveTableState() {
    TableState s;
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!c.used() || !c.setIndex("CAVEMAIN") || !c.setOrder("CAVEMAINX2")) return s;
    s.records = c.recCount();
    if (c.goBottom()) s.highestKey = c.getNumber("CAINTKEY");
    return s;
}

// Four letters the made-up words never hold together, so a search finds one cave only.
std::string tag(int n) {
    std::string s = "QZY";
    for (int i = 0; i < 4; ++i, n /= 26) s += char('A' + n % 26);
    return s;
}

// ---- where the time goes (the figures printed beside the timings)

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// One open of the window on the cave with the input history closed: its boxes stay empty.
double openWithoutHistoryMs(CAVEBROWSERWIN& owner) {
    g_app->EDITSTRSRVCLOSE();
    double ms = 0;
    for (int round = 0; round < 2; ++round) {  // the second one counts
        QElapsedTimer t;
        t.start();
        auto w = kvbench::openDetail(owner, QStringLiteral("U"));
        ms = msSince(t);
        kvbench::closeDetail(w);
    }
    g_app->EDITSTRSRVOPEN();
    return ms;
}

// What the allocator's main heap holds in use, in KiB.
long heapInUseKiB() { return long(mallinfo2().uordblks / 1024); }

// Twelve values written into the settings file one by one, as a save writes its twelve.
double settingsWritesMs() {
    winlib::IniFile& ini = *g_app->GLOOINIFILE;
    QElapsedTimer t;
    t.start();
    for (int k = 1; k <= 12; ++k)
        ini.writeString(QStringLiteral("BenchTiming"), QStringLiteral("Value%1").arg(k), QStringLiteral("x"));
    return msSince(t);
}

// The owner's grid read again, as a save of an existing cave has it.
double gridRefreshMs(CAVEBROWSERWIN& owner) {
    QElapsedTimer t;
    t.start();
    owner.BROWSER()->REFRESH();
    owner.BROWSER()->repaint();
    return msSince(t);
}

// ---- the benchmarks

void BM_DetailOpen(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto owner = kvbench::openFor(state);
    if (!owner) return;
    const int recno = middleCave(*owner);
    if (!check(state, recno > 0, "no cave at the middle of the grid")) return;
    {
        QElapsedTimer first;
        first.start();
        auto warm = kvbench::openDetail(*owner, QStringLiteral("U"));  // the first one in the process
        state.counters["first_open_ms"] = msSince(first);
        // What the user waits for when the place box, the one with most strings, is first entered.
        QElapsedTimer use;
        use.start();
        warm->OTPCAVEDETPAG1WIN->control<KELCOMBOBOXAUTO>("CBCALOCAL")->ensureFilled();
        state.counters["first_use_of_a_box_ms"] = msSince(use);
        shot(*warm, "cavedetail-open");
        const bool ok = showsCave(state, *warm, recno);
        kvbench::closeDetail(warm);
        if (!ok) return;
    }
    for (auto _ : state) {
        auto w = kvbench::openDetail(*owner, QStringLiteral("U"));
        state.PauseTiming();
        const bool ok = showsCave(state, *w, recno);
        kvbench::closeDetail(w);
        if (!ok) break;
        state.ResumeTiming();
    }
    // What opening and closing keeps once the caches have filled (they do over the first few dozen
    // rounds): the resident memory, and the allocations still in use.
    bool ok = true;
    const auto rounds = [&](int count) {
        for (int round = 0; round < count && ok; ++round) {
            auto w = kvbench::openDetail(*owner, QStringLiteral("U"));
            ok = w->isVisible() && w->SLECAINTKEY() == recno;
            kvbench::closeDetail(w);
        }
    };
    rounds(kWarmUpRounds);
    const long before = kvbench::statusKiB("VmRSS:"), heapBefore = heapInUseKiB();
    rounds(kLeakRounds);
    const long after = kvbench::statusKiB("VmRSS:"), heapAfter = heapInUseKiB();
    check(state, ok, "a round of opening and closing did not show the cave");
    state.counters["rss_growth_mb"] = double(after - before) / 1024;
    state.counters["heap_growth_mb"] = double(heapAfter - heapBefore) / 1024;
    state.counters["open_without_history_ms"] = openWithoutHistoryMs(*owner);
    noBoxes(state, boxes);
    kvbench::closeWindow(owner);
}

void BM_DetailSaveExisting(benchmark::State& state) {
    OnCopy copy;
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto owner = kvbench::openFor(state);
    if (!owner) return;
    static int round = 0;  // across the runs of this benchmark: each save changes something
    for (auto _ : state) {
        state.PauseTiming();
        const int recno = 1 + int((std::int64_t(round) * 7919 + 50000) % caveCount);
        const std::string synonym = "Synonym " + std::to_string(++round);
        if (!check(state, kvbench::goToRecord(*owner, recno), "the grid cannot go to cave " + std::to_string(recno)))
            break;
        const uint32_t history = kvbench::historyCount();
        auto w = kvbench::openDetail(*owner, QStringLiteral("U"));
        w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAMESYN")
            ->setText(QStringLiteral("  ") + QString::fromStdString(synonym) + QStringLiteral("  "));
        state.ResumeTiming();
        w->PBSAVE();
        state.PauseTiming();
        const bool closed = !w->isVisible();
        kvbench::closeDetail(w);
        const Stored s = storedCave(recno);
        const bool ok =
            check(state, closed, "the window stayed open after the save") &&
            check(state, !s.deleted && s.key == recno && s.number == std::to_string(recno),
                  "cave " + std::to_string(recno) + " lost its key or number") &&
            check(state, s.synonym == synonym, "synonym stored: \"" + s.synonym + "\", \"" + synonym + "\" expected") &&
            check(state, s.modified == kvbench::today(), "CAMODDATE is not today") &&
            check(state, kvbench::historyCount() == history,
                  "the history grew by " + std::to_string(kvbench::historyCount() - history) +
                      " (every string of the cave was remembered before)");
        if (!ok) break;
        state.ResumeTiming();
    }
    state.counters["grid_refresh_ms"] = gridRefreshMs(*owner);
    state.counters["settings_writes_ms"] = settingsWritesMs();
    noBoxes(state, boxes);
    kvbench::closeWindow(owner);
}

void BM_DetailSaveNew(benchmark::State& state) {
    OnCopy copy;
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto owner = kvbench::openFor(state);
    if (!owner) return;
    static int round = 0;
    bool shotTaken = false;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string word = tag(round++);
        const std::string name = word + " GROTTE", number = "B" + std::to_string(round), place = "Place " + word;
        const TableState before = caveTableState();
        const uint32_t history = kvbench::historyCount();
        auto w = kvbench::openDetail(*owner, QStringLiteral("C"));
        CAVEDETPAG1WIN& p = *w->OTPCAVEDETPAG1WIN;
        p.control<KELSINGLELINEEDIT>("SLECANUMBER")->setText(QString::fromStdString(number));
        p.control<KELSINGLELINEEDIT>("SLECANAME")->setText(QString::fromStdString(name));
        QComboBox* countries = box(p, "CBCACYCODE");
        QComboBox* status = box(p, "CBCASTATUS");
        if (!check(state, countries && countries->count() > 0, "no country to choose")) break;
        countries->setCurrentIndex(round % countries->count());
        p.control<KELCOMBOBOXAUTO>("CBCALOCAL")->setEditText(QString::fromStdString(place));
        int open = -1;
        for (int i = 0; status && i < status->count(); ++i)
            if (status->itemData(i).toString().trimmed() == u"O") open = i;
        if (!check(state, open >= 0, "no status O to choose")) break;
        status->setCurrentIndex(open);
        if (!shotTaken) shot(*w, "cavedetail-new");
        shotTaken = true;
        state.ResumeTiming();
        w->PBSAVE();
        state.PauseTiming();
        const bool stayed = w->isVisible();
        const double shownKey = w->SLECAINTKEY();
        const long recno = w->ICAVERECNO;
        kvbench::closeDetail(w);
        const TableState after = caveTableState();
        const Stored s = storedCave(int(recno));
        std::optional<std::vector<int>> found;
        {
            CAVEMAINSRV search;
            found = search.S_FIND(QString::fromStdString(word));
        }
        bool remembered = false;
        {
            xb::Table h("EDITSTR", {xb::OpenMode::Shared, true});
            remembered = h.used() && h.setIndex("EDITSTR") && h.setOrder(kv::kEditStrTag) &&
                         h.seek(kvbench::historyKey("CBCALOCAL", place)) &&
                         kvbench::trimmed(h.getString("FSTRING")) == place;
        }
        const bool ok =
            check(state, stayed, "the window closed after saving a new cave") &&
            check(state, after.records == before.records + 1 && recno == long(after.records),
                  std::to_string(after.records) + " records after the save, " + std::to_string(before.records) +
                      " before; the window holds record " + std::to_string(recno)) &&
            check(state, !s.deleted && s.key == before.highestKey + 1 && shownKey == s.key && after.highestKey == s.key,
                  "key " + std::to_string(s.key) + " (shown " + std::to_string(shownKey) + "), highest before " +
                      std::to_string(before.highestKey)) &&
            check(state, s.name == name && s.number == number, "stored: " + s.number + " " + s.name) &&
            check(state, found && found->size() == 1 && found->front() == recno,
                  "S_FIND " + word + ": " + (found ? std::to_string(found->size()) + " caves" : "no answer")) &&
            check(state, remembered && kvbench::historyCount() == history + 1,
                  "the place is not the one string remembered (" + std::to_string(kvbench::historyCount() - history) +
                      " rows added)");
        if (!ok) break;
        state.ResumeTiming();
    }
    state.counters["settings_writes_ms"] = settingsWritesMs();
    noBoxes(state, boxes);
    kvbench::closeWindow(owner);
}

}  // namespace

BENCHMARK(BM_DetailOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailSaveExisting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailSaveNew)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    kvbench::BenchMain how;
    how.prepare = [](bool fresh, kvbench::ProgramFolder& program) {
        g_app = kvbench::useDetailApp(program);
        kvbench::prepareCaveTables(tables(), fresh);
        g_app->GLOCDBFFILESPATH = QString::fromLatin1(tablesFolder());
        kvbench::prepareHistory(*g_app, QString::fromLatin1(tablesFolder()), fresh);
        std::printf(
            "tables verified in %s: %d caves (keys, numbers, places, history fields), 3 x %d links, "
            "%d input-history strings over %d boxes\n",
            tablesFolder(), caveCount, kvbench::linkCount, kvbench::kHistoryRows, kvbench::kBoxCount);
    };
    how.goals =
        "open < 150 ms (rss_growth_mb < 2 over 200 rounds of opening and closing), "
        "save an existing cave < 30 ms, save a new cave < 40 ms";
    const int result = kvbench::runBenchmarks(argc, argv, how);
    std::filesystem::remove_all(copyPath());
    return result;
}
