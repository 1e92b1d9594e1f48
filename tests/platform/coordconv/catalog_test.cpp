/*
 * Parses small coordinate-system tables held in memory and checks the two things a parse leaves
 * behind: entries, looked up again by code and zone, and errors, one per rejected line.
 * Well-formed lines come first, then bad lines set between good ones, then raw bytes and empty
 * text. Definitions are compared as plain text once their zone placeholder has been filled in.
 */
#include <gtest/gtest.h>

#include "coordconv/catalog.h"

using coordconv::Catalog;
using coordconv::kNoZone;
using coordconv::Unit;

TEST(Catalog, ExpandsZoneRangesAndFindsCodesInAnyCase) {
    const Catalog cat = Catalog::parse(
        "\xEF\xBB\xBF# comment\r\n"
        "\r\n"
        "WGS84  -  deg  EPSG:4326\r\n"
        "  utm_n\t1-3\tm\tEPSG:326{ZONE2}   \n"
        "UTM_N  10 m EPSG:326{ZONE2}\n"
        "GK     4-5 km +proj=tmerc +lon_0={ZONE} +type=crs\n"
        "JSON   -  m  {\"type\": \"ProjectedCRS\"}");
    EXPECT_TRUE(cat.errors().empty());
    // WGS84 gives one entry, utm_n 1-3 three, UTM_N 10 one, GK 4-5 two and JSON one, so a range is
    // stored as an entry per zone.
    ASSERT_EQ(cat.entries().size(), 1u + 3 + 1 + 2 + 1);

    const auto* w = cat.find("wgs84", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->zone, kNoZone);
    EXPECT_EQ(w->unit, Unit::Degree);
    EXPECT_EQ(w->line, 3);
    EXPECT_EQ(cat.find("WGS84", 17), w) << "a code without zones ignores the zone";

    const auto* u2 = cat.find("UTM_N", 2);
    ASSERT_NE(u2, nullptr);
    // {ZONE2} pads the zone to two digits, so zone 2 gives 32602, while {ZONE} in GK below writes
    // a bare 5.
    EXPECT_EQ(u2->definition, "EPSG:32602");
    // The entry keeps the spelling of its own line although the search ignores case.
    EXPECT_EQ(u2->code, "utm_n");
    ASSERT_NE(cat.find("Utm_N", 10), nullptr);
    EXPECT_EQ(cat.find("UTM_N", 10)->definition, "EPSG:32610");
    EXPECT_EQ(cat.find("UTM_N", 0), nullptr) << "a zoned code needs one of its zones";
    EXPECT_EQ(cat.find("UTM_N", 4), nullptr);

    const auto* gk = cat.find("GK", 5);
    ASSERT_NE(gk, nullptr);
    EXPECT_EQ(gk->unit, Unit::Kilometre);
    EXPECT_EQ(gk->definition, "+proj=tmerc +lon_0=5 +type=crs");
    EXPECT_EQ(cat.find("JSON", 0)->definition, "{\"type\": \"ProjectedCRS\"}") << "other braces stay as written";

    EXPECT_EQ(cat.find(" wgs84\t", 0), w);
    EXPECT_EQ(cat.find("NOPE", 0), nullptr);
    EXPECT_EQ(cat.find("", 0), nullptr);
    EXPECT_EQ(cat.find("A CODE WITH BLANKS", 0), nullptr);
}

TEST(Catalog, ReportsEachMalformedLineAndKeepsTheOthers) {
    struct Case {
        std::string line;
        std::string reasonPart;
    };
    // Each case must yield exactly one error. The CTRL text is split because \x would take the
    // digits 4326 into the escape; the NUL text needs its length, 17 + 1 + 4 = 22, or it would end
    // at the zero byte.
    const std::vector<Case> cases = {
        {"ONLYCODE", "four fields"},
        {"CODE - m", "four fields"},
        {"THIS_CODE_IS_TOO_LONG - m EPSG:4326", "1 to 15"},
        {"BAD/CODE - m EPSG:4326", "1 to 15"},
        {"Z0 0 m EPSG:4326", "zones"},
        {"Z1000 1000 m EPSG:4326", "zones"},
        {"ZREV 9-3 m EPSG:4326", "zones"},
        {"ZTXT a-b m EPSG:4326", "zones"},
        {"ZNEG -5 m EPSG:4326", "zones"},
        {"UNIT - ft EPSG:4326", "unit"},
        {"PLAIN - m EPSG:326{ZONE}", "{ZONE}"},
        {"OK - m EPSG:2154", "already defined on line"},  // second definition of OK
        {"R 5 m EPSG:32605", "zone 5 of R already defined"},
        {"OK 3 m EPSG:2154", "already defined"},
        {std::string("CTRL - m EPSG:\x01"
                     "4326"),
         "control character"},
        {std::string("NUL - m EPSG:4326\0tail", 22), "control character"},
        {"LONG - m EPSG:" + std::string(5000, '9'), "longer than"},
    };
    std::string text = "OK - m EPSG:2154\nR 1-9 m EPSG:326{ZONE2}\n";
    for (const auto& c : cases) text += c.line + "\n";
    text += "LAST - deg EPSG:4326";  // no final line break

    const Catalog cat = Catalog::parse(text);
    ASSERT_EQ(cat.errors().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line.substr(0, 40));
        EXPECT_EQ(cat.errors()[i].line, static_cast<int>(i + 3));
        EXPECT_NE(cat.errors()[i].reason.find(cases[i].reasonPart), std::string::npos) << cat.errors()[i].reason;
    }
    // OK gives one entry, R nine and LAST one; the refused lines add none.
    EXPECT_EQ(cat.entries().size(), 1u + 9 + 1);
    EXPECT_EQ(cat.find("OK", 0)->line, 1) << "the first definition stays";
    EXPECT_EQ(cat.find("R", 5)->definition, "EPSG:32605");
    EXPECT_NE(cat.find("LAST", 0), nullptr);
    EXPECT_EQ(cat.find("UNIT", 0), nullptr);
}

TEST(Catalog, SurvivesArbitraryBytes) {
    std::string junk;
    // 7919 is odd, so each run of 256 steps yields every byte value once, zero bytes and line
    // breaks included.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    const Catalog cat = Catalog::parse(junk);
    EXPECT_FALSE(cat.errors().empty());
    EXPECT_TRUE(Catalog::parse("").entries().empty());
    EXPECT_TRUE(Catalog::parse("\n\n# only comments\n").errors().empty());
}
