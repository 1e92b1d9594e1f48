// The table stamp of <table>.CDX. Processes of ours that open, write and close the table in turn
// never take another's writes for those of a tool that keeps no index, whatever their
// interleaving (each writer holds a record lock of its own while it attaches, so a verdict of
// "does not cover" cannot be hidden by a rebuild: it fails the attach). Appends, deletes and edits
// of python3-dbf on the closed table are found at the next open.
#include <sys/wait.h>

#include <filesystem>

#include "table_fixture.h"

namespace {

using xbtest::F;

constexpr int kRecords = 8;

void makeTable() {
    xb::Table::create("ST", {F("KEY", 'C', 8), F("NAME", 'C', 20), F("N", 'N', 6)});
    xb::Table t("ST", {xb::OpenMode::Exclusive});
    for (int r = 1; r <= kRecords; ++r) {
        t.append();
        t.putString("KEY", "K" + std::to_string(r));
        t.putString("NAME", "RECORD " + std::to_string(r));
    }
    t.createTags("ST", {{"KEY", "KEY", ""}, {"NAME", "NAME", ""}});
}

// What a handle that cannot rebuild says at attach: empty when it trusts the bag.
std::string readOnlyVerdict() {
    xb::Table t("ST", {xb::OpenMode::Shared, true});
    if (!t.used()) return "open: " + t.errorMessage();
    return t.setIndex("ST") ? std::string() : t.errorMessage();
}

// One writer: rounds of open, lock its record, attach, change a key, or a field no tag reads, or
// append, commit, close. Exits 0, or 1 with the refusal on standard error.
[[noreturn]] void writer(int id, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        xb::Table t("ST", {xb::OpenMode::Shared});
        const uint32_t rec = uint32_t(id + 2 * (i % (kRecords / 2)));
        if (!t.used() || !t.rlock(rec) || !t.setIndex("ST")) {
            std::fprintf(stderr, "writer %d round %d: %s\n", id, i, t.errorMessage().c_str());
            ::_exit(1);
        }
        try {
            t.goTo(rec);
            switch (i % 3) {
                case 0: t.putString("NAME", "W" + std::to_string(id) + " " + std::to_string(i)); break;
                case 1: t.putNumber("N", i); break;
                default:
                    if (i % 30 == 2 && t.append())
                        t.putString("KEY", "A" + std::to_string(id) + "-" + std::to_string(i));
                    else t.putNumber("N", -i);
            }
            t.commit();
            t.close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writer %d round %d: %s\n", id, i, e.what());
            ::_exit(1);
        }
    }
    ::_exit(0);
}

class StaleStamps : public xbtest::TableTest {};

TEST_F(StaleStamps, WritersOfOursOpeningAndClosingInTurnNeverLookForeign) {
    makeTable();
    ASSERT_EQ(readOnlyVerdict(), "");
    std::vector<pid_t> kids;
    for (int id = 1; id <= 2; ++id) {
        const pid_t pid = ::fork();
        if (pid == 0) writer(id, 600);
        ASSERT_GT(pid, 0);
        kids.push_back(pid);
    }
    // Meanwhile a handle that only reads attaches again and again.
    int refused = 0;
    std::string first;
    std::vector<int> status(kids.size(), -1);
    for (std::size_t done = 0; done < kids.size();) {
        const std::string v = readOnlyVerdict();
        if (!v.empty() && ++refused == 1) first = v;
        for (std::size_t k = 0; k < kids.size(); ++k) {
            int st = 0;
            if (status[k] == -1 && ::waitpid(kids[k], &st, WNOHANG) == kids[k]) {
                status[k] = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
                ++done;
            }
        }
    }
    EXPECT_EQ(refused, 0) << first;
    EXPECT_EQ(status, std::vector<int>(kids.size(), 0)) << "a writer's attach was refused (its standard error)";
    EXPECT_EQ(readOnlyVerdict(), "");
    xb::Table t("ST");
    ASSERT_TRUE(t.setIndex("ST")) << t.errorMessage();
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>());
}

TEST_F(StaleStamps, ChangesOfPythonDbfOnTheClosedTableAreFoundAtTheNextOpen) {
    const struct {
        const char* change;
        const char* verdict;  // part of the read-only handle's message
        const char* tag;  // a seek that finds the change after the rebuild
        const char* key;
        uint32_t recno;
    } cases[] = {
        {"append", "1 record past the 8 it knows, added by a program that keeps no index", "KEY", "PY", kRecords + 1},
        {"delete", "changed since the index was last written, by a program that keeps no index", "NAME", "RECORD 2", 2},
        {"edit", "changed since the index was last written, by a program that keeps no index", "NAME",
         "EDITED BY PYTHON", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        for (const char* f : {"ST.DBF", "ST.CDX"}) std::filesystem::remove(file(f));
        makeTable();
        ASSERT_EQ(readOnlyVerdict(), "");
        const xbtest::CommandResult r =
            xbtest::run("/usr/bin/python3 " KV_SOURCE_DIR "/tests/platform/xbase/peers/change_pydbf.py " +
                        xbtest::shellQuote(file("ST.DBF")) + " " + c.change);
        ASSERT_EQ(r.status, 0) << "python3-dbf";
        EXPECT_NE(readOnlyVerdict().find(c.verdict), std::string::npos) << readOnlyVerdict();
        {
            // A writer that cannot lock the table whole (its own record lock) marks the bag and
            // keeps record order; meanwhile other engines find the bag in a form they refuse.
            xb::Table held("ST", {xb::OpenMode::Shared});
            ASSERT_TRUE(held.rlock(1));
            EXPECT_FALSE(held.setIndex("ST"));
            EXPECT_NE(held.errorMessage().find(c.verdict), std::string::npos) << held.errorMessage();
            EXPECT_EQ(xbtest::le32At(xbtest::readFile(file("ST.CDX")), 0), 0xFFFFFFFFu) << "the refused form";
            EXPECT_NE(readOnlyVerdict(), "");
        }
        xb::Table t("ST", {xb::OpenMode::Shared});
        ASSERT_TRUE(t.setIndex("ST")) << t.errorMessage();
        EXPECT_EQ(t.checkIndexes(), std::vector<std::string>());
        ASSERT_TRUE(t.setOrder(c.tag));
        ASSERT_TRUE(t.seek(xb::Value::character(c.key)));
        EXPECT_EQ(t.recno(), c.recno);
        t.close();
        EXPECT_EQ(readOnlyVerdict(), "");
    }
}

}  // namespace
