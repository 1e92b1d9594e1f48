// links: kv_ui kv_common kv_winlib Qt6::Widgets
// The log window under a long run: 100,000 lines added with the window shown (each lets the events
// through, as a run does), the time of every 10,000, then the log saved; the file is read back.
// Prints the figures; run by hand.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench/proc_status.h"
#include "ui/logwindow.h"
#include "winlib/modal.h"

namespace {

// Keep this a multiple of kBlock: a block's time is stored only when its last line is added, so a
// remainder would be missing from the block figures.
constexpr int kLines = 100000;
constexpr int kBlock = 10000;

// The test for 97 comes first, so a multiple of both, such as 485, gets the two-line text although
// main still adds it as an error line.
QString lineText(int i) {
    if (i % 97 == 0) return QStringLiteral("Record %1: a remark over two lines\r\nof the imported text").arg(i);
    if (i % 5 == 0) return QStringLiteral("Record %1: ERROR the cave number is missing, the record was skipped").arg(i);
    return QStringLiteral("Record %1 imported: Grotte de l'Été, gouffre %2").arg(i).arg(i * 7);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Taken after QApplication exists but before any window, so the growth printed at the end
    // covers the windows as well as the lines.
    const long rssBefore = kvbench::statusKiB("VmRSS:");

    QWidget owner;
    owner.show();
    LOGWINDOW log(&owner);
    log.setCAPTION(QStringLiteral("bench_logwindow"));
    log.show();
    log.activateWindow();
    QApplication::processEvents();

    std::vector<double> blocks;
    QElapsedTimer total, block;
    total.start();
    block.start();
    for (int i = 1; i <= kLines; ++i) {
        log.ADDLOGLINE(lineText(i), i % 5 == 0);
        // i counts from 1, so the first block closes at 10,000 and the tenth at 100,000.
        if (i % kBlock == 0) {
            blocks.push_back(block.nsecsElapsed() / 1e6);
            block.restart();
        }
    }
    const double addMs = total.nsecsElapsed() / 1e6;
    const long rssAfter = kvbench::statusKiB("VmRSS:");
    log.LCONFIRM = false;
    log.ACTIVATESAVELOGBUTTON();

    const QString file = dir.filePath(QStringLiteral("bench.log"));
    // Has to be in place before PBSAVELOG, which would otherwise wait for a user at the file
    // dialog. The cast is unchecked and relies on that dialog being a QFileDialog.
    winlib::ModalScript script;
    script.onDialog([&file](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(file);
        return int(QDialog::Accepted);
    });
    script.answer(winlib::BoxOk);
    QElapsedTimer save;
    save.start();
    log.PBSAVELOG();
    const double saveMs = save.nsecsElapsed() / 1e6;

    // Read back: one marker per line added, CR LF after each and inside the two-line ones.
    QFile back(file);
    if (!back.open(QIODevice::ReadOnly)) {
        std::printf("FAILED: the log file was not written\n");
        return 1;
    }
    const QByteArray bytes = back.readAll();
    // The trailing space matters: the text of the error lines contains "ERROR", which "ERR " does
    // not match, so only the markers are counted.
    const int errs = int(bytes.count("ERR "));
    const int crlf = int(bytes.count("\r\n"));
    // Rounds down to the multiples of 97 in the run: 100000 / 97 gives 1030, so 101030 CR LF are
    // expected below, beside 20000 markers.
    const int twoLine = kLines / 97;
    const bool ok = errs == kLines / 5 && crlf == kLines + twoLine && script.boxes().size() == 1 &&
                    script.boxes()[0].request.text.startsWith(QStringLiteral("File created: "));

    std::printf("lines added                 %d (window shown, events let through after each)\n", kLines);
    std::printf("adding, total               %.0f ms (%.1f us per line)\n", addMs, addMs * 1000 / kLines);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        std::printf("  lines %6zu-%6zu        %.0f ms\n", b * kBlock + 1, (b + 1) * kBlock, blocks[b]);
    // A value near 1 means that adding a line costs the same however many the window already
    // holds.
    std::printf("last 10,000 / first 10,000  %.2f\n", blocks.back() / blocks.front());
    std::printf("saving                      %.0f ms, %lld bytes\n", saveMs, static_cast<long long>(bytes.size()));
    std::printf("resident memory             %ld KiB before, %ld KiB after the lines (+%ld KiB)\n", rssBefore, rssAfter,
                rssAfter - rssBefore);
    std::printf("file read back              %s (%d error markers, %d CR LF)\n", ok ? "ok" : "WRONG", errs, crlf);
    // The figures are printed even when the check fails; the exit code tells a calling script.
    return ok ? 0 : 1;
}
