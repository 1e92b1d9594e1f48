// links: kv_maintenance kv_shell kv_ui kv_common kv_tables kv_winlib kv_xbase kv_test_caves Qt6::Widgets
// The maintenance windows at scale: 100,000 caves, 300,000 links, 100,000 history strings.
#include <benchmark/benchmark.h>

// ---- code tables

// ---- backup and restore

// ---- link path conversion
// BM_ReplacePaths: the replacement over 3 x 100,000 link folders (100,000 caves with one link of each
// kind), its preview and its write, against CONVERTLINKS on the same folders in the same run
// (counter ratio, goal <= 2); the backup generation the run makes first is timed on its own
// (backup_s). Every folder is read back afterwards.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/program_folder.h"
#include "common/files.h"
#include "maintenance/replacepathsrun.h"
#include "shell/upkeep_convert.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "tests/support/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/table.h"

namespace paths {

constexpr int kCaves = 100000;
const char* const kLinkTables[][2] = {{"CAVEIMAG", "IMPATH"}, {"CAVEDOCS", "DCPATH"}, {"CAVETOPO", "TPPATH"}};

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_maintenance";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    return *qApp;
}

// Nine folders in ten in the program folder, as a user typed them (lower case), one elsewhere.
std::string storedFolder(const std::string& program, int r) {
    const std::string word = "cave" + std::to_string(r % 4999);
    return r % 10 == 0 ? "d:\\photos\\" + word + "\\" : program + "images\\" + word + "\\";
}

struct Folder {
    kvbench::ProgramFolder program;
    std::string stored;  // the program folder as the tables store it, lower case
    QString saved;  // the link tables as built
    Folder() {
        kvtest::CaveFolder what;
        what.caves = kvtest::numberedCaves(kCaves);
        for (kvtest::Cave& c : what.caves) c.imageLinks = c.topoLinks = c.docLinks = 1;
        what.codes = kvtest::CodeTables{};
        if (const std::string e = kvtest::writeCaveFolder(program.tables, what); !e.empty()) die(e);
        stored = kv::storedPath(program.program).toLower().toStdString();
        for (const auto& [table, field] : kLinkTables) {
            xb::Table t(table, {xb::OpenMode::Exclusive});
            for (uint32_t r = 1; r <= t.recCount(); ++r) {
                t.goTo(r);
                t.putString(field, storedFolder(stored, int(r)));
            }
        }
        if (!REINDEXCAVEIMAG() || !REINDEXCAVEDOCS() || !REINDEXCAVETOPO()) die(kv::lastDefinitionError());
        saved = program.program + QStringLiteral("saved/");
        QDir().mkpath(saved);
        for (const QString& f : linkFiles()) QFile::copy(program.tables + f, saved + f);
    }
    static QStringList linkFiles() {
        QStringList out;
        for (const auto& t : kLinkTables)
            for (const char* ext : {".DBF", ".CDX"}) out << QLatin1String(t[0]) + QLatin1String(ext);
        return out;
    }
    void restore() const {
        for (const QString& f : linkFiles()) {
            QFile::remove(program.tables + f);
            QFile::copy(saved + f, program.tables + f);
        }
    }
    [[noreturn]] static void die(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
};

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

void BM_ReplacePaths(benchmark::State& state) {
    application();
    static Folder folder;
    const std::string replacement = "E:\\Korvella\\";
    for (auto _ : state) {
        folder.restore();
        QElapsedTimer anchor;
        {
            winlib::ModalScript boxes;
            boxes.answer(winlib::BoxYes);
            anchor.start();
            kv::upkeep::convertLinks(nullptr);
        }
        const double anchorS = seconds(anchor);
        folder.restore();

        kv::paths::ReplacePathsRun run(QString::fromStdString(folder.stored), QString::fromStdString(replacement));
        QElapsedTimer t;
        t.start();
        if (!run.open().isEmpty()) state.SkipWithError("a link table did not open");
        run.preview();
        const double previewS = seconds(t);
        QElapsedTimer backup;
        backup.start();
        if (!kv::upkeep::createKvFileBackup(nullptr)) state.SkipWithError("no backup generation");
        const double backupS = seconds(backup);
        t.restart();
        QString why;
        if (!run.write(&why)) state.SkipWithError(why.toStdString().c_str());
        run.close();
        const double writeS = seconds(t);
        state.SetIterationTime(previewS + writeS);

        // Read back: every folder as the rule gives it.
        long wrong = 0, read = 0;
        for (const auto& [table, field] : kLinkTables) {
            xb::Table check(table, {xb::OpenMode::Shared, true});
            for (uint32_t r = 1; r <= check.recCount(); ++r) {
                check.goTo(r);
                std::string want = storedFolder(folder.stored, int(r));
                for (char& c : want) c = char(std::toupper(static_cast<unsigned char>(c)));
                const std::string upperProgram = QString::fromStdString(folder.stored).toUpper().toStdString();
                if (want.rfind(upperProgram, 0) == 0) want = replacement + want.substr(upperProgram.size());
                ++read;
                if (check.getText(field) != want) ++wrong;
            }
        }
        if (wrong) state.SkipWithError((std::to_string(wrong) + " folders read back wrong").c_str());
        state.counters["anchor_s"] = anchorS;
        state.counters["preview_s"] = previewS;
        state.counters["write_s"] = writeS;
        state.counters["backup_s"] = backupS;
        state.counters["ratio"] = (previewS + writeS) / anchorS;
        state.counters["ratio_with_backup"] = (previewS + backupS + writeS) / anchorS;
        state.counters["changed"] = run.changedTotal();
        state.counters["read_back"] = double(read);
    }
}
BENCHMARK(BM_ReplacePaths)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace paths

// ---- link maintenance and input history

BENCHMARK_MAIN();
