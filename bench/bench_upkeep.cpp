// links: kv_shell kv_ui kv_tables kv_common kv_winlib kv_xbase Qt6::Widgets kv_test_caves
// The table upkeep on a full table folder: 100,000 caves (with memo texts), 100,000 links in each of
// the three link tables and small code tables. Times, beside what `cp` takes for the same files:
//   - the integrity test of the eight sound tables, and its safety copies;
//   - the re-index run, beside the re-index functions called directly;
//   - one backup generation;
// and the anonymous memory the test and the backup take (highest sample while they run, over
// the process before). Afterwards what they wrote is read back: the tables unchanged by the test,
// no safety copy left, the generation equal to the live files.
//   build/benchmarks/bench_upkeep [--caves=N] [--links=N]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench/proc_status.h"
#include "bench/program_folder.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/settings.h"
#include "shell/upkeep_integrity.h"
#include "tables/definitions.h"
#include "tables/tool/cavefolder.h"
#include "winlib/memstats.h"
#include "winlib/modal.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

int caves = 100000;
int links = 100000;
constexpr int kRounds = 3;
const char* const kTables[] = {"CAVEMAIN",  "CAVEIMAG", "CAVETOPO", "CAVEDOCS",
                               "COUNTRIES", "TYPEENTR", "PERSPECT", "CORSYS"};

// Samples the anonymous memory and the heap whenever the run lets the events through.
struct MemoryWatch {
    long baseAnon = kvbench::statusKiB("RssAnon:"), peakAnon = baseAnon;
    std::uint64_t baseHeap = winlib::heapBytesInUse(), peakHeap = baseHeap;
    QTimer timer;
    MemoryWatch() {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { sample(); });
        timer.start();
    }
    void sample() {
        peakAnon = std::max(peakAnon, kvbench::statusKiB("RssAnon:"));
        peakHeap = std::max(peakHeap, winlib::heapBytesInUse());
    }
    double anonMB() const { return double(peakAnon - baseAnon) / 1024.0; }
    double heapMB() const { return double(peakHeap - baseHeap) / (1024.0 * 1024.0); }
};

// The table files that the copies take: DBF, FPT, CDX, IA.
QStringList tableFiles(const QString& folder) {
    return QDir(folder).entryList(
        {QStringLiteral("*.DBF"), QStringLiteral("*.FPT"), QStringLiteral("*.CDX"), QStringLiteral("*.IA")},
        QDir::Files);
}

double cpSeconds(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    QStringList args;
    for (const QString& f : tableFiles(from)) args << from + f;
    args << to;
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("cp"), args);
    return double(t.nsecsElapsed()) / 1e9;
}

bool sameFile(const QString& a, const QString& b) {
    return QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}) == 0;
}

qint64 folderBytes(const QString& folder) {
    qint64 n = 0;
    for (const QString& f : tableFiles(folder)) n += QFileInfo(folder + f).size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--caves=", 8) == 0) caves = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--links=", 8) == 0) links = std::atoi(argv[i] + 8);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvbench::ProgramFolder folder;
    const QString& program = folder.program;
    const QString& tables = folder.tables;
    MYAPP* a = folder.app;
    winlib::ModalScript boxes;  // every box answered, none shown

    QElapsedTimer made;
    made.start();
    kvtest::orExit(kvtest::writeMadeUpFolder(tables, caves, links));
    std::printf("tables of %d caves and 3 x %d links made in %.1f s\n", caves, links, double(made.elapsed()) / 1000);

    int faults = 0;
    auto fault = [&](const std::string& what) {
        std::fprintf(stderr, "FAULT: %s\n", what.c_str());
        ++faults;
    };

    // ---- the re-index run, beside the functions themselves (both on the packed tables; best of 3)
    kv::upkeep::callReindex(nullptr);  // packs: from here on both do the same work
    QElapsedTimer t;
    double direct = 1e9, run = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        t.start();
        for (bool (*f)() : {REINDEXCAVEMAIN, REINDEXCAVEIMAG, REINDEXCOUNTRIES, REINDEXCAVETOPO, REINDEXCAVEDOCS,
                            REINDEXTYPEENTR, REINDEXPERSPECT, REINDEXCORSYS})
            if (!f()) fault("a re-index function failed");
        direct = std::min(direct, double(t.nsecsElapsed()) / 1e9);
        boxes.clear();
        t.restart();
        kv::upkeep::callReindex(nullptr);
        run = std::min(run, double(t.nsecsElapsed()) / 1e9);
        if (boxes.boxes().size() != 1 || boxes.boxes()[0].request.icon != winlib::BoxIcon::Information)
            fault("the re-index run failed");
    }
    std::printf("CALLREINDEX: %.2f s; the re-index functions alone %.2f s (%+.1f %%)\n", run, direct,
                (run / direct - 1) * 100);

    // ---- the integrity test of the eight sound tables, and what cp takes for its copies
    const qint64 bytes = folderBytes(tables);
    cpSeconds(tables, program + QStringLiteral("cp/"));  // the files in the page cache
    std::printf("the table folder: %.1f MB\n", double(bytes) / 1e6);
    QMap<QString, QByteArray> before;
    for (const QString& f : tableFiles(tables))
        before[f] = KELGETTIMESTAMP(tables + f).toLatin1() + QByteArray::number(QFileInfo(tables + f).size());
    a->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr, QStringLiteral("03"));
    boxes.clear();
    double testSeconds = 0, testAnon = 0, testHeap = 0;
    {
        MemoryWatch watch;
        t.restart();
        bool allSound = false;
        if (kv::upkeep::testAllFilesCorruption(nullptr, &allSound) || !allSound)
            fault("the sound tables were not all found sound");
        testSeconds = double(t.nsecsElapsed()) / 1e9;
        watch.sample();
        testAnon = watch.anonMB();
        testHeap = watch.heapMB();
    }
    // The copies alone, as the test makes them, beside cp (best of 3, each into an empty folder).
    double copies = 1e9, cpTables = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QDir(program + QStringLiteral("copies")).removeRecursively();
        QDir().mkpath(program + QStringLiteral("copies"));
        t.restart();
        for (const char* name : kTables)
            KELCREATEBACKUP(tables + name + ".DBF", program + QStringLiteral("copies/"), QStringLiteral("01"));
        copies = std::min(copies, double(t.nsecsElapsed()) / 1e9);
        cpTables = std::min(cpTables, cpSeconds(tables, program + QStringLiteral("cp/")));
    }
    QDir(program + QStringLiteral("copies")).removeRecursively();
    std::printf(
        "TESTALLFILESCORRUPTION: %.2f s; its safety copies %.3f s = %.2f x cp; anonymous memory +%.1f MB (heap +%.1f MB)\n",
        testSeconds, copies, copies / cpTables, testAnon, testHeap);
    if (!boxes.boxes().empty()) fault("the test of sound tables showed a box");
    if (a->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kFileTempBackUpSeqNr) != QStringLiteral("02"))
        fault("FileTempBackUpSeqNr is not 02");
    if (!QDir(a->GLOCTEMPDIR).entryList(QDir::Files).isEmpty()) fault("a safety copy was left");
    for (const QString& f : tableFiles(tables))
        if (before.value(f) !=
            KELGETTIMESTAMP(tables + f).toLatin1() + QByteArray::number(QFileInfo(tables + f).size()))
            fault(("the test changed " + f).toStdString());

    // ---- one backup generation (best of 3, each number once), beside cp
    double backupSeconds = 1e9, cpAgain = 1e9, backupAnon = 0, backupHeap = 0;
    for (int round = 0; round < kRounds; ++round) {
        cpAgain = std::min(cpAgain, cpSeconds(tables, program + QStringLiteral("cp/")));
        MemoryWatch watch;
        t.restart();
        if (!kv::upkeep::createKvFileBackup(nullptr)) fault("the backup failed");
        backupSeconds = std::min(backupSeconds, double(t.nsecsElapsed()) / 1e9);
        watch.sample();
        backupAnon = std::max(backupAnon, watch.anonMB());
        backupHeap = std::max(backupHeap, watch.heapMB());
    }
    QDir(program + QStringLiteral("cp")).removeRecursively();
    std::printf("CREATEKVFILEBACKUP: %.3f s = %.2f x cp (%.3f s); anonymous memory +%.1f MB (heap +%.1f MB)\n",
                backupSeconds, backupSeconds / cpAgain, cpAgain, backupAnon, backupHeap);
    const QString save = program + QStringLiteral("KVSave/");
    int compared = 0;
    for (const QString& f : QDir(save).entryList({QStringLiteral("03*")}, QDir::Files)) {
        const QString live = kv::nativePath(tables + f.mid(2));
        if (!sameFile(save + f, live)) fault(("the generation's " + f + " differs").toStdString());
        ++compared;
    }
    if (compared != int(tableFiles(tables).size())) fault("the generation does not hold every table file");
    if (faults == 0)
        std::printf(
            "verified: tables unchanged by the test, no safety copy left, %d generation files equal the live files\n",
            compared);
    kv::releaseAppObject();
    return faults == 0 ? 0 : 1;
}
