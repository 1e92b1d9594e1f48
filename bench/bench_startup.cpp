// links: kv_shell kv_cavetable kv_maintenance kv_import kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// A normal start of the program (the last run closed properly, splash off, every one-time switch
// done) on a full table folder: 100,000 caves with memo texts and 3 x 100,000 links, indexed.
// Prints the time from START to the message loop (best and median of the rounds) and the resident
// memory once the main window has settled. Afterwards the tables are read back: the start must
// have changed no record.
//   build/benchmarks/bench_startup [--caves=N] [--links=N] [--rounds=N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/proc_status.h"
#include "common/appobject.h"
#include "common/texts.h"
#include "shell/korvellaapp.h"
#include "shell/upkeep_firstrun.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

int main(int argc, char** argv) {
    int caves = 100000, links = 100000, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--links=", 8) == 0) links = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const QString home = dir.path() + u'/', tables = home + QStringLiteral("DBFFiles/");
    QDir().mkpath(tables);
    qputenv("KORVELLA_HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    // What ships lies in the build's program folder beside this one.
    const QString shipped = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    kv::setLanguageFolder(shipped);
    kv::upkeep::setShippedFolder(shipped);

    xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
    QElapsedTimer made;
    made.start();
    kvtest::orExit(kvtest::writeMadeUpFolder(tables, caves, links));
    for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCOUNTRIES, REINDEXCAVETOPO, REINDEXCAVEDOCS,
                        REINDEXTYPEENTR, REINDEXPERSPECT, REINDEXCORSYS})
        if (!f()) {
            std::fprintf(stderr, "a re-index failed\n");
            return 1;
        }
    std::printf("tables of %d caves and 3 x %d links made and indexed in %.1f s\n", caves, links,
                double(made.elapsed()) / 1000);
    const auto countOf = [&](const char* table) {
        xb::Table t(table, {xb::OpenMode::Shared});
        return t.used() ? t.recCount() : 0;
    };
    const auto before = countOf("CAVEMAIN") + countOf("CAVEIMAG") + countOf("CAVETOPO") + countOf("CAVEDOCS");

    std::vector<double> seconds;
    long rssKiB = 0;
    const long rssBeforeKiB = kvbench::statusKiB("VmRSS:");
    for (int round = 0; round < rounds; ++round) {
        QFile ini(home + QStringLiteral("Korvella.INI"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
        ini.write(
            "[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\nRunConvertDBF=0\r\nRunConvertLinks=0\r\n"
            "RunCorrectUppercases=0\r\nRunConvertLanguageInParmFiles=0\r\nReindexAtStart=0\r\n");
        ini.close();
        winlib::ModalScript boxes;
        QElapsedTimer t;
        auto program = std::make_unique<KORVELLAAPP>();
        // The mutex of a start is held until the process ends: each round takes its own.
        program->mutexName = QStringLiteral("Korvella.EXE.%1").arg(round);
        program->messageLoop = [&] {
            seconds.push_back(double(t.nsecsElapsed()) / 1e9);
            // Idle: the window painted and the pending events done.
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            rssKiB = std::max(rssKiB, kvbench::statusKiB("VmRSS:"));
            return 0;
        };
        t.start();
        const int result = START(std::move(program));
        if (result != 0 || !boxes.boxes().empty()) {
            std::fprintf(stderr, "the start did not reach the loop quietly (result %d, %zu boxes)\n", result,
                         boxes.boxes().size());
            for (const winlib::AskedBox& b : boxes.boxes())
                std::fprintf(stderr, "  box: %s: %s\n", qPrintable(b.request.caption), qPrintable(b.request.text));
            return 1;
        }
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        kv::releaseAppObject();
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("start to message loop: best %.3f s, median %.3f s over %d rounds (goal < 1 s)\n", sorted.front(),
                sorted[sorted.size() / 2], rounds);
    std::printf(
        "resident memory at the idle loop: %.1f MB (goal < 150 MB); %.1f MB before the first start, "
        "after the tables were made\n",
        double(rssKiB) / 1024, double(rssBeforeKiB) / 1024);

    const auto after = countOf("CAVEMAIN") + countOf("CAVEIMAG") + countOf("CAVETOPO") + countOf("CAVEDOCS");
    if (after != before) {
        std::fprintf(stderr, "FAULT: %lld records before the starts, %lld after\n", (long long)before,
                     (long long)after);
        return 1;
    }
    std::printf("verified: %lld records as before\n", (long long)after);
    return 0;
}
