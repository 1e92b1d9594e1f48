// The records a grid shows (shownRecords) against the handle's own navigation from the top, and
// that navigation under a record filter against the walk without it, over
// random tables: orders with and without a FOR condition, either direction, scopes, SET DELETED, a
// filter, record filters small enough to be placed by key and large enough to be walked, and a
// pending change of the current record.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "index_fixture.h"
#include "xbase/table.h"

namespace {

using namespace xbtest;
using xb::OpenMode;
using xb::Table;
using V = std::vector<uint32_t>;

class RowsTest : public TableTest {};

TEST_F(RowsTest, ShownRecordsAreTheRecordsNavigationVisits) {
    constexpr int kRecords = 900;
    std::mt19937 rng(31);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    Table::create(file("CAVEMAIN.DBF"), structureNamed("CAVEMAIN").fields);
    {
        Table t(file("CAVEMAIN.DBF"), {OpenMode::Exclusive});
        std::vector<Row> rows;
        const char* names[] = {"ABIME", "Aven", "GROTTE", "grotte", "PUITS", "", "Z"};
        for (int i = 1; i <= kRecords; ++i)
            rows.push_back({{{"CAINTKEY", std::to_string(pick(50))},
                             {"CANAME", std::string(names[pick(7)]) + (pick(3) ? std::to_string(pick(20)) : "")},
                             {"CANUMBER", std::to_string(pick(300))},
                             {"CADEPTH", std::to_string(pick(40) * 5)}},
                            pick(9) == 0});
        appendRows(t, rows);
        t.createTags("CAVEMAIN", programTags("CAVEMAIN"));
        // Tags without a FOR condition: deleted records have keys too.
        t.createTags("MORE", {{"BYNAME", "UPPER(CANAME)", "", false}, {"BYKEY", "CAINTKEY", "", true}});
    }
    Table t("CAVEMAIN");
    ASSERT_TRUE(t.setIndex("CAVEMAIN") && t.setIndex("MORE")) << t.errorMessage();
    const char* orders[] = {"", "CAVEMAINX4", "CAVEMAINX2", "CAVEMAINX6", "CAVEMAINXK", "BYNAME", "BYKEY"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string order = orders[pick(7)];
        if (order.empty()) ASSERT_TRUE(t.setOrder(0));
        else ASSERT_TRUE(t.setOrder(order));
        std::string what = "order " + (order.empty() ? std::string("none") : order);
        xb::SettingGuard<bool> hidden(xb::settings().deletedHidden, pick(2) == 0);
        what += xb::settings().deletedHidden ? ", deleted hidden" : "";
        if (!order.empty()) {
            t.setOrderDescending(pick(2) == 0);
            what += t.orderDescending() ? ", descending" : "";
            t.setScopeTop(std::nullopt);
            t.setScopeBottom(std::nullopt);
            if (pick(3) == 0) {
                const bool character = t.orderInfo().keyType == 'C';
                const xb::Value low = character ? C(pick(2) ? "B" : "GROTTE") : N(pick(30));
                const xb::Value high = character ? C(pick(2) ? "P" : "GROTTE") : N(20 + pick(30));
                t.setScopeTop(low);
                if (pick(2)) t.setScopeBottom(high);
                what += ", scoped";
            }
        }
        t.clearFilter();
        if (pick(3) == 0) {
            t.setFilter("CADEPTH >= 50");
            what += ", filtered";
        }
        t.clearRecordFilter();
        const V unfiltered = walk(t);
        const int kind = pick(4);
        V set;
        if (kind > 0) {
            // A few records (placed by key), a third, or all but a few (walked); some past the end.
            const int share = kind == 1 ? 150 : kind == 2 ? 3 : 1;
            for (uint32_t r = 1; r <= kRecords + 5; ++r)
                if (pick(share) == 0 || (kind == 3 && pick(20) != 0)) set.push_back(r);
            std::shuffle(set.begin(), set.end(), rng);
            t.setRecordFilter(set);
            what += ", record filter of " + std::to_string(set.size());
        }
        SCOPED_TRACE(what);
        const V visited = walk(t);
        if (kind > 0) {
            // The record filter only leaves records out of the order's walk; both ends are found.
            V expected;
            for (uint32_t r : unfiltered)
                if (std::find(set.begin(), set.end(), r) != set.end()) expected.push_back(r);
            EXPECT_EQ(visited, expected);
            EXPECT_EQ(t.goBottom(), !expected.empty());
            if (!expected.empty()) EXPECT_EQ(t.recno(), expected.back());
            else EXPECT_TRUE(t.eof());
        }
        // A pending change of the current record counts from its commit on, as in navigation.
        t.goTo(uint32_t(1 + pick(kRecords)));
        if (pick(4) == 0) t.putText("CANAME", pick(2) ? "AAA" : "ZZZ");
        const uint32_t at = t.recno();
        EXPECT_EQ(t.shownRecords(), visited);
        EXPECT_EQ(t.recno(), at) << "the table stays where it was";
        t.commit();
        EXPECT_EQ(t.shownRecords(), walk(t));
    }
}

}  // namespace
