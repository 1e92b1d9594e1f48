// The re-index's own cave server rebuilds the full-text index: searches find the records by their
// numbers after the pack.
#include <gtest/gtest.h>

#include <QFile>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "xbase/table.h"

namespace {

TEST(ReindexCaveServer, SearchesFindTheRecordsByTheirNewNumbers) {
    deftest::TableFolder folder;
    ASSERT_TRUE(CREATECAVEMAIN(folder.path() + QStringLiteral("CAVEMAIN.DBF")));
    {
        xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
        const char* const names[] = {"Sima perdida", "Gouffre ancien", "Cueva de la Sala Grande", "Aven neuf"};
        for (const char* name : names) {
            ASSERT_TRUE(t.append());
            t.putText(std::string_view("CANAME"), name);
        }
        ASSERT_TRUE(t.goTo(1));
        t.deleteRecord();
        ASSERT_TRUE(t.goTo(2));
        t.deleteRecord();
        t.commit();
    }
    EXPECT_TRUE(REINDEXCAVEMAIN()) << kv::lastDefinitionError();
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("CAVEMAIN.IA")));

    CAVEMAINSRV caves;
    ASSERT_TRUE(caves.USED());
    auto found = caves.S_FIND(QStringLiteral("LA SALA GRANDE"));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(*found, std::vector<int>{1});
    auto neuf = caves.S_FIND(QStringLiteral("NEUF"));
    ASSERT_TRUE(neuf.has_value());
    EXPECT_EQ(*neuf, std::vector<int>{2});
    EXPECT_EQ(caves.S_FIND(QStringLiteral("ANCIEN")), std::optional<std::vector<int>>(std::vector<int>{}));
}

}  // namespace
