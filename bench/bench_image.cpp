// links: kv_links kv_ui kv_common kv_tables kv_winlib kv_image kv_xbase Qt6::Widgets Qt6::PrintSupport
// The image link editor's preview, print, EXIF window and scan, each against an anchor timed in the same run.
#include <benchmark/benchmark.h>

// ---- preview, print, editor open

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

BENCHMARK_MAIN();
