// The cave table's index after a tool that keeps no index (python3-dbf, as users script their
// tables) appended to, deleted in and edited the closed folder: the next open sees the bag does
// not cover the table, rebuilds it, finds every cave and gives a new key. Our own writes (shared
// handles, a record still locked, a close and reopen) never make the bag look stale.
#include <gtest/gtest.h>

#include <set>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "xbase/table.h"

namespace {

struct FullTextStub {
    FullTextStub() {
        kv::setFullTextRebuild([] { return true; });
    }
    ~FullTextStub() { kv::setFullTextRebuild({}); }
};

constexpr int kCaves = 200;

// A cave table of kCaves caves with keys 1..kCaves and its 24 tags, in the default folder.
void makeCaves() {
    ASSERT_TRUE(deftest::structure("CAVEMAIN").create(QString::fromStdString(xb::settings().defaultFolder)));
    {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        deftest::RowMaker rows(24);
        for (int r = 1; r <= kCaves; ++r) {
            ASSERT_TRUE(t.append());
            rows.fill(t);
            t.putNumber("CAINTKEY", r);
        }
        t.commit();
    }
    ASSERT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
}

// The bag attached by a handle that cannot rebuild it: its message when it is held suspect.
std::string readOnlyVerdict() {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
    EXPECT_TRUE(t.used()) << t.errorMessage();
    return t.setIndex("CAVEMAIN") ? std::string() : t.errorMessage();
}

std::size_t firstMemoField(const xb::Table& t) {
    for (std::size_t i = 1; i <= t.fieldCount(); ++i)
        if (t.fieldType(i) == 'M') return i;
    return 0;
}

TEST(StaleBags, OurOwnWritesNeverMakeTheBagLookStale) {
    deftest::TableFolder folder;
    FullTextStub fullText;
    makeCaves();
    EXPECT_EQ(readOnlyVerdict(), "");
    {
        // A writer of ours: a key change, a change no tag reads, an append, each committed, then
        // a record written and still locked while other handles open the table.
        xb::Table w("CAVEMAIN", {xb::OpenMode::Shared});
        ASSERT_TRUE(w.used() && w.setIndex("CAVEMAIN")) << w.errorMessage();
        const std::size_t memo = firstMemoField(w);
        ASSERT_GT(memo, 0u);
        ASSERT_TRUE(w.goTo(6));
        w.putString("CANAME", "RENAMED BY US");
        w.commit();
        ASSERT_TRUE(w.goTo(7));
        w.putString(memo, "a memo no tag reads");
        w.commit();
        ASSERT_TRUE(w.append());
        w.putNumber("CAINTKEY", kCaves + 1);
        w.commit();
        EXPECT_EQ(readOnlyVerdict(), "");
        ASSERT_TRUE(w.goTo(8));
        w.putString(memo, "written, not committed");
        w.deleteRecord();
        EXPECT_EQ(readOnlyVerdict(), "");
        xb::Table other("CAVEMAIN", {xb::OpenMode::Shared});
        ASSERT_TRUE(other.used() && other.setIndex("CAVEMAIN")) << other.errorMessage();
        EXPECT_TRUE(other.checkIndexes().empty());
    }
    EXPECT_EQ(readOnlyVerdict(), "");
    {
        xb::Table x("CAVEMAIN", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(x.used() && x.setIndex("CAVEMAIN")) << x.errorMessage();
        ASSERT_TRUE(x.goTo(9));
        x.putString("CANAME", "RENAMED EXCLUSIVELY");
    }
    EXPECT_EQ(readOnlyVerdict(), "");
}

TEST(StaleBags, AppendsDeletesAndEditsOfPythonDbfAreFoundAtTheNextOpen) {
    deftest::TableFolder folder;
    FullTextStub fullText;
    makeCaves();
    const QString dbf = QString::fromStdString(folder.file("CAVEMAIN.DBF"));
    const auto out = deftest::python(deftest::peerDir() + QStringLiteral("change_pydbf.py"), {dbf});
    ASSERT_TRUE(out);
    const double high = out->trimmed().toDouble();
    ASSERT_EQ(high, kCaves + 20);

    // A handle that cannot rebuild keeps record order and says why.
    EXPECT_NE(readOnlyVerdict().find("added by a program that keeps no index"), std::string::npos);

    // The program's shared open rebuilds it.
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
    ASSERT_TRUE(t.used() && t.setIndex("CAVEMAIN")) << t.errorMessage();
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>());
    ASSERT_TRUE(t.setOrder("CAVEMAINX2"));
    std::set<double> keys;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        ASSERT_TRUE(t.goTo(r));
        const double key = t.getNumber("CAINTKEY");
        keys.insert(key);
        if (t.deleted()) continue;
        ASSERT_TRUE(t.seek(xb::Value::number(key))) << "cave " << r;
        EXPECT_EQ(t.getNumber("CAINTKEY"), key);
    }
    EXPECT_EQ(t.recCount(), uint32_t(kCaves + 5));
    ASSERT_TRUE(t.setOrder("CAVEMAINX4"));
    ASSERT_TRUE(t.seek(xb::Value::character("EDITED BY SCRIPT")));
    EXPECT_EQ(t.recno(), 3u);
    ASSERT_TRUE(t.seek(xb::Value::character("ADDED 5")));
    EXPECT_EQ(t.recno(), uint32_t(kCaves + 5));

    // The next key as a save takes it: one past the highest in key order, held by no cave.
    ASSERT_TRUE(t.setOrder("CAVEMAINX2"));
    ASSERT_TRUE(t.goBottom());
    const double next = t.getNumber("CAINTKEY") + 1;
    EXPECT_EQ(next, high + 1);
    EXPECT_EQ(keys.count(next), 0u);
    t.close();
    EXPECT_EQ(readOnlyVerdict(), "");
}

}  // namespace
