// links: kv_ui kv_winlib kv_xbase Qt6::Widgets
// The grid over 100,000 caves and 300,000 links (a relation for the link column), 27 columns of
// which one computed, two colour conditions, four frozen columns, a 1280x800 view, offscreen:
// open (bind, rows, first synchronous paint), a page down, the same on a bare QTableView over
// constant strings of that shape, and a jump to the end. Each reads back what it shows. rss_mb is
// the growth of the resident set from before binding to after scrolling from top to bottom.
// Also: another tag flipped, a filter leaving a tenth, select all with its walk, and ~5,000
// collapsed record groups with their first paint. The tables are read back through the engine
// once written (counts, keys, sample fields); a difference makes the program fail.
#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScrollBar>
#include <QHeaderView>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "ui/bbrowser.h"
#include "ui/gridmodel.h"
#include "winlib/dbserver.h"
#include "xbase/settings.h"
#include "xbase_caves.h"

namespace {

constexpr int kCaves = 100000;
constexpr int kFields = 26;  // bound columns; one computed column makes 27

// A line of /proc/self/status in KiB: VmRSS (everything resident, the table's mapped pages
// included) or RssAnon (the process's own memory).
long statusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray k(key);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool g_failed = false;

// Reads the two tables back through the engine: record and key counts, the first and last
// record's fields against what makeTables wrote.
void verifyTables() {
    std::vector<std::string> faults;
    auto expect = [&faults](bool ok, const std::string& what) {
        if (!ok) faults.push_back(what);
    };
    try {
        xb::Table c("CAVES", {xb::OpenMode::Shared, true});
        expect(c.used() && c.setIndex("CAVES"), "CAVES does not open with its bag: " + c.errorMessage());
        expect(c.recCount() == uint32_t(kCaves), "CAVES holds " + std::to_string(c.recCount()) + " records");
        for (int o = 1; o <= 2 && o <= c.orderCount(); ++o) {
            c.setOrder(o);
            expect(c.orderCursor()->keyCount() == uint64_t(kCaves), "CAVES tag " + std::to_string(o) + ": key count");
        }
        c.setOrder(0);
        for (int i : {1, kCaves}) {
            c.goTo(uint32_t(i));
            const std::string at = "CAVES record " + std::to_string(i) + ": ";
            expect(c.getNumber(1) == i, at + "CANUMBER");
            expect(std::string(xb::trimRight(c.getString(2))) == xbbench::caveName(uint32_t(i)), at + "CANAME");
            expect(c.getLogical(3) == (i % 10 == 0), at + "CAFINISH");
            expect(c.getDate(5) == xbbench::caveDay() + i % 3000, at + "CAENTDATE");
            expect(c.getNumber(6) == (i % 1000) * 1.5, at + "CADEPTH");
            expect(std::string(xb::trimRight(c.getString(kFields))) == "v" + std::to_string(i * kFields % 9973), at + "last field");
        }
        xb::Table l("LINKS", {xb::OpenMode::Shared, true});
        expect(l.used() && l.setIndex("LINKS") && l.setOrder(1), "LINKS does not open with its bag: " + l.errorMessage());
        expect(l.recCount() == uint32_t(3 * kCaves), "LINKS holds " + std::to_string(l.recCount()) + " records");
        expect(l.orderCursor() && l.orderCursor()->keyCount() == uint64_t(3 * kCaves), "LINKS tag: key count");
        expect(l.seek(xb::Value::number(kCaves)) && l.recno() == uint32_t(3 * kCaves - 2), "LINKS: seek of the last cave");
        l.setOrder(0);
        l.goTo(uint32_t(3 * kCaves));
        expect(l.getNumber(1) == kCaves && std::string(xb::trimRight(l.getString(2))) == "link" + std::to_string(3 * kCaves) + ".jpg", "LINKS last record");
    } catch (const std::exception& e) {
        faults.push_back(std::string("reading the tables: ") + e.what());
    }
    if (faults.empty()) {
        std::printf("tables verified: %d caves and %d links, their tags' key counts and sample fields read back\n", kCaves,
                    3 * kCaves);
        return;
    }
    g_failed = true;
    std::fprintf(stderr, "tables: VERIFICATION FAILED: %zu faults\n", faults.size());
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) std::fprintf(stderr, "  %s\n", faults[i].c_str());
}

void makeTables() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::string dir = xbbench::benchFolder("bench-grid");
    xb::settings().defaultFolder = dir;
    std::vector<xb::FieldDesc> f{{"CANUMBER", 'N', 9, 0}, {"CANAME", 'C', 40, 0}, {"CAFINISH", 'L', 1, 0},
                                 {"CACONF", 'L', 1, 0},   {"CAENTDATE", 'D', 8, 0}, {"CADEPTH", 'N', 8, 1}};
    for (int i = int(f.size()); i < kFields; ++i) f.push_back({"F" + std::to_string(i), 'C', 12, 0});
    xb::Table::create("CAVES", f);
    xb::Table::create("LINKS", {{"LKCAVE", 'N', 9, 0}, {"LKFILE", 'C', 30, 0}});
    {
        xb::Table t("CAVES", {xb::OpenMode::Exclusive});
        for (int i = 1; i <= kCaves; ++i) {
            t.append();
            t.putNumber(1, i);
            t.putString(2, xbbench::caveName(uint32_t(i)));
            t.putLogical(3, i % 10 == 0);
            t.putLogical(4, i % 7 == 0);
            t.putDate(5, xbbench::caveDay() + i % 3000);
            t.putNumber(6, (i % 1000) * 1.5);
            for (int k = 7; k <= kFields; ++k) t.putString(std::size_t(k), "v" + std::to_string(i * k % 9973));
        }
        t.commit();
        t.createTags("CAVES", {{"CANUMBER", "CANUMBER", "!DELETED()", false}, {"CANAME", "UPPER(CANAME)", "!DELETED()", false}});
    }
    xb::Table l("LINKS", {xb::OpenMode::Exclusive});
    for (int i = 1; i <= kCaves * 3; ++i) {
        l.append();
        l.putNumber(1, (i - 1) / 3 + 1);
        l.putString(2, "link" + std::to_string(i) + ".jpg");
    }
    l.commit();
    l.createTags("LINKS", {{"LKCAVE", "LKCAVE", "!DELETED()", false}});
    l.close();
    verifyTables();
}

struct Opened {
    Opened() : caves(QStringLiteral("CAVES"), true), links(QStringLiteral("LINKS"), true) {
        caves.SETINDEX(QStringLiteral("CAVES"));
        caves.SETORDER(QStringLiteral("CANAME"));
        links.SETINDEX(QStringLiteral("LINKS"));
        links.SETORDER(1);
        caves.SETRELATION(links, QStringLiteral("CANUMBER"));
        caves.GOTOP();
    }
    BDBSERVER caves;
    DBSERVER links;
};

std::unique_ptr<BBROWSER> openGrid(Opened& o) {
    auto g = std::make_unique<BBROWSER>(nullptr, 100, QPoint(0, 0), QSize(1280, 800));
    g->SUSPENDNOTIFICATION();
    for (int i = 1; i <= kFields; ++i) g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(o.caves.FIELDNAME(i)))->setWIDTH(90);
    g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("LINK"), [&o](int) -> QVariant {
        return o.links.ATEOF() ? QVariant(QString()) : o.links.FIELDGET(2);
    }), 2);
    g->addColorCondition(BCOLORCONDITION(QStringLiteral("Server:CAFINISH"), Qt::black, Qt::green));
    g->GETCOLUMN(QStringLiteral("CANAME"))->addColorCondition(BCOLORCONDITION(QStringLiteral("CACONF"), Qt::red));
    g->setFreeze(4);
    g->USE(&o.caves);
    g->RESETNOTIFICATION();
    g->show();
    QApplication::processEvents();
    return g;
}

void paintNow(QWidget* w) { w->repaint(); }

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &release);
}

void BM_GridOpen(benchmark::State& state) {
    makeTables();
    Opened o;
    for (auto _ : state) {
        auto g = openGrid(o);
        paintNow(g.get());
        if (g->ROWCOUNT() != kCaves) state.SkipWithError("rows");
        if (!g->gridModel()->index(0, 2).data().toString().startsWith(QStringLiteral("Grotte"))) state.SkipWithError("cell");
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
        if (g->CURRENTROW() >= kCaves - 100) {
            state.PauseTiming();
            g->GOTOP();
            state.ResumeTiming();
        }
    }
    if (o.caves.RECNO() != g->recnoAt(g->CURRENTROW() - 1)) state.SkipWithError("server not on the row");
}

void BM_BareTableViewPageDown(benchmark::State& state) {
    // Texts of the grid's shape made on demand, nothing stored.
    class Constant : public QAbstractTableModel {
    public:
        int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kCaves; }
        int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kFields + 1; }
        QVariant data(const QModelIndex& i, int role) const override {
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("Grotte n°%1").arg(i.row())) : QVariant();
        }
    } model;
    QTableView v;
    v.setModel(&model);
    v.resize(1280, 800);
    v.verticalHeader()->hide();
    v.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c <= kFields; ++c) v.setColumnWidth(c, 90);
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
        if (g->CURRENTROW() != kCaves) state.SkipWithError("not at the end");
        state.PauseTiming();
        g->GOTOP();
        paintNow(g.get());
        state.ResumeTiming();
    }
}

void BM_GridScrollRss(benchmark::State& state) {
    makeTables();
    for (auto _ : state) {
        Opened o;
        const long before = statusKiB("VmRSS:"), anonBefore = statusKiB("RssAnon:");
        auto g = openGrid(o);
        QScrollBar* bar = g->verticalScrollBar();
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
        o.caves.SETORDER(byNumber ? QStringLiteral("CANUMBER") : QStringLiteral("CANAME"));
        o.caves.setORDERDESCEND(true);
        g->GOTOP();
        paintNow(g.get());
        if (byNumber && g->recnoAt(0) != kCaves) state.SkipWithError("not the highest number first");
        state.PauseTiming();
        o.caves.setORDERDESCEND(false);
        state.ResumeTiming();
    }
}

void BM_GridFilter(benchmark::State& state) {
    makeTables();
    Opened o;
    auto g = openGrid(o);
    for (auto _ : state) {
        o.caves.SETFILTER(QStringLiteral("CANUMBER % 10 = 0"));  // a tenth left
        g->GOTOP();
        paintNow(g.get());
        if (g->ROWCOUNT() != kCaves / 10) {
            std::fprintf(stderr, "rows %d\n", g->ROWCOUNT());
            state.SkipWithError("not a tenth");
            break;
        }
        state.PauseTiming();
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
    // The bench table has no place field: groups of 20 caves in number order stand for the
    // ~5,000 places (a group value by expression, a header text, collapsed, first paint).
    makeTables();
    Opened o;
    auto g = openGrid(o);
    o.caves.SETORDER(QStringLiteral("CANUMBER"));
    for (auto _ : state) {
        GROUPLEVEL level(QStringLiteral("(Server:CANUMBER - 1 - (Server:CANUMBER - 1) % 20) / 20"),
                         QStringLiteral("'Place : ' + STR((CANUMBER - 1 - (CANUMBER - 1) % 20) / 20, 5)"));
        level.font = QFont(g->font().family(), g->font().pointSize(), QFont::Bold);
        level.foreground = Qt::red;
        level.background = QColor(0xC0, 0xC0, 0xC0);
        level.lineColour = Qt::black;
        level.height = 24;
        g->setGroupLevel(level);
        g->GOTOP();
        paintNow(g.get());
        if (g->gridModel()->groups().size() != std::size_t(kCaves / 20) ||
            !g->gridModel()->index(1, 0).data().toString().startsWith(QStringLiteral("Place :"))) {
            std::fprintf(stderr, "groups %zu, '%s'\n", g->gridModel()->groups().size(), qPrintable(g->gridModel()->index(1, 0).data().toString()));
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
BENCHMARK(BM_GridSortSwitch)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_GridFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridGroup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GridScrollRss)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed) std::fprintf(stderr, "the tables read back differ from what was written\n");
    return g_failed ? 1 : 0;
}
