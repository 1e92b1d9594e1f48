// links: kv_cavetable kv_ui kv_tables kv_common kv_winlib kv_xbase kv_fts Qt6::Widgets kv_test_caves
// The cave table window (CAVEBROWSERWIN) over 100,000 caves with their full-text index, shared,
// 1280x800, offscreen unless QT_QPA_PLATFORM says otherwise: a favourite (basic + additional part)
// chosen in the favourites box and removed again by PBCHECK1; super searches through FTSSEARCHWIN
// for a word in 1 cave of 100, one in two caves of three, and that one inside the favourite; all
// 100,000 caves printed to CAPRINT.DBF; 1,000 caves with links deleted (on a copy of the tables).
// Each reads its result back against a count of its own (the engine's expressions over the table,
// a plain substring scan of the cave texts, the tables read after the delete); a wrong result or an
// unexpected box fails the program. The goals are printed, never asserted.
// The tables are made once with the program's own creation and re-index functions (the full-text
// index included) in $TMPDIR/kv-bench-cavefilter/tables (--fresh-tables makes them again) and read
// back on every run; the delete works on $TMPDIR/kv-bench-cavefilter/copy, copied before each round.
// --screenshots=DIR saves the window filtered and searched.
//   build-x/benchmarks/bench_cavefilter [--caves=N] [--links=N] [--fresh-tables] [--screenshots=DIR]
//       [--benchmark_filter=...]
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/cave_window.h"
#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "cavetable/filtercompose.h"
#include "cavetable/filtersavewin.h"
#include "cavetable/ftssearchwin.h"
#include "cavetable/savedfilters.h"
#include "fts/fts.h"
#include "tables/servers.h"
#include "ui/kelbrowser.h"
#include "ui/kelcombobox.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/expr.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using kvbench::caveCount;
using kvbench::check;
using kvbench::noBoxes;
using kvbench::openFor;
using kvbench::shot;

// The tables kept between runs, and the copy the writing benchmarks work on.
const char* tablesFolder() { return kvbench::keptFolder("cavefilter", "tables/"); }
const char* copyPath() { return kvbench::keptFolder("cavefilter", "copy/"); }
const char* const kCountries[] = {"BE", "FR", "ES", "DE", "IT", "AT", "CH"};
// Letters the made-up words never hold (no J, no K), so each is where it was put.
constexpr const char* kRareWord = "KUIL";  // 1 cave in 100
constexpr const char* kCommonWord = "JAMA";  // 2 caves in 3
constexpr const char* kRarestWord = "KEJK";  // 3 caves
bool rarest(int r) { return r == 5 || r == caveCount / 2 || r == caveCount - 1; }
constexpr int kDeleted = 1000;

MYAPP* g_app = nullptr;

// The favourite: the Belgian caves of status X at least 100 m deep, composed as the filter window does.
struct Favourite {
    QString name = QStringLiteral("Belgian deep"), basic, extra, joined;
};
const Favourite& favourite() {
    static const Favourite f = [] {
        Favourite v;
        v.basic = kv::filter::composeBasic(
                      {QStringLiteral("BE"), kv::filter::kAllCodes, QStringLiteral("X"), kv::filter::kAllCodes})
                      .value_or(QString());
        kv::filter::Condition deep;
        deep.type = kv::filter::FieldType::Number;
        deep.field = QStringLiteral("CADEPTH");
        deep.op = kv::filter::operatorOf(false, false, true, false);
        deep.text = QStringLiteral("100");
        v.extra = kv::filter::composeCondition(deep).value_or(QString());
        v.joined = kv::filter::joinFilters(v.basic, v.extra);
        return v;
    }();
    return f;
}

// Worked out when the tables are read back.
struct Expected {
    int filtered = 0, rare = 0, rarest = 0, common = 0, commonInFilter = 0;
} g_expected;

// The country codes, and the two words in the description (mixed case: the search upper-cases).
void plantWords(xb::Table& c, int r) {
    c.putString("CACYCODE", kCountries[r % 7]);
    std::string text = r % 3 ? "Gran Jama " : "Pozo ";
    if (r % 100 == 7) text += "del kuil ";
    if (rarest(r)) text += "kejk ";
    c.putString("CADESCRIP", text + c.getString("CADESCRIP"));
}

// The favourite counted by the engine's own expressions; the words by a plain scan of the
// upper-cased key fields; the full-text index there.
void countExpected(std::vector<std::string>& faults) {
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    const xb::Expr filter = xb::Expr::compile(favourite().joined.toStdString(), c.layout());
    std::vector<std::size_t> fields;
    for (const QString& f : CAVEMAINSRV::keyFields()) fields.push_back(c.fieldPos(f.toStdString()));
    auto holds = [&](const char* word) {
        for (std::size_t f : fields)
            if (xb::upper(kvbench::trimmed(c.getString(f))).find(word) != std::string::npos) return true;
        return false;
    };
    g_expected = {};
    for (int r = 1; r <= caveCount; ++r) {
        c.goTo(uint32_t(r));
        const bool in = filter.evalBool(c.currentView()), common = holds(kCommonWord);
        g_expected.filtered += in;
        g_expected.rare += holds(kRareWord);
        g_expected.rarest += holds(kRarestWord);
        g_expected.common += common;
        g_expected.commonInFilter += in && common;
    }
    if (g_expected.filtered == 0 || g_expected.rare == 0 || g_expected.commonInFilter == 0)
        faults.push_back("the favourite or a word selects no cave");
    // An index left by an older build, or not there: the tables are made again.
    CAVEMAINSRV server;
    const auto found = server.S_FIND(QString::fromLatin1(kRareWord));
    if (!found || int(found->size()) != g_expected.rare)
        faults.push_back("the full-text index does not answer " + std::string(kRareWord) + " with its caves");
}

kvbench::CaveTables tables() {
    return {QString::fromLatin1(tablesFolder()),
            kvbench::countStamp() + " places=3000 words=KUIL,JAMA,KEJK fulltext=1 layout=1", true, plantWords,
            countExpected};
}

// ---- the window

// The grid and the count show `rows` caves; the filter button shows while a filter is in force.
bool shows(benchmark::State& state, CAVEBROWSERWIN& w, int rows, const std::string& what) {
    KELBROWSER& g = *w.BROWSER();
    return check(state, g.ROWCOUNT() == rows,
                 what + ": " + std::to_string(g.ROWCOUNT()) + " rows, " + std::to_string(rows) + " expected") &&
           check(state, g.TITLE().endsWith(u' ' + QString::number(rows)),
                 what + ": the count shows " + g.TITLE().toStdString()) &&
           check(state, rows == 0 || g.recnoAt(0) > 0, what + ": no first row") &&
           check(state, w.OCCPBCHECK1->isVisible() == !w.CFILTEREXPR.isEmpty(), what + ": PBCHECK1 shown wrongly");
}

// Filter.INI in the program folder holds the favourite; the window's box is refilled from it.
bool offerFavourite(CAVEBROWSERWIN& w) {
    const Favourite& f = favourite();
    if (!w.OFILTERINI || kv::favourites::save(*w.OFILTERINI, f.name, f.basic, f.extra) != kv::favourites::Outcome::Done)
        return false;
    kv::favourites::fillBox(*w.ODCCBSAVEDFILTERS, kv::favourites::boxEntries(*w.OFILTERINI),
                            kv::favourites::noneEntry());
    return w.ODCCBSAVEDFILTERS->findText(f.name) > 0;
}

// The favourite chosen in the box, as a click on its entry does.
void chooseFavourite(CAVEBROWSERWIN& w) {
    w.ODCCBSAVEDFILTERS->setCurrentIndex(w.ODCCBSAVEDFILTERS->findText(favourite().name));
    w.LISTBOXSELECT(w.ODCCBSAVEDFILTERS);
    w.BROWSER()->repaint();
}

bool favouriteShown(benchmark::State& state, CAVEBROWSERWIN& w) {
    return check(state, w.CFILTEREXPR == favourite().joined, "filter in force: " + w.CFILTEREXPR.toStdString()) &&
           shows(state, w, g_expected.filtered, "the favourite");
}

bool noFilterShown(benchmark::State& state, CAVEBROWSERWIN& w) {
    return check(state, w.CFILTEREXPR.isEmpty() && w.ODCCBSAVEDFILTERS->currentText() == kv::favourites::noneEntry(),
                 "the filter stayed: " + w.CFILTEREXPR.toStdString()) &&
           shows(state, w, caveCount, "no filter");
}

// A super search through its window (the words typed, Search pressed), then the grid painted.
void superSearch(CAVEBROWSERWIN& w, const QString& words) {
    kvbench::boxes()->onDialog([words](QDialog& d) {
        auto& search = static_cast<FTSSEARCHWIN&>(d);
        search.ODCSLEZOEKSTRING->setText(words);
        search.PBOK();
        return int(winlib::ModalScript::kUseDialogResult);
    });
    w.PBSUPERSEARCH();
    w.BROWSER()->repaint();
}

void BM_FilterApply(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w || !check(state, offerFavourite(*w), "the favourite could not be offered")) return;
    bool shotTaken = false;
    for (auto _ : state) {
        chooseFavourite(*w);
        state.PauseTiming();
        bool ok = favouriteShown(state, *w);
        if (ok && !shotTaken) shot(*w, "cavefilter-favourite");
        shotTaken = true;
        w->PBCHECK1();
        ok = ok && noFilterShown(state, *w);
        if (!ok) break;
        state.ResumeTiming();
    }
    state.counters["caves"] = g_expected.filtered;
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

void BM_FilterRemove(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w || !check(state, offerFavourite(*w), "the favourite could not be offered")) return;
    for (auto _ : state) {
        state.PauseTiming();
        chooseFavourite(*w);
        if (!favouriteShown(state, *w)) break;
        state.ResumeTiming();
        w->OCCPBCHECK1->click();
        w->BROWSER()->repaint();
        state.PauseTiming();
        const bool ok = noFilterShown(state, *w);
        if (!ok) break;
        state.ResumeTiming();
    }
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

// A super search for `word` (within the favourite when `inFilter`), ended after each round.
void runSuperSearch(benchmark::State& state, const char* word, int hits, bool inFilter) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    auto w = openFor(state);
    if (!w) return;
    if (inFilter) {
        if (!check(state, offerFavourite(*w), "the favourite could not be offered")) return;
        chooseFavourite(*w);
        if (!favouriteShown(state, *w)) return;
    }
    const int shown = inFilter ? g_expected.filtered : caveCount;
    bool shotTaken = false;
    for (auto _ : state) {
        superSearch(*w, QString::fromLatin1(word).toLower());
        state.PauseTiming();
        bool ok = check(state, w->LSUPERSEARCHACTIVE && w->OCCPBCHECK2->isVisible(), "no super search in force") &&
                  shows(state, *w, hits, std::string("searching ") + word);
        if (ok && inFilter && !shotTaken) shot(*w, "cavefilter-search-in-favourite");
        shotTaken = true;
        w->CANCELSUPERSEARCH();
        ok = ok && check(state, !w->LSUPERSEARCHACTIVE, "the search did not end") &&
             shows(state, *w, shown, "the search ended");
        if (!ok) break;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

void BM_SuperSearch(benchmark::State& state) { runSuperSearch(state, kRareWord, g_expected.rare, false); }
void BM_SuperSearchRare(benchmark::State& state) { runSuperSearch(state, kRarestWord, g_expected.rarest, false); }

// The anchor of the super search: the cave server's full-text search alone for the same word.
void BM_FtsFindRare(benchmark::State& state) {
    CAVEMAINSRV server;
    for (auto _ : state) {
        const auto found = server.S_FIND(QString::fromLatin1(kRarestWord));
        if (!check(state, found && int(found->size()) == g_expected.rarest, "S_FIND of the rarest word")) break;
    }
    state.counters["hits"] = g_expected.rarest;
}

// The anchor of the filter: the engine's own pass over a shared handle in the window's default order, the
// favourite's expression as the filter, every record that shows visited once.
void BM_FilteredPass5PercentShared(benchmark::State& state) {
    xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
    if (!check(state, c.used() && c.setIndex("CAVEMAIN") && c.setOrder("CAVEMAINX1"), "CAVEMAIN with its order"))
        return;
    c.setFilter(favourite().joined.toStdString());
    for (auto _ : state) {
        std::vector<uint32_t> rows;
        for (c.goTop(); !c.eof(); c.skip()) rows.push_back(c.recno());
        c.releaseMappedPages();
        if (!check(state, int(rows.size()) == g_expected.filtered, std::to_string(rows.size()) + " records filtered"))
            break;
    }
    state.counters["caves"] = g_expected.filtered;
}
void BM_SuperSearchCommonWord(benchmark::State& state) { runSuperSearch(state, kCommonWord, g_expected.common, false); }
void BM_SuperSearchInFilter(benchmark::State& state) {
    runSuperSearch(state, kCommonWord, g_expected.commonInFilter, true);
}

// ---- the commands

// CAPRINT.DBF of the folder holds every cave key once.
bool printTableHoldsEveryCave(benchmark::State& state) {
    xb::Table p("CAPRINT", {xb::OpenMode::Shared, true});
    if (!check(state, p.used(), "CAPRINT.DBF does not open: " + p.errorMessage())) return false;
    std::vector<bool> seen(std::size_t(caveCount) + 1);
    int rows = 0, keys = 0;
    const std::size_t key = p.fieldPos("PRINTKEY");
    for (uint32_t r = 1; r <= p.recCount(); ++r) {
        p.goTo(r);
        if (p.deleted()) continue;
        ++rows;
        const double k = p.getNumber(key);
        if (k >= 1 && k <= caveCount && !seen[std::size_t(k)]) {
            seen[std::size_t(k)] = true;
            ++keys;
        }
    }
    return check(state, rows == caveCount && keys == caveCount,
                 "CAPRINT.DBF: " + std::to_string(rows) + " rows, " + std::to_string(keys) + " distinct cave keys");
}

void BM_PrintSelection(benchmark::State& state) {
    const std::size_t boxes = kvbench::boxes()->boxes().size();
    QString mode;
    kv::cave::OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"),
                                       [&mode](const kv::cave::OutputRequest& r) { mode = r.mode; });
    auto w = openFor(state);
    if (!w) return;
    for (auto _ : state) {
        state.PauseTiming();
        w->SELECTALL();
        mode.clear();
        if (!check(state, w->BROWSER()->SELECTIONROWCOUNT() == caveCount, "not every cave selected")) break;
        state.ResumeTiming();
        kv::cave::printSelectedCaves(*w);
        state.PauseTiming();
        const bool ok = check(state, mode == QStringLiteral("OVZ%1").arg(caveCount),
                              "AFDRUKWIN opened with " + mode.toStdString()) &&
                        printTableHoldsEveryCave(state);
        w->BROWSER()->SELECTIONREMOVE();
        if (!ok) break;
        state.ResumeTiming();
    }
    kv::cave::OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"), {});
    noBoxes(state, boxes);
    kvbench::closeWindow(w);
}

// The caves to delete: the caves of the first 1,000 links of each link table (cave key = record).
std::vector<int> cavesToDelete() {
    std::vector<int> v;
    for (int r = 1; r <= kDeleted; ++r) v.push_back(kvbench::linkKeyOf(r));
    return v;
}

// What is left in the copy: records not deleted, and those of the deleted caves among them.
struct Left {
    int caves = 0, chosenCaves = 0;
    int links[3] = {}, chosenLinks[3] = {};
};
Left countLeft(const std::set<int>& chosen) {
    Left left;
    {
        xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
        for (uint32_t r = 1; r <= c.recCount(); ++r) {
            c.goTo(r);
            if (c.deleted()) continue;
            ++left.caves;
            left.chosenCaves += chosen.count(int(c.getNumber("CAINTKEY")));
        }
    }
    for (int t = 0; t < 3; ++t) {
        xb::Table l(kvbench::kLinkTables[t][0], {xb::OpenMode::Shared, true});
        const std::size_t key = l.fieldPos(std::string(kvbench::kLinkTables[t][1]) + "INTKEY");
        for (uint32_t r = 1; r <= l.recCount(); ++r) {
            l.goTo(r);
            if (l.deleted()) continue;
            ++left.links[t];
            left.chosenLinks[t] += chosen.count(int(l.getNumber(key)));
        }
    }
    return left;
}

// The tables copied for the delete, and the program pointed at the copy (or back).
void useTables(const char* folder) {
    xb::settings().defaultFolder = folder;
    g_app->GLOCDBFFILESPATH = QString::fromLatin1(folder);
}
void copyTables() {
    namespace fs = std::filesystem;
    fs::remove_all(copyPath());
    fs::create_directories(copyPath());
    for (const fs::directory_entry& e : fs::directory_iterator(tablesFolder()))
        if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(copyPath()) / e.path().filename());
    // On disk before the clock runs: else the delete's first sync of each file writes the whole copy.
    for (const fs::directory_entry& e : fs::directory_iterator(copyPath())) {
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::close(fd);
    }
}

qint64 longestWithoutRepaint = 0;

// Delete, then "delete the files too?" No: the links go, their files stay.
void BM_DeleteSelected(benchmark::State& state) {
    const std::vector<int> recnos = cavesToDelete();
    const std::set<int> chosen(recnos.begin(), recnos.end());
    winlib::ModalScript& script = *kvbench::boxes();
    for (auto _ : state) {
        state.PauseTiming();
        copyTables();
        useTables(copyPath());
        const Left before = countLeft(chosen);
        auto w = openFor(state);
        if (!w) break;
        for (int r : recnos) w->BROWSER()->SELECT(r);
        if (!check(state, w->BROWSER()->SELECTIONROWCOUNT() == kDeleted, "not every cave to delete selected")) break;
        const std::size_t boxes = script.boxes().size();
        script.answer(winlib::BoxYes).answer(winlib::BoxNo);
        // A timer that fires whenever the delete lets the windows through: the longest wait between
        // two of its calls is the longest the window went without repainting.
        QElapsedTimer sinceLast;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceLast.restart()); });
        state.ResumeTiming();
        sinceLast.start();
        ticks.start();
        kv::cave::deleteSelectedCaves(*w);
        ticks.stop();
        w->BROWSER()->repaint();
        state.PauseTiming();
        longestWithoutRepaint = std::max(longestWithoutRepaint, longest);
        state.counters["stillMs"] = double(longest);
        // Both questions, each answered from the script, and nothing more.
        bool answered = script.boxes().size() == boxes + 2 && script.pendingAnswers() == 0;
        for (std::size_t b = boxes; answered && b < script.boxes().size(); ++b) answered = script.boxes()[b].scripted;
        bool ok =
            check(state, answered,
                  "the delete asked " + std::to_string(script.boxes().size() - boxes) + " questions, 2 expected") &&
            check(state, w->BROWSER()->ROWCOUNT() == caveCount - kDeleted,
                  "the grid shows " + std::to_string(w->BROWSER()->ROWCOUNT()) + " caves after the delete");
        kvbench::closeWindow(w);
        const Left after = countLeft(chosen);
        ok = ok &&
             check(
                 state, before.caves == caveCount && after.caves == caveCount - kDeleted && after.chosenCaves == 0,
                 std::to_string(after.caves) + " caves left, " + std::to_string(after.chosenCaves) + " of them chosen");
        for (int t = 0; ok && t < 3; ++t)
            ok = check(state,
                       before.chosenLinks[t] >= kDeleted && after.chosenLinks[t] == 0 &&
                           after.links[t] == before.links[t] - before.chosenLinks[t],
                       std::string(kvbench::kLinkTables[t][0]) + ": " + std::to_string(after.links[t]) +
                           " links left of " + std::to_string(before.links[t]) + ", " +
                           std::to_string(before.chosenLinks[t]) + " to go");
        state.counters["links"] = before.chosenLinks[0] + before.chosenLinks[1] + before.chosenLinks[2];
        useTables(tablesFolder());
        if (!ok) break;
        state.ResumeTiming();
    }
    useTables(tablesFolder());
    script.clear();
}

// The same deletes through the engine alone, on a copy as above: each cave's links found by their
// tag, locked, deleted and committed, then the cave and its full-text entry, in one commit batch
// per table.
void BM_DeleteEngine1000(benchmark::State& state) {
    const std::vector<int> recnos = cavesToDelete();
    const std::set<int> chosen(recnos.begin(), recnos.end());
    for (auto _ : state) {
        state.PauseTiming();
        copyTables();
        useTables(copyPath());
        state.ResumeTiming();
        {
            xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared});
            std::vector<std::unique_ptr<xb::Table>> links;
            for (const auto& [table, prefix] : kvbench::kLinkTables) {
                links.push_back(std::make_unique<xb::Table>(table, xb::OpenOptions{xb::OpenMode::Shared}));
                links.back()->setIndex(table);
                links.back()->setOrder(1);
            }
            const int32_t fts = FtsOpen((std::string(copyPath()) + "CAVEMAIN.IA").c_str(), 100, fts::kOpenReadWrite);
            cave.beginBatch();
            for (auto& l : links) l->beginBatch();
            std::vector<uint32_t> held;
            for (int recno : recnos) {
                cave.goTo(uint32_t(recno));
                if (!cave.rlock()) continue;
                const double key = cave.getNumber("CAINTKEY");
                for (std::size_t t = 0; t < links.size(); ++t) {
                    xb::Table& l = *links[t];
                    const std::string field = std::string(kvbench::kLinkTables[t][1]) + "INTKEY";
                    held.clear();
                    for (bool on = l.seek(xb::Value::number(key)); on && !l.eof() && l.getNumber(field) == key;
                         on = l.skip(1))
                        if (l.rlock()) held.push_back(l.recno());
                    for (uint32_t r : held) {
                        l.goTo(r);
                        l.deleteRecord();
                        l.commit();
                        l.unlock(r);
                    }
                }
                cave.goTo(uint32_t(recno));
                cave.deleteRecord();
                cave.commit();
                FtsDelete(fts, recno);
                cave.unlock(uint32_t(recno));
            }
            for (auto& l : links) l->endBatch();
            cave.endBatch();
            FtsClose(fts);
        }
        state.PauseTiming();
        const Left after = countLeft(chosen);
        const bool ok = check(state, after.caves == caveCount - kDeleted && after.chosenCaves == 0,
                              "the engine's delete left " + std::to_string(after.caves) + " caves");
        useTables(tablesFolder());
        if (!ok) break;
        state.ResumeTiming();
    }
    useTables(tablesFolder());
}

}  // namespace

BENCHMARK(BM_FilterApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterRemove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredPass5PercentShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperSearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtsFindRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperSearchCommonWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperSearchInFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSelected)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteEngine1000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    kvbench::BenchMain how;
    how.prepare = [](bool fresh, kvbench::ProgramFolder& program) {
        kvbench::prepareCaveTables(tables(), fresh);
        g_app = program.app;
        useTables(tablesFolder());
        std::printf(
            "tables verified in %s: %d caves, the favourite %s selects %d, %s in %d, %s in %d, %s in %d (%d in the favourite)\n",
            tablesFolder(), caveCount, qPrintable(favourite().joined), g_expected.filtered, kRarestWord,
            g_expected.rarest, kRareWord, g_expected.rare, kCommonWord, g_expected.common, g_expected.commonInFilter);
    };
    how.anchors = {{"BM_SuperSearchRare", "BM_FtsFindRare", 2},
                   {"BM_FilterApply", "BM_FilteredPass5PercentShared", 2},
                   {"BM_DeleteSelected", "BM_DeleteEngine1000", 3}};
    how.goals =
        "filter apply < 100 ms, filter remove < 100 ms, super search < 200 ms, common word < 250 ms, "
        "in the filter < 250 ms, print 100,000 caves < 2 s, delete 1,000 caves with links < 3 s";
    const int result = kvbench::runBenchmarks(argc, argv, how);
    if (longestWithoutRepaint > 0)
        std::printf("BM_DeleteSelected: the window went at most %lld ms without repainting (goal <= 100 ms): %s\n",
                    static_cast<long long>(longestWithoutRepaint), longestWithoutRepaint <= 100 ? "met" : "NOT MET");
    return result;
}
