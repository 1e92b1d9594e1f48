// Character fields wider than 255, as older tables have them: the width's high byte in the
// decimals byte of the field descriptor. They are read, indexed, written and packed; new tables
// still get widths of 1 to 254 only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "table_fixture.h"
#include "xbase/dbf.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace {

using xbtest::TableTest;

// A table as an older version wrote it: IMINTKEY N 9, IMPATH C 256 (low byte 0, high byte 1),
// IMNAME C 20; records 1 and 3 live, record 2 marked deleted.
struct Row {
    bool deleted;
    int key;
    std::string path, name;
};

// The prefix has 10 characters and c fills up to n: pathOf('a', 255) is the prefix and 245
// letters. An n below 10 returns the prefix uncut.
std::string pathOf(char c, std::size_t n) {
    std::string s = "C:\\PHOTOS\\";
    while (s.size() < n) s += c;
    return s;
}

const std::vector<Row> kRows = {
    {false, 7, pathOf('a', 255) + "Z", "first"},  // the 256th character is the last one
    {true, 8, "D:\\GONE\\", "deleted"},
    {false, 9, "..\\IMAGES\\", "third"},
};

// One 32 byte field descriptor: name from byte 0, type at 11, width at 16 and decimals at 17. The
// zero fill ends the name, which must stay within 10 characters to leave its end and the type byte
// alone. For IMPATH, low 0 and high 1 make 0 + 1 * 256 = 256.
std::string field(const char* name, char type, uint8_t low, uint8_t high) {
    std::string d(32, '\0');
    std::copy(name, name + std::strlen(name), d.begin());
    d[11] = type;
    d[16] = static_cast<char>(low);
    d[17] = static_cast<char>(high);
    return d;
}

// Longer text is returned uncut and would shift the fields after it, so values must fit their
// width.
std::string padded(std::string s, std::size_t n, bool right = false) {
    if (s.size() < n) s = right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
    return s;
}

std::string wideTable(const std::vector<Row>& rows) {
    const std::string fields = field("IMINTKEY", 'N', 9, 0) + field("IMPATH", 'C', 0, 1) + field("IMNAME", 'C', 20, 0);
    // Three descriptors of 32 bytes and the end mark give a header of 129 bytes. The record is 286
    // bytes with its deletion flag, 0x11E, so it is stored as 0x1E and 0x01.
    const uint16_t headerLength = 32 + 96 + 1, recordLength = 1 + 9 + 256 + 20;
    std::string h(32, '\0');
    h[0] = 0x03;
    h[1] = 99;
    h[2] = 5;
    h[3] = 17;
    // Only the low byte of the record count is set, which is enough for up to 255 rows.
    h[4] = static_cast<char>(rows.size());
    h[8] = static_cast<char>(headerLength & 0xFF);
    h[9] = static_cast<char>(headerLength >> 8);
    h[10] = static_cast<char>(recordLength & 0xFF);
    h[11] = static_cast<char>(recordLength >> 8);
    std::string out = h + fields + "\r";
    for (const Row& r : rows)
        out += std::string(1, r.deleted ? '*' : ' ') + padded(std::to_string(r.key), 9, true) + padded(r.path, 256) +
               padded(r.name, 20);
    return out + "\x1A";
}

// The canonical lines of the peer dumps: live records, then deleted ones, backslashes doubled.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

std::string canonical(const std::vector<Row>& rows) {
    std::string out;
    // Two passes put the deleted rows last: kRows comes out as keys 7, 9, 8.
    for (bool want : {false, true})
        for (const Row& r : rows)
            if (r.deleted == want)
                out += std::string(r.deleted ? "*" : " ") + "\t" + std::to_string(r.key) + "\t" + esc(r.path) + "\t" +
                       r.name + "\n";
    return out;
}

std::string dbfread(const std::string& table) {
    // The script prints the table in the form canonical() builds. A failed run is only noted, and
    // the output is still returned for the caller to compare.
    xbtest::CommandResult r = xbtest::run(
        "/usr/bin/python3 " KV_SOURCE_DIR "/tests/platform/xbase/peers/dump_dbfread.py " + xbtest::shellQuote(table));
    EXPECT_EQ(r.status, 0) << "python3-dbfread must read " << table;
    return r.out;
}

class WideChar : public TableTest {
protected:
    // The file is written anew for each test, so packing it in one leaves the others unaffected.
    void SetUp() override { xbtest::writeFile(file("OLDIMAG.DBF"), wideTable(kRows)); }
};

TEST_F(WideChar, WidthPast255IsReadAsThePeerReadsIt) {
    xb::Table t("OLDIMAG", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    ASSERT_EQ(t.fieldWidth(t.fieldPos("IMPATH")), 256);
    // The byte at the decimals position is 1 here, but it has been used up as part of the width.
    EXPECT_EQ(t.fieldDecimals(t.fieldPos("IMPATH")), 0);
    // 1 + 9 + 256 + 20. With the low byte alone the path would have width 0 and the fields would
    // add up to 30.
    EXPECT_EQ(t.layout().recordLength(), 286u);
    std::string mine;
    // The second pass finds record 2 only while deleted records are not hidden.
    for (bool want : {false, true})
        for (t.goTop(); !t.eof(); t.skip())
            if (t.deleted() == want)
                mine += std::string(want ? "*" : " ") + "\t" + t.getText("IMINTKEY") + "\t" + esc(t.getText("IMPATH")) +
                        "\t" + t.getText("IMNAME") + "\n";
    EXPECT_EQ(mine, canonical(kRows));
    EXPECT_EQ(dbfread(file("OLDIMAG.DBF")), canonical(kRows));
    t.goTo(1);
    EXPECT_EQ(t.getString("IMPATH").size(), 256u);
    EXPECT_EQ(t.getString("IMPATH").back(), 'Z');
    EXPECT_EQ(t.getString("IMNAME"), padded("first", 20)) << "the field after the wide one sits at its offset";
}

TEST_F(WideChar, WideTableIsIndexedWrittenAndPacked) {
    {
        xb::Table t("OLDIMAG", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        t.createTags("OLDIMAG.CDX",
                     {{"X1", "IMINTKEY", "!DELETED()"}, {"X3", " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", "!DELETED()"}});
        ASSERT_TRUE(t.setOrder("X3"));
        // The searched text is only the beginning of the key, whose path has one more backslash,
        // so this relies on a partial match.
        ASSERT_TRUE(t.seek(xb::Value::character("..\\IMAGES")));
        EXPECT_EQ(t.recno(), 3u);
        // A write cuts at the field's own width, and leaves the neighbours alone.
        t.putString("IMPATH", pathOf('b', 300));
        t.commit();
        t.goTo(3);
        EXPECT_EQ(t.getString("IMPATH"), pathOf('b', 256));
        EXPECT_EQ(t.getText("IMNAME"), "third");
        // Record 2 is dropped and record 3 takes its number, so the tags must hold the new numbers
        // for the index check to pass.
        t.pack();
        EXPECT_EQ(t.recCount(), 2u);
        EXPECT_TRUE(t.checkIndexes().empty());
    }
    std::vector<Row> expected = {kRows[0], kRows[2]};
    expected[1].path = pathOf('b', 256);
    // The handle was closed by the block above, so the peer reads the finished file.
    EXPECT_EQ(dbfread(file("OLDIMAG.DBF")), canonical(expected));
    const std::string bytes = xbtest::readFile(file("OLDIMAG.DBF"));
    // IMPATH is the second field: 32 bytes of file header and 32 of the first descriptor come
    // before its own, which puts the two width bytes at 80 and 81.
    EXPECT_EQ(uint8_t(bytes[32 + 32 + 16]), 0u) << "the descriptor keeps its stored form";
    EXPECT_EQ(uint8_t(bytes[32 + 32 + 17]), 1u);
}

TEST_F(WideChar, OnlyCharacterFieldsTakeTheHighByteAndNewTablesStayNarrow) {
    struct Case {
        const char* what;
        std::vector<xb::FieldDesc> fields;
        bool created;
    };
    const Case cases[] = {
        {"254 wide", {{"IMPATH", 'C', 254, 0, 0}}, true},
        {"255 wide", {{"IMPATH", 'C', 255, 0, 0}}, false},
        {"256 wide", {{"IMPATH", 'C', 256, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        bool made = true;
        try {
            xb::Table::create(file("NEW.DBF"), c.fields);
        } catch (const xb::Error&) {
            made = false;
        }
        EXPECT_EQ(made, c.created) << c.what;
    }
    // A numeric field's decimals byte stays its decimals.
    std::string h = wideTable({});
    // This is the decimals byte of IMINTKEY. Taken as a high byte it would make the width 2 * 256
    // + 9 = 521.
    h[32 + 17] = 2;
    xbtest::writeFile(file("NUMDEC.DBF"), h);
    xb::Table t("NUMDEC", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_EQ(t.fieldWidth(1), 9);
    EXPECT_EQ(t.fieldDecimals(1), 2);
    // A character field of width 0 in both bytes is still refused.
    std::string zero = wideTable({});
    zero[32 + 32 + 17] = 0;
    // The record length is lowered to match, 30 bytes without the path, so the zero width is the
    // only thing wrong with the header.
    zero[10] = static_cast<char>((1 + 9 + 20) & 0xFF);
    zero[11] = 0;
    xbtest::writeFile(file("ZERO.DBF"), zero);
    xb::Table z("ZERO", {xb::OpenMode::Shared, true});
    // A table that cannot be opened does not throw from the constructor; used() is false and the
    // message gives the reason.
    EXPECT_FALSE(z.used());
    EXPECT_NE(z.errorMessage().find("width 0"), std::string::npos) << z.errorMessage();
}

}  // namespace
