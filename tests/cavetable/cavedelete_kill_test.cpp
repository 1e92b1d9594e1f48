// The delete of 1,000 caves with about 3,000 links, at a two-page cache: killed at random write
// points of the tables (a second process, as a kill would leave it), then the window opened again;
// aborted at random steps; and the window closed at random steps. Each cave is then either there
// with all its links or gone with all of them, the other caves untouched, as the engine,
// python3-dbfread and `xbtool checkcdx` read the tables. KV_KILL_SEED repeats a run, KV_KILL_ROUNDS sets the number of kills.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "cavetable/cavecommands.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/kelprogressbar.h"
#include "ui/kelprogwin.h"
#include "xbase/fileio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCaves = 1200, kSelected = 1000;
const char* const kLinkTables[][2] = {{"CAVEIMAG", "IMINTKEY"}, {"CAVETOPO", "TPINTKEY"}, {"CAVEDOCS", "DCINTKEY"}};

// Links of cave i (key i): 0-2 images, 0-1 surveys, 1-2 documents, about 3,000 for the selection.
std::vector<cavewin::Cave> linkedCaves() {
    std::vector<cavewin::Cave> caves = kvtest::numberedCaves(kCaves);
    for (int i = 1; i <= kCaves; ++i) {
        cavewin::Cave& c = caves[std::size_t(i - 1)];
        c.imageLinks = i % 3;
        c.topoLinks = i % 2;
        c.docLinks = 1 + (i / 2) % 2;
    }
    return caves;
}

std::atomic<int> g_points{0};
int g_killAt = 0;
void killAtPoint(xb::WritePoint, const char*, uint64_t, std::size_t) {
    if (++g_points == g_killAt) ::_exit(42);
}

// delete-caves PROGRAM_FOLDER KILL_AT: the window's delete of caves 1..1000 (no files), killed at
// that write point; 0 for none, then the number of write points is printed.
int deleteChild(int argc, char** argv) {
    if (argc < 3) return 2;
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    const QString program = QString::fromLocal8Bit(argv[1]);
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    app->GLOCPROGRAMDIR = program;
    app->GLOOINIFILE = std::make_shared<winlib::IniFile>(program + QStringLiteral("Korvella.INI"));
    app->GLOCLANGUAGE = QStringLiteral("E");
    app->GLOCDBFFILESPATH = program + QStringLiteral("DBFFiles/");
    app->GLOCTEMPDIR = program + QStringLiteral("Temp/");
    kvtest::UsingLanguage english("KVEnglish.DLL");
    xb::settings().defaultFolder = QFile::encodeName(app->GLOCDBFFILESPATH).toStdString();
    xb::settings().cachePageSize = 512;
    xb::settings().cachePages = 2;
    winlib::ModalScript script;
    int code = 0;
    {
        CAVEBROWSERWIN w(nullptr);
        if (!w.opened()) return 3;
        w.show();
        QApplication::processEvents();
        w.ODCBROWSER->SELECTIONREMOVE();
        for (int r = 1; r <= kSelected; ++r) w.ODCBROWSER->SELECT(r);
        if (w.ODCBROWSER->SELECTIONROWCOUNT() != kSelected) return 4;
        script.answer(winlib::BoxYes).answer(winlib::BoxNo);
        g_killAt = std::atoi(argv[2]);
        xb::setWritePointKindHook(killAtPoint);
        kv::cave::deleteSelectedCaves(w);
        xb::setWritePointKindHook(nullptr);
        if (g_killAt) code = 43;  // past the last point
        std::printf("%d\n", g_points.load());
        w.ENDWINDOW();
    }
    kv::releaseAppObject();
    return code;
}
const kvtest::ChildCommand kChild("delete-caves", deleteChild);

// What a table holds of each key: live links per cave key, or whether the cave record lives.
using Counts = std::map<int, int>;
Counts liveKeys(const char* table, const char* field) {
    Counts out;
    xb::Table t(table, {xb::OpenMode::Shared, true});
    EXPECT_TRUE(t.used()) << table;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        if (!t.deleted()) ++out[int(t.getNumber(field))];
    }
    return out;
}

struct State {
    Counts caves;
    std::array<Counts, 3> links;
};
State readState() {
    State s;
    s.caves = liveKeys("CAVEMAIN", "CAINTKEY");
    for (std::size_t t = 0; t < 3; ++t) s.links[t] = liveKeys(kLinkTables[t][0], kLinkTables[t][1]);
    return s;
}

class CaveDeleteKillTest : public cavewin::CaveTableTest {
protected:
    State whole;
    std::map<std::string, QByteArray> snapshot;

    void SetUp() override {
        CaveTableTest::SetUp();
        makeTables(linkedCaves());
        whole = readState();
        int links = 0;
        for (int k = 1; k <= kSelected; ++k)
            for (const Counts& c : whole.links) links += c.count(k) ? c.at(k) : 0;
        ASSERT_GE(links, 2900);
        for (const auto& e : fs::directory_iterator(dbf.toStdString())) {
            QFile f(QString::fromStdString(e.path().string()));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            snapshot[e.path().filename().string()] = f.readAll();
        }
    }
    void restore() {
        for (const auto& e : fs::directory_iterator(dbf.toStdString())) fs::remove(e.path());
        for (const auto& [name, bytes] : snapshot) {
            QFile f(dbf + QString::fromStdString(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
    }
    // Runs the child; its exit code and what it printed.
    std::pair<int, QByteArray> child(int killAt) {
        QProcess p;
        p.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--kv-child"), QStringLiteral("delete-caves"),
                                                   folder.path() + u'/', QString::number(killAt)});
        EXPECT_TRUE(p.waitForFinished(240000));
        waitForLocksGone();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
    }
    // A child killed from a thread other than its main one was seen to hold its file locks (no
    // descriptor left in any process) a moment after it was reaped: the next open comes after the
    // system let them go, as a program started again would.
    void waitForLocksGone() {
        const QStringList files =
            QDir(dbf).entryList({QStringLiteral("*.DBF"), QStringLiteral("KVDEL*.TMP")}, QDir::Files);
        for (const QString& name : files) {
            const std::string path = QFile::encodeName(dbf + name).toStdString();
            for (int tries = 0; tries < 5000 && !xb::isLockPossible(path); ++tries) ::usleep(1000);
            EXPECT_TRUE(xb::isLockPossible(path)) << path << " stayed locked after the child ended";
        }
    }
    // The caves that are neither whole nor gone with all their links, and the unselected caves changed.
    std::vector<std::string> halfCaves(const State& s) {
        std::vector<std::string> faults;
        for (const auto& [key, n] : whole.caves) {
            const bool there = s.caves.count(key) != 0;
            int kept = 0, all = 0;
            for (std::size_t t = 0; t < 3; ++t) {
                all += whole.links[t].count(key) ? whole.links[t].at(key) : 0;
                kept += s.links[t].count(key) ? s.links[t].at(key) : 0;
            }
            const bool ok = key <= kSelected ? (there && kept == all) || (!there && kept == 0) : there && kept == all;
            if (!ok)
                faults.push_back("cave " + std::to_string(key) + (there ? " there" : " gone") + " with " +
                                 std::to_string(kept) + " of " + std::to_string(all) + " links");
        }
        return faults;
    }
    // python3-dbfread's live keys of the four tables against the engine's.
    void peerAgrees(const State& s) {
        QProcess py;
        py.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import dbfread,sys,collections\n"
                            "for name,field in zip(sys.argv[2::2],sys.argv[3::2]):\n"
                            "  c=collections.Counter(int(r[field]) for r in dbfread.DBF(sys.argv[1]+name+'.DBF'))\n"
                            "  print(name,' '.join('%d:%d'%kv for kv in sorted(c.items())))\n"),
             dbf, QStringLiteral("CAVEMAIN"), QStringLiteral("CAINTKEY"), QStringLiteral("CAVEIMAG"),
             QStringLiteral("IMINTKEY"), QStringLiteral("CAVETOPO"), QStringLiteral("TPINTKEY"),
             QStringLiteral("CAVEDOCS"), QStringLiteral("DCINTKEY")});
        ASSERT_TRUE(py.waitForFinished(60000));
        ASSERT_EQ(py.exitCode(), 0) << "python3-dbfread failed or is missing: "
                                    << py.readAllStandardError().toStdString();
        auto line = [](const char* name, const Counts& c) {
            QByteArray out = name;
            out += ' ';
            bool first = true;
            for (const auto& [k, n] : c) {
                if (!first) out += ' ';
                first = false;
                out += QByteArray::number(k) + ':' + QByteArray::number(n);
            }
            return out;
        };
        const QList<QByteArray> got = py.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(got.size(), 4);
        EXPECT_EQ(got[0], line("CAVEMAIN", s.caves));
        for (std::size_t t = 0; t < 3; ++t) EXPECT_EQ(got[qsizetype(t + 1)], line(kLinkTables[t][0], s.links[t]));
    }
    void checkcdxClean() {
        for (const char* table : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            QProcess p;
            p.setWorkingDirectory(dbf);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(KV_TOOLS_DIR "/xbtool"),
                    {QStringLiteral("checkcdx"), QLatin1String(table) + ".DBF"});
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0) << table << ": " << p.readAll().toStdString();
        }
    }
    // The window's delete of caves 1..1000 (no files), `act` called once with the window and its
    // progress window when the bar has reached `step`: the window, and whether `act` was called.
    std::pair<std::unique_ptr<CAVEBROWSERWIN>, bool> deleteActingAt(
        std::uint32_t step, const std::function<void(CAVEBROWSERWIN&, KELPROGWIN&)>& act) {
        std::unique_ptr<CAVEBROWSERWIN> w = open();
        EXPECT_TRUE(w->opened());
        w->show();
        QApplication::processEvents();
        w->ODCBROWSER->SELECTIONREMOVE();
        for (int r = 1; r <= kSelected; ++r) w->ODCBROWSER->SELECT(r);
        script.clear();
        script.answer(winlib::BoxYes).answer(winlib::BoxNo);
        bool acted = false, stop = false;
        std::function<void()> watch = [&] {
            if (stop || acted) return;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<KELPROGWIN*>(top); p && p->isVisible() && p->PROGBAR()->BARPOSN >= step) {
                    acted = true;
                    act(*w, *p);
                    return;
                }
            QTimer::singleShot(0, watch);
        };
        QTimer::singleShot(0, watch);
        kv::cave::deleteSelectedCaves(*w);
        stop = true;
        return {std::move(w), acted};
    }
    QStringList journals() const { return QDir(dbf).entryList({QStringLiteral("KVDEL*.TMP")}, QDir::Files); }
};

TEST_F(CaveDeleteKillTest, KilledAnywhereLeavesWholeCavesAfterTheNextOpen) {
    const auto [code, out] = child(0);
    ASSERT_EQ(code, 0) << out.toStdString();
    const int points = out.trimmed().toInt();
    ASSERT_GT(points, 3000);
    {
        const State done = readState();
        EXPECT_EQ(halfCaves(done), std::vector<std::string>{});
        for (int k = 1; k <= kSelected; ++k) EXPECT_EQ(done.caves.count(k), 0u) << k;
    }
    const char* seedText = std::getenv("KV_KILL_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::printf("KV_KILL_SEED=%u, %d write points\n", seed, points);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> at(1, points);
    // Each round is a whole run of the child: KV_KILL_ROUNDS for more.
    const char* roundsText = std::getenv("KV_KILL_ROUNDS");
#if defined(__SANITIZE_ADDRESS__)
    const int defaultRounds = 2;  // each run is several times slower under the sanitizers
#else
    const int defaultRounds = 4;
#endif
    const int rounds = roundsText ? std::atoi(roundsText) : defaultRounds;
    int halfBefore = 0;
    for (int round = 0; round < rounds; ++round) {
        const int killAt = round == 0 ? 1 : at(rng);
        SCOPED_TRACE("killed at write point " + std::to_string(killAt) + " of " + std::to_string(points));
        restore();
        ASSERT_EQ(child(killAt).first, 42);
        // At most the one cave in hand is half deleted, and a journal names it.
        const std::size_t half = halfCaves(readState()).size();
        EXPECT_LE(half, 1u);
        if (half) {
            EXPECT_EQ(journals().size(), 1u);
        }
        halfBefore += int(half);
        // The next open of the window finishes it.
        {
            std::unique_ptr<CAVEBROWSERWIN> w = open();
            ASSERT_TRUE(w->opened());
            w->ENDWINDOW();
        }
        EXPECT_EQ(journals(), QStringList{});
        // A whole-table lock rebuilds an index the kill left marked.
        for (const char* table : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            xb::SettingGuard<bool> attach(xb::settings().autoOpenStructural, true);
            xb::Table t(table, {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            const std::vector<std::string> faults = t.checkIndexes();
            EXPECT_TRUE(faults.empty()) << table << ": " << faults.front();
        }
        const State after = readState();
        EXPECT_EQ(halfCaves(after), std::vector<std::string>{});
        peerAgrees(after);
        checkcdxClean();
    }
    std::printf("%d of %d kills left a cave half deleted, finished at the next open\n", halfBefore, rounds);
}

// Abort at random steps of a long run: the caves before the step are gone with their links, the
// others whole, and every record can be locked by another handle afterwards.
TEST_F(CaveDeleteKillTest, AbortLeavesWholeCavesAndNoLocks) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(2, 200);
    for (int round = 0; round < 3; ++round) {
        restore();
        const std::uint32_t abortAt = std::uint32_t(step(rng));
        SCOPED_TRACE(abortAt);
        const auto [w, aborted] = deleteActingAt(
            abortAt, [](CAVEBROWSERWIN&, KELPROGWIN& p) { QTest::mouseClick(p.abortButton(), Qt::LeftButton); });
        ASSERT_TRUE(aborted);
        const State after = readState();
        EXPECT_EQ(halfCaves(after), std::vector<std::string>{});
        const int gone = kCaves - int(after.caves.size());
        EXPECT_GE(gone, int(abortAt) - 1);
        EXPECT_LT(gone, kSelected) << "the abort stopped nothing";
        // Taken but not reached: released again while the window still holds its tables.
        for (const char* table : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            xb::Table other(table, {xb::OpenMode::Shared});
            for (std::uint32_t r = 1; r <= other.recCount(); ++r) {
                other.goTo(r);
                if (!other.deleted()) {
                    EXPECT_TRUE(other.rlock(r)) << table << " " << r;
                }
            }
        }
        w->ENDWINDOW();
        EXPECT_EQ(journals(), QStringList{});
        peerAgrees(after);
        checkcdxClean();
    }
}

// The window closed while its delete runs (a close from code: the session ending, the main window
// closing its children), at random steps: the run stops without touching the closed servers again,
// and the next open leaves every cave whole or gone with all its links, no journal and no lock.
TEST_F(CaveDeleteKillTest, WindowClosedDuringTheRunLeavesWholeCaves) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> step(2, 400);
    for (int round = 0; round < 3; ++round) {
        restore();
        const std::uint32_t closeAt = std::uint32_t(step(rng));
        SCOPED_TRACE(closeAt);
        auto [w, closed] =
            deleteActingAt(closeAt, [](CAVEBROWSERWIN& open, KELPROGWIN&) { EXPECT_TRUE(open.ENDWINDOW()); });
        ASSERT_TRUE(closed) << "the run ended before the close";
        EXPECT_EQ(w->ODBCAVEMAIN, nullptr);
        w.reset();
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<KELPROGWIN*>(top) && top->isVisible()) << "the progress window stayed";
        {
            std::unique_ptr<CAVEBROWSERWIN> again = open();
            ASSERT_TRUE(again->opened());
            again->ENDWINDOW();
        }
        EXPECT_EQ(journals(), QStringList{});
        const State after = readState();
        EXPECT_EQ(halfCaves(after), std::vector<std::string>{});
        const int gone = kCaves - int(after.caves.size());
        EXPECT_GE(gone, int(closeAt) - 1);
        EXPECT_LT(gone, kSelected) << "the close stopped nothing";
        for (const char* table : {"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"}) {
            xb::Table other(table, {xb::OpenMode::Exclusive});
            EXPECT_TRUE(other.used()) << table << ": " << other.errorMessage();
        }
        peerAgrees(after);
        checkcdxClean();
    }
}

}  // namespace
