// Table creation and the byte formats of headers and fields.
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "structures.h"
#include "table_fixture.h"
#include "xbase/dbf.h"

namespace {

using xbtest::TableTest;

// Checks table creation against the bytes on disk, then the functions that turn numbers, memo
// pointers and logicals into field text and back. The fixture tests create a table, read its file
// raw or reopen it through a handle, and compare the result with the field list that went in. The
// encoding tests touch no files and run literal inputs against expected results.
class DbfFormat : public TableTest {};

TEST_F(DbfFormat, CreatesEveryStructureWithTheExactHeader) {
    for (const auto& s : xbtest::allStructures()) {
        SCOPED_TRACE(s.name);
        xb::Table::create(s.name, s.fields);
        std::string b = xbtest::readFile(file(s.name + ".DBF"));
        bool memo = s.name == "CAVEMAIN";
        std::size_t n = s.fields.size();
        // 32 bytes of file header, 32 per field and one closing byte: two fields give 97. A new
        // table has no records, so only the end mark follows.
        std::size_t hlen = 32 + 32 * n + 1;
        ASSERT_EQ(b.size(), hlen + 1);
        EXPECT_EQ(uint8_t(b[0]), memo ? 0xF5 : 0x03);
        EXPECT_GE(uint8_t(b[1]), 120);  // years since 1900
        EXPECT_EQ(xbtest::le32At(b, 4), 0u);
        EXPECT_EQ(xbtest::le16At(b, 8), hlen);
        EXPECT_EQ(xbtest::le16At(b, 10), s.recordLength);
        EXPECT_EQ(uint8_t(b[28]), 0);
        EXPECT_EQ(uint8_t(b[29]), 0x03);
        // Starts at 1 because the first byte of a record is its deletion flag; the first field
        // begins right after it.
        uint32_t offset = 1;
        for (std::size_t i = 0; i < n; ++i) {
            const char* d = b.data() + 32 + 32 * i;
            std::string upper = s.fields[i].name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(std::string(d, upper.size()), upper);
            // The name area is 11 bytes, so even a name of ten characters keeps its closing zero
            // ahead of the type at byte 11.
            EXPECT_EQ(d[upper.size()], '\0');
            EXPECT_EQ(d[11], s.fields[i].type);
            EXPECT_EQ(xbtest::le32At(b, 32 + 32 * i + 12), offset);
            uint8_t width = uint8_t(d[16]);
            EXPECT_EQ(width, s.fields[i].width);
            EXPECT_EQ(uint8_t(d[17]), s.fields[i].decimals);
            offset += width;
        }
        // After the last field the running offset is 1 plus all widths, which must equal the
        // record length in the header.
        EXPECT_EQ(offset, s.recordLength);
        EXPECT_EQ(b[hlen - 1], 0x0D);
        EXPECT_EQ(b[hlen], 0x1A);
        EXPECT_EQ(std::filesystem::exists(file(s.name + ".FPT")), memo);

        xb::Table t(s.name);
        ASSERT_TRUE(t.used()) << t.errorMessage();
        EXPECT_EQ(t.recCount(), 0u);
        EXPECT_TRUE(t.eof());
        EXPECT_EQ(t.layout().recordLength(), s.recordLength);
        ASSERT_EQ(t.fieldCount(), n);
        // Positions count from 1, so the last field's position equals the field count and 0 is
        // free to mean "no such field".
        EXPECT_EQ(t.fieldPos(s.fields[n - 1].name), n);
        EXPECT_EQ(t.fieldPos("NOSUCHFLD"), 0u);
    }
}

TEST_F(DbfFormat, NewMemoFileHasBlockSize33AndFirstFreeBlock16) {
    xb::Table::create("CAVEMAIN", xbtest::caveMainFields());
    std::string m = xbtest::readFile(file("CAVEMAIN.FPT"));
    // 512 bytes of header do not fill whole 33-byte blocks: 15 blocks give 495, so 16 are taken,
    // 528 bytes. Block 16 is therefore the first one free for a memo.
    ASSERT_EQ(m.size(), 16u * 33u);  // header padded to whole blocks
    EXPECT_EQ(xbtest::be32At(m, 0), 16u);
    EXPECT_EQ(uint8_t(m[4]), 0);
    EXPECT_EQ(uint8_t(m[5]), 0);
    // The memo file stores its numbers high byte first, unlike the table header, which is read low
    // byte first above.
    EXPECT_EQ(uint8_t(m[6]) << 8 | uint8_t(m[7]), 33);
}

TEST_F(DbfFormat, StructureQueries) {
    // Names and the type letter come in mixed case and must read back in upper case. The date,
    // logical and memo fields state no width here, yet must end up with 8, 1 and 10.
    xb::Table::create("Q", {xbtest::F("name", 'C', 50), xbtest::F("Amount", 'n', 12, 4), xbtest::F("When", 'D'),
                            xbtest::F("ok", 'L'), xbtest::F("TEXT", 'M')});
    xb::Table t("q");
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_EQ(t.fieldName(1), "NAME");
    EXPECT_EQ(t.fieldPos("amount"), 2u);
    EXPECT_EQ(t.fieldType(2), 'N');
    EXPECT_EQ(t.fieldWidth(2), 12);
    EXPECT_EQ(t.fieldDecimals(2), 4);
    EXPECT_EQ(t.fieldWidth(3), 8);
    EXPECT_EQ(t.fieldWidth(4), 1);
    EXPECT_EQ(t.fieldWidth(5), 10);
    // Five fields exist, so 6 is out of range. Asking by number throws, while asking for an
    // unknown name returns 0.
    EXPECT_THROW(t.fieldName(6), xb::Error);
}

TEST_F(DbfFormat, CreatingOverAnExistingTableLeavesAnEmptyTableOfTheNewStructure) {
    xb::Table::create("OLD", {xbtest::F("A", 'C', 5), xbtest::F("M", 'M')});
    {
        // The inner block ends this handle, and with it its hold on the files, before the table is
        // created anew.
        xb::Table t("OLD");
        ASSERT_TRUE(t.append());
        t.putString("A", "x");
        t.putString("M", "memo");
        t.commit();
    }
    xb::Table::create("old.dbf", {xbtest::F("B", 'N', 4)});  // other case: the same file
    EXPECT_FALSE(std::filesystem::exists(file("old.dbf")));
    // The new structure has no memo field, so the old memo file must go too; otherwise it would
    // stay beside a table that does not use it.
    EXPECT_FALSE(std::filesystem::exists(file("OLD.FPT")));
    xb::Table t("OLD");
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_EQ(t.recCount(), 0u);
    EXPECT_EQ(t.fieldCount(), 1u);
    EXPECT_EQ(t.fieldName(1), "B");
    EXPECT_FALSE(t.hasMemo());
}

TEST_F(DbfFormat, CreateRefusesBadFieldLists) {
    using xbtest::F;
    // Several cases sit just past a limit: the long name has 11 characters where 10 fit, and N4
    // with 3 decimals lacks the fifth place for a digit, the point and three decimals. The
    // duplicate differs only in case, since names are compared without it.
    struct Case {
        const char* why;
        std::vector<xb::FieldDesc> fields;
    } cases[] = {
        {"no fields", {}},
        {"empty name", {F("", 'C', 5)}},
        {"name too long", {F("ABCDEFGHIJK", 'C', 5)}},
        {"digit first", {F("1A", 'C', 5)}},
        {"blank in name", {F("A B", 'C', 5)}},
        {"duplicate", {F("A", 'C', 5), F("a", 'N', 3)}},
        {"unknown type", {F("A", 'X', 5)}},
        {"character width 0", {F("A", 'C', 0)}},
        {"character width 255", {F("A", 'C', 255)}},
        {"numeric width 21", {F("A", 'N', 21)}},
        {"decimals leave no room", {F("A", 'N', 4, 3)}},
        {"date of width 9", {F("A", 'D', 9)}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(xb::Table::create("BAD", c.fields), xb::Error) << c.why;
        // A refused list must leave no table file behind. The cases share one folder and one name,
        // so a leftover would also fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(file("BAD.DBF"))) << c.why;
    }
}

// Rounding follows the decimal value as written, not the binary one: 2.675 is stored slightly
// below itself, yet must give 2.68. The width is checked after rounding, so 999.995 becomes
// 1000.00, seven characters, and is refused in six, while 99.96 becomes 100.0 and just fits in
// five.
TEST(DbfEncoding, NumbersRoundHalfAwayFromZeroAndRefuseOverflow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int width, dec;
        // No value means the number cannot be written in that width, as with NaN or a minus sign
        // that needs a tenth place. A negative that rounds to zero loses its sign: -0.004 gives
        // 0.00.
        std::optional<std::string> out;
    } cases[] = {
        {2.675, 6, 2, "  2.68"},
        {1.005, 5, 2, " 1.01"},
        {-1.005, 5, 2, "-1.01"},
        {2.5, 3, 0, "  3"},
        {-2.5, 4, 0, "  -3"},
        {0.125, 5, 2, " 0.13"},
        {-0.004, 5, 2, " 0.00"},
        {999.995, 6, 2, std::nullopt},
        {999.994, 6, 2, "999.99"},
        {123456789, 9, 0, "123456789"},
        {1234567890, 9, 0, std::nullopt},
        {-12345678, 9, 0, "-12345678"},
        {-123456789, 9, 0, std::nullopt},
        {9999.12345, 12, 4, "   9999.1235"},
        {0, 7, 1, "    0.0"},
        {-45.25, 9, 4, " -45.2500"},
        {1e25, 20, 0, std::nullopt},
        {nan, 9, 0, std::nullopt},
        {0.5, 1, 0, "1"},
        {99.96, 5, 1, "100.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xb::formatNumber(c.v, c.width, c.dec), c.out) << c.v << " N" << c.width << "." << c.dec;
}

// Blank fields and fields full of asterisks read as 0 instead of failing, and an exponent is
// accepted, so " 1e3" is 1000.
TEST(DbfEncoding, ReadsNumbersTolerantly) {
    struct Case {
        const char* raw;
        double v;
    } cases[] = {{"   12.50", 12.5},   {"        ", 0},
                 {"  -3", -3},         {"*****", 0},
                 {" 1e3", 1000},       {"   9999.1235", 9999.1235},
                 {"-0.0001", -0.0001}, {"123456789012345678", 123456789012345678.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(xb::decodeNumber(c.raw), c.v) << c.raw;
}

TEST(DbfEncoding, MemoPointersAndLogicals) {
    // Exactly the ten bytes of a memo field, with no room for a closing zero, so the strings below
    // are built with an explicit length.
    char p[10];
    xb::encodeMemoPointer(p, 16);
    EXPECT_EQ(std::string(p, 10), "        16");
    // Block 0 means "no memo" and is written as blanks, not as a digit.
    xb::encodeMemoPointer(p, 0);
    EXPECT_EQ(std::string(p, 10), "          ");
    EXPECT_EQ(xb::decodeMemoPointer("        16"), 16u);
    EXPECT_EQ(xb::decodeMemoPointer("          "), 0u);
    EXPECT_EQ(xb::decodeMemoPointer(std::string(10, '\0')), 0u);
    // Damaged text gives no value, which callers can tell from 0, "no memo". 9999999999 is all
    // digits but exceeds 4294967295, the largest 32-bit number.
    EXPECT_FALSE(xb::decodeMemoPointer("   12x    ").has_value());
    EXPECT_FALSE(xb::decodeMemoPointer("9999999999").has_value());
    for (char c : std::string("TtYy")) EXPECT_TRUE(xb::decodeLogical(c)) << c;
    // Blank and question mark, the forms of a logical never filled in, count as false.
    for (char c : std::string("FfNn ?")) EXPECT_FALSE(xb::decodeLogical(c)) << c;
}

TEST_F(DbfFormat, DecimalSeparatorNeverReachesTheFile) {
    xb::SettingGuard<char> sep(xb::settings().decimalSeparator, ',');
    xb::Table::create("N", {xbtest::F("V", 'N', 8, 2)});
    xb::Table t("N");
    ASSERT_TRUE(t.append());
    t.putNumber("V", 12.5);
    // The stored text keeps the point although the setting asks for a comma; otherwise the file
    // would depend on the user's settings.
    EXPECT_EQ(t.getRaw("V"), "   12.50");
    t.putText("V", "-3.25");
    EXPECT_DOUBLE_EQ(t.getNumber("V"), -3.25);
    // Text put into a numeric field must use the point as well; a comma is refused even while it
    // is the chosen separator.
    EXPECT_THROW(t.putText("V", "3,25"), xb::Error);
}

}  // namespace
