// Orders on a table handle: attaching bags, selecting orders, direction, scopes, seeks, key counts,
// skips from a record whose key changed, filters, record filters, locate, eval and relations.
#include <gtest/gtest.h>

#include <filesystem>

#include "index_fixture.h"
#include "xbase/codec.h"
#include "xbase/table.h"

namespace {

using namespace xbtest;
using xb::OpenMode;
using xb::Table;
using xb::TagSpec;
using V = std::vector<uint32_t>;

class OrderTest : public TableTest {
protected:
    // A table of one of the program's structures with rows, its tags built into NAME.CDX.
    void make(const std::string& name, const std::vector<Row>& rows, bool tags = true) {
        Table::create(file(name + ".DBF"), structureNamed(name).fields);
        Table t(file(name + ".DBF"), {OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        appendRows(t, rows);
        if (tags) t.createTags(name, programTags(name));
    }
    static Row country(const std::string& code, bool deleted = false) {
        return {{{"CYCODE", code}, {"CYDESCR", "d" + code}}, deleted};
    }
    static Row link(int key, const std::string& name, const std::string& path = "C:\\IMG") {
        return {{{"IMINTKEY", std::to_string(key)}, {"IMNAME", name}, {"IMPATH", path}}};
    }
    static Row cave(int key, const std::string& number, const std::string& name, const std::string& z = "0") {
        return {{{"CAINTKEY", std::to_string(key)}, {"CANUMBER", number}, {"CANAME", name}, {"CAZCOORD", z}}};
    }
};

TEST_F(OrderTest, BagsAttachByAnyNameOnceAndMissingOrDamagedOnesAreReported) {
    make("COUNTRIES", {country("FR"), country("BE")});
    std::filesystem::rename(file("COUNTRIES.CDX"), file("Countries.cdx"));
    for (const char* name : {"COUNTRIES", "Countries", "countries.CDX", "COUNTRIES.cdx"}) {
        Table t("COUNTRIES");
        ASSERT_TRUE(t.setIndex(name)) << name << ": " << t.errorMessage();
        EXPECT_EQ(t.orderCount(), 1);
        ASSERT_TRUE(t.setOrder("CountriesX1"));  // the first 10 characters name COUNTRIESX
        EXPECT_EQ(t.orderInfo().tag, "COUNTRIESX");
        // Again, also by its full path: the same orders, the order in force stays.
        EXPECT_TRUE(t.setIndex(name));
        EXPECT_TRUE(t.setIndex(file("Countries.cdx")));
        EXPECT_EQ(t.orderCount(), 1);
        EXPECT_EQ(t.order(), 1);
        EXPECT_EQ(walk(t), (V{2, 1}));
    }
    Table t("COUNTRIES");
    EXPECT_FALSE(t.setIndex("PERSPECT"));
    EXPECT_NE(t.errorMessage().find("PERSPECT.CDX"), std::string::npos) << t.errorMessage();
    EXPECT_EQ(t.orderCount(), 0);
    EXPECT_EQ(t.order(), 0);
}

TEST_F(OrderTest, OrderNumbersRunOverTheBagsInAttachOrder) {
    make("COUNTRIES", {country("FR"), country("BE")});
    {
        Table t("COUNTRIES", {OpenMode::Exclusive});
        t.createTags("MORE", {{"BYDESCR", "CYDESCR", "", true}, {"COUNTRIESX", "CYDESCR", "", false}});
    }
    Table t("COUNTRIES");
    ASSERT_TRUE(t.setIndex("MORE") && t.setIndex("COUNTRIES"));
    ASSERT_EQ(t.orderCount(), 3);
    EXPECT_EQ(t.orderInfo(1).tag, "BYDESCR");
    EXPECT_EQ(t.orderInfo(2).tag, "COUNTRIESX");
    EXPECT_EQ(t.orderInfo(2).keyExpr, "CYDESCR");
    EXPECT_EQ(t.orderInfo(3).keyExpr, "CYCODE");
    ASSERT_TRUE(t.setOrder("COUNTRIESX"));
    EXPECT_EQ(t.order(), 2) << "the first bag's tag of that name";
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_EQ(walk(t), (V{1, 2}));  // dFR, dBE descending
    t.closeIndexes();
    EXPECT_EQ(t.orderCount(), 0);
    EXPECT_EQ(t.order(), 0);
}

TEST_F(OrderTest, OrdersByNameAndNumberFollowCreation) {
    make("CAVEMAIN", {cave(1, "20", "Beta", "100"), cave(2, "3", "alpha", "-5"), cave(3, "100", "Gamma", "2500")});
    Table t("CAVEMAIN");
    ASSERT_TRUE(t.setIndex("CaveMain")) << t.errorMessage();
    ASSERT_EQ(t.orderCount(), 24);
    std::vector<TagSpec> tags = programTags("CAVEMAIN");
    for (int i = 1; i <= 24; ++i) {
        xb::OrderInfo o = t.orderInfo(i);
        EXPECT_EQ(o.tag, tags[std::size_t(i - 1)].name);
        EXPECT_EQ(o.keyExpr, tags[std::size_t(i - 1)].keyExpr);  // verbatim
        EXPECT_EQ(o.forExpr, "!DELETED()");
        EXPECT_TRUE(o.hasFor);
        EXPECT_EQ(o.descending, o.tag == "CAVEMAINXK");
    }
    EXPECT_EQ(t.order(), 0);  // attaching selects nothing
    EXPECT_EQ(walk(t), (V{1, 2, 3}));
    ASSERT_TRUE(t.setOrder(4));
    EXPECT_EQ(t.orderInfo().tag, "CAVEMAINX4");
    EXPECT_EQ(walk(t), (V{2, 1, 3}));  // ALPHA, BETA, GAMMA
    ASSERT_TRUE(t.setOrder("cavemainx1"));
    EXPECT_EQ(walk(t), (V{3, 1, 2}));  // "100", "20", "3" as text
    // Unknown names and numbers leave the order as it was.
    EXPECT_FALSE(t.setOrder("CAVEMAINXO"));
    EXPECT_FALSE(t.setOrder(25));
    EXPECT_FALSE(t.setOrder(-1));
    EXPECT_EQ(t.orderInfo().tag, "CAVEMAINX1");
    ASSERT_TRUE(t.setOrder("CAVEMAINXK"));
    EXPECT_TRUE(t.orderDescending());
    EXPECT_EQ(walk(t), (V{3, 1, 2}));  // Z 2500, 100, -5: "2500.0000" > " 100.0000" > " -5.0000"
    ASSERT_TRUE(t.setOrder("CAVEMAINX6"));
    ASSERT_TRUE(t.setOrder(0));
    EXPECT_EQ(t.orderInfo().tag, "");
    EXPECT_EQ(walk(t), (V{1, 2, 3}));
}

TEST_F(OrderTest, DescendingSwitchReversesEveryMoveAndIsKeptPerTag) {
    make("COUNTRIES", {country("FR"), country("BE"), country("AT"), country("DE"), country("BG")});
    Table t("COUNTRIES");
    ASSERT_TRUE(t.setIndex("COUNTRIES"));
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_FALSE(t.orderDescending());
    t.setOrderDescending(true);
    EXPECT_EQ(walk(t), (V{1, 4, 5, 2, 3}));  // FR DE BG BE AT
    EXPECT_EQ(walkBack(t), (V{3, 2, 5, 4, 1}));  // and back
    EXPECT_TRUE(t.seek(C("B")));  // first in traversal order beginning with B: BG
    EXPECT_EQ(t.recno(), 5u);
    EXPECT_FALSE(t.seek(C("C"), true));  // soft: the next in traversal order after C is BG
    EXPECT_EQ(t.recno(), 5u);
    EXPECT_FALSE(t.seek(C("A0")));
    EXPECT_TRUE(t.eof());
    // The top scope bounds where a descending order starts.
    t.setScopeTop(C("DE"));
    t.setScopeBottom(C("BE"));
    EXPECT_EQ(walk(t), (V{4, 5, 2}));
    t.setOrderDescending(false);
    EXPECT_EQ(walk(t), V{}) << "ascending from DE to BE is empty";
    t.setScopeTop(C("BE"));
    t.setScopeBottom(C("DE"));
    EXPECT_EQ(walk(t), (V{2, 5, 4}));
    // The flag belongs to the tag and stays while the handle is open.
    t.setOrderDescending(true);
    ASSERT_TRUE(t.setOrder(0));
    ASSERT_TRUE(t.setOrder("COUNTRIESX"));
    EXPECT_TRUE(t.orderDescending());
    Table other("COUNTRIES");
    ASSERT_TRUE(other.setIndex("COUNTRIES"));
    ASSERT_TRUE(other.setOrder(1));
    EXPECT_FALSE(other.orderDescending());
}

TEST_F(OrderTest, ScopesOnNumericAndCharacterKeys) {
    make("CAVEIMAG", {link(7, "b.jpg"), link(5, "a.jpg"), link(7, "a.jpg"), link(12, "c.jpg"), link(7, "z.jpg")});
    Table t("CAVEIMAG");
    ASSERT_TRUE(t.setIndex("CAVEIMAG"));
    ASSERT_TRUE(t.setOrder("CAVEIMAGX1"));
    t.setScopeTop(N(7));
    t.setScopeBottom(N(7));
    EXPECT_EQ(walk(t), (V{1, 3, 5}));  // one key in record order
    EXPECT_EQ(t.orderKeyCount(), 3u);
    EXPECT_EQ(t.scopeTop()->num, 7);
    t.setScopeBottom(std::nullopt);  // cleared on its own
    EXPECT_EQ(walk(t), (V{1, 3, 5, 4}));
    EXPECT_FALSE(t.scopeBottom());
    t.setScopeTop(std::nullopt);
    t.setScopeBottom(N(6.5));
    EXPECT_EQ(walk(t), (V{2}));
    EXPECT_THROW(t.setScopeTop(C("7")), xb::Error);  // a text for a numeric key
    t.setScopeBottom(std::nullopt);
    // Character scopes are prefixes.
    ASSERT_TRUE(t.setOrder("CAVEIMAGX2"));
    t.setScopeTop(C("a"));
    t.setScopeBottom(C("b"));
    EXPECT_EQ(walk(t), (V{2, 3, 1}));
    EXPECT_EQ(t.orderKeyCount(), 3u);
    EXPECT_TRUE(t.seek(C("b.jpg")));
    EXPECT_FALSE(t.seek(C("c")));  // outside the scope
    EXPECT_TRUE(t.eof());
    // Scopes belong to their order.
    ASSERT_TRUE(t.setOrder("CAVEIMAGX1"));
    EXPECT_FALSE(t.scopeTop());
    EXPECT_EQ(t.orderKeyCount(), 5u);
}

TEST_F(OrderTest, SeekFindsTheFirstKeyAmongTheRecordsTheFilterLetsThrough) {
    make("CAVEMAIN", {cave(1, "10", "Grotte A"), cave(2, "11", "Grotte B"), cave(3, "12", "Gouffre"),
                      cave(4, "13", "Grotte C"), cave(5, "14", "Aven")});
    Table t("CAVEMAIN");
    ASSERT_TRUE(t.setIndex("CAVEMAIN"));
    ASSERT_TRUE(t.setOrder("CaveMainX4"));
    EXPECT_TRUE(t.seek(C("GROTTE")));
    EXPECT_EQ(t.recno(), 1u);
    EXPECT_TRUE(t.found());
    t.setFilter("CAINTKEY >= 2 .AND. CAINTKEY <> 4");
    EXPECT_TRUE(t.seek(C("GROTTE")));
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_FALSE(t.seek(C("GROTTE C")));  // record 4 is filtered out
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.found());
    EXPECT_FALSE(t.seek(C("GROTTE C"), true));  // soft: nothing after it shows
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.seek(C("GR")));
    EXPECT_EQ(t.recno(), 2u);
    EXPECT_FALSE(t.seek(C("B"), true));  // soft: the first greater key that shows (GOUFFRE)
    EXPECT_EQ(t.recno(), 3u);
    t.setFilter("CAINTKEY <> 5");
    EXPECT_FALSE(t.seek(C("A")));  // AVEN is filtered out
    EXPECT_TRUE(t.eof());
    t.setFilter("CAINTKEY <> 4");
    EXPECT_THROW(t.seek(N(1)), xb::Error);  // a number for a character key
    // Numeric key: exact.
    ASSERT_TRUE(t.setOrder("CAVEMAINX2"));
    EXPECT_TRUE(t.seek(N(3)));
    EXPECT_EQ(t.recno(), 3u);
    EXPECT_FALSE(t.seek(N(4)));
    EXPECT_FALSE(t.seek(N(4), true));
    EXPECT_EQ(t.recno(), 5u);
    // A full-length key with its blanks is a seek like any other.
    ASSERT_TRUE(t.setOrder("CAVEMAINX4"));
    t.clearFilter();
    std::string full = "GROTTE B";
    full.resize(50, ' ');
    EXPECT_TRUE(t.seek(C(full)));
    EXPECT_EQ(t.recno(), 2u);
}

TEST_F(OrderTest, KeyCountHonoursScopeFilterRecordFilterAndDeleted) {
    std::vector<Row> rows;
    for (int i = 1; i <= 40; ++i) rows.push_back(link(i % 4, "f" + std::to_string(i) + ".jpg"));
    rows[9].deleted = true;  // record 10, key 2
    make("CAVEIMAG", rows);
    Table t("CAVEIMAG");
    ASSERT_TRUE(t.setIndex("CAVEIMAG"));
    EXPECT_EQ(t.orderKeyCount(), 40u);  // record order: every record
    ASSERT_TRUE(t.setOrder(1));
    EXPECT_EQ(t.orderKeyCount(), 39u);  // the deleted record has no key
    t.setScopeTop(N(2));
    t.setScopeBottom(N(2));
    EXPECT_EQ(t.orderKeyCount(), 9u);  // 2, 6, ..., 38 without 10
    t.setFilter("IMINTKEY = 2 .AND. LEFT(IMNAME, 2) = 'f1'");
    EXPECT_EQ(t.orderKeyCount(), 2u);  // f14, f18 (f10 is deleted)
    t.clearFilter();
    t.setRecordFilter({2, 6, 10, 11, 14, 99});
    EXPECT_EQ(t.orderKeyCount(), 3u);  // 2, 6, 14
    EXPECT_EQ(t.recno(), 2u) << "setting a record filter goes to its first record";
    t.setFilter("RECNO() > 2");
    EXPECT_EQ(t.orderKeyCount(), 2u);
    EXPECT_EQ(walk(t), (V{6, 14}));
    t.clearFilter();
    t.setRecordFilter({});
    EXPECT_EQ(t.orderKeyCount(), 0u);
    EXPECT_TRUE(t.eof());
    t.clearRecordFilter();
    EXPECT_EQ(t.orderKeyCount(), 9u);
    xb::SettingGuard<bool> hide(xb::settings().deletedHidden, true);
    ASSERT_TRUE(t.setOrder(0));
    EXPECT_EQ(t.orderKeyCount(), 39u);
}

TEST_F(OrderTest, SkipContinuesFromTheOldPlaceOfAChangedOrDeletedRecord) {
    // Upper-casing the key field during an ordered pass: every record is visited once.
    make("CORSYS", {{{{"CSCODE", "utm31"}}},
                    {{{"CSCODE", "LAMB2"}}},
                    {{{"CSCODE", "lamb1"}}},
                    {{{"CSCODE", "UTM32"}}},
                    {{{"CSCODE", "bel72"}}}});
    Table t("CORSYS");
    ASSERT_TRUE(t.setIndex("CORSYS"));
    ASSERT_TRUE(t.setOrder("CORSYSX1"));
    V seen;
    for (t.goTop(); !t.eof(); t.skip()) {
        seen.push_back(t.recno());
        t.putString("CSCODE", xb::upper(t.getString("CSCODE")));
    }
    EXPECT_EQ(seen, (V{2, 4, 5, 3, 1}));  // LAMB2 UTM32 bel72 lamb1 utm31
    EXPECT_EQ(walk(t), (V{5, 3, 2, 1, 4}));
    // Backwards, too: the record before the old place.
    t.goBottom();  // UTM32 (4)
    t.putString("CSCODE", "AAA");
    EXPECT_TRUE(t.skip(-1));
    EXPECT_EQ(t.recno(), 1u);  // UTM31
    // Deleting under FOR !DELETED(): the next is the one after the old place.
    t.goTop();  // AAA (4)
    t.skip();  // BEL72 (5)
    t.deleteRecord();
    EXPECT_TRUE(t.skip());
    EXPECT_EQ(t.recno(), 3u);  // LAMB1
    t.deleteRecord();
    EXPECT_TRUE(t.skip(-1));
    EXPECT_EQ(t.recno(), 4u);  // AAA
    EXPECT_EQ(walk(t), (V{4, 2, 1}));
    // Descending: the old place in the reversed order.
    t.setOrderDescending(true);
    ASSERT_TRUE(t.goTop());  // UTM31 (1), LAMB2 (2), AAA (4)
    t.putString("CSCODE", "A");
    EXPECT_TRUE(t.skip());
    EXPECT_EQ(t.recno(), 2u);
    t.putString("CSCODE", "ZZ");
    EXPECT_TRUE(t.skip(-1));
    EXPECT_EQ(t.recno(), 2u) << "before the old place of LAMB2 stands ZZ, now first";
    EXPECT_EQ(walk(t), (V{2, 4, 1}));
    t.goTo(2);
    t.putString("CSCODE", "LAMB2");
    t.goTo(1);
    t.putString("CSCODE", "UTM31");
    t.setOrderDescending(false);
    EXPECT_EQ(walk(t), (V{4, 2, 1}));
    // A record changed through another handle meanwhile: its old place still counts.
    Table other("CORSYS");
    ASSERT_TRUE(other.setIndex("CORSYS"));
    ASSERT_TRUE(t.goTo(2));  // LAMB2
    ASSERT_TRUE(other.goTo(2));
    other.putString("CSCODE", "ZZZ");
    other.commit();
    EXPECT_TRUE(t.skip());
    EXPECT_EQ(t.recno(), 1u);  // UTM31 followed LAMB2
    EXPECT_TRUE(t.skip());
    EXPECT_EQ(t.recno(), 2u);  // ZZZ
}

TEST_F(OrderTest, SeekFindsARecordAppendedJustBeforeOnTheSameHandle) {
    make("CAVEMAIN", {cave(1, "1", "Aven")});
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        Table t("CAVEMAIN", {mode});
        ASSERT_TRUE(t.setIndex("CAVEMAIN"));
        ASSERT_TRUE(t.setOrder("CAVEMAINX8"));
        const std::string n = mode == OpenMode::Shared ? "Grotte S" : "Grotte E";
        ASSERT_TRUE(t.append(true));
        t.putString("CALOCAL", "Han");
        t.putString("CANAME", n);
        t.putString("CANUMBER", "7");
        std::string key = xb::upper(std::string("Han").append(47, ' ') + n + std::string(50 - n.size(), ' ') + "7");
        EXPECT_TRUE(t.seek(C(key))) << "no commit before the seek";
        EXPECT_EQ(t.getString("CANAME").substr(0, n.size()), n);
        EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
    }
}

TEST_F(OrderTest, FiltersAreExpressionTextsAndABadOneLeavesThePrevious) {
    make("CAVEMAIN", {cave(1, "1", "Aven", "5"), cave(2, "2", "Grotte", "150"), cave(3, "3", "grotte du loup", "300")});
    Table t("CAVEMAIN");
    const std::string f = "Upper(CANAME)='GROTTE' .AND. CAZCOORD>=100";
    t.setFilter(f);
    EXPECT_EQ(t.filterText(), f);
    EXPECT_EQ(walk(t), (V{2, 3}));
    EXPECT_EQ(walkBack(t), (V{3, 2}));
    try {
        t.setFilter("CANAME = 'x' .AND. CADEPTH = 'A'");
        FAIL() << "a type mismatch compiled";
    } catch (const xb::ExprError& e) {
        EXPECT_GT(e.pos(), 0u);
    }
    EXPECT_THROW(t.setFilter("CAZCOORD + 1"), xb::ExprError);  // not logical
    EXPECT_EQ(t.filterText(), f);
    EXPECT_EQ(walk(t), (V{2, 3}));
    ASSERT_TRUE(t.goTo(1));  // goto ignores the filter
    EXPECT_EQ(t.recno(), 1u);
    t.clearFilter();
    EXPECT_EQ(t.filterText(), "");
    EXPECT_EQ(walk(t), (V{1, 2, 3}));
}

TEST_F(OrderTest, LocateEvalAndOrderInfoOfTheCurrentRecord) {
    make("CAVEMAIN", {cave(1, "9", "Aven", "5"), cave(2, "2", "Grotte", "150"), cave(3, "3", "Gouffre", "300"),
                      cave(4, "4", "Grotte", "10")});
    Table t("CAVEMAIN");
    ASSERT_TRUE(t.setIndex("CAVEMAIN"));
    ASSERT_TRUE(t.setOrder("CAVEMAINX1"));
    EXPECT_TRUE(t.locate("CANAME = 'Grotte'"));
    EXPECT_EQ(t.recno(), 2u);  // the first in the order
    EXPECT_TRUE(t.continueLocate());
    EXPECT_EQ(t.recno(), 4u);
    EXPECT_FALSE(t.continueLocate());
    EXPECT_TRUE(t.eof());
    EXPECT_FALSE(t.found());
    EXPECT_FALSE(t.locate("CANAME == 'Grotte'"));  // exact: the field is padded
    EXPECT_THROW(t.locate("NOFIELD = 1"), xb::ExprError);
    ASSERT_TRUE(t.goTo(3));
    EXPECT_EQ(t.eval("CAZCOORD * 2").num, 600);
    EXPECT_EQ(t.eval("Upper(CANAME)").str.substr(0, 7), "GOUFFRE");
    xb::Value k = t.orderKeyValue();
    EXPECT_EQ(k.type, 'C');
    EXPECT_EQ(k.str, std::string("3") + std::string(9, ' ') + "GOUFFRE" + std::string(43, ' '));
    ASSERT_TRUE(t.setOrder("CAVEMAINX2"));
    EXPECT_EQ(t.orderKeyValue().num, 3);
    EXPECT_EQ(t.orderInfo().keyType, 'N');
    t.goTo(99);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.eval("CAINTKEY").num, 0);  // the blank record
}

TEST_F(OrderTest, RelationsFollowTheParentAndSelectiveOnesRestrictTheChild) {
    make("CAVEMAIN", {cave(5, "1", "Aven"), cave(7, "2", "Grotte"), cave(9, "3", "Puits")});
    make("CAVEIMAG", {link(7, "b.jpg"), link(5, "a.jpg"), link(7, "a.jpg"), link(12, "c.jpg")});
    Table caves("CAVEMAIN"), links("CAVEIMAG"), other("CAVEIMAG");
    ASSERT_TRUE(caves.setIndex("CAVEMAIN") && links.setIndex("CAVEIMAG") && other.setIndex("CAVEIMAG"));
    ASSERT_TRUE(caves.setOrder("CAVEMAINX1") && links.setOrder("CAVEIMAGX1") && other.setOrder("CAVEIMAGX1"));
    caves.setRelation(links, "CAINTKEY", true);
    caves.setRelation(other, "CAINTKEY");
    auto linksNow = [&] {
        V v;
        for (; !links.eof(); links.skip()) v.push_back(links.recno());
        return v;
    };
    caves.goTop();  // key 5
    EXPECT_EQ(other.recno(), 2u);
    EXPECT_EQ(linksNow(), (V{2}));
    caves.skip();  // key 7
    EXPECT_EQ(other.recno(), 1u);
    EXPECT_EQ(linksNow(), (V{1, 3}));
    caves.skip();  // key 9: no link
    EXPECT_TRUE(other.eof());
    EXPECT_TRUE(links.eof());
    EXPECT_TRUE(caves.seek(C("2")));
    EXPECT_EQ(linksNow(), (V{1, 3}));
    caves.skip();
    caves.skip();
    EXPECT_TRUE(caves.eof());
    EXPECT_TRUE(links.eof());
    caves.clearRelations();
    EXPECT_EQ(walk(links), (V{2, 1, 3, 4})) << "clearing a selective relation lifts its scope";
    // The reverse direction: a link finds its cave.
    EXPECT_TRUE(caves.setOrder("CAVEMAINX2"));
    links.setRelation(caves, "IMINTKEY");
    links.goTo(3);
    EXPECT_EQ(caves.recno(), 2u);
    links.goTo(4);
    EXPECT_TRUE(caves.eof());
    // A child closed first leaves the parent working.
    other.close();
    caves.close();
    EXPECT_TRUE(links.goTop());
}

TEST_F(OrderTest, TagsOverMemoTextsAreBuiltAndKept) {
    make("CAVEMAIN", {cave(1, "1", "Aven"), cave(2, "2", "Grotte"), cave(3, "3", "Puits")}, false);
    Table t("CAVEMAIN", {OpenMode::Exclusive});
    t.goTo(2);
    t.putString("CAHISTORY", "found in 1950");
    t.commit();
    t.createTags("CAVEMAIN",
                 {{"NAMES", "upper(caname)", "", false}, {"HISTORY", "upper(caname)", "!EMPTY(CAHISTORY)", false}});
    ASSERT_TRUE(t.setOrder("HISTORY"));
    EXPECT_EQ(walk(t), (V{2}));
    t.goTo(3);
    t.putString("CAHISTORY", "surveyed");
    t.commit();
    EXPECT_EQ(walk(t), (V{2, 3}));
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
}

// One build of several tags reports each tag as it reaches the bag (the re-index lets windows
// repaint there); a spec that does not compile stops the build before anything is written.
TEST_F(OrderTest, ABuildOfManyTagsReportsEachTagWrittenAndAFailingSpecWritesNone) {
    make("CAVEMAIN", {cave(2, "2", "Grotte"), cave(1, "1", "Aven"), cave(3, "3", "Puits")}, false);
    Table t("CAVEMAIN", {OpenMode::Exclusive});
    int reported = 0;
    const std::vector<TagSpec> bad = {{"NAMES", "upper(caname)", "", false}, {"WRONG", "nosuchfield", "", false}};
    EXPECT_THROW(t.createTags("CAVEMAIN", bad, [&] { ++reported; }), xb::ExprError);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(t.orderCount(), 0);
    const std::vector<TagSpec> tags = programTags("CAVEMAIN");
    t.createTags("CAVEMAIN", tags, [&] { ++reported; });
    EXPECT_EQ(reported, int(tags.size()));
    ASSERT_EQ(t.orderCount(), int(tags.size()));
    ASSERT_TRUE(t.setOrder("CAVEMAINX2"));
    EXPECT_EQ(walk(t), (V{2, 1, 3}));
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
}

TEST_F(OrderTest, TemporaryTagIntoAnotherFolderOnAnExclusiveReadOnlyTable) {
    make("CAVEIMAG", {link(7, "b.jpg"), link(5, "a.jpg"), link(7, "a.jpg")}, false);
    TempDir temp;
    Table src(file("CAVEIMAG.DBF"), {OpenMode::Exclusive, true});
    ASSERT_TRUE(src.used()) << src.errorMessage();
    src.createTag(temp / "IMPTMP", {"Order1", "ImIntkey", "", false});
    EXPECT_TRUE(std::filesystem::exists(temp / "IMPTMP.CDX"));
    EXPECT_FALSE(std::filesystem::exists(file("CAVEIMAG.CDX")));
    EXPECT_EQ(src.orderInfo().tag, "ORDER1");
    EXPECT_TRUE(src.seek(N(7)));
    EXPECT_EQ(src.recno(), 1u);
    EXPECT_EQ(walk(src), (V{2, 1, 3}));
}

TEST_F(OrderTest, KeysFollowAppendsChangesDeletesRecallsZapAndPack) {
    make("COUNTRIES", {country("FR"), country("BE"), country("AT")});
    {
        Table t("COUNTRIES");
        ASSERT_TRUE(t.setIndex("COUNTRIES"));
        ASSERT_TRUE(t.setOrder(1));
        ASSERT_TRUE(t.append());
        t.putString("CYCODE", "CH");
        t.goTo(1);
        t.putString("CYCODE", "AA");
        t.goTo(2);
        t.deleteRecord();
        t.commit();
        EXPECT_EQ(walk(t), (V{1, 3, 4}));
        t.goTo(2);
        t.recall();
        EXPECT_EQ(walk(t), (V{1, 3, 2, 4}));
        EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
        t.goTo(3);
        t.deleteRecord();
    }
    Table t("COUNTRIES", {OpenMode::Exclusive});
    ASSERT_TRUE(t.setIndex("COUNTRIES"));
    ASSERT_TRUE(t.setOrder(1));
    t.pack();
    EXPECT_EQ(walk(t), (V{1, 2, 3}));  // AA BE CH, renumbered
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
    t.zap();
    EXPECT_EQ(t.orderKeyCount(), 0u);
    EXPECT_EQ(t.orderCount(), 1);
    ASSERT_TRUE(t.append());
    t.putString("CYCODE", "NL");
    t.commit();
    EXPECT_EQ(walk(t), (V{1}));
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
}

TEST_F(OrderTest, OnlyAttachedBagsAreMaintainedAndAutoOpenFollowsTheSetting) {
    make("COUNTRIES", {country("FR"), country("BE")});
    {
        Table t("COUNTRIES", {OpenMode::Exclusive});
        t.createTag("OTHER", {"OTHERX", "CYDESCR", "", false});
    }
    const std::string before = readFile(file("OTHER.CDX"));
    {
        Table t("COUNTRIES");
        EXPECT_EQ(t.orderCount(), 0) << "automatic opening is off by default";
        ASSERT_TRUE(t.setIndex("COUNTRIES"));
        ASSERT_TRUE(t.append());
        t.putString("CYCODE", "NL");
        t.commit();
    }
    EXPECT_EQ(readFile(file("OTHER.CDX")), before);
    xb::SettingGuard<bool> autoOpen(xb::settings().autoOpenStructural, true);
    Table t("COUNTRIES");
    EXPECT_EQ(t.orderCount(), 1);
    EXPECT_EQ(t.order(), 0);
    EXPECT_EQ(t.checkIndexes(), std::vector<std::string>{});
}

// Damaged index files count as missing: the attach reports them, nothing is attached, and no
// later call crashes or answers from them.
TEST_F(OrderTest, DamagedIndexFilesAreReportedAsMissing) {
    std::vector<Row> rows;
    for (int i = 0; i < 300; ++i) rows.push_back(link(i, "name" + std::to_string(i)));
    make("CAVEIMAG", rows);
    const std::string good = readFile(file("CAVEIMAG.CDX"));
    struct Damage {
        const char* what;
        std::string bytes;
        bool atFirstRead = false;  // a page below the roots: attach does not read it
    };
    std::vector<Damage> cases;
    cases.push_back({"cut to half", good.substr(0, good.size() / 2)});
    cases.push_back({"cut inside the header", good.substr(0, 700)});
    cases.push_back({"empty", ""});
    {
        std::string b = good;  // the first tag's root past the end
        uint32_t hdr = 1536;  // the first tag header follows the directory page
        uint32_t bad = uint32_t(b.size() + 512 * 8);
        for (int i = 0; i < 4; ++i) b[hdr + i] = char((bad >> (8 * i)) & 0xFF);
        cases.push_back({"root out of range", b});
    }
    {
        std::string b = good;
        b[1536 + 12] = char(b[1536 + 12] + 3);  // key length of the first tag
        cases.push_back({"wrong key length", b});
    }
    {
        std::string b = good;  // a leaf page in the middle overwritten
        std::size_t page = (b.size() / 512 / 2) * 512;
        for (std::size_t i = 0; i < 512; ++i) b[page + i] = char(0xA5 ^ i);
        cases.push_back({"page garbage", b, true});
    }
    for (const Damage& d : cases) {
        // A new file, as a copy from elsewhere would be.
        writeFile(file("new.cdx"), d.bytes);
        std::filesystem::rename(file("new.cdx"), file("CAVEIMAG.CDX"));
        Table t("CAVEIMAG");
        ASSERT_TRUE(t.used());
        if (d.atFirstRead) {
            // Attached, and refused when the page is first read: its orders go, record order.
            ASSERT_TRUE(t.setIndex("CAVEIMAG")) << t.errorMessage();
            bool refused = false;
            for (int o = t.orderCount(); o >= 1 && !refused && t.setOrder(o); --o) {
                try {
                    walk(t);
                } catch (const xb::Error&) {
                    refused = true;
                }
            }
            EXPECT_TRUE(refused) << d.what;
        } else {
            EXPECT_FALSE(t.setIndex("CAVEIMAG")) << d.what;
        }
        EXPECT_NE(t.errorMessage().find("CAVEIMAG.CDX"), std::string::npos) << d.what << ": " << t.errorMessage();
        EXPECT_EQ(t.orderCount(), 0) << d.what;
        EXPECT_FALSE(t.setOrder(1));
        EXPECT_EQ(walk(t).size(), 300u) << d.what;
    }
    writeFile(file("CAVEIMAG.CDX"), good);
    Table t("CAVEIMAG");
    EXPECT_TRUE(t.setIndex("CAVEIMAG")) << t.errorMessage();
}

}  // namespace
