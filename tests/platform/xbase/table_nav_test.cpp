// Navigation in record order, deleted-record visibility, and freshness between handles.
#include "structures.h"
#include "table_fixture.h"

namespace {

using xbtest::F;

class TableNav : public xbtest::TableTest {
protected:
    // Records 1..6 with N = recno; 2 and 5 deleted.
    void SetUp() override {
        xb::Table::create("NAV", {F("N", 'N', 3), F("NAME", 'C', 8), F("WHEN", 'D'), F("OK", 'L'), F("TXT", 'M')});
        xb::Table t("NAV");
        for (int i = 1; i <= 6; ++i) {
            ASSERT_TRUE(t.append());
            t.putNumber("N", i);
            t.putString("NAME", "r" + std::to_string(i));
            if (i == 2 || i == 5) t.deleteRecord();
        }
        t.commit();
    }
    static std::vector<uint32_t> walk(xb::Table& t) {
        std::vector<uint32_t> seen;
        for (t.goTop(); !t.eof(); t.skip()) seen.push_back(t.recno());
        return seen;
    }
    static std::vector<uint32_t> walkBack(xb::Table& t) {
        std::vector<uint32_t> seen;
        for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) seen.push_back(t.recno());
        return seen;
    }
};

TEST_F(TableNav, DeletedVisibilityIsReadAtEveryStep) {
    xb::Table t("NAV");
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    {
        xb::SettingGuard<bool> hide(xb::settings().deletedHidden, true);
        EXPECT_EQ(walk(t), (std::vector<uint32_t>{1, 3, 4, 6}));
        EXPECT_EQ(walkBack(t), (std::vector<uint32_t>{6, 4, 3, 1}));
        EXPECT_EQ(t.recCount(), 6u);  // deleted records still count
        // The switch flips between two steps of one pass.
        t.goTop();
        t.skip();
        EXPECT_EQ(t.recno(), 3u);
        xb::settings().deletedHidden = false;
        t.skip(-1);
        EXPECT_EQ(t.recno(), 2u);
        xb::settings().deletedHidden = true;
        t.goTo(5);  // goTo positions on a hidden record all the same
        EXPECT_EQ(t.recno(), 5u);
        EXPECT_TRUE(t.deleted());
        t.skip();
        EXPECT_EQ(t.recno(), 6u);
    }
    EXPECT_EQ(walkBack(t), (std::vector<uint32_t>{6, 5, 4, 3, 2, 1}));
}

TEST_F(TableNav, EofBofAndGoto) {
    xb::Table t("NAV");
    EXPECT_FALSE(t.goTo(99));
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recno(), 7u);  // reccount + 1
    EXPECT_FALSE(t.goTo(0));
    EXPECT_TRUE(t.eof());
    // At EOF the record is the blank record.
    EXPECT_EQ(t.getString("NAME"), "        ");
    EXPECT_DOUBLE_EQ(t.getNumber("N"), 0);
    EXPECT_EQ(t.getDate("WHEN"), 0);
    EXPECT_FALSE(t.getLogical("OK"));
    EXPECT_EQ(t.getMemo("TXT"), "");
    EXPECT_FALSE(t.deleted());
    EXPECT_THROW(t.putString("NAME", "x"), xb::Error);
    // Skipping back from EOF lands on the last record.
    EXPECT_TRUE(t.skip(-1));
    EXPECT_EQ(t.recno(), 6u);
    EXPECT_FALSE(t.skip(2));
    EXPECT_TRUE(t.eof());
    // Before the first record: BOF, positioned on the first record.
    t.goTo(2);
    EXPECT_FALSE(t.skip(-5));
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_TRUE(t.skip());
    EXPECT_FALSE(t.bof());
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_TRUE(t.skip(3));
    EXPECT_EQ(t.recno(), 5u);
}

TEST_F(TableNav, EmptyTableAndHiddenEverything) {
    xb::Table::create("EMPTY", {F("A", 'C', 1)});
    xb::Table e("EMPTY");
    EXPECT_FALSE(e.goTop());
    EXPECT_TRUE(e.eof());
    EXPECT_TRUE(e.bof());
    EXPECT_FALSE(e.goBottom());
    EXPECT_EQ(e.recno(), 1u);

    xb::Table t("NAV");
    t.setRecordPredicate([](const xb::RecordView&) { return false; });
    EXPECT_FALSE(t.goBottom());
    EXPECT_TRUE(t.eof());
    t.setRecordPredicate([](const xb::RecordView& v) { return v.recno % 2 == 0; });
    EXPECT_EQ(walk(t), (std::vector<uint32_t>{2, 4, 6}));
}

TEST_F(TableNav, SharedHandleSeesAppendsAndChangesOfOtherHandles) {
    xb::Table a("NAV"), b("NAV");
    ASSERT_TRUE(a.used() && b.used());
    b.goBottom();
    EXPECT_EQ(b.recno(), 6u);
    ASSERT_TRUE(a.append());
    a.putNumber("N", 7);
    a.commit();
    EXPECT_EQ(b.recCount(), 7u);
    EXPECT_TRUE(b.skip());
    EXPECT_EQ(b.recno(), 7u);
    EXPECT_DOUBLE_EQ(b.getNumber("N"), 7);
    // A change through one handle shows in the other as soon as it is positioned again.
    b.goTo(3);
    a.goTo(3);
    a.putString("NAME", "changed");
    a.commit();
    EXPECT_EQ(b.getString("NAME"), "r3      ");  // not yet repositioned
    b.skip(0);
    EXPECT_EQ(b.getString("NAME"), "changed ");
    b.goTop();
    b.goTo(3);
    EXPECT_EQ(b.getString("NAME"), "changed ");
    // Another process's append is seen at the end of the table.
    pid_t pid = ::fork();
    if (pid == 0) {
        xb::Table c("NAV");
        bool ok = c.append();
        if (ok) {
            c.putNumber("N", 8);
            c.commit();
        }
        ::_exit(ok ? 0 : 1);
    }
    int st;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    b.goTo(7);
    EXPECT_TRUE(b.skip());
    EXPECT_EQ(b.recno(), 8u);
    EXPECT_DOUBLE_EQ(b.getNumber("N"), 8);
    b.goBottom();
    EXPECT_EQ(b.recno(), 8u);
}

}  // namespace
