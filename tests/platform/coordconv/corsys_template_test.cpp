// The template rows of the coordinate-system table fit its fields and name systems the
// converter knows; every system of ConvCoord.txt is offered by at least one row.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "coordconv/catalog.h"
#include "helpers.h"

namespace {

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Characters of a UTF-8 text as Windows-1252 would store them; -1 when one has no single byte
// there (the Latin-1 range is enough for these descriptions).
int cp1252Length(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) != 0xC0 || i + 1 >= s.size()) return -1;
        const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        if (cp < 0xA0 || cp > 0xFF) return -1;
        i += 2;
    }
    return n;
}

}  // namespace

TEST(CorsysTemplate, RowsFitTheTableAndNameKnownSystems) {
    const coordconv::Catalog cat = coordconv::Catalog::parse(coordconv_test::readAll(coordconv_test::shippedFile()));
    ASSERT_TRUE(cat.errors().empty());
    std::istringstream in(coordconv_test::readAll(std::string(KV_SOURCE_DIR) + "/data/corsys_template.txt"));
    std::set<std::string> codes;
    std::set<std::pair<std::string, int>> offered;  // (upper-case converter code, zone)
    int lineNo = 0, rows = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        SCOPED_TRACE("line " + std::to_string(lineNo) + ": " + line);
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string part; std::getline(ls, part, '|');) f.push_back(trim(part));
        ASSERT_EQ(f.size(), 6u);
        ++rows;
        const std::string& code = f[0];
        EXPECT_FALSE(code.empty());
        EXPECT_LE(code.size(), 15u);
        std::string upper;
        EXPECT_TRUE(coordconv::normaliseCode(code, upper) && upper == code) << "upper-case code";
        EXPECT_TRUE(codes.insert(code).second) << "duplicate code";
        for (int i : {1, 2}) {
            const int len = cp1252Length(f[i]);
            EXPECT_GE(len, 1) << "description not empty and in Windows-1252";
            EXPECT_LE(len, 45);
        }
        EXPECT_TRUE(f[3] == "T" || f[3] == "F");
        EXPECT_LE(f[4].size(), 15u);
        std::size_t used = 0;
        const int zone = std::stoi(f[5], &used);
        EXPECT_EQ(used, f[5].size());
        EXPECT_TRUE(zone >= 0 && zone <= 999);
        const coordconv::SystemEntry* e = cat.find(f[4], zone);
        ASSERT_NE(e, nullptr) << "converter code and zone must be in ConvCoord.txt";
        EXPECT_EQ(e->zone == coordconv::kNoZone, zone == 0) << "a zone exactly for zoned systems";
        coordconv::normaliseCode(e->code, upper);
        offered.insert({upper, e->zone});
    }
    EXPECT_GT(rows, 300);
    for (const auto& e : cat.entries()) {
        std::string upper;
        coordconv::normaliseCode(e.code, upper);
        EXPECT_TRUE(offered.count({upper, e.zone})) << e.code << " zone " << e.zone << " has no template row";
    }
}

// Caves hold X and Y in kilometres (degrees for a geographic system), and every caller hands the
// converter a thousand times that: no shipped system may read them as metres.
TEST(ShippedConverterFile, EverySystemTakesKilometresOrDegrees) {
    const coordconv::Catalog cat = coordconv::Catalog::parse(coordconv_test::readAll(coordconv_test::shippedFile()));
    ASSERT_TRUE(cat.errors().empty());
    for (const auto& e : cat.entries()) {
        EXPECT_NE(e.unit, coordconv::Unit::Metre) << e.code << " zone " << e.zone;
        if (e.unit == coordconv::Unit::Degree) {
            EXPECT_EQ(e.definition, "EPSG:4326") << e.code;
        }
    }
}
