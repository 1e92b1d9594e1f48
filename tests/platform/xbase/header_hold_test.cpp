// A caller that copies a table as it found it and then repairs its header, all under one exclusive
// hold: the open writes nothing, the repair goes through the same handle, and nobody else gets in.
#include "table_fixture.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;

class HeaderHold : public xbtest::TableTest {
protected:
    // Fills T through an exclusive handle and returns the bytes of the DBF. The handle is closed
    // first, so the bytes are those of the finished file; the test compares later states with
    // them.
    std::string makeTable(int records) {
        xb::Table::create("T", {F("NAME", 'C', 10), F("TEXT", 'M', 10)});
        xb::Table t("T", {xb::OpenMode::Exclusive});
        for (int i = 1; i <= records; ++i) {
            t.append();
            t.putString("NAME", "r" + std::to_string(i));
            t.putString("TEXT", "memo " + std::to_string(i));
        }
        t.close();
        return xbtest::readFile(file("T.DBF"));
    }
    // Bytes 4 to 7 of a DBF header hold the record count, low byte first: 14 is stored as 0E 00 00
    // 00. Only the copy passed in is changed.
    static std::string withCount(std::string b, uint32_t n) {
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return b;
    }
};

TEST_F(HeaderHold, OpenAsFoundWritesNothingAndTheRepairKeepsTheHold) {
    const std::string sound = makeTable(12);
    // Bytes 10 and 11 of the header hold the record length.
    const uint32_t rec = xbtest::le16At(sound, 10);
    struct Case {
        const char* why;
        std::string bytes;
        bool damaged;
        uint32_t readBefore;  // what the handle reads before the repair
    } cases[] = {
        {"count 14 of 12 records", withCount(sound, 14), true, 12},
        {"count 10 of 12 records", withCount(sound, 10), true, 10},
        {"half a record", sound.substr(0, sound.size() - 1) + std::string(rec / 2, 'x') + "\x1A", true, 12},
        {"end mark missing only", sound.substr(0, sound.size() - 1), false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        xbtest::writeFile(file("T.DBF"), c.bytes);
        xb::Table t("T", {xb::OpenMode::Exclusive, false, true});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        // A count that is too high is limited by the records the file really holds, 14 giving 12,
        // while one that is too low is taken at its word until the repair.
        EXPECT_EQ(t.recCount(), c.readBefore);
        EXPECT_EQ(xbtest::readFile(file("T.DBF")), c.bytes) << "the open wrote nothing";
        xb::HeaderRepair r = t.repairHeader();
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_TRUE(r.problem.empty()) << r.problem;
        // The missing end mark is not reported as damage but is still written, so all four cases
        // end in the same bytes.
        EXPECT_EQ(xbtest::readFile(file("T.DBF")), sound);
        {
            xb::Table other("T", {xb::OpenMode::Shared});
            EXPECT_FALSE(other.used()) << "the hold is kept through the repair";
        }
        EXPECT_EQ(t.recCount(), 12u);
        // The repair leaves the handle at the end of the file, so a record must be chosen before
        // reading.
        EXPECT_TRUE(t.eof());
        ASSERT_TRUE(t.goTo(12));
        EXPECT_EQ(t.getText("NAME"), "r12");
        EXPECT_EQ(t.getMemo("TEXT"), "memo 12");
        // Emptying the memo of record 12 must leave the memo of record 11 alone, which the new
        // handle checks below.
        t.putString("TEXT", "");  // the repaired handle writes as any other
        t.close();
        xb::Table again("T", {xb::OpenMode::Shared});
        ASSERT_TRUE(again.used()) << again.errorMessage();
        EXPECT_EQ(again.recCount(), 12u);
        again.goTo(12);
        EXPECT_EQ(again.getMemo("TEXT"), "");
        again.goTo(11);
        EXPECT_EQ(again.getMemo("TEXT"), "memo 11");
    }
}

TEST_F(HeaderHold, RepairNeedsAWritableExclusiveHandle) {
    makeTable(2);
    xb::Table shared("T", {xb::OpenMode::Shared});
    ASSERT_TRUE(shared.used());
    EXPECT_THROW(shared.repairHeader(), xb::Error);
    // Closed first, since the exclusive open below needs the table to itself.
    shared.close();
    xb::Table readOnly("T", {xb::OpenMode::Exclusive, true});
    ASSERT_TRUE(readOnly.used());
    EXPECT_THROW(readOnly.repairHeader(), xb::Error);
}

}  // namespace
