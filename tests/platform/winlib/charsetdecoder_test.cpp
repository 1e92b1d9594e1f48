// Bytes of another code page read as UTF-8 through the C library: single- and double-byte pages, a
// byte the page does not define, a character cut off by a field's end, a text longer than the
// converter's buffer, and a page the library does not know.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "winlib/charsetdecoder.h"

namespace {

TEST(CharsetDecoder, ReadsEachPageAsUtf8) {
    struct Case {
        const char* charset;
        std::string bytes;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"CP437", "Gouffre \x82t\x82", "Gouffre \xC3\xA9t\xC3\xA9"},
        {"CP850", "\x80\xE7", "\xC3\x87\xC3\xBE"},
        {"CP1251", "\xCF\xE5\xF9\x88", "\xD0\x9F\xD0\xB5\xD1\x89\xE2\x82\xAC"},
        {"CP1251", "a\x98", std::nullopt},  // undefined in that page
        {"CP932", "\x83\x65", "\xE3\x83\x86"},
        {"CP932", "a\x83", "a"},  // a lead byte cut off by the field's end
        {"CP437", "", ""},
        {"CP437", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.bytes);
        winlib::CharsetDecoder d(c.charset);
        ASSERT_TRUE(d.valid());
        EXPECT_EQ(d.toUtf8(c.bytes), c.utf8);
        // The decoder starts afresh after a failure or a cut-off character.
        EXPECT_EQ(d.toUtf8("plain"), "plain");
    }
}

TEST(CharsetDecoder, ALongTextIsReadWhole) {
    winlib::CharsetDecoder d("CP437");
    std::string bytes, expected;
    for (int i = 0; i < 20000; ++i) {
        bytes += "\x82\x9C";  // two bytes of UTF-8 each: 80,000, many times the buffer
        expected += "\xC3\xA9\xC2\xA3";
    }
    EXPECT_EQ(d.toUtf8(bytes), expected);
}

TEST(CharsetDecoder, APageTheLibraryLacksIsNotValid) {
    winlib::CharsetDecoder d("KAMENICKY-895");
    EXPECT_FALSE(d.valid());
    EXPECT_EQ(d.toUtf8("a"), std::nullopt);
}

}  // namespace
