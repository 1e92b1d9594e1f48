// The import of 2,000 caves killed (_exit at a write point, as a SIGKILL) at 20 random moments,
// under Add and under Replace. After each kill the next start's recovery leaves exactly the records
// from before (or, killed after the run had finished writing, the whole import), the index files
// pass xbtool checkcdx, python3-dbfread reads the tables, and the next run clears the temporary
// index files. KV_KILL_SEED repeats a run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <random>

#include "tables/definitions.h"
#include "tests/import/import_fixture.h"
#include "xbase/fileio.h"

namespace importtest {
namespace {

int g_points = 0, g_killAt = 0;
std::string g_program;
void killAtPoint(xb::WritePoint, const char* path, uint64_t, std::size_t) {
    if (std::string(path).rfind(g_program, 0) != 0) return;
    if (++g_points == g_killAt) ::_exit(42);
}

// import-run PROGRAM_FOLDER SOURCE RULE KILL_AT: the run on that installation, killed at that
// write point (0: never); prints the number of write points passed.
int importChild(int argc, char** argv) {
    if (argc < 5) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    const QString program = QString::fromLocal8Bit(argv[1]);
    MYAPP* a = kv::registerAppObject(std::make_unique<MYAPP>());
    a->GLOCPROGRAMDIR = program;
    a->GLOCDBFFILESPATH = program + QStringLiteral("DBFFiles/");
    a->GLOCTEMPDIR = program + QStringLiteral("Temp/");
    a->GLOCLANGUAGE = QStringLiteral("E");
    kvtest::UsingLanguage english("KVEnglish.DLL");
    xb::settings().defaultFolder = QFile::encodeName(a->GLOCDBFFILESPATH).toStdString();
    g_program = argv[1];
    g_killAt = std::atoi(argv[4]);
    xb::setWritePointKindHook(killAtPoint);
    winlib::ModalScript script;
    script.answer(winlib::BoxOk).answer(winlib::BoxYes);
    std::vector<uint32_t> selection;
    {
        xb::Table t(argv[2], {xb::OpenMode::Shared, true});
        for (uint32_t r = 1; r <= t.recCount(); ++r) selection.push_back(r);
    }
    kv::import::ImportRun run(QString::fromLocal8Bit(argv[2]), selection,
                              std::string(argv[3]) == "R" ? kv::import::Rule::Replace : kv::import::Rule::Add);
    if (!run.prepare()) return 3;
    Sink sink;
    const kv::import::Result r = run.execute(sink);
    std::printf("%d\n", g_points);
    if (r.outcome != kv::import::Result::Finished) std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
    return r.outcome == kv::import::Result::Finished ? 0 : 4;
}
const kvtest::ChildCommand kChild("import-run", importChild);

struct ChildResult {
    int status = -1;
    QByteArray out;
};
ChildResult runChild(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/proc/self/exe"),
            QStringList{QStringLiteral("--kv-child"), QStringLiteral("import-run")} + args);
    ChildResult r;
    if (!p.waitForStarted(20000) || !p.waitForFinished(110000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

class ImportKillTest : public ImportTest {
protected:
    std::map<QString, QByteArray> snapshot() const { return liveBytes(); }
    void restore(const std::map<QString, QByteArray>& files) {
        QDir(dbfFolder).removeRecursively();
        QDir().mkpath(dbfFolder);
        for (const auto& [name, bytes] : files) {
            QFile f(dbfFolder + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }
    void killRuns(const char* rule, int part, int kills) {
        // Enough caves for thousands of write points in each of the run's phases (a kill draws one
        // of them); more only made the test slower.
        const int caves = 2000;
        std::vector<kvtest::Cave> live = kvtest::numberedCaves(300);
        for (kvtest::Cave& c : live) c.imageLinks = 1;
        makeLive({.caves = live, .codes = kvtest::CodeTables{}});
        std::vector<kvtest::Cave> set = kvtest::numberedCaves(caves);
        for (std::size_t i = 0; i < set.size(); ++i) {
            set[i].imageLinks = int(i % 3);
            set[i].docLinks = i % 7 == 0 ? 1 : 0;
            set[i].country = i % 50 == 0 ? "DE" : "BE";
            set[i].texts["CAHISTORY"] = std::string(200 + i % 300, 'h');
        }
        kvtest::CodeTables codes;
        codes.countries.push_back({"DE", "Germany"});
        const QString source = makeSet(QStringLiteral("KVExchange"), {.caves = set, .codes = codes});
        const auto files = snapshot();
        const auto before = liveRows();
        const QString program = folder.path() + u'/';
        const QString temp = KELAPPOBJ()->GLOCTEMPDIR;

        // A whole run counts the write points and gives the state after a finished import.
        const ChildResult whole = runChild({program, source, QString::fromLatin1(rule), QStringLiteral("0")});
        ASSERT_EQ(whole.status, 0) << whole.out.toStdString();
        const int points = whole.out.trimmed().toInt();
        ASSERT_GT(points, 1000);
        const auto after = liveRows();
        restore(files);

        unsigned seed = unsigned(std::random_device{}());
        if (const char* s = std::getenv("KV_KILL_SEED")) seed = unsigned(std::strtoul(s, nullptr, 10)) + unsigned(part);
        std::mt19937 rng(seed);
        std::printf("kill seed %u, %d write points\n", seed, points);
        int old = 0, finished = 0;
        for (int k = 0; k < kills; ++k) {
            const int at = 1 + int(rng() % unsigned(points));
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", killed at point " << at << " of " << points);
            const ChildResult c = runChild({program, source, QString::fromLatin1(rule), QString::number(at)});
            ASSERT_EQ(c.status, 42) << c.out.toStdString();
            const bool journal = QFile::exists(kv::import::journalPath(temp));
            QString why;
            ASSERT_TRUE(kv::import::recoverInterruptedImport(temp, &why)) << why.toStdString();
            EXPECT_FALSE(QFile::exists(kv::import::journalPath(temp)));
            const auto got = liveRows();
            if (got == before) {
                ++old;
            } else {
                // Killed after the run had written and synced everything: only the re-index was left.
                EXPECT_FALSE(journal);
                EXPECT_EQ(got.at("CAVEMAIN").size(), after.at("CAVEMAIN").size());
                EXPECT_EQ(got, after);
                ++finished;
            }
            if (journal) {
                for (const char* t : {"CAVEMAIN.DBF", "CAVEIMAG.DBF", "CAVEDOCS.DBF"}) {
                    QProcess x;
                    x.start(QStringLiteral(KV_TOOLS_DIR "/xbtool"), {QStringLiteral("checkcdx"), dbfFolder + t});
                    ASSERT_TRUE(x.waitForFinished(60000));
                    EXPECT_EQ(x.exitCode(), 0) << t << ": " << x.readAll().toStdString();
                }
            }
            const std::optional<QByteArray> peer =
                python({QStringLiteral(KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py"),
                        dbfFolder + "CAVEMAIN.DBF"});
            ASSERT_TRUE(peer);
            EXPECT_EQ(peer->count('\n'), qsizetype(got.at("CAVEMAIN").size()));
            restore(files);
        }
        std::printf("%s: %d kills left the old records, %d the finished import\n", rule, old, finished);
        // The next run clears the temporary index files a killed one left.
        const ChildResult next = runChild({program, source, QString::fromLatin1(rule), QStringLiteral("0")});
        EXPECT_EQ(next.status, 0);
        EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("*.CDX")}, QDir::Files).isEmpty());
        EXPECT_EQ(liveRows(), after);
    }
};

// 20 kills per rule, in four tests of five; under the sanitizers, which look for memory faults, five.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kParts = 1;
#else
constexpr int kParts = 4;
#endif
class ImportKillParts : public ImportKillTest, public testing::WithParamInterface<std::tuple<std::string, int>> {};
TEST_P(ImportKillParts, KilledRunsAreRolledBackAtTheNextStart) {
    killRuns(std::get<0>(GetParam()).c_str(), std::get<1>(GetParam()), 5);
}
INSTANTIATE_TEST_SUITE_P(AddAndReplace, ImportKillParts,
                         testing::Combine(testing::Values("A", "R"), testing::Range(0, kParts)),
                         [](const testing::TestParamInfo<ImportKillParts::ParamType>& info) {
                             return (std::get<0>(info.param) == "A" ? "Add" : "Replace") +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace importtest
