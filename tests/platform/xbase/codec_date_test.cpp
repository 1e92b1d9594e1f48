/*
 * Checks the byte codec, the case mapping and the date conversions against literal expected
 * values. The date tests meet in a Julian day number, where 0 stands for the empty date. Ctod
 * depends on the order and epoch in the shared settings, so its test changes them through guards
 * tied to a scope, and the last check there proves that leaving the inner scope brings the earlier
 * order back.
 */
#include <gtest/gtest.h>

#include "xbase/codec.h"
#include "xbase/date.h"
#include "xbase/settings.h"

namespace {

TEST(Codec, RoundTripsEveryDefinedByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Starts true so that the check below proves the call itself clears the flag.
    bool lossy = true;
    EXPECT_EQ(xb::utf8ToCp1252(xb::cp1252ToUtf8(all), &lossy), all);
    EXPECT_FALSE(lossy);
}

TEST(Codec, MapsSpecialCharactersAndMarksLoss) {
    EXPECT_EQ(xb::utf8ToCp1252("\xE2\x82\xAC \xC5\x93 \xC3\xA9"), "\x80 \x9C \xE9");  // euro, oe, e-acute
    bool lossy = false;
    EXPECT_EQ(xb::utf8ToCp1252("a\xE4\xB8\xAD"
                               "b",
                               &lossy),
              "a?b");  // CJK has no form
    EXPECT_TRUE(lossy);
    EXPECT_EQ(xb::utf8ToCp1252("\xC3", &lossy), "?");  // cut sequence
}

TEST(Codec, UpperTableIsFixed) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"grotte", "GROTTE"},     {"\xE9\xE0\xF6\xFE", "\xC9\xC0\xD6\xDE"},
                 {"\xF7", "\xF7"},         {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},
                 {"\xDF\xB5", "\xDF\xB5"}, {"123 -_", "123 -_"}};
    for (const auto& c : cases) {
        EXPECT_EQ(xb::upper(c.in), c.out) << c.in;
        // Lowering both sides also covers bytes without a case pair: \xF7 has to come out the same
        // from either column.
        EXPECT_EQ(xb::lower(c.out), xb::lower(c.in)) << c.in;
    }
}

TEST(Dates, DtosAndJulianDays) {
    EXPECT_EQ(xb::julianFromYmd(2000, 1, 1), 2451545);
    EXPECT_EQ(xb::dtos(xb::julianFromYmd(2024, 2, 29)), "20240229");
    // 2023 has no 29 February, and an impossible date gives the same 0 as an empty one. parseDtos
    // does tell them apart: blanks give 0, malformed text gives no value.
    EXPECT_EQ(xb::julianFromYmd(2023, 2, 29), 0);
    EXPECT_EQ(xb::dtos(0), "        ");
    EXPECT_EQ(xb::parseDtos("        "), 0);
    EXPECT_FALSE(xb::parseDtos("2024AB01").has_value());
    EXPECT_FALSE(xb::parseDtos("20241301").has_value());
}

TEST(Dates, CtodFollowsOrderAndEpoch) {
    auto& st = xb::settings();
    xb::SettingGuard<xb::DateOrder> order(st.dateOrder, xb::DateOrder::DMY);
    xb::SettingGuard<int> epoch(st.epoch, 1976);
    EXPECT_EQ(xb::dtos(xb::ctod("17/02/2015")), "20150217");
    // With epoch 1976 two-digit years cover 1976 to 2075, so 75 lands in 2075 and 76 in 1976.
    EXPECT_EQ(xb::dtos(xb::ctod("17/02/75")), "20750217");
    EXPECT_EQ(xb::dtos(xb::ctod("17/02/76")), "19760217");
    EXPECT_EQ(xb::ctod("          "), 0);
    EXPECT_EQ(xb::ctod("31/02/2015"), 0);
    EXPECT_EQ(xb::dtoc(xb::julianFromYmd(2015, 2, 17)), "17/02/2015");
    {
        xb::SettingGuard<xb::DateOrder> mdy(st.dateOrder, xb::DateOrder::MDY);
        EXPECT_EQ(xb::dtos(xb::ctod("02/17/2015")), "20150217");
    }
    EXPECT_EQ(st.dateOrder, xb::DateOrder::DMY);
}

}  // namespace
