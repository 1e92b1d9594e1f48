// links: kv_cavedetail kv_cavetable kv_links kv_ui kv_tables kv_common kv_winlib kv_image kv_xbase kv_test_caves Qt6::Widgets
// The thumbnail column of the image link page over a full table folder: 100,000 caves with a link
// of each kind, and cave 1 with 500 image links to camera-like 12-MP JPEGs (3-6 MB each; a few
// distinct files, each link decoded on its own). The decoding goals are ratios to the scaled decode
// of the same files, timed in the same run (BM_ScaledDecode); the image page's opening is a ratio to
// the detail window's opening on its first page (BM_DetailOpen), timed in the same run on cave 1.
//   BM_ImagePageOpen         the detail window, page 4 painted      ratio <= 1.2 (BM_DetailOpen)
//   BM_ThumbnailCreate       one 200-pixel cache file made          ratio <= 1.2
//   BM_ThumbnailsOnCold      the column shown, visible rows painted ratio <= 1.2 (their decodes)
//   BM_ThumbnailsOnWarm      the same with the cache files there    < 50 ms
//   BM_ThumbnailsScrollWarm  all 500 painted page by page           < 400 ms, rss_mb < 50
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/detail_window.h"
#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "cavedetail/cavedetlinkpages.h"
#include "cavedetail/cavedetmainwin.h"
#include "common/texts.h"
#include "common/thumbnailcache.h"
#include "image/fabpaintlib.h"
#include "links/thumbnailcolumn.h"
#include "tables/servers.h"
#include "tests/support/cavefolder.h"
#include "ui/bdatacolumn.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "ui/kelfabpaintlib.h"
#include "ui/keltabcontrol.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace {

constexpr int kCaves = 100000;
constexpr int kPictureLinks = 500;
constexpr int kDistinctPictures = 6;
constexpr int kSize = 200;

kvbench::ProgramFolder* g_program = nullptr;
std::vector<QString> g_pictures;  // the distinct files
double g_decodeMs = 0;  // one scaled decode, from BM_ScaledDecode
double g_detailOpenMs = 0;  // the detail window opened on its first page, from BM_DetailOpen

// A camera-like picture: soft gradients under fine noise, as a sensor gives them.
QImage cameraPicture(unsigned seed) {
    QImage p(4000, 3000, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    for (int y = 0; y < p.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            const unsigned n = rng();
            auto ch = [&](int base, int shift) { return std::clamp(base + int((n >> shift) & 31) - 16, 0, 255); };
            line[x] = qRgb(ch(60 + x / 25, 0), ch(80 + y / 20, 5), ch(120 + (x + y) / 60, 10));
        }
    }
    return p;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "bench_linkpages: %s\n", what.c_str());
    std::exit(1);
}

// The tables through the one cave-folder builder, the pictures, and cave 1's links to them; then
// read back.
void prepare() {
    const QString program = g_program->program;
    std::vector<kvtest::Cave> caves = kvtest::numberedCaves(kCaves);
    for (kvtest::Cave& c : caves) c.imageLinks = c.topoLinks = c.docLinks = 1;
    caves[0].imageLinks = kPictureLinks;
    QElapsedTimer t;
    t.start();
    if (const std::string e = kvtest::writeCaveFolder(g_program->tables, {caves, true, {}}); !e.empty()) fail(e);
    QDir().mkpath(program + QStringLiteral("PICTURES"));
    for (int i = 0; i < kDistinctPictures; ++i) {
        const QString file = program + QStringLiteral("PICTURES/IMG_%1.JPG").arg(i);
        QImageWriter w(file, "jpeg");
        w.setQuality(95);
        if (!w.write(cameraPicture(unsigned(i + 1)))) fail("cannot write " + file.toStdString());
        g_pictures.push_back(file);
    }
    {
        xb::Table links("CAVEIMAG", {xb::OpenMode::Exclusive});
        if (!links.used()) fail(links.errorMessage());
        for (int r = 1; r <= kPictureLinks; ++r) {  // cave 1's links come first
            links.goTo(uint32_t(r));
            links.putString("IMPATH", "..\\PICTURES\\");
            links.putString("IMNAME", "IMG_" + std::to_string((r - 1) % kDistinctPictures) + ".JPG");
        }
        links.commit();
    }
    // Read back: the link counts, cave 1's rows through the page's kind of server, the files.
    long links = 0;
    for (const char* table : {"CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
        xb::Table t(table, {xb::OpenMode::Shared, true});
        links += long(t.recCount());
    }
    CAVEIMAGSRV server;
    server.SETORDER(1);
    server.setORDERSCOPE(DBSERVER::TOPSCOPE, 1.0);
    server.setORDERSCOPE(DBSERVER::BOTTOMSCOPE, 1.0);
    int rows = 0, named = 0;
    for (server.GOTOP(); !server.ATEOF(); server.SKIP(1)) {
        ++rows;
        named += server.FIELDGET(QStringLiteral("IMPATH")).toString().startsWith(QLatin1String("..\\PICTURES\\"));
    }
    qint64 smallest = -1, largest = 0;
    for (const QString& f : g_pictures) {
        const qint64 n = QFile(f).size();
        smallest = smallest < 0 ? n : std::min(smallest, n);
        largest = std::max(largest, n);
        if (QImageReader(f).size() != QSize(4000, 3000)) fail("not a 12-MP picture: " + f.toStdString());
    }
    if (rows != kPictureLinks || named != kPictureLinks) fail("cave 1 reads back " + std::to_string(rows) + " links");
    std::printf(
        "tables written and read back in %lld ms: %d caves, %ld links, cave 1 with %d links to %d "
        "pictures of 4000 x 3000, %.1f-%.1f MB\n",
        qlonglong(t.elapsed()), kCaves, links, rows, kDistinctPictures, smallest / 1e6, largest / 1e6);
}

// The page's grid on cave 1, as large as the page shows it.
struct Page {
    QWidget window;
    std::unique_ptr<CAVEIMAGSRV> server = std::make_unique<CAVEIMAGSRV>();
    KELBROWSER* grid;
    std::unique_ptr<kv::links::ThumbnailColumn> column;

    Page() {
        window.resize(900, 520);
        grid = new KELBROWSER(&window, 102);
        grid->setGeometry(0, 0, 900, 520);
        server->SETORDER(1);
        server->setORDERSCOPE(DBSERVER::TOPSCOPE, 1.0);
        server->setORDERSCOPE(DBSERVER::BOTTOMSCOPE, 1.0);
        server->GOTOP();
        grid->USE(server.get());
        for (const char* f : {"IMCATEG", "IMDESCR", "IMPATH", "IMNAME", "IMAUTHOR"})
            grid->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(150);
        column = std::make_unique<kv::links::ThumbnailColumn>(
            grid, server.get(), g_program->app->GLOCTEMPDIR + QStringLiteral("Thumbnails/"));
        window.show();
        // Painted only once the window is on its (offscreen) screen.
        QElapsedTimer wait;
        wait.start();
        while ((!window.windowHandle() || !window.windowHandle()->isExposed()) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QDir().mkpath(g_program->app->GLOCTEMPDIR + QStringLiteral("Thumbnails"));
    }
    ~Page() {
        column.reset();
        delete grid;
    }
    void paint() { grid->viewport()->repaint(); }
    // Rows with a part on the screen.
    int visibleRows() const {
        int n = 0;
        for (int r = 0; r < grid->gridModel()->rowCount(); ++r) {
            const int top = grid->rowViewportPosition(r);
            if (top + grid->rowHeight(r) > 0 && top < grid->viewport()->height()) ++n;
        }
        return n;
    }
    // The cache files of the rows on the screen are there.
    bool visibleCached() const {
        for (int r = 0; r < grid->gridModel()->rowCount(); ++r) {
            const int top = grid->rowViewportPosition(r);
            if (top + grid->rowHeight(r) > 0 && top < grid->viewport()->height() &&
                !QFile::exists(column->cacheFile(grid->recnoAt(r), kSize)))
                return false;
        }
        return true;
    }
};
Page* g_page = nullptr;

void emptyCache() { kv::emptyThumbnailCache(g_program->app->GLOCTEMPDIR + QStringLiteral("Thumbnails/")); }

void BM_ScaledDecode(benchmark::State& state) {
    std::size_t i = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QImageReader reader(g_pictures[i++ % g_pictures.size()]);
        reader.setScaledSize(image::fitLarger(reader.size(), kSize));
        const QImage p = reader.read();
        total += double(t.nsecsElapsed()) / 1e6;
        if (p.size() != QSize(200, 150)) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(p.constBits());
    }
    g_decodeMs = total / double(state.iterations());
}

void BM_ThumbnailCreate(benchmark::State& state) {
    g_page->column->show(kSize);
    int recno = 0;
    double total = 0;
    for (auto _ : state) {
        recno = recno % kPictureLinks + 1;
        const kv::links::ThumbnailLink link{recno, QStringLiteral("..\\PICTURES\\"),
                                            QStringLiteral("IMG_%1.JPG").arg((recno - 1) % kDistinctPictures)};
        const QString cache = g_page->column->cacheFile(recno, kSize);
        state.PauseTiming();
        QFile::remove(cache);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const auto picture = g_page->column->GETIMAGE(link);
        total += double(t.nsecsElapsed()) / 1e6;
        if (!picture || picture->SIZE() != QSize(200, 150) || !QFile::exists(cache))
            state.SkipWithError("no thumbnail");
    }
    state.counters["ratio"] = total / double(state.iterations()) / g_decodeMs;
    g_page->column->remove();
}

// One thumbnail read from its cache file (what a warm cell costs).
void BM_ThumbnailWarmCell(benchmark::State& state) {
    g_page->column->show(kSize);
    const kv::links::ThumbnailLink link{1, QStringLiteral("..\\PICTURES\\"), QStringLiteral("IMG_0.JPG")};
    g_page->column->GETIMAGE(link);
    for (auto _ : state) {
        const auto picture = g_page->column->GETIMAGE(link);
        if (!picture || !picture->ISVALID()) state.SkipWithError("no thumbnail");
    }
    g_page->column->remove();
}

// The column shown on a page at its top and the visible rows painted.
double showAndPaint() {
    QElapsedTimer t;
    t.start();
    g_page->column->show(kSize);
    g_page->paint();
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_ThumbnailsOnCold(benchmark::State& state) {
    double total = 0;
    int visible = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_page->column->remove();
        emptyCache();
        g_page->grid->GOTOP();
        state.ResumeTiming();
        total += showAndPaint();
        visible = g_page->visibleRows();
        if (!g_page->visibleCached()) state.SkipWithError("the visible rows were not painted");
    }
    state.counters["rows"] = visible;
    state.counters["ratio"] = total / double(state.iterations()) / (visible * g_decodeMs);
}

void BM_ThumbnailsOnWarm(benchmark::State& state) {
    g_page->column->remove();
    g_page->grid->GOTOP();
    showAndPaint();  // the cache files of the visible rows
    for (auto _ : state) {
        state.PauseTiming();
        g_page->column->remove();
        state.ResumeTiming();
        showAndPaint();
    }
    state.counters["rows"] = g_page->visibleRows();
}

void BM_ThumbnailsScrollWarm(benchmark::State& state) {
    QScrollBar* bar = g_page->grid->verticalScrollBar();
    auto scroll = [&] {
        int pages = 0;
        for (int at = 0;; at += bar->pageStep()) {
            bar->setValue(std::min(at, bar->maximum()));
            g_page->paint();
            if (!g_page->visibleCached()) return -1;
            ++pages;
            if (at >= bar->maximum()) break;
        }
        return pages;
    };
    g_page->column->remove();
    g_page->column->show(kSize);
    scroll();  // every cache file made
    long added = 0;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        g_page->paint();
        const long before = kvbench::statusKiB("VmRSS:");
        state.ResumeTiming();
        pages = scroll();
        state.PauseTiming();
        if (pages < 0) state.SkipWithError("a page was not painted");
        added = std::max(added, kvbench::statusKiB("VmRSS:") - before);
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["rss_mb"] = double(added) / 1024.0;
}

// ---- the detail window on cave 1, opened from the cave table window

std::unique_ptr<CAVEBROWSERWIN> g_caves;

// Cave 1's window open and, for the image page, page 4 selected and painted; the time it took.
double openCaveOne(std::unique_ptr<CAVEDETMAINWIN>& w, bool imagePage) {
    QElapsedTimer t;
    t.start();
    w = kvbench::openDetail(*g_caves, QStringLiteral("U"));
    if (imagePage) {
        w->ODCTABCONTROL1->setCurrentWidget(w->OTPCAVEDETPAG4WIN);
        QApplication::processEvents();
        w->OTPCAVEDETPAG4WIN->repaint();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// What the window shows read back: cave 1, and on page 4 its 500 links.
bool showsCaveOne(benchmark::State& state, CAVEDETMAINWIN& w, bool imagePage) {
    if (!w.isVisible() || w.SLECAINTKEY() != 1) {
        state.SkipWithError("the window does not show cave 1");
        return false;
    }
    if (!imagePage) return true;
    auto* page = qobject_cast<CAVEDETLINKPAGE*>(w.OTPCAVEDETPAG4WIN);
    if (!page || !page->opened() || !page->isVisible() || !page->grid()->dbServer()) {
        state.SkipWithError("page 4 is not on show");
        return false;
    }
    DBSERVER* links = page->grid()->dbServer();
    int rows = 0;
    const int at = links->RECNO();
    for (links->GOTOP(); !links->ATEOF(); links->SKIP(1)) ++rows;
    links->GOTO(at);
    if (rows != kPictureLinks) {
        state.SkipWithError("page 4 does not hold cave 1's links");
        return false;
    }
    return true;
}

void detailOpen(benchmark::State& state, bool imagePage) {
    if (!g_caves || !kvbench::goToRecord(*g_caves, 1)) {
        state.SkipWithError("the cave table window is not on cave 1");
        return;
    }
    {
        std::unique_ptr<CAVEDETMAINWIN> first;  // the first one in the process, not timed
        openCaveOne(first, imagePage);
        const bool ok = showsCaveOne(state, *first, imagePage);
        kvbench::closeDetail(first);
        if (!ok) return;
    }
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<CAVEDETMAINWIN> w;
        const double ms = openCaveOne(w, imagePage);
        state.PauseTiming();
        total += ms;
        const bool ok = showsCaveOne(state, *w, imagePage);
        kvbench::closeDetail(w);
        state.ResumeTiming();
        if (!ok) break;
    }
    const double each = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (!imagePage) g_detailOpenMs = each;
    else if (g_detailOpenMs > 0) state.counters["ratio"] = each / g_detailOpenMs;
}

void BM_DetailOpen(benchmark::State& state) { detailOpen(state, false); }
void BM_ImagePageOpen(benchmark::State& state) { detailOpen(state, true); }

BENCHMARK(BM_DetailOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ImagePageOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScaledDecode)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ThumbnailCreate)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ThumbnailWarmCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailsOnCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbnailsOnWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailsScrollWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvbench::ProgramFolder program;
    g_program = &program;
    // The shipped language library beside the benchmarks, and the code lists from the code tables.
    const QString shipped = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    kv::setLanguageFolder(shipped);
    QString why;
    LanguageLibraryHandle = kv::LanguageLibrary::load(shipped + QStringLiteral("/KVEnglish.DLL"), &why);
    if (!LanguageLibraryHandle) fail("no language library in " + shipped.toStdString() + ": " + why.toStdString());
    kvbench::useDetailApp(program);
    prepare();
    program.app->EDITSTRSRVCREATE();  // refused when the folder has one
    if (!program.app->GLOOEDITSTRSRV && !program.app->EDITSTRSRVOPEN()) fail("no input-history table");
    winlib::ModalScript script;  // any box fails the run below
    g_caves = kvbench::openWindow();
    if (!g_caves) fail("the cave table window did not open");
    {
        Page page;
        g_page = &page;
        std::printf(
            "goals: ImagePageOpen ratio <= 1.2 (to DetailOpen; 66.7 ms beside the stand-ins' 55.6 ms), "
            "ThumbnailCreate and ThumbnailsOnCold ratio <= 1.2, ThumbnailsOnWarm < 50 ms, "
            "ThumbnailsScrollWarm < 400 ms with rss_mb < 50\n");
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_page = nullptr;
    }
    kvbench::closeWindow(g_caves);
    if (!script.boxes().empty()) {
        const winlib::AskedBox& b = script.boxes().front();
        fail("a box was shown: " + b.request.caption.toStdString() + ": " + b.request.text.toStdString());
    }
    return 0;
}
