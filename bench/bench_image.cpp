// links: kv_links kv_ui kv_common kv_tables kv_winlib kv_image kv_scan kv_xbase kv_shell kv_test_caves Qt6::Widgets Qt6::PrintSupport
// The image link editor's preview, print, EXIF window and scan, each against an anchor timed in the same run.
#include <benchmark/benchmark.h>

// ---- preview, print, editor open
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "common/appobject.h"
#include "common/texts.h"
#include "links/linkowner.h"
#include "links/newimagerecordwin.h"
#include "shell/printdevice.h"
#include "tables/servers.h"
#include "tests/support/cavefolder.h"
#include "ui/fabpaintlibctrl.h"
#include "ui/fabprinter.h"
#include "ui/kelfabpaintlib.h"
#include "ui/progress.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace preview {

// One application object for every section (offscreen unless a display is asked for).
void application() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_image";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A camera-like 12 MP JPEG: smooth light and shade with grain, 3 to 6 MB at quality 92.
const QString& cameraJpeg() {
    static const QString path = [] {
        QImage p(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(12);
        for (int y = 0; y < p.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
            for (int x = 0; x < p.width(); ++x) {
                const int grain = int(random.bounded(24u));
                line[x] = qRgb((x / 16 + grain) % 256, (y / 12 + grain) % 256, ((x + y) / 28 + grain) % 256);
            }
        }
        const QString file = scratch().filePath(QStringLiteral("camera.jpg"));
        p.save(file, "JPG", 92);
        return file;
    }();
    return path;
}

template <class F>
double seconds(F&& run) {
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e9;
}

// Runs the benchmark's body, timing each pass by hand; with an anchor, the anchor runs beside each
// pass (outside the time reported) and `ratio` is the body's time over the anchor's, so that both
// meet the same load.
template <class F>
void timedAgainst(benchmark::State& state, void (*anchor)(), F&& body) {
    double total = 0, anchored = 0;
    for (auto _ : state) {
        if (anchor) anchored += seconds(anchor);
        const double s = seconds(body);
        total += s;
        state.SetIterationTime(s);
    }
    if (anchor && anchored > 0) state.counters["ratio"] = total / anchored;
}

void plainDecode() {
    QImageReader reader(cameraJpeg());
    benchmark::DoNotOptimize(reader.read());
}

// An anchor on its own.
void anchorAlone(benchmark::State& state, void (*anchor)()) {
    application();
    anchor();  // made once beforehand (the picture, the file)
    timedAgainst(state, nullptr, anchor);
}

void BM_PlainDecode(benchmark::State& state) { anchorAlone(state, plainDecode); }
BENCHMARK(BM_PlainDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// As the editor does it: the progress window, the load, the fitted picture painted.
void BM_PreviewLoad(benchmark::State& state) {
    application();
    QWidget editor;
    auto* view = new FABPAINTLIBCTRL(&editor);
    view->resize(600, 450);
    view->IMAGEFIT(true);
    editor.resize(620, 470);
    editor.show();
    timedAgainst(state, plainDecode, [&] {
        KELFABPAINTLIB picture(&editor);
        kv::loadWithProgress(&editor, picture, cameraJpeg());
        view->IMAGE(&picture);
        benchmark::DoNotOptimize(view->viewport()->grab());
    });
}
BENCHMARK(BM_PreviewLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

const QImage& cameraPicture() {
    static const QImage p = QImage(cameraJpeg());
    return p;
}

std::unique_ptr<QPrinter> a4Pdf() {
    auto p = std::make_unique<QPrinter>();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageOrientation(QPageLayout::Landscape);
    p->setOutputFileName(scratch().filePath(QStringLiteral("print.pdf")));
    return p;
}

void plainPrint() {
    auto printer = a4Pdf();
    QPainter painter(printer.get());
    const QRect page = painter.viewport();
    const QSize fitted = cameraPicture().size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint(), fitted), cameraPicture());
}

void BM_PlainPrint(benchmark::State& state) { anchorAlone(state, plainPrint); }
BENCHMARK(BM_PlainPrint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PrintPdf(benchmark::State& state) {
    application();
    KELFABPAINTLIB picture;
    picture.CREATEFROMHANDLE(cameraPicture());
    timedAgainst(state, plainPrint, [&] {
        auto printer = a4Pdf();
        FABPRINTER job(QStringLiteral("Image viewer Print Job"), printer.get());
        job.IMAGE(&picture);
        job.FITTOPAGE(true);
        job.COPIES(1);
        benchmark::DoNotOptimize(job.START());
    });
}
BENCHMARK(BM_PrintPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The page an editor reads: an existing link of cave 1.
class Page : public kv::links::LinkEditorOwner {
public:
    QWidget page;
    bool newRecordFlag() const override { return false; }
    double caveKey() const override { return 1; }
    QWidget* pageWidget() override { return &page; }
};

// An existing link to a 2 MP photograph, opened and filled (its preview loaded) and closed.
void BM_EditorOpen(benchmark::State& state) {
    application();
    const QString home = scratch().filePath(QStringLiteral("editor/"));
    const QString dbf = home + QStringLiteral("DBFFiles/");
    QDir().mkpath(dbf);
    QDir().mkpath(home + QStringLiteral("Pics"));
    QImage photo = cameraPicture().scaled(1600, 1200);
    photo.save(home + QStringLiteral("Pics/photo.jpg"), "JPG", 92);
    kv::LanguageLibrary* savedTexts = LanguageLibraryHandle;
    LanguageLibraryHandle =
        kv::LanguageLibrary::load(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/KVEnglish.DLL"));
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    app->GLOCPROGRAMDIR = home;
    app->GLOOINIFILE = std::make_shared<winlib::IniFile>(home + QStringLiteral("Korvella.INI"));
    app->GLOCLANGUAGE = QStringLiteral("E");
    app->GLOCDBFFILESPATH = dbf;
    app->GLOCTEMPDIR = home + QStringLiteral("Temp/");
    {
        xb::SettingGuard<std::string> tables(xb::settings().defaultFolder, QFile::encodeName(dbf).toStdString());
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(1);
        caves[0].imageLinks = 1;
        kvtest::writeCaveFolder(dbf, {caves, true, {}});
        {
            xb::Table t("CAVEIMAG", {xb::OpenMode::Shared});
            t.goTo(1);
            t.rlock();
            t.putString("IMPATH", "..\\PICS\\");
            t.putString("IMNAME", "photo.jpg");
            t.commit();
            t.unlock();
        }
        app->EDITSTRSRVOPEN();
        winlib::ModalScript script;
        Page page;
        CAVEIMAGSRV server(QVariant(), QVariant(true), QVariant(false));
        server.setCONCURRENCYCONTROL(DBSERVER::ccNone);
        server.GOTOP();
        for (auto _ : state) {
            NEWIMAGERECORDWIN editor(&page, nullptr, &server);
            editor.show();
            QCoreApplication::processEvents();
            if (!editor.OIMAGE() || !editor.OIMAGE()->ISVALID()) state.SkipWithError("the preview did not load");
        }
        app->EDITSTRSRVCLOSE();
    }
    kv::releaseAppObject();
    LanguageLibraryHandle = savedTexts;
}
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace preview

// ---- EXIF window
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <optional>

#include "bench/program_folder.h"
#include "links/linkowner.h"
#include "links/newimagerecordwin.h"
#include "tests/support/exiv2tool.h"
#include "ui/iconpushbutton.h"
#include "ui/kelfabpaintlib.h"
#include "winlib/modal.h"
namespace {

// The widget application the editor needs, made once when no section made one before.
void ensureExifBenchApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_image";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives to the end of the run
}

struct ExifPage : kv::links::LinkEditorOwner {
    QWidget page;
    bool newRecordFlag() const override { return true; }
    double caveKey() const override { return 1; }
    QWidget* pageWidget() override { return &page; }
};

// One press of the EXIF button on a picture just loaded (the file's tags read anew): a camera JPEG
// of 12 MP with its three groups tagged by the exiv2 tool. The window is answered at once.
void BM_ExifWindowFill(benchmark::State& state) {
    ensureExifBenchApp();
    // The program folder of another section stays; without one, one of our own for the run.
    std::optional<kvbench::ProgramFolder> ownProgram;
    if (!KELAPPOBJ()) ownProgram.emplace();
    QTemporaryDir pictures;
    const QString folder = pictures.path() + u'/', file = folder + QStringLiteral("camera.jpg");
    if (const QString error = kvtest::writeCameraJpeg(file, {4000, 3000}); !error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    ExifPage page;
    NEWIMAGERECORDWIN editor(&page, nullptr, nullptr);
    editor.ensurePostInit();
    editor.ODCSLEIMPATH->setText(folder);
    editor.ODCSLEIMNAME->setText(QStringLiteral("camera.jpg"));
    if (!editor.REFRESHPREVIEW2()) {
        state.SkipWithError("the camera JPEG was not shown");
        return;
    }
    winlib::ModalScript script;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh load (scaled, for speed), so the press reads the file's tags.
        editor.OIMAGE()->CREATEFROMFILE(file, 160);
        script.onDialog([&rows](QDialog& d) {
            if (auto* list = d.findChild<QTableWidget*>()) rows = list->rowCount();
            return int(QDialog::Rejected);
        });
        state.ResumeTiming();
        editor.OCCPBEXIFWINDOW->click();
    }
    state.counters["rows"] = rows;
    state.counters["file_mb"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExifWindowFill)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

// ---- scanning
// A colour scan at 300 dpi of 200 x 200 mm from SANE's test backend (about 16 MB), through the
// scanning kit into the picture the preview shows, against `scanimage` of the same scan.

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>

#include "bench/proc_status.h"
#include "scan/sane.h"
#include "scan/scandevice.h"
#include "ui/kelfabpaintlib.h"

namespace scanbench {

// The backend alone, in a folder of our own: probing then finds only its device.
const QString& saneFolder() {
    static QTemporaryDir dir;
    static const bool made = [] {
        QFile dll(dir.filePath(QStringLiteral("dll.conf")));
        QFile conf(dir.filePath(QStringLiteral("test.conf")));
        if (!dll.open(QIODevice::WriteOnly) || !conf.open(QIODevice::WriteOnly)) return false;
        dll.write("test\n");
        conf.write(
            "number_of_devices 1\nmode Color\ndepth 8\nresolution 300\ntest-picture \"Color pattern\"\n"
            "br_x 200.0\nbr_y 200.0\n");
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

QApplication& app() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_image";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

double scanimageSeconds = 0;

}  // namespace scanbench

static void BM_ScanImage(benchmark::State& state) {
    using namespace scanbench;
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SANE_CONFIG_DIR"), saneFolder());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("scanimage"),
                {QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--format=pnm"), QStringLiteral("-o"),
                 out.filePath(QStringLiteral("scan.pnm"))});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("scanimage failed (Debian package sane-utils)");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    scanimageSeconds = total / double(state.iterations());
    state.counters["seconds"] = scanimageSeconds;
}
BENCHMARK(BM_ScanImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_ScanTestBackend(benchmark::State& state) {
    using namespace scanbench;
    app();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneFolder()));
    if (!scan::available()) {
        state.SkipWithError("SANE cannot be started");
        return;
    }
    const long rssBefore = kvbench::statusKiB("VmRSS:");
    double total = 0;
    QSize size;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scan::ScanDevice device;
        if (device.open(QStringLiteral("test:0"))) {
            state.SkipWithError("test:0 does not open");
            return;
        }
        const scan::ScanDevice::Acquired got = device.acquire([](qint64, qint64) {
            QCoreApplication::processEvents();
            return true;
        });
        KELFABPAINTLIB image;
        image.CREATEFROMHANDLE(got.image);
        // The preview's fitted picture.
        const QPixmap shown =
            QPixmap::fromImage(image.image().scaled(QSize(640, 480), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        benchmark::DoNotOptimize(shown.cacheKey());
        size = image.image().size();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double ours = total / double(state.iterations());
    state.counters["seconds"] = ours;
    if (scanimageSeconds > 0) state.counters["ratio"] = ours / scanimageSeconds;
    // What the scan added to the process at its peak, against the picture's own 16 MB.
    state.counters["rss_mb"] = double(kvbench::statusKiB("VmHWM:") - rssBefore) / 1024.0;
    state.counters["image_mb"] = double(size.width()) * size.height() * 3 / (1024.0 * 1024.0);
}
BENCHMARK(BM_ScanTestBackend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
