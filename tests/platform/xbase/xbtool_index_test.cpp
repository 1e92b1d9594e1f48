// xbtool's index commands from the outside: index, keys, seek, eval, filter, checkcdx.
#include "table_fixture.h"

namespace {

// Drives the command line tool as a separate program against one small table and compares its exit
// status, its standard output and the text it leaves on standard error. SetUp builds the table
// afresh for each test: four records, two of them sharing the key 12.5, one without a date, and
// the fourth marked deleted. The tests then build tags over it and either query them or damage the
// table or index file to see what the commands report.
class XbToolIndex : public xbtest::TableTest {
protected:
    // Standard error goes to stderr.txt, so the result's out holds standard output alone. Each run
    // overwrites that file: read stderrText() before the next call to tool().
    xbtest::CommandResult tool(const std::string& args, const std::string& input = "") {
        return xbtest::xbtool(dir.path(), args, input, " 2>stderr.txt");
    }
    std::string stderrText() { return xbtest::readFile(file("stderr.txt")); }
    // The rows give the tests their edge cases: "grotte" with and without an accented word after
    // it, mixed case, a negative key and an empty date. Record numbers follow the row order, and
    // the expected outputs depend on them.
    void SetUp() override {
        ASSERT_EQ(tool("create CAVES.DBF \"NAME:C:12,KEY:N:6:1,WHEN:D\"").status, 0) << stderrText();
        const std::string rows =
            "grotte \xC3\xA9t\xC3\xA9\t12.5\t20150217\n"
            "Aven\t-3\t\n"
            "GROTTE\t7\t20010101\n"
            "puits\t12.5\t19991231\n";
        ASSERT_EQ(tool("append CAVES.DBF", rows).status, 0) << stderrText();
        ASSERT_EQ(tool("delete CAVES.DBF 4").status, 0) << stderrText();
    }
};

TEST_F(XbToolIndex, IndexKeysSeekEvalFilter) {
    ASSERT_EQ(tool("index CAVES.DBF NAMES \"upper(name)\" \"!DELETED()\"").status, 0) << stderrText();
    ASSERT_EQ(tool("index caves.dbf KEYS \"KEY\" DESC").status, 0) << stderrText();
    ASSERT_EQ(tool("index CAVES.DBF DAYS \"DTOS(WHEN)\"").status, 0) << stderrText();
    // Record 4 is left out by the tag's condition, and the key shows that upper() also raises the
    // accented letters.
    EXPECT_EQ(tool("keys CAVES.DBF names").out, "2\tAVEN\n3\tGROTTE\n1\tGROTTE \xC3\x89T\xC3\x89\n");
    // Records 1 and 4 tie on 12.5; descending order turns the record numbers round as well, so 4
    // comes before 1.
    EXPECT_EQ(tool("keys CAVES.DBF KEYS").out, "4\t12.5\n1\t12.5\n3\t7\n2\t-3\n");  // descending, every record
    // Record 2 has no date: its key is blank and sorts ahead of the dated ones.
    EXPECT_EQ(tool("keys CAVES.DBF DAYS").out, "2\t\n4\t19991231\n3\t20010101\n1\t20150217\n");
    // Two keys begin with GROTTE; the seek stops at the first in tag order, which is record 3. The
    // longer text below reaches record 1 although it is only the start of that key.
    EXPECT_EQ(tool("seek CAVES.DBF NAMES GROTTE").out, "3\n");
    EXPECT_EQ(tool("seek CAVES.DBF NAMES \"GROTTE \xC3\x89\"").out, "1\n");
    EXPECT_EQ(tool("seek CAVES.DBF NAMES PUITS").out, "0\n");  // deleted: no key
    // No key begins with B, so SOFT settles on the next one, GROTTE. Nothing follows Z, which
    // gives 0 just as a failed plain seek does.
    EXPECT_EQ(tool("seek CAVES.DBF NAMES B SOFT").out, "3\n");
    EXPECT_EQ(tool("seek CAVES.DBF NAMES Z SOFT").out, "0\n");
    EXPECT_EQ(tool("seek CAVES.DBF KEYS 7").out, "3\n");
    EXPECT_EQ(tool("seek CAVES.DBF KEYS 8 SOFT").out, "3\n");  // the next in descending order
    auto bad = tool("seek CAVES.DBF KEYS seven");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(stderrText().find("no number"), std::string::npos) << stderrText();
    // Without a tag, eval goes through the table in record order and includes the deleted record
    // 4.
    EXPECT_EQ(tool("eval CAVES.DBF \"KEY * 2\"").out, "1\t25\n2\t-6\n3\t14\n4\t25\n");
    EXPECT_EQ(tool("eval CAVES.DBF \"LEFT(NAME, 3) + 'x'\"").out, "1\tgrox\n2\tAvex\n3\tGROx\n4\tpuix\n");
    EXPECT_EQ(tool("filter CAVES.DBF \"KEY > 0\"").out, "1\n3\n4\n");
    // A tag sets both the order and the candidates: KEYS still holds the deleted record 4, while
    // NAMES below drops it.
    EXPECT_EQ(tool("filter CAVES.DBF \"KEY > 0\" KEYS").out, "4\n1\n3\n");
    EXPECT_EQ(tool("filter CAVES.DBF \"KEY > 0\" NAMES").out, "3\n1\n");
    auto syntax = tool("filter CAVES.DBF \"KEY > \"");
    EXPECT_EQ(syntax.status, 1);
    // The expression "KEY > " is six characters long, so column 7 is the place just after its end,
    // where an operand is missing.
    EXPECT_NE(stderrText().find("column 7"), std::string::npos) << stderrText();
    auto check = tool("checkcdx CAVES.DBF");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "CAVES.CDX: 3 tags ok\n");
}

TEST_F(XbToolIndex, CheckCdxFindsKeysThatDoNotMatchTheTable) {
    ASSERT_EQ(tool("index CAVES.DBF NAMES \"upper(name)\" \"!DELETED()\"").status, 0) << stderrText();
    // Changes made through a handle without the bag attached: the tag no longer matches.
    {
        // Recalling record 4 makes it meet the tag's condition without an entry being added.
        // Renaming record 2 leaves the AVEN entry behind and gives ZZZ none, so that record
        // accounts for two of the messages below. The block closes the table before the tool opens
        // it.
        xb::Table t("CAVES");
        ASSERT_TRUE(t.goTo(4));
        t.recall();
        ASSERT_TRUE(t.goTo(2));
        t.putString("NAME", "Zzz");
        t.commit();
    }
    auto check = tool("checkcdx CAVES.DBF");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("record 4 has no entry with its key"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("record 2 has no entry"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("an entry for record 2 has a key the record does not give"), std::string::npos)
        << check.out;
    // A damaged file, and a missing one.
    std::string bytes = xbtest::readFile(file("CAVES.CDX"));
    xbtest::writeFile(file("CAVES.CDX"), bytes.substr(0, bytes.size() - 100));
    check = tool("checkcdx CAVES.DBF");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("CAVES.CDX"), std::string::npos) << check.out;
    std::filesystem::remove(file("CAVES.CDX"));
    check = tool("checkcdx CAVES.DBF");
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("does not exist"), std::string::npos) << check.out;
}

TEST_F(XbToolIndex, WriteCommandsKeepTheIndexFileInStep) {
    ASSERT_EQ(tool("index CAVES.DBF NAMES \"upper(name)\" \"!DELETED()\"").status, 0) << stderrText();
    ASSERT_EQ(tool("index CAVES.DBF KEYS \"KEY\"").status, 0) << stderrText();
    // The steps build on each other, so their order matters. After the append, records 2, 4 and 5
    // are live; pack renumbers them to 1 (Aven), 2 (puits) and 3 (Bauge), which is the order the
    // check after pack relies on.
    const std::vector<std::pair<std::string, std::string>> steps = {{"recall CAVES.DBF 4", ""},
                                                                    {"delete CAVES.DBF 1 3", ""},
                                                                    {"append CAVES.DBF", "Bauge\t1\t\n"},
                                                                    {"pack CAVES.DBF", ""},
                                                                    {"zap CAVES.DBF", ""}};
    for (const auto& [args, input] : steps) {
        ASSERT_EQ(tool(args, input).status, 0) << args << ": " << stderrText();
        auto check = tool("checkcdx CAVES.DBF");
        EXPECT_EQ(check.status, 0) << args << ": " << check.out;
        if (args.rfind("pack", 0) == 0) {
            EXPECT_EQ(tool("keys CAVES.DBF NAMES").out, "1\tAVEN\n3\tBAUGE\n2\tPUITS\n");
        }
    }
    // The tag outlives the zap: it can still be listed, with no keys in it.
    EXPECT_EQ(tool("keys CAVES.DBF NAMES").out, "");
}

TEST_F(XbToolIndex, DamagedIndexFileStopsAWriteBeforeAnythingIsWritten) {
    ASSERT_EQ(tool("index CAVES.DBF NAMES \"upper(name)\"").status, 0) << stderrText();
    std::string bytes = xbtest::readFile(file("CAVES.CDX"));
    xbtest::writeFile(file("CAVES.CDX"), bytes.substr(0, bytes.size() - 100));
    // Taken once the index file is cut short, and compared only after all five write commands have
    // been refused. One byte-for-byte comparison therefore covers them all.
    const std::string before = xbtest::readFile(file("CAVES.DBF"));
    for (const char* args : {"recall CAVES.DBF 4", "delete CAVES.DBF 1", "pack CAVES.DBF", "zap CAVES.DBF"}) {
        EXPECT_EQ(tool(args).status, 1) << args;
        EXPECT_NE(stderrText().find("CAVES.CDX"), std::string::npos) << args << ": " << stderrText();
    }
    EXPECT_EQ(tool("append CAVES.DBF", "X\t1\t\n").status, 1);
    EXPECT_EQ(xbtest::readFile(file("CAVES.DBF")), before);
}

}  // namespace
