// Independent readers and writers agree with the engine: python3-dbfread, Perl XBase and pgdbf read
// the engine's tables identically, ogrinfo sees the same field types and widths, and a table
// written by python3-dbf reads identically here. A peer that is missing fails the test.
#include "table_fixture.h"
#include "xbase/codec.h"
#include "xbase/dbf.h"

namespace {

const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

using xb::escapeText;

// A newline ends a line rather than separating two, so "a\n\nb\n" gives "a", "" and "b" with no
// empty entry after the last newline. Empty input gives no lines.
std::vector<std::string> splitLines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t e = s.find('\n', start);
        if (e == std::string::npos) e = s.size();
        out.push_back(s.substr(start, e - start));
        start = e + 1;
    }
    return out;
}

// Awkward values, Windows-1252 bytes. (Perl XBase trims any white space at the end of a character
// field, so no value is cut right after a tab.)
const std::vector<std::string> kTexts = {"Grotte de l'\xE9t\xE9 \x80 \x9C\x8A",
                                         "Sima \xD1"
                                         "and\xFA",
                                         std::string(300, 'w'),
                                         "ab\\c\td",
                                         "Trailing  ",
                                         "\xC0 la f\xEAte"};
// The carriage returns, newlines and tabs would break the one-line, tab-separated dump format, so
// memos are compared only in escaped form. The last value is built in a loop and comes to 590
// bytes.
const std::vector<std::string> kMemos = {"line 1\r\nline 2\r\n", "", "tab\there \\ back", [] {
                                             std::string s;
                                             for (int i = 0; i < 40; ++i)
                                                 s += "Ligne n\xB0" + std::to_string(i) + " \xE9\xE8\r\n";
                                             return s;
                                         }()};
// The nearest double to -2.675 lies slightly closer to zero than the decimal, while 0.125 is an
// exact tie at two decimals, so rounding differences between engines show up here.
const std::vector<double> kNumbers = {-2.675, 1234.5, 0.125, -12.3456, 123456.789, 7};
const std::vector<const char*> kDates = {"20150217", "", "19991231", "20000229"};

struct Filled {
    std::vector<std::string> all, live;  // canonical lines: live records first, then deleted
};

// Fills a table: row 1 blank (appended only), row 2 deleted, the rest awkward values.
Filled fill(const std::string& name, const std::vector<xb::FieldDesc>& fields) {
    xb::Table t(name);
    EXPECT_TRUE(t.used()) << t.errorMessage();
    std::vector<std::string> live, deleted;
    for (int row = 0; row < 6; ++row) {
        EXPECT_TRUE(t.append());
        // Each canonical line starts with the deletion mark, "*" or a blank, followed by a tab and
        // a value for each field.
        std::string line = row == 2 ? "*" : " ";
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const xb::FieldDesc& f = t.layout().field(k);
            // Field positions in the put calls count from 1, those in the layout from 0. Adding k
            // shifts the choice from column to column; as row 1 stays blank, column 0 never gets
            // kTexts[1], but column 1 gets it in row 0.
            std::size_t pos = k + 1, pick = row + k;
            std::string canon;
            if (row == 1) {
                // A blank logical field is expected to read as F, all other blank fields as empty
                // text.
                canon = f.type == 'L' ? "F" : "";
            } else if (f.type == 'C') {
                std::string v = kTexts[pick % kTexts.size()];
                t.putString(pos, v);
                // The cut to the field width comes before the conversion, because the width counts
                // Windows-1252 bytes and an accented letter takes more than one byte in UTF-8. The
                // 300 w's shrink to the width, and "Trailing  " loses its blanks.
                canon = escapeText(xb::cp1252ToUtf8(xb::trimRight(std::string_view(v).substr(0, f.width))));
            } else if (f.type == 'N') {
                double v = kNumbers[pick % kNumbers.size()];
                // A value that cannot be formatted in this width and number of decimals is
                // replaced by 1 before it is stored, so the table and the expected line agree and
                // the dereference below has a value.
                if (!xb::formatNumber(v, f.width, f.decimals)) v = 1;
                t.putNumber(pos, v);
                canon = std::string(xb::trimBoth(*xb::formatNumber(v, f.width, f.decimals)));
            } else if (f.type == 'D') {
                std::string d = kDates[pick % kDates.size()];
                t.putText(pos, d);
                canon = d;
            } else if (f.type == 'L') {
                bool v = pick % 2 == 0;
                t.putLogical(pos, v);
                canon = v ? "T" : "F";
            } else if (f.type == 'M') {
                std::string m = kMemos[pick % kMemos.size()];
                t.putString(pos, m);
                canon = escapeText(xb::cp1252ToUtf8(m));
            }
            line += "\t" + canon;
        }
        // The mark goes on the current record, so this must come before the next append.
        if (row == 2) t.deleteRecord();
        (row == 2 ? deleted : live).push_back(line);
    }
    t.commit();
    Filled out;
    out.live = live;
    out.all = live;
    // With row 2 deleted, the expected order is records 1, 2, 4, 5, 6 and then 3.
    out.all.insert(out.all.end(), deleted.begin(), deleted.end());
    return out;
}

std::string ogrType(const xb::FieldDesc& f) {
    switch (f.type) {
        case 'N': return f.decimals ? "Real" : "Integer";
        case 'D': return "Date";
        default: return "String";
    }
}

class Peers : public xbtest::TableTest {
protected:
    // A non-zero exit status fails the test without stopping it; the caller still gets whatever
    // lines were printed.
    std::vector<std::string> peer(const std::string& cmd) {
        xbtest::CommandResult r = xbtest::run(cmd);
        EXPECT_EQ(r.status, 0) << cmd;
        return splitLines(r.out);
    }
};

TEST_F(Peers, ReadTheEnginesTablesIdentically) {
    for (const auto& s : xbtest::allStructures()) {
        SCOPED_TRACE(s.name);
        xb::Table::create(s.name, s.fields);
        Filled want = fill(s.name, s.fields);
        std::string dbf = xbtest::shellQuote(file(s.name + ".DBF"));
        std::string memo = s.name == "CAVEMAIN" ? " " + xbtest::shellQuote(file(s.name + ".FPT")) : "";
        EXPECT_EQ(peer("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + dbf), want.all) << "python3-dbfread";
        EXPECT_EQ(peer("perl " + kPeers + "dump_xbase.pl " + dbf), want.all) << "Perl XBase";
        // The pgdbf dump is compared with the live records alone, and it is the one command here
        // that is given the memo file's path.
        EXPECT_EQ(peer("/usr/bin/python3 " + kPeers + "dump_pgdbf.py " + dbf + memo), want.live) << "pgdbf";

        std::vector<std::string> fields = peer("/usr/bin/python3 " + kPeers + "fields_ogr.py " + dbf);
        ASSERT_EQ(fields.size(), s.fields.size()) << "ogrinfo";
        xb::Table t(s.name);
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const xb::FieldDesc& f = t.layout().field(k);
            std::vector<std::string> parts;
            std::string cur;
            // The extra tab flushes the last part: "DEPTH\tReal\t7\t1" gives four parts, where
            // without it the 1 would stay in cur.
            for (char c : fields[k] + "\t") {
                if (c == '\t') {
                    parts.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            ASSERT_EQ(parts.size(), 4u) << fields[k];
            EXPECT_EQ(parts[0], f.name);
            EXPECT_EQ(parts[1], ogrType(f)) << f.name;
            if (f.type != 'D') {
                EXPECT_EQ(parts[2], std::to_string(f.width)) << f.name;
                EXPECT_EQ(parts[3], std::to_string(f.decimals)) << f.name;
            }
        }
    }
}

TEST_F(Peers, TablesWrittenByPythonDbfReadIdentically) {
    // The script both writes the PEER table into the test directory and prints the lines expected
    // from it.
    std::vector<std::string> want =
        peer("/usr/bin/python3 " + kPeers + "write_pydbf.py " + xbtest::shellQuote(dir.path()));
    ASSERT_FALSE(want.empty());
    std::string m = xbtest::readFile(file("PEER.FPT"));
    ASSERT_GE(m.size(), 8u);
    // The block size is stored high byte first. The casts keep a byte above 127 from turning
    // negative before the shift.
    EXPECT_EQ(uint8_t(m[6]) << 8 | uint8_t(m[7]), 33) << "memo block size";
    xb::Table t("PEER");
    ASSERT_TRUE(t.used()) << t.errorMessage();
    std::vector<std::string> live, deleted;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        std::string line = t.deleted() ? "*" : " ";
        for (std::size_t k = 1; k <= t.fieldCount(); ++k) {
            std::string v = t.getText(k);
            // A blank number stays empty instead of becoming a zero. Others are formatted again at
            // width 30 and trimmed, so the stored padding does not matter.
            if (t.fieldType(k) == 'N' && !v.empty()) {
                v = std::string(xb::trimBoth(*xb::formatNumber(t.getNumber(k), 30, t.fieldDecimals(k))));
            }
            line += "\t" + escapeText(xb::cp1252ToUtf8(v));
        }
        (t.deleted() ? deleted : live).push_back(line);
    }
    live.insert(live.end(), deleted.begin(), deleted.end());
    EXPECT_EQ(live, want);
    EXPECT_FALSE(t.checkMemo().damaged);
    // Written back by the engine, the table is still a sound table for the peer.
    t.goTo(1);
    t.putString("NOTE", "added by the engine");
    t.commit();
    // The handle is closed before the peer opens the files.
    t.close();
    std::vector<std::string> again =
        peer("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + xbtest::shellQuote(file("PEER.DBF")));
    ASSERT_FALSE(again.empty());
    // The dump lists live records first, so its first line is record 1 as long as that record is
    // not deleted.
    EXPECT_NE(again[0].find("added by the engine"), std::string::npos) << again[0];
}

}  // namespace
