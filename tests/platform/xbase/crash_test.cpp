// A writer stopped at every write point (write, truncation, sync, rename, removal; table, memo
// and index files) of append, commit, pack, zap and tag building, either killed there or seeing
// that write fail: the table opens writable, its index is sound or marked and rebuilt at the next
// whole-table lock, every committed change is there, the change under way whole or not at all,
// the memo texts intact, and python3-dbfread reads what the engine reads.
#include <filesystem>
#include <functional>

#include "crash_support.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;
using xbtest::Rows;

// Kill ends the child at the chosen point. Fail throws there instead, so the engine's own error
// handling runs and may write more.
enum class Stop { Kill, Fail };
// Test names and listings show the parameter by name, not as bytes.
void PrintTo(Stop s, std::ostream* os) { *os << (s == Stop::Kill ? "Kill" : "Fail"); }
// The child sets these after the fork, in its own copy of memory, so the parent's values never
// change and each run counts from zero.
int g_points = 0;
int g_stopAt = 0;
Stop g_stop = Stop::Kill;
// Exit codes of the child. kPastEnd means the writer finished before reaching the chosen point,
// kFinished that it reached the point and still completed, kFailed that an exception came out of
// it.
constexpr int kKilled = 42, kFinished = 43, kFailed = 44, kPastEnd = 45;

void atWritePoint(xb::WritePoint, const char*, uint64_t, std::size_t) {
    // Points count from 1, and only an exact match stops the writer. After a thrown failure the
    // count moves past g_stopAt, so later writes during cleanup go through.
    if (++g_points != g_stopAt) return;
    // _exit runs no destructors, so a table handle gets no chance to flush or tidy up, as with a
    // real kill.
    if (g_stop == Stop::Kill) ::_exit(kKilled);
    throw xb::Error("injected: no space left on the device");
}

struct Stopped {
    int code = 0;
    int committed = 0;  // steps the writer reported done
};

// Runs op in a child stopped at write point `at`; op reports each committed step through done().
Stopped runStopped(int at, Stop how, const std::function<void(const std::function<void()>&)>& op) {
    int progress[2];
    if (::pipe(progress) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(progress[0]);
        g_points = 0;
        g_stopAt = at;
        g_stop = how;
        xb::setWritePointKindHook(atWritePoint);
        int code;
        try {
            // Each done() sends one byte straight to the pipe, which outlives the child's _exit.
            // The parent counts the bytes until end of file, which is why it closes its own write
            // end first.
            op([&] {
                char c = 'x';
                (void)!::write(progress[1], &c, 1);
            });
            // Finished without meeting the point: the walk is through.
            code = g_points < at ? kPastEnd : kFinished;
        } catch (const std::exception&) {
            code = kFailed;
        }
        ::_exit(code);
    }
    ::close(progress[1]);
    Stopped r;
    char c;
    while (::read(progress[0], &c, 1) == 1) ++r.committed;
    ::close(progress[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Death by a signal becomes 128 plus its number, for instance 139 for signal 11, which matches
    // none of the codes the tests accept.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// ---- append and commit, without an index -------------------------------------------------------

const std::string kLong(300, 'L');

Rows baseline() { return {" |1|one|first memo", " |2|two|" + std::string(120, 'b'), " |3|three|short"}; }

// The state after the first `ops` of the writer's changes.
Rows stateAfter(int ops) {
    // The steps must stay in the same order as the commits in writer(), because the count of
    // done() calls picks the state. After 2 steps there are four records, and record 2 has its new
    // memo.
    Rows r = baseline();
    if (ops >= 1) r.push_back(" |4|four|" + kLong);
    if (ops >= 2) r[1] = " |2|two|rewritten in place";
    if (ops >= 3) r[2] = " |3|three again|" + std::string(200, 'g');
    if (ops >= 4) r[0][0] = '*';
    if (ops >= 5) r.push_back(" |5|five|last");
    return r;
}
constexpr int kOps = 5;

// done() follows each commit, so a stop between the two leaves the count one short of what is on
// disk. The test therefore accepts the next state as well.
void writer(xb::OpenMode mode, const std::function<void()>& done) {
    xb::Table t("C", {mode});
    if (!t.used()) throw xb::Error(t.errorMessage());
    t.append();
    t.putNumber("ID", 4);
    t.putString("NAME", "four");
    t.putString("TXT", kLong);
    t.commit();
    done();
    t.goTo(2);
    t.putString("TXT", "rewritten in place");
    t.commit();
    done();
    t.goTo(3);
    t.putString("NAME", "three again");
    t.putString("TXT", std::string(200, 'g'));
    t.commit();
    done();
    t.goTo(1);
    t.deleteRecord();
    t.commit();
    done();
    t.append();
    t.putNumber("ID", 5);
    t.putString("NAME", "five");
    t.putString("TXT", "last");
    t.commit();
    done();
    t.close();
}

class Crash : public xbtest::TableTest, public ::testing::WithParamInterface<xb::OpenMode> {};

TEST_P(Crash, EveryWritePointLeavesARepairableTable) {
    // The small cache is set before the fork, so the child inherits it and runs its writer with
    // two pages only.
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512), pages(xb::settings().cachePages, 2);
    xb::Table::create("C", {F("ID", 'N', 5), F("NAME", 'C', 20), F("TXT", 'M')});
    {
        xb::Table t("C");
        for (const std::string& row : baseline()) xbtest::appendRow(t, row);
        t.commit();
    }
    // Read once the handle above is closed, so these are the finished files. Putting them back
    // before each run gives every stop the same starting point.
    const std::string dbf0 = xbtest::readFile(file("C.DBF")), fpt0 = xbtest::readFile(file("C.FPT"));
    int points = 0;
    // The limit is only a backstop: the loop normally ends at kPastEnd. If that never came, points
    // would stay 0 and the last check would fail.
    for (int killAt = 1; killAt < 400; ++killAt) {
        SCOPED_TRACE("killed at write " + std::to_string(killAt));
        xbtest::writeFile(file("C.DBF"), dbf0);
        xbtest::writeFile(file("C.FPT"), fpt0);
        Stopped run = runStopped(killAt, Stop::Kill, [](const auto& done) { writer(GetParam(), done); });
        ASSERT_TRUE(run.code == kKilled || run.code == kPastEnd) << run.code;

        // The repair comes before the open, so the record count read below is the one it leaves in
        // the header.
        xb::HeaderRepair rep = xb::repairDbfHeader(file("C.DBF"));
        ASSERT_TRUE(rep.problem.empty()) << rep.problem;
        xb::Table t("C");
        ASSERT_TRUE(t.used()) << t.errorMessage();
        xb::MemoCheck mc = t.checkMemo();
        EXPECT_FALSE(mc.damaged) << (mc.problems.empty() ? "" : mc.problems[0]);
        Rows got = xbtest::readRows(t);
        // Committed changes are all there; the one under way is there whole or not at all, except
        // that an appended record may stand blank.
        Rows before = stateAfter(run.committed), after = stateAfter(std::min(run.committed + 1, kOps));
        // With nothing committed yet, 3 records (the append not visible) and 4 (visible) both
        // pass; fewer would mean a committed record was lost.
        ASSERT_GE(got.size(), before.size());
        ASSERT_LE(got.size(), after.size());
        for (std::size_t r = 0; r < got.size(); ++r) {
            // Each record is judged alone: its old form, its new form or, for an appended one,
            // blank. A blank record reads as " |||", the live flag followed by three empty fields.
            bool ok = (r < before.size() && got[r] == before[r]) || got[r] == after[r] ||
                      (r >= before.size() && got[r] == " |||");
            EXPECT_TRUE(ok) << "record " << r + 1 << ": " << got[r].substr(0, 60);
        }
        if (run.code == kPastEnd) {
            EXPECT_EQ(got, stateAfter(kOps));
            // The run that gets past the end is one beyond the last point: if killAt is 15, the
            // writer has 14 points.
            points = killAt - 1;
            break;
        }
    }
    // Guards against an empty pass: if the hook were never called, the first run would already end
    // the loop with 0 points.
    EXPECT_GE(points, GetParam() == xb::OpenMode::Shared ? 14 : 2) << "write points seen";
}

}  // namespace

namespace xb {
// Declared in the namespace of OpenMode, because GoogleTest finds PrintTo through
// argument-dependent lookup.
void PrintTo(OpenMode m, std::ostream* os) { *os << (m == OpenMode::Shared ? "Shared" : "Exclusive"); }
}  // namespace xb

namespace {

INSTANTIATE_TEST_SUITE_P(Modes, Crash, ::testing::Values(xb::OpenMode::Shared, xb::OpenMode::Exclusive),
                         [](const auto& info) { return info.param == xb::OpenMode::Shared ? "Shared" : "Exclusive"; });

// ---- the operations with an index --------------------------------------------------------------

struct Walk {
    const char* name;
    // The writer, in the child.
    std::function<void(const std::function<void()>&)> op;
    // The states allowed after the writer reported `committed` steps.
    std::function<std::vector<Rows>(int committed)> allowed;
    // Fewer points than this fails the walk, so an operation that stops reporting its writes is
    // noticed.
    int minPoints;
};

Rows appended(int n) {
    Rows r = xbtest::caveRows();
    if (n >= 1) r.push_back(" |6|Gouffre|" + std::string(200, 'g'));
    if (n >= 2) r.push_back(" |7|Igue|i");
    return r;
}

std::vector<Walk> walks() {
    // The guard covers only the opening, so attach decides whether the index comes with the table
    // and the setting is back before the operation runs. A failed open throws and ends the child
    // with kFailed.
    auto open = [](xb::OpenMode mode, bool attach) {
        xb::SettingGuard<bool> a(xb::settings().autoOpenStructural, attach);
        auto t = std::make_unique<xb::Table>("C", xb::OpenOptions{mode});
        if (!t->used()) throw xb::Error(t->errorMessage());
        return t;
    };
    const Rows all = xbtest::caveRows(), live = xbtest::liveRows(all);
    return {
        {"append",
         [open](const auto& done) {
             // Two steps, each reported after its commit. With one reported, the table may hold 6
             // rows, 7 rows, or 6 and a blank one; with both reported, the cap at 2 keeps the next
             // state from going beyond the last row.
             auto t = open(xb::OpenMode::Shared, true);
             xbtest::appendRow(*t, " |6|Gouffre|" + std::string(200, 'g'));
             t->commit();
             done();
             xbtest::appendRow(*t, " |7|Igue|i");
             t->commit();
             done();
             t->close();
         },
         [](int n) {
             Rows blank = appended(n);
             blank.push_back(" |||");
             return std::vector<Rows>{appended(n), appended(std::min(n + 1, 2)), blank};
         },
         10},
        {"pack", [open](const auto&) { open(xb::OpenMode::Exclusive, true)->pack(); },
         [all, live](int) {
             // Pack reports no step, so the count is ignored: either all the old rows are there or
             // just the live ones, never a mixture.
             return std::vector<Rows>{all, live};
         },
         8},
        {"pack, index not attached", [open](const auto&) { open(xb::OpenMode::Exclusive, false)->pack(); },
         [all, live](int) {
             return std::vector<Rows>{all, live};
         },
         8},
        {"zap", [open](const auto&) { open(xb::OpenMode::Exclusive, true)->zap(); },
         [all](int) {
             // The inner Rows{} is a state in its own right, the table with no records, and not an
             // absence of allowed states.
             return std::vector<Rows>{all, Rows{}};
         },
         6},
        {"zap, index not attached", [open](const auto&) { open(xb::OpenMode::Exclusive, false)->zap(); },
         [all](int) {
             return std::vector<Rows>{all, Rows{}};
         },
         6},
        {"index",
         [open](const auto&) {
             // Building a tag must not touch the records, so the unchanged rows are the only state
             // allowed at every point.
             open(xb::OpenMode::Exclusive, true)->createTag("C", {"NAMEID", "NAME+STR(ID,5)", "", false});
         },
         [all](int) { return std::vector<Rows>{all}; }, 2},
    };
}

class CrashWalk : public xbtest::TableTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(CrashWalk, EveryPointOfEveryOperationLeavesATableThatOpens) {
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512), pages(xb::settings().cachePages, 2);
    xbtest::makeCaves();
    // Taken before the peers folder is filled. restore() removes files but leaves folders alone,
    // so the copies kept for the final comparison survive each reset.
    const xbtest::Snapshot fixture(dir.path());
    xbtest::PeerBatch peers(dir.path() + "/peers");
    for (const Walk& w : walks()) {
        SCOPED_TRACE(w.name);
        int points = 0, marked = 0;
        auto parts = [] {
            return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        };
        // The parts recorded so far include those of earlier operations, so only an increase shows
        // that this walk has found a fault.
        const int partsBefore = parts();
        for (int at = 1; at < 600; ++at) {
            fixture.restore();
            Stopped run = runStopped(at, GetParam(), w.op);
            // All four codes are legitimate here, since a failing write may end in an exception or
            // be absorbed by the writer. Anything else, such as a signal, stops the test.
            ASSERT_TRUE(run.code == kKilled || run.code == kFinished || run.code == kFailed || run.code == kPastEnd)
                << "the writer ended with " << run.code << " at point " << at;
            std::string label = std::string(w.name) + ", point " + std::to_string(at);
            if (xbtest::verifyAfterCrash(dir.path(), w.allowed(run.committed), &peers, label) ==
                xbtest::BagState::Marked)
                ++marked;
            // Leaving here keeps points at 0, so the minimum check below fails too and its count
            // says nothing about the operation.
            if (parts() > partsBefore) break;  // one point's faults are enough to read
            if (run.code == kPastEnd) {
                points = at - 1;
                break;
            }
        }
        std::printf("%s: %d write points, %d left the index marked\n", w.name, points, marked);
        EXPECT_GE(points, w.minPoints);
    }
    // Runs once after all the walks, so a single interpreter start serves every table collected.
    peers.check();
}

INSTANTIATE_TEST_SUITE_P(Stops, CrashWalk, ::testing::Values(Stop::Kill, Stop::Fail),
                         [](const auto& info) { return info.param == Stop::Kill ? "Killed" : "WriteFails"; });

}  // namespace
