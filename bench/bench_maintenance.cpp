// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables

// ---- backup and restore

// BM_Restore: a restore of a whole generation (staged copies, safety generation, switch, upgrade
// check, re-index) of 100,000 caves and 300,000 links, timed in the same run as its anchor, one
// backup generation and CALLREINDEX on the same tables; counters `ratio` (restore / anchor, goal
// <= 1.3) and `anon_mb` (the anonymous memory the restore took at its highest, goal < 64). What
// it wrote is read back: every restored table file equal to the generation's copy, every cave there.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/files.h"
#include "common/settings.h"
#include "maintenance/restorerun.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace restorebench {

QStringList tableFiles(const QString& folder, const QString& prefix = {}) {
    return QDir(folder).entryList({prefix + QStringLiteral("*.DBF"), prefix + QStringLiteral("*.FPT")}, QDir::Files);
}

void BM_Restore(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    const int caves = int(state.range(0));
    kvbench::ProgramFolder folder;
    const QString& tables = folder.tables;
    const QString save = folder.program + QStringLiteral("KVSave/");
    winlib::ModalScript boxes;
    kvtest::CaveFolder what;
    what.caves = kvtest::numberedCaves(caves);
    for (kvtest::Cave& c : what.caves) {
        c.texts["CAHISTORY"] = "Explored in several campaigns\r\nwith a survey of the lower galleries";
        c.imageLinks = c.topoLinks = c.docLinks = 1;
    }
    what.codes = kvtest::CodeTables{};
    if (const std::string e = kvtest::writeCaveFolder(tables, what); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    // Three rounds, each anchor beside its restore; the best of each, as other programs load the disk.
    QElapsedTimer t;
    double anchor = 1e9, restore = 1e9, anchorAnon = 0, restoreAnon = 0;
    // The highest anonymous memory over the start, sampled whenever the run lets events through.
    auto watched = [&](const std::function<void()>& run) {
        const long base = kvbench::statusKiB("RssAnon:");
        long peak = base;
        QTimer sampler;
        sampler.setInterval(0);
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, kvbench::statusKiB("RssAnon:")); });
        sampler.start();
        t.start();
        run();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        peak = std::max(peak, kvbench::statusKiB("RssAnon:"));
        return std::pair{seconds, double(peak - base) / 1024.0};
    };
    for (auto _ : state) {
        bool saved = true;
        kv::RestoreResult r = kv::RestoreResult::Restored;
        QString nn;
        for (int round = 0; round < 3 && saved && r == kv::RestoreResult::Restored; ++round) {
            // The anchor: one generation and the re-index run.
            const auto [a, aAnon] = watched([&] {
                saved = kv::upkeep::createKvFileBackup(nullptr);
                kv::upkeep::callReindex(nullptr);
            });
            anchor = std::min(anchor, a);
            anchorAnon = std::max(anchorAnon, aAnon);
            nn = folder.app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kFileBackUpSeqNr);
            boxes.clear();
            kv::RestoreServices services;
            services.backup = [] { return kv::upkeep::createKvFileBackup(nullptr); };
            services.upgrade = [] { kv::upkeep::convertDbf(nullptr, true); };
            const auto [b, bAnon] = watched(
                [&] { r = kv::restoreGeneration(save, tables, nn + QStringLiteral("CaveMain.DBF"), services); });
            restore = std::min(restore, b);
            restoreAnon = std::max(restoreAnon, bAnon);
        }
        if (!saved) {
            state.SkipWithError("the backup failed");
            return;
        }
        if (r != kv::RestoreResult::Restored || !boxes.boxes().empty()) {
            state.SkipWithError("the restore failed");
            return;
        }
        // Read back: each restored file equals the generation's copy, and every cave is there.
        int compared = 0;
        for (const QString& f : tableFiles(save, nn)) {
            const QString live = kv::nativePath(tables + f.mid(2));
            if (QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), save + f, live}) != 0) {
                state.SkipWithError(("the restored " + f + " differs from the generation").toStdString().c_str());
                return;
            }
            ++compared;
        }
        xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared, true});
        if (compared != 9 || !cave.used() || int(cave.recCount()) != caves) {
            state.SkipWithError("the restored tables are not whole");
            return;
        }
        state.SetIterationTime(restore);
    }
    state.counters["anchor_s"] = anchor;
    state.counters["restore_s"] = restore;
    state.counters["ratio"] = restore / anchor;
    state.counters["anon_mb"] = restoreAnon;
    state.counters["anchor_anon_mb"] = anchorAnon;
}
BENCHMARK(BM_Restore)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace restorebench

// ---- link path conversion

// ---- link maintenance and input history

BENCHMARK_MAIN();
