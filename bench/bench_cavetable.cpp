// links: kv_cavetable kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// The cave table window itself (CAVEBROWSERWIN, without the main window) over 100,000 caves and
// 30,000 links in each of CAVEIMAG, CAVETOPO and CAVEDOCS, shared, 1280x800, offscreen unless
// QT_QPA_PLATFORM says otherwise: opening (construction, show, first paint; the first one in the
// process cold), a caption click on Name, footer clicks on Place (3,000 places) and Date Reg (the
// years), quick positioning by number and by name, select all and its walk, and scrolling (a page
// down, the middle, the end). Each reads back what it did; a wrong result or any message box fails
// the program. The goals are printed, never asserted.
// The tables are made once with the program's own creation and re-index functions in
// $TMPDIR/kv-bench-cavetable (--fresh-tables makes them again) and read back through the engine on
// every run. --screenshots=DIR saves the window opened and grouped.
//   build-x/benchmarks/bench_cavetable [--caves=N] [--links=N] [--fresh-tables] [--screenshots=DIR]
//       [--benchmark_min_time=0.2s]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/cave_window.h"
#include "bench/proc_status.h"
#include "cavetable/cavebrowserwin.h"
#include "common/texts.h"
#include "tables/servers.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "ui/searchsle.h"
#include "winlib/dbserver.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/table.h"

namespace {

using kvbench::caveCount;
using kvbench::check;
using kvbench::noBoxes;
using kvbench::openFor;
using kvbench::shot;

const char* tablesFolder() { return kvbench::keptFolder("cavetable", ""); }

// What the tables must hold, worked out when they are read back.
struct Expected {
    int years = 0;  // distinct years of CAENTDATE
    struct Name {
        QString text;
        int recno;  // the first cave of the name order whose name begins with it
    };
    std::vector<Name> names;
} g_expected;

// Beyond what every cave bench reads back: the places and the years, and the names looked for.
void verifyPlacesAndNames(std::vector<std::string>& faults) {
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    c.setIndex("CAVEMAIN");
    std::set<std::string> placesSeen;
    std::set<int> years;
    const std::size_t place = c.fieldPos("CALOCAL"), entered = c.fieldPos("CAENTDATE");
    for (int r = 1; r <= caveCount; ++r) {
        c.goTo(uint32_t(r));
        placesSeen.insert(xb::upper(kvbench::trimmed(c.getString(place))));
        int y, m, d;
        xb::ymdFromJulian(c.getDate(entered), y, m, d);
        years.insert(c.getDate(entered) ? y : 0);
    }
    if (placesSeen.size() != std::size_t(kvbench::placesUsed()))
        faults.push_back(std::to_string(placesSeen.size()) + " places");
    if (years.size() < 30) faults.push_back(std::to_string(years.size()) + " years");
    g_expected.years = int(years.size());
    // Names to look for, with the cave the name order reaches first.
    g_expected.names.clear();
    c.setOrder("CAVEMAINX4");
    for (int r : {17, caveCount / 3, int(std::int64_t(caveCount) * 7 / 9)}) {
        c.goTo(uint32_t(r));
        const std::string name = kvbench::trimmed(c.getString("CANAME"));
        if (!c.seek(xb::Value::character(xb::upper(name)))) {
            faults.push_back("no key for the name of cave " + std::to_string(r));
            continue;
        }
        g_expected.names.push_back({winlib::fieldText(name), int(c.recno())});
    }
}

void prepareTables(bool fresh) {
    const kvbench::CaveTables tables{QString::fromLatin1(tablesFolder()),
                                     kvbench::countStamp() + " places=3000 layout=1",
                                     false,
                                     {},
                                     verifyPlacesAndNames};
    kvbench::prepareCaveTables(tables, fresh);
    std::printf(
        "tables verified in %s: %d caves (keys, numbers, %d places, %d years), 3 x %d links, tags' key counts\n",
        qPrintable(tables.folder), caveCount, kvbench::placesUsed(), g_expected.years, kvbench::linkCount);
}

// The first and the last record of a tag, as the engine reads them.
std::pair<int, int> ends(const QString& tag) {
    static std::map<QString, std::pair<int, int>> known;
    const QString t = tag.toUpper();
    if (auto it = known.find(t); it != known.end()) return it->second;
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    c.setIndex("CAVEMAIN");
    c.setOrder(t.toStdString());
    c.goTop();
    const int top = int(c.recno());
    c.goBottom();
    return known[t] = {top, int(c.recno())};
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &release);
}

double g_firstOpenMs = -1, g_firstOpenRssMb = -1;

// The window opened; the first open in the process measured as it goes.
std::unique_ptr<CAVEBROWSERWIN> openWindow() {
    const bool first = g_firstOpenMs < 0;
    const long before = first ? kvbench::statusKiB("VmRSS:") : 0;
    QElapsedTimer t;
    t.start();
    auto w = kvbench::openWindow();
    if (w && first) {
        g_firstOpenMs = double(t.nsecsElapsed()) / 1e6;
        g_firstOpenRssMb = double(kvbench::statusKiB("VmRSS:") - before) / 1024;
    }
    return w;
}

int columnPosition(KELBROWSER& g, const QString& name) {
    const auto& open = g.COLUMNOPENLIST();
    for (std::size_t i = 0; i < open.size(); ++i)
        if (open[i]->NAME().compare(name, Qt::CaseInsensitive) == 0) return int(i) + 1;
    return 0;
}

// A grid event on the named column, as the grid sends it for a caption or footer click.
struct ColumnEvent {
    ColumnEvent(KELBROWSER& g, const QString& name) : event(&g, g.GETCOLUMN(name), 0) {
        event.displayColumn = columnPosition(g, name);
    }
    ui::GridEvent event;
};

QString currentOrder(CAVEBROWSERWIN& w) { return w.ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString(); }

void BM_CaveTableOpen(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    {
        auto warm = openWindow();  // the cold open, when no benchmark opened one before
        if (!check(state, warm != nullptr, "the window did not open")) return;
        shot(*warm, "cavetable-open");
        kvbench::closeWindow(warm);
    }
    double warmRssMb = 0;
    for (auto _ : state) {
        const long before = kvbench::statusKiB("VmRSS:");
        auto w = openWindow();
        state.PauseTiming();
        warmRssMb = double(kvbench::statusKiB("VmRSS:") - before) / 1024;
        const bool ok =
            check(state, w != nullptr, "the window did not open") &&
            check(state, w->BROWSER()->ROWCOUNT() == caveCount, "rows: " + std::to_string(w->BROWSER()->ROWCOUNT())) &&
            check(state, w->BROWSER()->recnoAt(0) == ends(currentOrder(*w)).first,
                  "first row " + std::to_string(w->BROWSER()->recnoAt(0)) + " in " + currentOrder(*w).toStdString()) &&
            check(state, w->isVisible() && w->BROWSER()->isVisible(), "not shown");
        kvbench::closeWindow(w);
        if (!ok) break;  // no timing calls after an error
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    state.counters["first_open_ms"] = g_firstOpenMs;
    state.counters["rss_mb"] = g_firstOpenRssMb;
    state.counters["rss_mb_warm"] = warmRssMb;
}

void BM_CaveTableSortByCaption(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    const auto [top, bottom] = ends(QStringLiteral("CaveMainX4"));
    bool descending = false;  // the flag of the name tag on a freshly opened server
    for (auto _ : state) {
        ColumnEvent click(g, QStringLiteral("CANAME"));
        const bool done = w->CAPTIONCLICK(&click.event);
        g.repaint();
        descending = !descending;
        state.PauseTiming();
        const bool ok =
            check(state, done, "the caption click was refused") &&
            check(state, currentOrder(*w).compare(QLatin1String("CaveMainX4"), Qt::CaseInsensitive) == 0,
                  "order " + currentOrder(*w).toStdString()) &&
            check(state, w->ODBCAVEMAIN->ORDERDESCEND() == descending, "direction not flipped") &&
            check(state, g.recnoAt(0) == (descending ? bottom : top), "first row " + std::to_string(g.recnoAt(0))) &&
            check(state, g.ROWCOUNT() == caveCount, "rows: " + std::to_string(g.ROWCOUNT()));
        if (!ok) break;
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

void BM_CaveTableGroupByFooter(benchmark::State& state) {
    const bool byPlace = state.range(0) == 0;
    const QString field = byPlace ? QStringLiteral("CALOCAL") : QStringLiteral("CAENTDATE");
    const int groups = byPlace ? kvbench::placesUsed() : g_expected.years;
    const QString caption = KELTXT(byPlace ? 1421 : 1432) + QStringLiteral(" : ");
    state.SetLabel(byPlace ? "Place" : "Date Reg");
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    bool shotTaken = false;
    for (auto _ : state) {
        ColumnEvent click(g, field);
        const bool done = w->FOOTERCLICK(&click.event);
        g.repaint();
        state.PauseTiming();
        const ui::GridModel& m = *g.gridModel();
        int records = 0;
        for (const ui::GridModel::Group& gr : m.groups()) records += gr.count;
        const bool ok = check(state, done && g.hasGroups() && w->CGROUPFIELDNAME == field,
                              "not grouped by " + field.toStdString()) &&
                        check(state, int(m.groups().size()) == groups,
                              std::to_string(m.groups().size()) + " groups, " + std::to_string(groups) + " expected") &&
                        check(state, records == caveCount, std::to_string(records) + " caves in the groups") &&
                        check(state, m.isHeader(0) && m.headerText(0).startsWith(caption),
                              "first header: " + m.headerText(0).toStdString());
        if (!ok) break;
        if (!shotTaken) {
            shot(*w, byPlace ? "cavetable-place" : "cavetable-year");
            shotTaken = true;
        }
        // The same footer again ends the grouping.
        w->FOOTERCLICK(&click.event);
        if (!check(state, !g.hasGroups() && w->CGROUPFIELDNAME.isEmpty(), "the grouping did not end")) break;
        state.ResumeTiming();
    }
    state.counters["groups"] = groups;
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

// The anchor of the grouping: the engine's own pass over a shared handle in the default order,
// each record's place read once.
void BM_PassX1Shared(benchmark::State& state) {
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!check(state, c.used() && c.setIndex("CAVEMAIN") && c.setOrder("CAVEMAINX1"), "CAVEMAIN with its order"))
        return;
    const std::size_t place = c.fieldPos("CALOCAL");
    for (auto _ : state) {
        int records = 0;
        std::size_t bytes = 0;
        for (c.goTop(); !c.eof(); c.skip(), ++records) bytes += c.getRaw(place).size();
        c.releaseMappedPages();
        benchmark::DoNotOptimize(bytes);
        if (!check(state, records == caveCount, std::to_string(records) + " records passed")) break;
    }
}

void BM_CaveTableQuickPosition(benchmark::State& state) {
    const bool byNumber = state.range(0) == 0;
    state.SetLabel(byNumber ? "number" : "name");
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    SEARCHSLE* edit = byNumber ? w->ODCSLEPOSCANUMBER : w->ODCSLEPOSCANAME;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString text;
        int want = 0;
        if (byNumber) {
            want = int(1 + (round * 7919 + 4711) % caveCount);
            text = QString::number(want);
        } else {
            const Expected::Name& n = g_expected.names[round % g_expected.names.size()];
            text = n.text;
            want = n.recno;
        }
        ++round;
        edit->setText(text);
        state.ResumeTiming();
        w->SLESEARCH(edit, text);
        state.PauseTiming();
        const int row = g.CURRENTROW();
        const bool ok = check(state, w->ODBCAVEMAIN->RECNO() == want && row > 0 && g.recnoAt(row - 1) == want,
                              "looking for " + text.toStdString() + ": cave " +
                                  std::to_string(w->ODBCAVEMAIN->RECNO()) + ", " + std::to_string(want) + " expected");
        if (!ok) break;
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

void BM_CaveTableSelectAll(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    for (auto _ : state) {
        w->SELECTALL();
        state.PauseTiming();
        const bool ok =
            check(state, g.SELECTIONROWCOUNT() == caveCount, "selected: " + std::to_string(g.SELECTIONROWCOUNT()));
        g.SELECTIONREMOVE();
        if (!ok) break;
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

void BM_CaveTableSelectionWalk(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    w->SELECTALL();
    for (auto _ : state) {
        int walked = 0;
        std::int64_t sum = 0;
        for (int r = g.SELECTIONFIRSTROW(); r; r = g.SELECTIONNEXTROW()) {
            ++walked;
            sum += r;
        }
        // Every record once: 1 + 2 + ... + caves.
        if (!check(state, walked == caveCount && sum == std::int64_t(caveCount) * (caveCount + 1) / 2,
                   "walked " + std::to_string(walked)))
            break;
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

// The number shown in a row, read from the grid's model, against its record.
bool rowShowsItsCave(KELBROWSER& g, int row) {
    const int column = columnPosition(g, QStringLiteral("CANUMBER")) - 1;
    const QString shown = g.gridModel()->index(row, column).data().toString().trimmed();
    return g.recnoAt(row) > 0 && shown == QString::number(g.recnoAt(row));
}

void BM_CaveTableScroll(benchmark::State& state) {
    enum { PageDown, Middle, End };
    const int how = int(state.range(0));
    state.SetLabel(how == PageDown ? "page down" : how == Middle ? "middle" : "end");
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    KELBROWSER& g = *w->BROWSER();
    g.setFocus();
    QScrollBar* bar = g.verticalScrollBar();
    const auto [top, bottom] = ends(currentOrder(*w));
    for (auto _ : state) {
        const int before = g.CURRENTROW();
        if (how == PageDown) key(&g, Qt::Key_PageDown);
        else if (how == Middle) bar->setValue(bar->maximum() / 2);
        else key(&g, Qt::Key_End, Qt::ControlModifier);
        g.repaint();
        state.PauseTiming();
        const int shownTop = g.rowAt(0);
        bool ok = check(state, shownTop >= 0 && rowShowsItsCave(g, shownTop), "the top row does not show its cave");
        if (ok && how == PageDown)
            ok = check(state, g.CURRENTROW() > before && w->ODBCAVEMAIN->RECNO() == g.recnoAt(g.CURRENTROW() - 1),
                       "page down: row " + std::to_string(g.CURRENTROW()));
        if (ok && how == Middle)
            ok = check(state, std::abs(shownTop - bar->maximum() / 2) <= 1 && std::abs(shownTop - caveCount / 2) < 100,
                       "middle: top row " + std::to_string(shownTop));
        if (ok && how == End)
            ok = check(
                state,
                g.CURRENTROW() == caveCount && g.recnoAt(caveCount - 1) == bottom && w->ODBCAVEMAIN->RECNO() == bottom,
                "end: row " + std::to_string(g.CURRENTROW()));
        if (how == End || (how == PageDown && g.CURRENTROW() >= caveCount - 100)) {
            g.GOTOP();
            g.repaint();
            ok = ok && check(state, g.recnoAt(0) == top && g.CURRENTROW() == 1, "back at the top");
        } else if (how == Middle) {
            bar->setValue(0);
            g.repaint();
        }
        if (!ok) break;
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

}  // namespace

BENCHMARK(BM_CaveTableOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableSortByCaption)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableGroupByFooter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassX1Shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableQuickPosition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableSelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableSelectionWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaveTableScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    kvbench::BenchMain how;
    how.prepare = [](bool fresh, kvbench::ProgramFolder& program) {
        prepareTables(fresh);
        program.app->GLOCDBFFILESPATH = QString::fromLatin1(tablesFolder());
    };
    how.anchors = {{"BM_CaveTableGroupByFooter/0", "BM_PassX1Shared", 2}};
    how.goals =
        "open < 150 ms (first open < 500 ms, rss_mb < 60), sort by caption < 80 ms, "
        "group by footer < 250 ms, quick position < 20 ms, select all < 50 ms, selection walk < 30 ms, "
        "scroll < 16 ms each";
    return kvbench::runBenchmarks(argc, argv, how);
}
