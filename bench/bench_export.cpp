// links: kv_output kv_cavetable kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// The export window's six kinds over 100,000 selected caves (X and Y in kilometres, Belgian Lambert
// 72) with 100,000 links in each of CAVEIMAG, CAVETOPO and CAVEDOCS: the real window offscreen on
// the cave table window, Select all, Start, and each file read back. Beside them, in the same run,
// the established tools doing the same work: ogr2ogr to CSV from CAVEMAIN.DBF, ogr2ogr converting
// the same points to GPX and to KML, and cp of the same tables.
// Counters: caves_written (read back from the file) and added_mb (growth of RssAnon in the run).
// The tables are made once in /tmp/kv-bench-export (--fresh-tables makes them again).
//   build/benchmarks/bench_export [--fresh-tables] [--benchmark_filter=Kml]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/cave_window.h"
#include "bench/proc_status.h"
#include "cavetable/cavebrowserwin.h"
#include "common/coordconvert.h"
#include "output/exportwindow.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "ui/logwindow.h"
#include "xbase/table.h"

#include <QRadioButton>

namespace {

using kv::output::ExportKind;
using kvbench::caveCount;
using kvbench::check;

// Links in each of the three link tables, not in all of them together.
constexpr int kLinksEach = 100000;

// A fixed folder, so that the tables outlive the run and the next one can use them again. File
// names are appended directly, which is why the folder texts end in a slash.
QString tables() { return QStringLiteral("/tmp/kv-bench-export/tables/"); }
QString outFolder() { return QStringLiteral("/tmp/kv-bench-export/out/"); }
QString pointsFile() { return QStringLiteral("/tmp/kv-bench-export/points.csv"); }

// X and Y of cave r in kilometres, spread over Belgium.
double xOf(int r) { return 30.0 + (r * 7919 % 250000) / 1000.0; }
double yOf(int r) { return 20.0 + (r * 104729 % 220000) / 1000.0; }

// Fills the folder with made-up records, overwrites the fields that the exports depend on, and
// only then builds the indexes, so that the tags are made from the final values.
void makeTables() {
    // This also removes the stamp file. If the making is broken off, no stamp is left and the next
    // run starts again.
    QDir(tables()).removeRecursively();
    QDir().mkpath(tables());
    // The tables below are opened by bare name, which is looked up in this folder.
    xb::settings().defaultFolder = QFile::encodeName(tables()).toStdString();
    QElapsedTimer clock;
    clock.start();
    kvtest::orExit(kvtest::writeMadeUpFolder(tables(), caveCount, kLinksEach));
    {
        xb::Table c("CAVEMAIN", {xb::OpenMode::Exclusive});
        for (int r = 1; r <= caveCount; ++r) {
            c.goTo(uint32_t(r));
            // The keys run from 1 to caveCount, the same range that the link tables draw from
            // below.
            c.putNumber("CAINTKEY", r);
            c.putString("CANUMBER", std::to_string(r));
            c.putString("CACORSYS", "BE72");
            c.putNumber("CAXCOORD", xOf(r));
            c.putNumber("CAYCOORD", yOf(r));
            c.putString("CASTATUS", kvbench::kStatus[r % 5]);
            // Takes away any deletion mark, so that all caveCount records are live and the counts
            // in exportKind can be compared with caveCount exactly.
            c.recall();
        }
        c.commit();
    }
    for (const auto& [table, prefix] : kvbench::kLinkTables) {
        xb::Table l(table, {xb::OpenMode::Exclusive});
        const std::string key = std::string(prefix) + "INTKEY";
        for (int r = 1; r <= kLinksEach; ++r) {
            l.goTo(uint32_t(r));
            // Widened to 64 bits because 100,000 times 104729 is beyond a 32-bit int. Link 1 goes
            // to cave 4730 when there are 100,000 caves. As 104729 shares no factor with 100,000,
            // each cave then gets exactly one link per table.
            l.putNumber(key, 1 + int(std::int64_t(r) * 104729 % caveCount));
            l.recall();
        }
        l.commit();
    }
    {
        // Ties the code BE72, which every cave carries in CACORSYS, to the name under which the
        // coordinate conversion knows Belgian Lambert 72.
        xb::Table s("CORSYS", {xb::OpenMode::Exclusive});
        s.goTo(1);
        s.putString("CSCODE", "BE72");
        s.putString("CSCONVCDE", "BE_LAMBERT72");
        s.putNumber("CSINDEX", 0);
        s.recall();
        s.commit();
    }
    kv::setFullTextRebuild([] { return true; });
    for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCAVETOPO, REINDEXCAVEDOCS, REINDEXCOUNTRIES,
                        REINDEXTYPEENTR, REINDEXPERSPECT, REINDEXCORSYS})
        if (!f()) {
            std::fprintf(stderr, "a re-index failed: %s\n", kv::lastDefinitionError().c_str());
            std::exit(1);
        }
    kv::setFullTextRebuild({});
    // The same points for the GPX and KML anchors, in metres.
    QFile points(pointsFile());
    if (!points.open(QIODevice::WriteOnly)) std::exit(1);
    // The column names must match the X_POSSIBLE_NAMES and Y_POSSIBLE_NAMES options in pointArgs.
    points.write("name,X,Y\n");
    // Cave 1 has X 37.919 km in the table and gets 37919.0 here, so both sides convert the same
    // place.
    for (int r = 1; r <= caveCount; ++r)
        points.write(QByteArray::number(r) + ',' + QByteArray::number(xOf(r) * 1000, 'f', 1) + ',' +
                     QByteArray::number(yOf(r) * 1000, 'f', 1) + '\n');
    points.close();
    // Written last, as the sign that everything before it was finished.
    QFile stamp(tables() + QStringLiteral("made.txt"));
    if (stamp.open(QIODevice::WriteOnly)) stamp.write(QByteArray::number(caveCount));
    std::printf("tables made and indexed in %.1f s\n", double(clock.elapsed()) / 1000);
}

void prepare(bool fresh) {
    QFile stamp(tables() + QStringLiteral("made.txt"));
    // Tables are kept only if the stamp holds the present cave count. It says nothing of the
    // links, so a change of kLinksEach takes effect only with --fresh-tables.
    const bool kept = stamp.open(QIODevice::ReadOnly) && stamp.readAll() == QByteArray::number(caveCount);
    if (fresh || !kept) makeTables();
    // Set here as well, because makeTables does not run when the tables are kept.
    xb::settings().defaultFolder = QFile::encodeName(tables()).toStdString();
    KELAPPOBJ()->GLOCDBFFILESPATH = tables();
    // The bin folder beside the folder of the benchmark program, where the conversion finds its
    // parameter file.
    const QString shipped = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    kv::setCoordConvertFolder([shipped] { return shipped; });
    QDir().mkpath(outFolder());
}

// The file's caves as read back.
int cavesIn(ExportKind kind, const QString& path) {
    // The exchange set is a folder of tables, so its path ends in a slash and the cave table's
    // name is added to it.
    if (kind == ExportKind::Exchange) {
        xb::Table t(QFile::encodeName(path + QStringLiteral("KVCaveMain.DBF")).toStdString());
        // A file that cannot be opened gives -1, which no cave count can equal, so the check in
        // exportKind fails.
        return t.used() ? int(t.recCount()) : -1;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    switch (kind) {
        // One line per cave and no heading, whereas the CSV file below has a heading line that is
        // taken off.
        case ExportKind::Karto: return int(b.count("\r\n"));
        case ExportKind::Csv: return int(b.count("\r\n")) - 1;
        // The line break in front makes the W count only at the start of a line.
        case ExportKind::Pcx5: return int(b.count("\r\nW  "));
        // Only opening tags are counted here and for KML, so each cave counts once.
        case ExportKind::Gpx: return int(b.count("<wpt "));
        case ExportKind::Kml: return int(b.count("<Placemark>"));
        case ExportKind::Exchange: break;
    }
    return -1;
}

void exportKind(benchmark::State& state, ExportKind kind, const char* name) {
    auto browser = kvbench::openFor(state);
    if (!browser) return;
    browser->SELECTALL();
    // Without this check, an export of fewer caves could pass for a fast one.
    if (!check(state, browser->ODCBROWSER->SELECTIONROWCOUNT() == caveCount, "select all")) return;
    const QString dest = outFolder() + QLatin1String(name);
    // Read after the window is open and the caves are selected, so added_mb shows the growth from
    // exporting alone.
    const long before = kvbench::statusKiB("RssAnon:");
    long peak = before;
    int written = 0;
    for (auto _ : state) {
        // Each pass gets a new export window. It is closed at the end of the loop body, after
        // timing has resumed, so closing it is part of the measured time.
        TEXTEXPORTWIN window(browser.get());
        window.ensurePostInit();
        // The kind's number picks the button, so this order has to follow the values of
        // ExportKind.
        QRadioButton* radios[] = {window.ODCRBKARTO,   window.ODCRBPCX5,   window.ODCRBKORVELLA,
                                  window.ODCRBCSVFILE, window.ODCRBGEFILE, window.ODCRBGPX};
        radios[int(kind)]->click();
        window.ODCSLEFILENAME->setText(dest);
        window.PBSTARTEXPORT();
        peak = std::max(peak, kvbench::statusKiB("RssAnon:"));
        // Reading the file back is the benchmark's own work and stays out of the time.
        state.PauseTiming();
        written = cavesIn(kind, dest);
        check(state, written == caveCount, std::string(name) + ": " + std::to_string(written) + " caves read back");
        // A run counts as finished when there is a log window and its LCONFIRM is off.
        check(state, window.lastLog() && !window.lastLog()->LCONFIRM, std::string(name) + ": the run did not finish");
        state.ResumeTiming();
    }
    state.counters["caves_written"] = written;
    // The readings are in KiB. The highest one taken after a pass is compared with the one before
    // the loop.
    state.counters["added_mb"] = double(peak - before) / 1024;
    kvbench::closeWindow(browser);
}

void BM_ExportKarto(benchmark::State& s) { exportKind(s, ExportKind::Karto, "bench.TAB"); }
void BM_ExportCsv(benchmark::State& s) { exportKind(s, ExportKind::Csv, "bench.CSV"); }
void BM_ExportPcx5(benchmark::State& s) { exportKind(s, ExportKind::Pcx5, "bench.WPT"); }
void BM_ExportGpx(benchmark::State& s) { exportKind(s, ExportKind::Gpx, "bench.GPX"); }
void BM_ExportKml(benchmark::State& s) { exportKind(s, ExportKind::Kml, "bench.KML"); }
// The target is a folder, and cavesIn relies on the closing slash.
void BM_ExportExchangeSet(benchmark::State& s) { exportKind(s, ExportKind::Exchange, "set/"); }

// ---- the established tools
void tool(benchmark::State& state, const QString& program, const QStringList& args, const QString& out) {
    for (auto _ : state) {
        state.PauseTiming();
        // The output may be a file or a folder, so both ways of removing it are tried. Each pass
        // then writes from nothing, and the removal is not timed.
        QFile::remove(out);
        QDir(out).removeRecursively();
        state.ResumeTiming();
        QProcess p;
        p.start(program, args);
        // Waits up to ten minutes. The exit code is asked for last, since it means something only
        // once the process has ended. A tool that is not installed already fails at
        // waitForStarted.
        if (!check(state, p.waitForStarted() && p.waitForFinished(600000) && p.exitCode() == 0,
                   program.toStdString() + " failed: " + p.readAllStandardError().toStdString()))
            return;
    }
}

void BM_OgrCsv(benchmark::State& s) {
    const QString out = outFolder() + QStringLiteral("ogr.csv");
    tool(s, QStringLiteral("ogr2ogr"),
         {QStringLiteral("-f"), QStringLiteral("CSV"), out, tables() + QStringLiteral("CAVEMAIN.DBF")}, out);
}
// Reads the X and Y columns as points in EPSG:31370, Belgian Lambert 72, and converts them to WGS
// 84. ogr2ogr takes the output before the input.
QStringList pointArgs(const char* format, const QString& out) {
    return {QStringLiteral("-f"),
            QLatin1String(format),
            out,
            pointsFile(),
            QStringLiteral("-oo"),
            QStringLiteral("X_POSSIBLE_NAMES=X"),
            QStringLiteral("-oo"),
            QStringLiteral("Y_POSSIBLE_NAMES=Y"),
            QStringLiteral("-s_srs"),
            QStringLiteral("EPSG:31370"),
            QStringLiteral("-t_srs"),
            QStringLiteral("EPSG:4326")};
}
void BM_OgrGpx(benchmark::State& s) {
    const QString out = outFolder() + QStringLiteral("ogr.gpx");
    // The points keep X and Y as plain fields, which GPX has no place for. This option lets the
    // driver write them as extensions.
    tool(s, QStringLiteral("ogr2ogr"),
         pointArgs("GPX", out) + QStringList{QStringLiteral("-dsco"), QStringLiteral("GPX_USE_EXTENSIONS=YES")}, out);
}
void BM_OgrKml(benchmark::State& s) {
    const QString out = outFolder() + QStringLiteral("ogr.kml");
    tool(s, QStringLiteral("ogr2ogr"), pointArgs("KML", out), out);
}
void BM_CpTables(benchmark::State& s) {
    const QString out = outFolder() + QStringLiteral("cp/");
    QStringList args{QStringLiteral("-r")};
    // The memo file is copied along with CAVEMAIN.DBF; the index files are left out.
    for (const char* f : {"CAVEMAIN.DBF", "CAVEMAIN.FPT", "CAVEIMAG.DBF", "CAVETOPO.DBF", "CAVEDOCS.DBF",
                          "PERSPECT.DBF", "COUNTRIES.DBF", "CORSYS.DBF", "TYPEENTR.DBF"})
        args << tables() + QLatin1String(f);
    for (auto _ : s) {
        s.PauseTiming();
        QDir(out).removeRecursively();
        // cp with several sources needs an existing folder as its target. The function tool only
        // removes the output, which is why this benchmark has a loop of its own.
        QDir().mkpath(out);
        s.ResumeTiming();
        QProcess p;
        p.start(QStringLiteral("cp"), args + QStringList{out});
        if (!check(s, p.waitForStarted() && p.waitForFinished(600000) && p.exitCode() == 0, "cp failed")) return;
    }
}

}  // namespace

// Real time is needed because the tools work in child processes, whose CPU time is not counted for
// this one. These settings also become part of each benchmark's name, which main has to repeat.
BENCHMARK(BM_OgrCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportKarto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OgrGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportPcx5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportGpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_OgrKml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportKml)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CpTables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportExchangeSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
    kvbench::BenchMain how;
    how.prepare = [](bool fresh, kvbench::ProgramFolder&) { prepare(fresh); };
    how.goals =
        "Karto <= ogr2ogr CSV; CSV <= 2x ogr2ogr CSV; PCX5 and GPX <= 2x ogr2ogr GPX; KML <= 3x ogr2ogr KML; "
        "exchange set <= 12x cp; added_mb < 200 for each";
    // Must match the endings that Iterations(2) and UseRealTime add to the registered names;
    // otherwise the anchors name benchmarks that do not exist.
    const char* it = "/iterations:2/real_time";
    // The anchors hold pointers into these strings. All names therefore have to be added before
    // the first c_str call, since a growing vector moves its strings.
    static std::vector<std::string> names;
    for (const char* n : {"BM_ExportKarto", "BM_OgrCsv", "BM_ExportCsv", "BM_ExportPcx5", "BM_OgrGpx", "BM_ExportGpx",
                          "BM_ExportKml", "BM_OgrKml", "BM_ExportExchangeSet", "BM_CpTables"})
        names.push_back(std::string(n) + it);
    // Each entry names an export, the tool it is held against and the allowed factor, by position
    // in the list above. If ogr2ogr needs 500 ms for GPX, the GPX export may take 1000 ms. The
    // goals text repeats these factors and has to be kept in step.
    how.anchors = {{names[0].c_str(), names[1].c_str(), 1}, {names[2].c_str(), names[1].c_str(), 2},
                   {names[3].c_str(), names[4].c_str(), 2}, {names[5].c_str(), names[4].c_str(), 2},
                   {names[6].c_str(), names[7].c_str(), 3}, {names[8].c_str(), names[9].c_str(), 12}};
    return kvbench::runBenchmarks(argc, argv, how);
}
