// The cave table's re-index ends with the full-text rebuild, and its result is the re-index's.
#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using deftest::TableFolder;

class FullTextRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
        deftest::fillTable("CAVEMAIN", 30, 4, 21);  // 23 remain after the pack
        writeOldIndex();
    }
    void TearDown() override { kv::setFullTextRebuild({}); }

    void writeOldIndex() {
        QFile ia(ia_);
        ASSERT_TRUE(ia.open(QIODevice::WriteOnly));
        ia.write("entries of the records before the pack");
    }
    bool oldIndexThere() const { return QFile::exists(ia_); }

    int tagCount() {
        xb::Table t("CAVEMAIN");
        return t.setIndex("CAVEMAIN") ? t.orderCount() : 0;
    }

    TableFolder folder;
    QString ia_ = folder.path() + QStringLiteral("CAVEMAIN.IA");
};

TEST_F(FullTextRebuild, NoneInstalledCountsAsFailed) {
    EXPECT_FALSE(REINDEXCAVEMAIN());
    EXPECT_NE(kv::lastDefinitionError().find("CAVEMAIN.IA"), std::string::npos);
    EXPECT_EQ(tagCount(), 24) << "the tags are complete all the same";
    EXPECT_FALSE(oldIndexThere()) << "an index of the old record numbers must not stay";
}

TEST_F(FullTextRebuild, ItsResultIsTheResult) {
    struct Case {
        const char* what;
        std::function<bool()> rebuild;
        bool result;
    };
    const Case cases[] = {
        {"succeeds", [] { return true; }, true},
        {"fails", [] { return false; }, false},
        {"breaks off", []() -> bool { throw std::runtime_error("key expression failed"); }, false},
        {"breaks off oddly", []() -> bool { throw 42; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeOldIndex();
        kv::setFullTextRebuild(c.rebuild);
        EXPECT_EQ(REINDEXCAVEMAIN(), c.result);
        EXPECT_EQ(kv::lastDefinitionError().empty(), c.result) << kv::lastDefinitionError();
        EXPECT_EQ(tagCount(), 24);
    }
}

// It runs once the table is packed and closed and the old file erased, with the table layer's
// settings as the caller had them.
TEST_F(FullTextRebuild, RunsOnThePackedTableAfterTheOldIndexIsGone) {
    xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, true);
    int calls = 0;
    kv::setFullTextRebuild([&] {
        ++calls;
        EXPECT_FALSE(oldIndexThere());
        EXPECT_TRUE(xb::settings().autoOpenStructural);
        xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared});
        EXPECT_TRUE(cave.used()) << "the re-index no longer holds the table";
        EXPECT_EQ(cave.recCount(), 23u);
        return true;
    });
    EXPECT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    EXPECT_EQ(calls, 1);
}

TEST_F(FullTextRebuild, NotRunWhenTheTagsFailedNorForOtherTables) {
    int calls = 0;
    kv::setFullTextRebuild([&] { return ++calls > 0; });
    {
        xb::Table grid("CAVEMAIN", {xb::OpenMode::Shared});
        EXPECT_FALSE(REINDEXCAVEMAIN());
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(oldIndexThere());

    ASSERT_TRUE(CREATECAVEIMAG(folder.path() + QStringLiteral("CAVEIMAG.DBF")));
    EXPECT_TRUE(REINDEXCAVEIMAG());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(oldIndexThere());
}

}  // namespace
