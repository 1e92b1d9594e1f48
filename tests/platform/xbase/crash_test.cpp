// A writer killed at every write point of append, commit and memo writes leaves a table that the
// header repair brings back whole: every committed change there, the change under way either whole
// or not there, and no memo pointer past the next free block.
#include <filesystem>

#include "table_fixture.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;

int g_writes = 0;
int g_killAt = 0;
constexpr int kKilled = 42, kFinished = 43;

void killAtWritePoint(const char*, uint64_t, std::size_t) {
    if (++g_writes == g_killAt) ::_exit(kKilled);
}

using Rows = std::vector<std::string>;  // "flag|ID|NAME|memo" per record

const std::string kLong(300, 'L');

Rows baseline() { return {" |1|one|first memo", " |2|two|" + std::string(120, 'b'), " |3|three|short"}; }

// The state after the first `ops` of the writer's changes.
Rows stateAfter(int ops) {
    Rows r = baseline();
    if (ops >= 1) r.push_back(" |4|four|" + kLong);
    if (ops >= 2) r[1] = " |2|two|rewritten in place";
    if (ops >= 3) r[2] = " |3|three again|" + std::string(200, 'g');
    if (ops >= 4) r[0][0] = '*';
    if (ops >= 5) r.push_back(" |5|five|last");
    return r;
}
constexpr int kOps = 5;

void writer(xb::OpenMode mode, int progressFd) {
    xb::Table t("C", {mode});
    if (!t.used()) ::_exit(1);
    auto done = [&] {
        char c = 'x';
        (void)!::write(progressFd, &c, 1);
    };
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
    ::_exit(kFinished);
}

Rows readRows(xb::Table& t) {
    Rows rows;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        rows.push_back(std::string(t.deleted() ? "*" : " ") + "|" + t.getText("ID") + "|" + t.getText("NAME") + "|" +
                       t.getMemo("TXT"));
    }
    return rows;
}

class Crash : public xbtest::TableTest, public ::testing::WithParamInterface<xb::OpenMode> {};

TEST_P(Crash, EveryWritePointLeavesARepairableTable) {
    xb::Table::create("C", {F("ID", 'N', 5), F("NAME", 'C', 20), F("TXT", 'M')});
    {
        xb::Table t("C");
        for (const std::string& row : baseline()) {
            auto a = row.find('|', 2), b = row.find('|', a + 1);
            ASSERT_TRUE(t.append());
            t.putText("ID", row.substr(2, a - 2));
            t.putString("NAME", row.substr(a + 1, b - a - 1));
            t.putString("TXT", row.substr(b + 1));
        }
        t.commit();
    }
    const std::string dbf0 = xbtest::readFile(file("C.DBF")), fpt0 = xbtest::readFile(file("C.FPT"));
    int points = 0;
    for (int killAt = 1; killAt < 200; ++killAt) {
        SCOPED_TRACE("killed at write " + std::to_string(killAt));
        xbtest::writeFile(file("C.DBF"), dbf0);
        xbtest::writeFile(file("C.FPT"), fpt0);
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(progress[0]);
            g_writes = 0;
            g_killAt = killAt;
            xb::setWritePointHook(killAtWritePoint);
            writer(GetParam(), progress[1]);
        }
        ::close(progress[1]);
        int committed = 0;
        char c;
        while (::read(progress[0], &c, 1) == 1) ++committed;
        ::close(progress[0]);
        int st = 0;
        ::waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        int code = WEXITSTATUS(st);
        ASSERT_TRUE(code == kKilled || code == kFinished) << code;

        xb::HeaderRepair rep = xb::repairDbfHeader(file("C.DBF"));
        ASSERT_TRUE(rep.problem.empty()) << rep.problem;
        xb::Table t("C");
        ASSERT_TRUE(t.used()) << t.errorMessage();
        xb::MemoCheck mc = t.checkMemo();
        EXPECT_FALSE(mc.damaged) << (mc.problems.empty() ? "" : mc.problems[0]);
        Rows got = readRows(t);
        // Committed changes are all there; the one under way is there whole or not at all, except
        // that an appended record may stand blank.
        Rows before = stateAfter(committed), after = stateAfter(std::min(committed + 1, kOps));
        ASSERT_GE(got.size(), before.size());
        ASSERT_LE(got.size(), after.size());
        for (std::size_t r = 0; r < got.size(); ++r) {
            bool ok = (r < before.size() && got[r] == before[r]) || got[r] == after[r] ||
                      (r >= before.size() && got[r] == " |||");
            EXPECT_TRUE(ok) << "record " << r + 1 << ": " << got[r].substr(0, 60);
        }
        if (code == kFinished) {
            EXPECT_EQ(got, stateAfter(kOps));
            points = killAt - 1;
            break;
        }
    }
    EXPECT_GE(points, GetParam() == xb::OpenMode::Shared ? 14 : 2) << "write points seen";
}

INSTANTIATE_TEST_SUITE_P(Modes, Crash, ::testing::Values(xb::OpenMode::Shared, xb::OpenMode::Exclusive),
                         [](const auto& info) { return info.param == xb::OpenMode::Shared ? "Shared" : "Exclusive"; });

}  // namespace
