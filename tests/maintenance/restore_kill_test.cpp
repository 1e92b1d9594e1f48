// The restore killed (SIGKILL-like _exit) at each write of its intent and at each rename of its
// switch, then settled as the next start does before any table opens: the live tables are then
// wholly the ones from before or wholly the chosen generation's, never a mix, and nothing of the
// restore is left. A rename that cannot be made at the settling puts the safety generation back.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>

#include <filesystem>
#include <iostream>
#include <optional>

#include "common/restoreswitch.h"
#include "restore_support.h"
#include "shell/korvellaapp.h"
#include "tests/support/program_start.h"
#include "tests/support/qt_test.h"

namespace {

using namespace restoretest;
namespace fs = std::filesystem;

int g_points = 0, g_killAt = 0;
void killAtPoint(xb::WritePoint kind, const char* path, uint64_t, std::size_t) {
    const std::string p(path);
    const bool ours = (kind == xb::WritePoint::Rename && p.ends_with(".restore")) ||
                      (kind == xb::WritePoint::Write && p.ends_with("KVRESTORE.INTENT"));
    if (ours && ++g_points == g_killAt) ::_exit(42);
}

// restore-kill PROGRAM NN KILLAT: the restore of generation NN, killed at that point.
int restoreChild(int argc, char** argv) {
    if (argc != 4) return 2;
    QApplication qt(argc, argv);
    const QString program = QString::fromLocal8Bit(argv[1]);
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    app->GLOCPROGRAMDIR = program;
    app->GLOOINIFILE = std::make_shared<winlib::IniFile>(program + QStringLiteral("Korvella.INI"));
    app->GLOCLANGUAGE = QStringLiteral("E");
    app->GLOCDBFFILESPATH = program + QStringLiteral("DBFFiles/");
    app->GLOCTEMPDIR = program + QStringLiteral("Temp/");
    kvtest::UsingLanguage english("KVEnglish.DLL");
    xb::settings().defaultFolder = QFile::encodeName(app->GLOCDBFFILESPATH).toStdString();
    xb::settings().autoOpenStructural = false;
    g_killAt = std::atoi(argv[3]);
    xb::setWritePointKindHook(killAtPoint);
    winlib::ModalScript script;
    kv::RestoreServices s;
    s.backup = [] { return kv::upkeep::createKvFileBackup(nullptr); };
    s.upgrade = [] { kv::upkeep::convertDbf(nullptr, true); };
    const kv::RestoreResult r =
        kv::restoreGeneration(program + QStringLiteral("KVSave/"), app->GLOCDBFFILESPATH,
                              QString::fromLocal8Bit(argv[2]) + QStringLiteral("CaveMain.DBF"), s);
    for (const winlib::AskedBox& b : script.boxes()) std::cerr << "box: " << b.request.text.toStdString() << "\n";
    if (g_points < g_killAt) return 43;  // past the last point
    return r == kv::RestoreResult::Restored ? 0 : 1;
}
const kvtest::ChildCommand kChild("restore-kill", restoreChild);

int runChild(const QString& program, const QString& nn, int killAt) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        char self[] = "/proc/self/exe", flag[] = "--kv-child", name[] = "restore-kill";
        std::string p = QFile::encodeName(program).toStdString(), g = nn.toStdString(), at = std::to_string(killAt);
        char* argv[] = {self, flag, name, p.data(), g.data(), at.data(), nullptr};
        ::execv(self, argv);
        ::_exit(121);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RestoreKill : public RestoreTest {
protected:
    // The program folder's tables, generations and settings, to start each run from.
    void keep() {
        fs::remove_all(kept());
        fs::create_directories(kept());
        for (const char* d : {"DBFFiles", "KVSave"}) fs::copy(path(d), kept() / d, fs::copy_options::recursive);
        fs::copy_file(path("Korvella.INI"), kept() / "Korvella.INI");
    }
    void putBack() {
        for (const char* d : {"DBFFiles", "KVSave"}) {
            fs::remove_all(path(d));
            fs::copy(kept() / d, path(d), fs::copy_options::recursive);
        }
        fs::copy_file(kept() / "Korvella.INI", path("Korvella.INI"), fs::copy_options::overwrite_existing);
    }
    fs::path path(const char* name) const { return fs::path(QFile::encodeName(program).toStdString()) / name; }
    fs::path kept() const { return path("Temp") / "kept"; }
    // What the generation holds under each live name.
    std::map<QString, QByteArray> chosenFiles(const QString& nn) const {
        std::map<QString, QByteArray> out;
        for (const auto& [name, data] : liveFiles()) {
            for (const QString& e : QDir(save).entryList(QDir::Files))
                if (e.compare(nn + name, Qt::CaseInsensitive) == 0) out[name] = bytes(save + e);
            if (!out.count(name)) out[name] = data;
        }
        return out;
    }
    void expectNothingLeft() {
        for (const QString& f : tableFolderFiles())
            EXPECT_FALSE(f.endsWith(QStringLiteral(".restore")) || f.endsWith(QStringLiteral(".back")) ||
                         f == kv::RestoreSwitch::intentName())
                << f.toStdString();
    }
};

TEST_F(RestoreKill, AKillAtEveryPointThenTheStartFinishesOrLeavesTheTablesAsTheyWere) {
    const QString nn = generation("Alpha", 4);
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const auto before = liveFiles();
    const auto chosen = chosenFiles(nn);
    ASSERT_NE(before, chosen);
    keep();
    int points = 0, asBefore = 0, finished = 0;
    for (int k = 1; k < 40; ++k) {
        SCOPED_TRACE("killed at point " + std::to_string(k));
        putBack();
        const int code = runChild(program, nn, k);
        if (code == 43) break;
        ASSERT_EQ(code, 42);
        ++points;
        const kv::SettledRestore settled = kv::settleInterruptedRestore(tables);
        EXPECT_TRUE(settled.found);
        EXPECT_FALSE(settled.putBack);
        EXPECT_FALSE(settled.text.isEmpty());
        // The intent's two records come first; after the second every rename is finished.
        const auto now = liveFiles();
        // The index files go with the tables they were built for.
        const bool indexed = QFile::exists(tables + QStringLiteral("CAVEMAIN.CDX"));
        if (k <= 2) {
            EXPECT_FALSE(settled.finished);
            EXPECT_TRUE(now == before);
            EXPECT_TRUE(indexed);
            ++asBefore;
        } else {
            EXPECT_TRUE(settled.finished);
            EXPECT_TRUE(now == chosen);
            EXPECT_FALSE(indexed);
            ++finished;
        }
        expectNothingLeft();
        // Settled once: a second start finds nothing.
        EXPECT_FALSE(kv::settleInterruptedRestore(tables).found);
    }
    // The intent's two records and one rename per file: eight tables and the cave memo file.
    EXPECT_EQ(points, 2 + 9);
    EXPECT_EQ(asBefore, 2);
    std::cout << "kill points: " << points << ", as before: " << asBefore << ", finished: " << finished << "\n";
    // Past the last point the restore runs whole.
    putBack();
    EXPECT_EQ(runChild(program, nn, 1000), 43);
    EXPECT_NE(liveRows().at("CAVEMAIN.DBF").find("Alpha cave 4"), std::string::npos);
}

TEST_F(RestoreKill, ARenameThatCannotBeFinishedPutsTheSafetyGenerationBack) {
    const QString nn = generation("Alpha", 4);
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 3)), "");
    const auto before = liveFiles();
    ASSERT_EQ(runChild(program, nn, 4), 42);  // the first rename made, the second not
    // The staged copy of the image links cannot be renamed any more.
    const QString staged = tables + QStringLiteral("CAVEIMAG.DBF.restore");
    ASSERT_TRUE(QFile::exists(staged));
    ASSERT_TRUE(QFile::remove(staged));
    ASSERT_TRUE(QDir().mkpath(staged + QStringLiteral("/x")));
    const kv::SettledRestore settled = kv::settleInterruptedRestore(tables);
    EXPECT_TRUE(settled.found);
    EXPECT_FALSE(settled.finished);
    EXPECT_TRUE(settled.putBack);
    EXPECT_TRUE(settled.text.contains(QStringLiteral("put back")));
    EXPECT_TRUE(liveFiles() == before);
    EXPECT_TRUE(QFile::exists(tables + QStringLiteral("CAVEMAIN.CDX")));
    EXPECT_FALSE(QFile::exists(tables + kv::RestoreSwitch::intentName()));
}

}  // namespace

namespace {

using namespace restoretest;

// The program's own start after a kill in the middle of the renames: it settles the intent before
// any table opens, says so, and re-indexes what it put in place.
class RestoreKilledThenStarted : public ::testing::Test {
protected:
    void SetUp() override {
        home = folder.path() + QStringLiteral("/prog/");
        ASSERT_TRUE(QDir().mkpath(home));
        environment.emplace(home);
    }
    void TearDown() override { environment.reset(); }
    // START with every box answered Yes and the message loop left at once; the boxes' texts.
    QStringList start() {
        const QString runtime = folder.path() + QStringLiteral("/run%1").arg(++runs);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        winlib::ModalScript script;
        for (int i = 0; i < 20; ++i) script.answer(winlib::BoxYes);
        auto app = std::make_unique<KORVELLAAPP>();
        app->messageLoop = [] {
            if (auto* main = qobject_cast<HOOFDSHELLWIN*>(KELAPPOBJ()->GLOOSHELL.data())) main->close();
            return 0;
        };
        EXPECT_EQ(START(std::move(app)), 0);
        kvtest::deleteWindows();
        kv::releaseAppObject();
        QStringList said;
        for (const winlib::AskedBox& b : script.boxes()) said << b.request.text;
        return said;
    }

    kvtest::TempFolder folder;
    QString home;
    std::optional<kvtest::ProgramStart> environment;
    int runs = 0;
};

// The cave names of a table as an independent reader sees them.
QStringList caveNamesByPeer(const QString& dbf) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import dbfread,sys\n"
                             "t=dbfread.DBF(sys.argv[1],load=True,ignore_missing_memofile=True)\n"
                             "print('|'.join(r['CANAME'].strip() for r in t.records))"),
              dbf});
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {QStringLiteral("dbfread failed: ") + QString::fromUtf8(py.readAllStandardError())};
    const QString out = QString::fromUtf8(py.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringList() : out.split(u'|');
}

// Killed after the intent was sealed and three renames made, the start finishes the switch; killed
// before the seal, it drops the intent and its staged copies and the tables stay as they were.
// Either way before any table opens, said in a box, the tables read back by dbfread.
TEST_F(RestoreKilledThenStarted, TheNextStartSettlesASealedOrUnsealedIntentBeforeAnyTableOpens) {
    struct Case {
        const char* what;
        int killAt;
        const char* said;
        bool restored;
    } cases[] = {
        {"sealed", 5, "It has been completed now", true},
        {"unsealed", 2, "before any table was replaced", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tables = home + QStringLiteral("DBFFiles/"), save = home + QStringLiteral("KVSave/");
        QDir(tables).removeRecursively();
        QDir(save).removeRecursively();
        QFile ini(home + QStringLiteral("Korvella.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n");
        ini.close();
        start();  // the first run: tables, the demonstration cave
        const QString live = tables + QStringLiteral("CAVEMAIN.DBF");
        {
            xb::Table t(QFile::encodeName(live).toStdString(), {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            ASSERT_TRUE(t.append());
            t.putText("CANAME", "Live before the restore");
            t.commit();
        }
        const QStringList before = caveNamesByPeer(live);
        ASSERT_TRUE(before.contains(QStringLiteral("Live before the restore"))) << before.join(u'|').toStdString();
        // Generation 01 with one cave more than the live tables.
        {
            MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
            app->GLOCPROGRAMDIR = home;
            app->GLOOINIFILE = std::make_shared<winlib::IniFile>(home + QStringLiteral("Korvella.INI"));
            xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
            ASSERT_TRUE(kv::upkeep::createKvFileBackup(nullptr));
            kv::releaseAppObject();
            xb::Table gen(QFile::encodeName(save + QStringLiteral("01CaveMain.DBF")).toStdString(),
                          {xb::OpenMode::Exclusive});
            ASSERT_TRUE(gen.used()) << gen.errorMessage();
            ASSERT_TRUE(gen.append());
            gen.putText("CANAME", "Only in the generation");
            gen.commit();
        }
        ASSERT_EQ(runChild(home, QStringLiteral("01"), c.killAt), 42);
        ASSERT_TRUE(QFile::exists(tables + kv::RestoreSwitch::intentName()));
        ASSERT_FALSE(QDir(tables).entryList({QStringLiteral("*.restore")}, QDir::Files).isEmpty());
        const QStringList said = start();
        EXPECT_EQ(said.filter(QString::fromLatin1(c.said)).size(), 1) << said.join(u'|').toStdString();
        EXPECT_FALSE(QFile::exists(tables + kv::RestoreSwitch::intentName()));
        EXPECT_EQ(QDir(tables).entryList({QStringLiteral("*.restore"), QStringLiteral("*.back")}, QDir::Files),
                  QStringList());
        QStringList expected = before;
        if (c.restored) expected << QStringLiteral("Only in the generation");
        EXPECT_EQ(caveNamesByPeer(live), expected);
        // Whole and indexed at that start: every tag of the cave table is there.
        xb::settings().defaultFolder = QFile::encodeName(tables).toStdString();
        xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(cave.setIndex("CAVEMAIN")) << cave.errorMessage();
        EXPECT_EQ(cave.orderCount(), 24);
    }
}

}  // namespace
