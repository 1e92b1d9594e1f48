// A PDF is written whole or not at all: a full disk (a small tmpfs in a private mount namespace)
// gives 'W' and leaves the old file; a run killed halfway leaves the old file and its part file,
// which the next run removes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <csignal>
#include <cstdio>

#include "report_fixture_test.h"
#include "tests/support/qt_test.h"

namespace {

using namespace reporttest;

// Registers the cave source before asking for one, so makeSource doesn't use whichever factory was
// set last. Stalling's inner member depends on this: with the stalling factory still in place,
// makeSource would build another Stalling, and that one another, without end.
std::unique_ptr<report::Source> caveSource() {
    kv::output::registerReportSource();
    return report::makeSource();
}

// argv: NAME folder tables out mode; mode "fill" fills the disk with old.pdf first and checks it
// after, "stall" stops for good after the first cave (the parent kills it). Prints the run's letter.
int reportChild(int argc, char** argv) {
    if (argc < 5) return 2;
    // Qt is told of the program name alone, so it doesn't parse this command's own arguments.
    // QGuiApplication keeps a reference to the count, so qargc is declared before app and outlives
    // it.
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]), tables = QString::fromLocal8Bit(argv[2]),
                  out = QString::fromLocal8Bit(argv[3]), mode = QString::fromLatin1(argv[4]);
    kv::setLanguageFolder(QStringLiteral(KV_PROGRAM_DIR));
    kv::output::registerReportSource();
    // In fill mode 250 KiB goes onto the parent's 256 KiB tmpfs, which leaves 6 KiB at most for
    // the part file. Otherwise old is "ooo", the bytes the kill test puts in its own file.
    QByteArray old(mode == u"fill" ? 250 * 1024 : 3, 'o');
    if (mode == u"fill") {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size()) return 3;
    }
    if (mode == u"stall") {
        struct Stalling : report::Source {
            std::unique_ptr<report::Source> inner = caveSource();
            int seen = 0;
            bool open(const report::RunSettings& s, QString* e) override { return inner->open(s, e); }
            int count() const override { return inner->count(); }
            void rewind() override { inner->rewind(); }
            QString caption(int n) const override { return inner->caption(n); }
            bool next(report::Record* r) override {
                // Counts calls over the whole run, as rewind doesn't reset it: three calls go
                // through to inner and the fourth stalls.
                if (++seen > 3) {
                    std::puts("stalled");
                    // Stdout is a pipe to the parent, so without the flush the word would sit in
                    // the buffer and be lost with the kill.
                    std::fflush(stdout);
                    for (;;) QThread::sleep(1);
                }
                return inner->next(r);
            }
        };
        // The stalling source reads through the cave source.
        report::setSourceFactory([]() -> std::unique_ptr<report::Source> { return std::make_unique<Stalling>(); });
    }
    report::Kit& k = report::runtimeKit();
    const QString layout = folder + QStringLiteral("/CaveDet.RRW");
    const int h = k.chooseReport(QStringLiteral("Korvella"), QString(), 0, layout, int(layout.size()));
    if (!h) return 4;
    k.setUserParam(h, QStringLiteral("PARM3"), folder + u'/');
    k.setUserParam(h, QStringLiteral("PARM4"), QStringLiteral("KVENGLISH.DLL"));
    k.setMasterTableName(h, tables + QStringLiteral("CAPRINT.DBF"));
    k.setDataDir(h, tables);
    k.setOutputDest(h, QString());
    k.setPrinter(h, QStringLiteral("R&R PDF Export"));
    k.setOutputFile(h, out);
    std::int32_t letter = 0, second = 0;
    char message[200] = {};
    const int result = k.execRuntime(h, 1, 1, &letter, &second, message, 200);
    QFile f(out);
    const bool intact = f.open(QIODevice::ReadOnly) && f.readAll() == old;
    // The part file is a hidden neighbour of the output: /d/old.pdf gives /d/.old.pdf.part. The
    // exit code is 0 even when the run failed, as the outcome travels in this line; 2, 3 and 4
    // mean the command stopped before the run.
    std::printf("result %d letter %c intact %d part %d\n", result, char(letter), intact ? 1 : 0,
                QFile::exists(QFileInfo(out).absolutePath() + QStringLiteral("/.") + QFileInfo(out).fileName() +
                              QStringLiteral(".part"))
                    ? 1
                    : 0);
    return 0;
}
const kvtest::ChildCommand registered("kv-report-pdf", reportChild);

class ReportFilesTest : public ReportTest {};

TEST_F(ReportFilesTest, AFullDiskGivesWAndKeepsTheOldFile) {
    makeCaves();
    // Root in a mount namespace of its own, or an unprivileged user namespace mapped to root.
    const QString disk = folder.file(QStringLiteral("small"));
    QDir().mkpath(disk);
    // In the shell's script the second sh is $0 and disk is $1. The shift drops disk, and exec
    // puts this test program in place of the shell, so its exit code comes back through unshare.
    const QStringList args{QStringLiteral("-m"),
                           QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\" && shift && exec \"$@\""),
                           QStringLiteral("sh"),
                           disk,
                           QCoreApplication::applicationFilePath(),
                           QStringLiteral("--kv-child"),
                           QStringLiteral("kv-report-pdf"),
                           folder.path(),
                           dbf,
                           disk + QStringLiteral("/old.pdf"),
                           QStringLiteral("fill")};
    int code = -1;
    QByteArray out = runPeer(QStringLiteral("unshare"), args, &code);
    // Any exit code but 0 leads to a second try with a user namespace, for a plain user who may
    // not mount. After it, out holds the second try's output alone.
    if (code != 0) out = runPeer(QStringLiteral("unshare"), QStringList{QStringLiteral("-Ur")} + args, &code);
    ASSERT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out.trimmed(), QByteArray("result 0 letter W intact 1 part 0"));
}

TEST_F(ReportFilesTest, AKilledRunLeavesTheOldFileAndTheNextRunTidies) {
    makeCaves();
    const QString pdf = folder.file(QStringLiteral("kept.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ooo");
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--kv-child"), QStringLiteral("kv-report-pdf"),
                                                          folder.path(), dbf, pdf, QStringLiteral("stall")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    while (!child.readAllStandardOutput().contains("stalled") && t.elapsed() < 30000) child.waitForReadyRead(200);
    // On Unix this sends SIGKILL, so the child gets no chance to clean up its part file.
    child.kill();
    child.waitForFinished(10000);
    const QString part = folder.file(QStringLiteral(".kept.pdf.part"));
    EXPECT_TRUE(QFile::exists(part));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("ooo"));
    f.close();
    const Run r = run(QStringLiteral("CaveDet.RRW"), QStringLiteral("PDF"), pdf);
    EXPECT_EQ(r.result, 1) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(part));
    // pdfPages gives -1 for a file pdfinfo can't read, so this also checks that a readable PDF
    // took the place of the three old bytes.
    EXPECT_GE(pdfPages(pdf), kCaves);
}

}  // namespace
