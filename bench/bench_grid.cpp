// links: kv_ui kv_tables kv_common kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The grid over the program's own cave table: 100,000 caves in CAVEMAIN and 300,000 links (one per
// cave in each of CAVEIMAG, CAVETOPO and CAVEDOCS), opened as the cave table window opens them
// (shared, automatic locking off, the name order, the three link servers related on CAINTKEY); the
// cave grid's 27 columns (23 fields, the status picture and the three link pictures), its two
// colour conditions, four frozen columns, a 1280x800 view, offscreen: open (bind, rows, first
// synchronous paint), a page down, the same on a bare QTableView over constant strings of that
// shape, and a jump to the end. Each reads back what it shows. rss_mb is the growth of the
// resident set from before binding to after scrolling from top to bottom. Also: another tag
// flipped, a filter leaving a tenth, select all with its walk, and the ~5,000 places as collapsed
// record groups with their first paint. The tables are written with the program's own creation
// and re-index functions and read back through the engine (counts, keys, sample fields); a
// difference makes the program fail.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "tables/definitions.h"
#include "tables/servers.h"
#include "tables/tool/cavefolder.h"
#include "ui/bbrowser.h"
#include "ui/gridmodel.h"
#include "winlib/dbserver.h"
#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase_caves.h"

namespace {

constexpr int kCaves = 100000;
// Each place is shared by 100,000 / 5,000 = 20 caves, which is the size of each group in
// BM_GridGroup.
constexpr int kPlaces = 5000;
// 23 fields, the status picture and three link pictures; only the bare view uses this number, to
// match the grid.
constexpr int kColumns = 27;

// The cave grid's data columns in their default order.
constexpr const char* kFields[] = {"CANUMBER", "CAZONE",    "CANAME",    "CASYSTEM",  "CADEPTH",    "CADEV",
                                   "CACYCODE", "CAPROVDEP", "CALOCAL",   "CAMASSIF",  "CAAREA",     "CAPERSPECT",
                                   "CAXCOORD", "CAYCOORD",  "CAZCOORD",  "CACORSYS",  "CAEXPLNAME", "CATYPEENTR",
                                   "CAOLDNR1", "CAAUTHOR",  "CAENTDATE", "CAMODDATE", "CAMAP"};
// Table name, which is also the name of its index bag, and the prefix of its field names: "IM"
// leads to IMNAME.
constexpr const char* kLinks[][2] = {{"CAVEIMAG", "IM"}, {"CAVETOPO", "TP"}, {"CAVEDOCS", "DC"}};

// A line of /proc/self/status in KiB: VmRSS (everything resident, the table's mapped pages
// included) or RssAnon (the process's own memory).
long statusKiB(const char* key) {
    // Returns -1 if the file cannot be read or has no such line. The key includes the colon.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray k(key);
    // A line such as "VmRSS:   123456 kB" loses its key and the blanks around it, and the part
    // before the next space, 123456, is the result.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Set by verifyTables and turned into the exit code by main. Errors a benchmark reports through
// SkipWithError do not touch it.
bool g_failed = false;

// The remainder makes the places repeat: caves 1 and 5,001 are both in "Lieu 1", and cave 5,000 is
// in "Lieu 0".
std::string place(int i) { return "Lieu " + std::to_string(i % kPlaces); }
std::string linkName(int i, const std::string& prefix) { return kvtest::gridLink(prefix, i, 1).first; }

// Reads the tables back through the engine: record and key counts, sample records' fields against
// what makeTables wrote, a link found by its cave key.
void verifyTables() {
    // Every check goes through expect, which records a failure and carries on, so that one wrong
    // field does not hide the others.
    std::vector<std::string> faults;
    auto expect = [&faults](bool ok, const std::string& what) {
        if (!ok) faults.push_back(what);
    };
    try {
        xb::Table c("CAVEMAIN", {xb::OpenMode::Shared, true});
        expect(c.used() && c.setIndex("CAVEMAIN"), "CAVEMAIN does not open with its bag: " + c.errorMessage());
        expect(c.recCount() == uint32_t(kCaves), "CAVEMAIN holds " + std::to_string(c.recCount()) + " records");
        // The three orders the benchmarks use: by number, by name and by place. A key count below
        // the record count would mean caves missing from the grid in that order.
        for (const char* tag : {"CAVEMAINX2", "CAVEMAINX4", "CAVEMAINX8"}) {
            expect(c.setOrder(tag) && c.orderCursor() && c.orderCursor()->keyCount() == uint64_t(kCaves),
                   std::string("CAVEMAIN tag ") + tag + ": key count");
        }
        // The samples are fetched by record number, so no tag is needed from here on; record i is
        // expected to hold cave i.
        c.setOrder(0);
        for (int i : {1, kCaves / 2, kCaves}) {
            c.goTo(uint32_t(i));
            const std::string at = "CAVEMAIN record " + std::to_string(i) + ": ";
            expect(c.getNumber("CAINTKEY") == i, at + "CAINTKEY");
            // Character fields come back padded with blanks to their full width, hence the
            // trimming before each comparison.
            expect(std::string(xb::trimRight(c.getString("CANAME"))) == xbbench::caveName(uint32_t(i)), at + "CANAME");
            expect(std::string(xb::trimRight(c.getString("CALOCAL"))) == place(i), at + "CALOCAL");
            expect(std::string(xb::trimRight(c.getString("CASTATUS"))) == (i % 10 == 0 ? "X" : "O"), at + "CASTATUS");
            expect(c.getLogical("CACONFID") == (i % 7 == 0), at + "CACONFID");
            // The day repeats after 3,000 caves: record 50,000 is 2,000 days after the first day,
            // record 100,000 is 1,000 days after it.
            expect(c.getDate("CAENTDATE") == xbbench::caveDay() + i % 3000, at + "CAENTDATE");
            // Multiples of 1.5 have an exact binary form, so comparing with == is sound here.
            expect(c.getNumber("CADEPTH") == (i % 1000) * 1.5, at + "CADEPTH");
        }
        for (const auto& [table, prefix] : kLinks) {
            const std::string p(prefix);
            xb::Table l(table, {xb::OpenMode::Shared, true});
            expect(l.used() && l.setIndex(table) && l.setOrder(1),
                   std::string(table) + " does not open with its bag: " + l.errorMessage());
            expect(l.recCount() == uint32_t(kCaves),
                   std::string(table) + " holds " + std::to_string(l.recCount()) + " records");
            expect(l.orderCursor() && l.orderCursor()->keyCount() == uint64_t(kCaves),
                   std::string(table) + " tag: key count");
            // The seek uses the tag chosen just above, the same way the grid's relation finds a
            // link from the cave key.
            expect(l.seek(xb::Value::number(kCaves)) &&
                       std::string(xb::trimRight(l.getString(p + "NAME"))) == linkName(kCaves, p),
                   std::string(table) + ": the link of the last cave");
        }
    } catch (const std::exception& e) {
        // An exception ends the checks but becomes one more fault, so it is reported and fails the
        // program like the others.
        faults.push_back(std::string("reading the tables: ") + e.what());
    }
    if (faults.empty()) {
        std::printf("tables verified: %d caves and %d links, their tags' key counts and sample fields read back\n",
                    kCaves, 3 * kCaves);
        return;
    }
    g_failed = true;
    std::fprintf(stderr, "tables: VERIFICATION FAILED: %zu faults\n", faults.size());
    // Prints the first five at most; the line above gives the full number.
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
}

// Called at the top of each benchmark that needs the tables, before its timed loop. The first call
// writes and checks them, later calls return at once, so a run of the bare view alone never
// creates them.
void makeTables() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string dir = xbbench::benchFolder("bench-grid");
    // Has to be set before the tables are written and before any server is opened, as these name
    // their tables without a folder. The slash at the end belongs to the setting.
    xb::settings().defaultFolder = dir + "/";
    QElapsedTimer clock;
    clock.start();
    kvtest::CaveFolder what;
    what.made = kCaves;
    // gridCave fills the whole record first; the lines after it then replace the values that the
    // benchmarks and verifyTables count on, such as every tenth status being "X".
    what.make = [](int i, kvtest::Cave& c) {
        kvtest::gridCave(i, c);
        // The shared helper gives the name in Windows-1252, while this record takes UTF-8;
        // verifyTables compares the stored bytes with the helper's result directly.
        c.name = xb::cp1252ToUtf8(xbbench::caveName(uint32_t(i)));
        c.status = i % 10 == 0 ? "X" : "O";
        c.texts["CALOCAL"] = place(i);
        c.numbers["CADEPTH"] = (i % 1000) * 1.5;
        c.imageLinks = c.topoLinks = c.docLinks = 1;
    };
    what.link = kvtest::gridLink;
    // The tags as the program builds them; the full-text index plays no part in a grid.
    kv::setFullTextRebuild([] { return true; });
    kvtest::orExit(kvtest::writeCaveFolder(QString::fromStdString(xb::settings().defaultFolder), what));
    std::printf("tables made and indexed in %.1f s\n", double(clock.elapsed()) / 1000);
    verifyTables();
}

// The servers as the cave table window opens them.
struct Opened {
    // For each link server the index and order are set before the relation, because the relation
    // looks up CAINTKEY in the order that is active. From then on, moving the cave server moves
    // the three link servers with it, and one that finds no link stands at its end.
    Opened() {
        caves.setCONCURRENCYCONTROL(0);
        caves.SETINDEX(QStringLiteral("CAVEMAIN"));
        caves.SETORDER(QStringLiteral("CAVEMAINX4"));
        caves.GOTOP();
        const std::pair<DBSERVER*, const char*> links[] = {
            {&imag, "CaveImagX1"}, {&topo, "CaveTopoX1"}, {&docs, "CaveDocsX1"}};
        for (const auto& [link, tag] : links) {
            if (!link->USED()) std::fprintf(stderr, "a link server is not in use\n");
            link->setCONCURRENCYCONTROL(0);
            // The bag has the name of its table, for instance CAVEIMAG with its eight characters.
            link->SETINDEX(link->NAME().left(8));
            link->SETORDER(QString::fromLatin1(tag));
            caves.SETRELATION(*link, QStringLiteral("CAINTKEY"));
        }
        if (!caves.USED()) std::fprintf(stderr, "the cave server is not in use\n");
    }
    CAVEMAINSRV caves;
    CAVEIMAGSRV imag;
    CAVETOPOSRV topo;
    CAVEDOCSSRV docs;
    // Blank pictures of the usual size; only the cost of drawing them matters, not what they show.
    QIcon status = QIcon(QPixmap(16, 16)), link = QIcon(QPixmap(16, 16));
};

// The picture columns keep a reference to o, so o must outlive the grid. The benchmarks declare it
// first, which destroys the grid before the servers.
std::unique_ptr<BBROWSER> openGrid(Opened& o) {
    auto g = std::make_unique<BBROWSER>(nullptr, 100, QPoint(0, 0), QSize(1280, 800));
    g->SUSPENDNOTIFICATION();
    g->USE(&o.caves);
    for (const char* f : kFields) g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(60);
    // Reads the status from whichever record the cave server stands on and ignores its argument,
    // so the server must be on the row being drawn. Inserting at position 1 puts the column ahead
    // of the 23 fields.
    g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(
                     QStringLiteral("ST"),
                     [&o](int) -> QVariant {
                         return o.caves.FIELDGET(QStringLiteral("CASTATUS")).toString().startsWith(u'X')
                                    ? QVariant(o.status)
                                    : QVariant();
                     }),
                 1)
        ->setWIDTH(22);
    const std::pair<const char*, DBSERVER*> links[] = {{"IM", &o.imag}, {"TP", &o.topo}, {"DC", &o.docs}};
    for (const auto& [name, server] : links) {
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        DBSERVER* s = server;
        // Each one goes in at position 1 and pushes the earlier ones to the right, which leaves
        // DC, TP, IM, ST and then the fields. CANUMBER therefore is at index 4 and CANAME at 6.
        g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(
                         QString::fromLatin1(name),
                         [&o, s](int) -> QVariant { return s->ATEOF() ? QVariant() : QVariant(o.link); }),
                     1)
            ->setWIDTH(18);
    }
    // Holds for one cave in ten. The condition below belongs to the CANAME column alone and holds
    // for one cave in seven.
    g->addColorCondition(BCOLORCONDITION(QStringLiteral("CASTATUS = \"X\""), Qt::black, Qt::green));
    g->GETCOLUMN(QStringLiteral("CANAME"))
        ->addColorCondition(BCOLORCONDITION(QStringLiteral("CACONFID"), Qt::black, Qt::red));
    // Four is the number of picture columns, which are the leftmost ones.
    g->setFreeze(4);
    g->RESETNOTIFICATION();
    g->show();
    // Lets Qt deliver the events that show() has queued, so the layout is settled before the
    // caller measures or sends keys.
    QApplication::processEvents();
    return g;
}

// repaint() draws before it returns. With update() the drawing would wait for the event loop and
// fall outside the measured time.
void paintNow(QWidget* w) { w->repaint(); }

// sendEvent handles each event before returning and does not take ownership, so the events can
// live on the stack and the effect of the key is complete when this returns.
void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &release);
}

// The servers are opened once, outside the loop. An iteration covers building the grid, its first
// paint, the two checks and also its destruction at the end of the body.
void BM_GridOpen(benchmark::State& state) {
    makeTables();
    Opened o;
    for (auto _ : state) {
        auto g = openGrid(o);
        paintNow(g.get());
        if (g->ROWCOUNT() != kCaves) state.SkipWithError("rows");
        // Index 6 is CANAME behind the four picture columns; every name made for these tables is
        // expected to start with "Grotte".
        if (const QString cell = g->gridModel()->index(0, 6).data().toString();
            !cell.startsWith(QStringLiteral("Grotte"))) {
            std::fprintf(stderr, "cell: [%s] [%s] recno %d server %d\n", qPrintable(cell),
                         qPrintable(g->gridModel()->index(0, 4).data().toString()), g->recnoAt(0), o.caves.RECNO());
            state.SkipWithError("cell");
        }
    }
}

void BM_GridPageDown(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    g->setFocus();
    for (auto _ : state) {
        key(g.get(), Qt::Key_PageDown);
        paintNow(g.get());
        // Goes back to the top, untimed, within 100 rows of the end, so that each measured key
        // press still has a full page to move.
        if (g->CURRENTROW() >= kCaves - 100) {
            state.PauseTiming();
            g->GOTOP();
            state.ResumeTiming();
        }
    }
    // CURRENTROW counts from 1 and recnoAt from 0, hence the minus one. This confirms that the
    // cave server followed the keys and not only the display.
    if (o.caves.RECNO() != g->recnoAt(g->CURRENTROW() - 1)) state.SkipWithError("server not on the row");
}

void BM_BareTableViewPageDown(benchmark::State& state) {
    // Texts of the grid's shape made on demand, nothing stored.
    class Constant : public QAbstractTableModel {
    public:
        // A flat table has no rows below a cell, so a valid parent gets 0; the same goes for the
        // columns.
        int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kCaves; }
        int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kColumns; }
        QVariant data(const QModelIndex& i, int role) const override {
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("Grotte n°%1").arg(i.row())) : QVariant();
        }
    } model;
    QTableView v;
    v.setModel(&model);
    v.resize(1280, 800);
    v.verticalHeader()->hide();
    v.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The widths of the real grid in its final order: three link pictures, the status picture,
    // then the fields.
    for (int c = 0; c < kColumns; ++c) v.setColumnWidth(c, c < 3 ? 18 : c == 3 ? 22 : 60);
    v.show();
    v.setFocus();
    v.setCurrentIndex(model.index(0, 0));
    QApplication::processEvents();
    for (auto _ : state) {
        key(&v, Qt::Key_PageDown);
        v.repaint();
        if (v.currentIndex().row() >= kCaves - 100) {
            state.PauseTiming();
            v.setCurrentIndex(model.index(0, 0));
            state.ResumeTiming();
        }
    }
    if (!v.currentIndex().isValid()) state.SkipWithError("no current row");
}

void BM_GridJumpToEnd(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    g->setFocus();
    for (auto _ : state) {
        key(g.get(), Qt::Key_End, Qt::ControlModifier);
        paintNow(g.get());
        // Rows count from 1, so the last row equals the number of caves.
        if (g->CURRENTROW() != kCaves) state.SkipWithError("not at the end");
        // The way back to the top is painted too, but untimed, so every jump starts from the same
        // drawn position.
        state.PauseTiming();
        g->GOTOP();
        paintNow(g.get());
        state.ResumeTiming();
    }
}

void BM_GridScrollRss(benchmark::State& state) {
    makeTables();
    for (auto _ : state) {
        // Opened before the first reading, so the memory for opening the servers is not counted as
        // the grid's.
        Opened o;
        const long before = statusKiB("VmRSS:"), anonBefore = statusKiB("RssAnon:");
        auto g = openGrid(o);
        QScrollBar* bar = g->verticalScrollBar();
        // About 200 stops from top to bottom: a maximum of 99,970 gives steps of 499 and 201
        // positions. The lower limit of 1 keeps the loop moving when the maximum is below 200.
        for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->maximum() / 200)) {
            bar->setValue(v);
            paintNow(g.get());
        }
        state.counters["rss_mb"] = double(statusKiB("VmRSS:") - before) / 1024.0;
        state.counters["anon_mb"] = double(statusKiB("RssAnon:") - anonBefore) / 1024.0;
        if (g->ROWCOUNT() != kCaves) state.SkipWithError("rows");
    }
}

void BM_GridSortSwitch(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    bool byNumber = false;
    for (auto _ : state) {
        // Another tag, flipped, to the top, painted.
        byNumber = !byNumber;
        o.caves.SETORDER(byNumber ? QStringLiteral("CAVEMAINX2") : QStringLiteral("CAVEMAINX4"));
        // Descending order brings the other end of the tag to the top, which makes the first row
        // predictable: by number it is the highest, record 100,000.
        o.caves.setORDERDESCEND(true);
        g->GOTOP();
        paintNow(g.get());
        if (byNumber && g->recnoAt(0) != kCaves) state.SkipWithError("not the highest number first");
        state.PauseTiming();
        // Put back outside the timing, so that the next iteration really has to turn its order
        // around again.
        o.caves.setORDERDESCEND(false);
        state.ResumeTiming();
    }
}

void BM_GridFilter(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    for (auto _ : state) {
        // Keeps the keys 10, 20 and so on up to 100,000, which are 10,000 rows.
        o.caves.SETFILTER(QStringLiteral("CAINTKEY % 10 = 0"));  // a tenth left
        g->GOTOP();
        paintNow(g.get());
        if (g->ROWCOUNT() != kCaves / 10) {
            std::fprintf(stderr, "rows %d\n", g->ROWCOUNT());
            state.SkipWithError("not a tenth");
            break;
        }
        state.PauseTiming();
        // Cleared untimed, so each iteration filters the full table.
        o.caves.CLEARFILTER();
        state.ResumeTiming();
    }
}

void BM_GridSelectAll(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    g->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    for (auto _ : state) {
        g->SELECTALL();
        int walked = 0;
        // Selected rows count from 1 and 0 ends the walk, which must meet every cave once.
        for (int r = g->SELECTIONFIRSTROW(); r; r = g->SELECTIONNEXTROW()) ++walked;
        if (walked != kCaves) {
            state.SkipWithError("walk");
            break;
        }
        state.PauseTiming();
        g->SELECTIONREMOVE();
        state.ResumeTiming();
    }
}

void BM_GridGroup(benchmark::State& state) {
    // The caves by place (the place order), one group per place, a header text, collapsed, first paint.
    makeTables();
    Opened o;
    auto g = openGrid(o);
    // Brings the caves of one place together; in another order the same place would come up in
    // many separate groups.
    o.caves.SETORDER(QStringLiteral("CAVEMAINX8"));
    for (auto _ : state) {
        GROUPLEVEL level(QStringLiteral("Server:CALOCAL"), QStringLiteral("'Place : ' + CALOCAL"));
        level.font = QFont(g->font().family(), g->font().pointSize(), QFont::Bold);
        level.foreground = Qt::red;
        level.background = QColor(0xC0, 0xC0, 0xC0);
        level.lineColour = Qt::black;
        level.height = 24;
        g->setGroupLevel(level);
        g->GOTOP();
        paintNow(g.get());
        // With all groups collapsed, row 1 is the header of the second group. Were the first one
        // open, this row would be a cave and have no "Place :" text.
        if (g->gridModel()->groups().size() != std::size_t(kPlaces) ||
            !g->gridModel()->index(1, 0).data().toString().startsWith(QStringLiteral("Place :"))) {
            std::fprintf(stderr, "groups %zu, '%s'\n", g->gridModel()->groups().size(),
                         qPrintable(g->gridModel()->index(1, 0).data().toString()));
            state.SkipWithError("groups");
            break;
        }
        state.counters["groups"] = double(g->gridModel()->groups().size());
        state.PauseTiming();
        g->removeGroups();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_GridOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableViewPageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridJumpToEnd)->Unit(benchmark::kMillisecond);
// An even number, so the orders by number and by name are each switched to three times.
BENCHMARK(BM_GridSortSwitch)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_GridFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridGroup)->Unit(benchmark::kMillisecond)->Iterations(5);
// A single iteration, since memory kept by the process after a first pass would make the growth in
// a second look smaller.
BENCHMARK(BM_GridScrollRss)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // A platform named in the environment is respected, otherwise no display is needed.
    // QApplication reads this while it is constructed, so it has to be set before.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code remove_all does not throw, and a folder that cannot be deleted leaves the
    // result of the run unchanged.
    std::error_code ignored;
    std::filesystem::remove_all(xbbench::benchFolder("bench-grid"), ignored);  // a 200 MB folder
    // Said again at the end, because the detailed report came before the benchmark results and may
    // have scrolled away.
    if (g_failed) std::fprintf(stderr, "the tables read back differ from what was written\n");
    return g_failed ? 1 : 0;
}
