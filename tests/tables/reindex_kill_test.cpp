// The program's re-index killed (SIGKILL) at a random moment, 50 times: the table opens writable
// with all its records or the packed ones, its index file is missing, sound or marked and rebuilt
// at the next whole-table lock, every key finds a record with that key, and python3-dbfread reads
// what the engine reads. Prints the outcome counts; KV_KILL_SEED repeats a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tests/support/qt_test.h"
#include "xbase/cdx.h"
#include "xbase/codec.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

// Runs the re-index in a forked copy of the test binary, ends that child part way, then reopens
// the table in the parent and judges what was left on disk. One test ends the child at successive
// write points from inside, the other sends SIGKILL after random delays. Both rest on Fixture: its
// snapshot is restored before each child starts, verify() inspects the folder afterwards and
// stores a copy with the expected text, and checkPeers() compares all the copies at the end. The
// two counters here matter only in a child given a write point.
int g_points = 0, g_killAt = 0;
void killAtPoint(xb::WritePoint, const char*, uint64_t, std::size_t) {
    // _exit skips destructors and stdio flushing, so the process gets no chance to tidy up, much
    // as with a real kill. Status 42 tells the parent that the point was reached.
    if (++g_points == g_killAt) ::_exit(42);
}

// reindex-cavedocs FOLDER [WRITE_POINT]: the re-index, killed at that write point when one is given.
int reindexChild(int argc, char** argv) {
    if (argc < 2) return 2;
    xb::settings().defaultFolder = std::string(argv[1]) + "/";
    // Two small cache pages, so the pack's writes evict as on a full-size table.
    xb::settings().cachePageSize = 512;
    xb::settings().cachePages = 2;
    if (argc > 2) {
        g_killAt = std::atoi(argv[2]);
        xb::setWritePointKindHook(killAtPoint);
    }
    bool ok = REINDEXCAVEDOCS();
    // Had the count reached g_killAt, the hook would have ended the process already. With 57
    // points and a target of 58 the re-index runs to its end and reports 43, which ends the
    // parent's walk.
    if (argc > 2 && g_points < g_killAt) return 43;  // past the last point
    return ok ? 0 : 1;
}
const kvtest::ChildCommand kChild("reindex-cavedocs", reindexChild);

// Every record as text: the deletion flag and each field, for comparing states.
using Rows = std::vector<std::string>;
// Goes by record number from 1, so deleted records are included and a renumbering shows up as a
// different list. The flag is the first character of each line; canonical() and the Fixture
// constructor pick rows by it. Moves the table's current record.
Rows rowsOf(xb::Table& t) {
    Rows out;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        std::string line = t.deleted() ? "*" : " ";
        for (std::size_t i = 1; i <= t.fieldCount(); ++i) line += "\t" + xb::escapeText(xb::cp1252ToUtf8(t.getText(i)));
        out.push_back(line);
    }
    return out;
}

// As canon.py orders them: live records first, then deleted ones.
std::string canonical(const Rows& rows) {
    std::string s;
    // Two passes keep the record order within each group: live A, deleted B, live C gives A, C, B.
    for (char flag : {' ', '*'})
        for (const std::string& r : rows)
            if (r[0] == flag) s += r + "\n";
    return s;
}

// Holds the bytes of a folder's regular files in memory. Subfolders are neither saved nor removed,
// so the copies under peers outlive each restore.
class Snapshot {
public:
    explicit Snapshot(const std::string& dir) : dir_(dir) {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files_[e.path().filename().string()] = deftest::readAll(e.path().string()).toStdString();
    }
    void restore() const {
        // Clears the folder first, because a killed run can leave files that the snapshot does not
        // have and a mere overwrite would keep them.
        for (const auto& e : fs::directory_iterator(dir_))
            if (!e.is_directory()) fs::remove(e.path());
        for (const auto& [name, bytes] : files_) {
            QFile f(QString::fromStdString(dir_ + "/" + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes.data(), qint64(bytes.size()));
        }
    }

private:
    std::string dir_;
    std::map<std::string, std::string> files_;
};

// Returns the child's pid, which the caller must wait for. The exec gives the child fresh globals,
// so counters, hook and settings never carry over from the parent or an earlier run. If the exec
// fails the child exits with 121, a status neither test accepts for a run it expects to finish.
pid_t spawnChild(const std::string& folder, int killAt = 0) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    char self[] = "/proc/self/exe", flag[] = "--kv-child", name[] = "reindex-cavedocs";
    std::string f = folder, at = std::to_string(killAt);
    // With killAt 0 the list ends one entry early, so reindexChild sees no write point and
    // installs no hook.
    char* argv[] = {self, flag, name, f.data(), killAt ? at.data() : nullptr, nullptr};
    ::execv(self, argv);
    ::_exit(121);
}

// A CAVEDOCS table with deleted records and its sound index, in a folder of its own.
class Fixture {
public:
    Fixture() {
        dir = folder.file("");
        EXPECT_TRUE(deftest::structure("CAVEDOCS").create(folder.path()));
        deftest::fillTable("CAVEDOCS", 300, 3, 11);
        EXPECT_TRUE(REINDEXCAVEDOCS()) << kv::lastDefinitionError();
        {
            // Deleted records again, so that the pack has work and renumbers.
            xb::SettingGuard<bool> attach(xb::settings().autoOpenStructural, true);
            // The index is attached while records are deleted, so that it follows the deletions
            // and the snapshot starts from a matching pair.
            xb::Table t("CAVEDOCS", {xb::OpenMode::Exclusive});
            EXPECT_EQ(t.indexBags().size(), 1u) << t.errorMessage();
            // Deletes records 2, 5, 8 and so on. A pack then turns record 3 into 2 and record 4
            // into 3, so most index entries need new record numbers.
            for (uint32_t r = 2; r <= t.recCount(); r += 3) {
                t.goTo(r);
                t.deleteRecord();
            }
            t.close();
        }
        xb::Table t("CAVEDOCS", {xb::OpenMode::Shared, true});
        all = rowsOf(t);
        for (const std::string& r : all)
            if (r[0] == ' ') live.push_back(r);
        snapshot = std::make_unique<Snapshot>(dir);
        fs::create_directories(dir + "/peers");
    }

    // A run that verify() completes adds at most one to oldState or packed, and exactly one to
    // noBag, sound or marked. lost overlaps with these.
    struct Counts {
        int oldState = 0, packed = 0, noBag = 0, sound = 0, marked = 0, lost = 0;
    };
    // After a kill: the checks, the outcome counted, a copy kept for dbfread.
    void verify(const std::string& label, Counts& n) {
        SCOPED_TRACE(label);
        const std::string cdx = dir + "/CAVEDOCS.CDX";
        // Passing EXPECT and ASSERT checks record no part, so a higher total at the end means that
        // something failed during this call.
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        bool wasMarked = false;
        // Presence and mark must be read before the exclusive open below, since that open is the
        // whole-table lock that rebuilds a marked index.
        const bool hadBag = fs::exists(cdx);
        if (hadBag) {
            try {
                wasMarked = !xb::CdxBag::open(cdx, true).suspectReason().empty();
            } catch (const xb::Error& e) {
                ADD_FAILURE() << "the index file is damaged, not marked: " << e.what();
            }
        }
        {
            xb::SettingGuard<bool> attach(xb::settings().autoOpenStructural, true);
            xb::Table t("CAVEDOCS", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            Rows got = rowsOf(t);
            if (got == all) ++n.oldState;
            else if (got == live) ++n.packed;
            else ADD_FAILURE() << "the records are neither the old ones nor the packed ones (" << got.size() << ")";
            if (hadBag) {
                EXPECT_EQ(t.indexBags().size(), 1u) << t.errorMessage();
                std::vector<std::string> faults = t.checkIndexes();
                // The message is evaluated only when the check fails, so front() is not called on
                // an empty list.
                EXPECT_TRUE(faults.empty()) << faults.front();
                for (int o = 1; o <= t.orderCount(); ++o) {
                    t.setOrder(o);
                    for (bool on = t.goTop(); on; on = t.skip()) {
                        const xb::Value v = t.orderKeyValue();
                        const uint32_t r = t.recno();
                        // Keys are compared, not record numbers, because a seek on a duplicate key
                        // may land on another record that shares it.
                        EXPECT_TRUE(t.seek(v) && t.orderKeyValue() == v) << "order " << o << ", record " << r;
                        // Returns to the record the walk stood on. If records 4 and 9 share a key
                        // and the seek from 9 lands on 4, skipping from there would reach 9 again
                        // and never end.
                        t.goTo(r);
                    }
                }
            }
            // Each call adds one entry to expected and none is removed, so the size gives an
            // unused folder number: 1, 2, 3.
            const std::string copy = dir + "/peers/" + std::to_string(expected.size() + 1);
            fs::create_directories(copy);
            for (const auto& e : fs::directory_iterator(dir))
                if (e.is_regular_file() && e.path().extension() != ".CDX")
                    fs::copy_file(e.path(), copy + "/" + e.path().filename().string());
            expected[copy + "/CAVEDOCS.DBF"] = canonical(got);
        }
        if (hadBag) {
            // Runs after the table's scope has ended, so it reads the index file as the rebuild
            // left it on disk.
            EXPECT_TRUE(xb::CdxBag::open(cdx, true).suspectReason().empty()) << "still marked after a whole-table lock";
        }
        (hadBag ? (wasMarked ? n.marked : n.sound) : n.noBag)++;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > before) ++n.lost;
    }

    // One python3-dbfread run over every copy kept.
    void checkPeers() {
        QStringList args;
        for (const auto& [p, w] : expected) args << QString::fromStdString(p);
        const std::optional<QByteArray> out =
            deftest::python(deftest::enginePeerDir() + QStringLiteral("dump_dbfread_many.py"), args);
        ASSERT_TRUE(out) << "python3-dbfread failed or is missing";
        std::map<std::string, std::string> got;
        std::string* cur = nullptr;
        for (const QByteArray& line : out->split('\n')) {
            // The script's output has a "== path" line before each table's rows. The pointer stays
            // valid as more tables are added, because std::map does not move its elements.
            if (line.startsWith("== ")) cur = &got[line.mid(3).toStdString()];
            else if (cur && !line.isEmpty()) *cur += line.toStdString() + "\n";
        }
        // A table absent from the output yields an empty string here and so fails the comparison.
        for (const auto& [p, w] : expected) EXPECT_EQ(got[p], w) << "python3-dbfread, " << p;
    }

    deftest::TableFolder folder;
    std::string dir;
    // Both are taken before any kill: all is the unpacked state, live the rows a pack keeps, in
    // the same order.
    Rows all, live;
    std::unique_ptr<Snapshot> snapshot;
    std::map<std::string, std::string> expected;
};

TEST(ReindexKill, EveryWritePointOfTheReindexLeavesASoundOrMarkedIndex) {
    Fixture fx;
    Fixture::Counts n;
    int points = 0;
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers, which look for memory faults, every third point; the plain build walks all.
    constexpr int kStep = 3;
#else
    constexpr int kStep = 1;
#endif
    for (int at = 1; at < 2000; at += kStep) {
        fx.snapshot->restore();
        int st = 0;
        ::waitpid(spawnChild(fx.dir, at), &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && (WEXITSTATUS(st) == 42 || WEXITSTATUS(st) == 43)) << st;
        fx.verify("killed at write point " + std::to_string(at), n);
        if (n.lost) break;
        if (WEXITSTATUS(st) == 43) {
            // The first target past the end gives the count: 58 means 57 points. With a step of 3
            // the result can be up to two too high.
            points = at - 1;
            break;
        }
    }
    std::printf(
        "re-index: %d write points, %d old records, %d packed, %d without index file, %d bag sound, "
        "%d marked and rebuilt, %d lost or wrong\n",
        points, n.oldState, n.packed, n.noBag, n.sound, n.marked, n.lost);
    // Guards against a hook that hardly fires, which would let the walk end early and pass without
    // testing much.
    EXPECT_GT(points, 20);
    fx.checkPeers();
}

TEST(ReindexKill, RandomKillsOfTheReindexLeaveSoundTables) {
    unsigned seed = std::random_device{}();
    // The same seed repeats the delays, but where a kill lands still depends on how fast the
    // machine runs.
    if (const char* s = std::getenv("KV_KILL_SEED")) seed = unsigned(std::strtoul(s, nullptr, 10));
    std::printf("re-index kill test seed %u\n", seed);
    std::mt19937 rng(seed);
    Fixture fx;
    std::chrono::nanoseconds took{0};
    for (int i = 0; i < 3; ++i) {
        fx.snapshot->restore();
        auto t0 = std::chrono::steady_clock::now();
        int st = 0;
        ::waitpid(spawnChild(fx.dir), &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the re-index fails on its own";
        const auto once = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
        took = i == 0 ? once : std::min(took, once);  // the kills fall within the fastest run
    }
    Fixture::Counts n;
    int killed = 0;
    for (int k = 1; k <= 50; ++k) {
        fx.snapshot->restore();
        const long long d = std::uniform_int_distribution<long long>(0, took.count())(rng);
        // nanosleep wants the nanosecond part below one second: 1500000000 becomes 1 s and
        // 500000000 ns.
        struct timespec ts {
            d / 1000000000, d % 1000000000
        };
        pid_t pid = spawnChild(fx.dir);
        ::nanosleep(&ts, nullptr);
        ::kill(pid, SIGKILL);
        int st = 0;
        ::waitpid(pid, &st, 0);
        // A child that finished before the signal is not counted as killed, yet its table is still
        // verified. Until waitpid collects it the pid stays reserved, so the kill cannot hit
        // another process.
        if (WIFSIGNALED(st)) ++killed;
        fx.verify("kill " + std::to_string(k) + " after " + std::to_string(d / 1000) + " us", n);
    }
    std::printf(
        "re-index: 50 kills (%d killed, %lld us alone), %d old records, %d packed, %d without index file, "
        "%d bag sound, %d marked and rebuilt, %d lost or wrong\n",
        killed, static_cast<long long>(took.count() / 1000), n.oldState, n.packed, n.noBag, n.sound, n.marked, n.lost);
    EXPECT_EQ(n.lost, 0);
    fx.checkPeers();
}

}  // namespace
