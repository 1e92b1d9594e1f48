// links: kv_links kv_ui kv_common kv_tables kv_winlib kv_image kv_scan kv_xbase Qt6::Widgets Qt6::PrintSupport
// The image link editor's preview, print, EXIF window and scan, each against an anchor timed in the same run.
#include <benchmark/benchmark.h>

// ---- preview, print, editor open

// ---- EXIF window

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
