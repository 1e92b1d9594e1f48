// xbtool from the outside: what it prints and how it exits.
#include "table_fixture.h"

namespace {

// Runs the command line tool as a separate program in the test's folder and checks what it prints,
// its exit status and its error text. Most tests create a table from the same field list, feed it
// tab-separated rows on standard input and read it back with dump; some also open the table or
// patch its bytes directly. As standard error is sent to a file that each run overwrites,
// stderrText() speaks only for the latest command.
class XbTool : public xbtest::TableTest {
protected:
    xbtest::CommandResult tool(const std::string& args, const std::string& input = "") {
        return xbtest::xbtool(dir.path(), args, input, " 2>stderr.txt");
    }
    std::string stderrText() { return xbtest::readFile(file("stderr.txt")); }
};

// The inner quotes keep the list one argument on the command line. CheckReportsDamage adds up
// these field widths to find the memo pointer, so a change here must be carried over there.
const char* kSpec = "\"NAME:C:20,KEY:N:9:2,WHEN:D,OK:L,TEXT:M\"";

TEST_F(XbTool, CreateAppendDumpRoundTrip) {
    ASSERT_EQ(tool(std::string("create T.DBF ") + kSpec).status, 0) << stderrText();
    // The doubled backslashes reach the tool as the two characters \r, \n or \t, since a real tab
    // or line break would end the value or the row. The second row is five empty values; the third
    // stops after four, which leaves TEXT empty.
    const std::string rows =
        "Gouffre \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\t-12.345\t20150217\tT\tline 1\\r\\nline 2\\ttab \\\\ end\n"
        "\t\t\t\t\n"
        "short\t7\t\tF\n";
    auto app = tool("append T.DBF", rows);
    EXPECT_EQ(app.status, 0) << stderrText();
    EXPECT_EQ(app.out, "");
    auto dump = tool("dump t.dbf");
    EXPECT_EQ(dump.status, 0) << stderrText();
    // The record number comes first, then the deletion mark, a space or an asterisk. -12.345 is
    // rounded to the two decimals of KEY, an empty number stays empty, and an empty logical comes
    // back as F.
    EXPECT_EQ(dump.out,
              "NAME\tKEY\tWHEN\tOK\tTEXT\n"
              "1\t \tGouffre \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\t-12.35\t20150217\tT\tline 1\\r\\nline 2\\ttab \\\\ end\n"
              "2\t \t\t\t\tF\t\n"
              "3\t \tshort\t7.00\t\tF\t\n");
    // The memo holds the real CR LF, the name Windows-1252 bytes.
    xb::Table t("T");
    EXPECT_EQ(t.getMemo("TEXT"), "line 1\r\nline 2\ttab \\ end");
    EXPECT_EQ(t.getText("NAME"), "Gouffre \xE9t\xE9 \x80");
}

TEST_F(XbTool, DeleteRecallPackZap) {
    ASSERT_EQ(tool(std::string("create T ") + kSpec).status, 0);
    ASSERT_EQ(tool("append T", "a\t1\nb\t2\t\t\tmemo b\nc\t3\n").status, 0);
    // Record 3 is deleted and recalled, so only record 1 is still marked when pack runs. Pack then
    // moves b and c up to numbers 1 and 2, and b must keep its memo.
    EXPECT_EQ(tool("delete T 1 3").status, 0) << stderrText();
    EXPECT_EQ(tool("recall T 3").status, 0);
    std::string lines = tool("dump T").out;
    EXPECT_NE(lines.find("1\t*\ta"), std::string::npos) << lines;
    EXPECT_NE(lines.find("3\t \tc"), std::string::npos) << lines;
    EXPECT_NE(tool("delete T 9").status, 0);
    EXPECT_NE(stderrText().find("no record 9"), std::string::npos);
    EXPECT_EQ(tool("pack T").status, 0);
    EXPECT_EQ(tool("dump T").out, "NAME\tKEY\tWHEN\tOK\tTEXT\n1\t \tb\t2.00\t\tF\tmemo b\n2\t \tc\t3.00\t\tF\t\n");
    EXPECT_EQ(tool("zap T").status, 0);
    EXPECT_EQ(tool("dump T").out, "NAME\tKEY\tWHEN\tOK\tTEXT\n");
}

TEST_F(XbTool, CheckReportsDamage) {
    ASSERT_EQ(tool(std::string("create T ") + kSpec).status, 0);
    ASSERT_EQ(tool("append T", "a\t1\t\t\tsome memo\nb\t2\n").status, 0);
    auto ok = tool("check T");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "header: ok\nrecords: ok\nmemo: ok\n");
    // A record appended before its count: header damage.
    std::string b = xbtest::readFile(file("T.DBF"));
    // Byte 4 is the lowest byte of the record count in a DBF header. The file still holds two
    // records, so count and length disagree.
    b[4] = 1;
    xbtest::writeFile(file("T.DBF"), b);
    auto hdr = tool("check T");
    EXPECT_EQ(hdr.status, 1);
    EXPECT_NE(hdr.out.find("counts 1 records, the file length gives 2"), std::string::npos) << hdr.out;
    // The right count goes back in so that the next check finds the memo fault alone.
    b[4] = 2;
    // A memo pointer past the end of the memo file.
    uint32_t h = xbtest::le16At(b, 8);
    // h is the header length, where record 1 starts. Skipping the deletion mark and NAME, KEY,
    // WHEN and OK (1 + 20 + 9 + 8 + 1 = 39 bytes) leads to TEXT. The replacement has the field's
    // full ten characters, so nothing after it shifts.
    b.replace(h + 1 + 20 + 9 + 8 + 1, 10, "      5000");
    xbtest::writeFile(file("T.DBF"), b);
    auto memo = tool("check T");
    EXPECT_EQ(memo.status, 1);
    EXPECT_NE(memo.out.find("header: ok\nrecords: ok\nmemo: T.DBF record 1, field TEXT: block 5000"), std::string::npos)
        << memo.out;
    EXPECT_NE(tool("dump T").status, 0);
    EXPECT_NE(stderrText().find("block 5000"), std::string::npos) << stderrText();
}

TEST_F(XbTool, FailuresGoToStderrWithNonZeroStatus) {
    // The words are a part of the message that tells this failure from the others. For example,
    // 1234567.5 needs ten characters with two decimals, 1234567.50, and KEY has nine.
    struct Case {
        std::string args, input, words;
    } cases[] = {
        {"create T \"NAME:X:5\"", "", "type must be"},
        {"create T \"NAME\"", "", "bad field"},
        {"dump NOSUCH", "", "NOSUCH.DBF"},
        {"frobnicate T", "", "unknown command"},
        {"append T", "a\tnot a number\n", "line 1, field KEY"},
        {"append T", "a\t1\t2015-02-17\n", "no date"},
        {"append T", "a\t1\t\tX\n", "no logical"},
        {"append T", "\xE4\xB8\xAD\n", "Windows-1252"},
        {"append T", "a\t1234567.5\n", "does not fit"},
        {"append T", "a\t1\t\tT\tm\textra\n", "6 values for 5 fields"},
    };
    // The valid table must exist first, so that the append cases fail on their input and not on a
    // missing file.
    ASSERT_EQ(tool(std::string("create T ") + kSpec).status, 0);
    for (const auto& c : cases) {
        auto r = tool(c.args, c.input);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_NE(stderrText().find(c.words), std::string::npos) << c.args << ": " << stderrText();
    }
    // A refused input appends nothing.
    EXPECT_EQ(tool("dump T").out, "NAME\tKEY\tWHEN\tOK\tTEXT\n");
}

}  // namespace
