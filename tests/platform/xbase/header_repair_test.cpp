// The header repair: record count from the file length, end mark, nothing else touched.
#include "table_fixture.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;

class HeaderRepair : public xbtest::TableTest {
protected:
    // A table with `records` whole records (NAME = "rN") and a sound file.
    std::string makeTable(const std::string& name, int records) {
        // N is never filled, so a record is 1 + 10 + 4 = 15 bytes, the first being the deletion
        // flag.
        xb::Table::create(name, {F("NAME", 'C', 10), F("N", 'N', 4)});
        xb::Table t(name, {xb::OpenMode::Exclusive});
        for (int i = 1; i <= records; ++i) {
            t.append();
            t.putString("NAME", "r" + std::to_string(i));
        }
        t.close();
        return xbtest::readFile(file(name + ".DBF"));
    }
    // The count sits in bytes 4 to 7, low byte first, so 10 is stored as 0A 00 00 00.
    static std::string withCount(std::string b, uint32_t n) {
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return b;
    }
};

TEST_F(HeaderRepair, RepairCases) {
    const std::string sound = makeTable("T", 12);
    // The header length is at byte 8 and the record length at byte 10, two bytes each.
    const uint32_t hdr = xbtest::le16At(sound, 8), rec = xbtest::le16At(sound, 10);
    const std::string noMark = sound.substr(0, sound.size() - 1);
    struct Case {
        const char* why;
        std::string bytes;
        // The two flags are independent: a missing mark alone is no damage, and a partial record
        // that ends in a mark needs no new one.
        bool damaged, mark;
        uint32_t count;
        // With 15-byte records, half a record is 7 bytes and is cut off again. The appended record
        // is whole, 4 + 11 bytes, so the count rises to 13 instead and the file keeps its length.
        std::size_t size;
    } cases[] = {
        {"sound", sound, false, false, 12, sound.size()},
        {"count 10 of 12 records", withCount(sound, 10), true, false, 12, sound.size()},
        {"count 14 of 12 records", withCount(sound, 14), true, false, 12, sound.size()},
        {"end mark missing only", noMark, false, true, 12, sound.size()},
        {"half a record and the mark", noMark + std::string(rec / 2, 'x') + "\x1A", true, false, 12, sound.size()},
        {"half a record, no mark", noMark + std::string(rec / 2, 'x'), true, true, 12, sound.size()},
        {"appended record before its count", noMark + " r13" + std::string(rec - 4, ' ') + "\x1A", true, false, 13,
         sound.size() + rec},
        {"count past a file cut inside the header", withCount(sound.substr(0, hdr - 5), 3), false, false, 3, hdr - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        xbtest::writeFile(file("R.DBF"), c.bytes);
        // The dry run comes first, on the unrepaired bytes, so its verdict can be compared with
        // that of the real run.
        xb::HeaderRepair dry = xb::repairDbfHeader(file("R.DBF"), true);
        EXPECT_EQ(xbtest::readFile(file("R.DBF")), c.bytes) << "a dry run changes nothing";
        xb::HeaderRepair r = xb::repairDbfHeader(file("R.DBF"));
        EXPECT_EQ(dry.damaged, r.damaged);
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_EQ(r.markAppended, c.mark);
        std::string after = xbtest::readFile(file("R.DBF"));
        EXPECT_EQ(after.size(), c.size);
        EXPECT_EQ(xbtest::le32At(after, 4), c.count);
        EXPECT_EQ(after.substr(1, 3), c.bytes.substr(1, 3)) << "the update date stays";
        // The file cut inside its header cannot be opened as a table; for it the size and the
        // count of 3 must stay as they were.
        if (c.size > hdr) {
            EXPECT_EQ(after.back(), 0x1A);
            xb::Table t("R");
            ASSERT_TRUE(t.used()) << t.errorMessage();
            EXPECT_EQ(t.recCount(), c.count);
            t.goTo(12);
            EXPECT_EQ(t.getText("NAME"), "r12");
        } else {
            EXPECT_FALSE(r.problem.empty());  // never cut below the header
        }
    }
}

TEST_F(HeaderRepair, LastDataByteEqualToTheMarkIsNoMark) {
    // A table without end mark whose last record ends in 0x1A keeps that record.
    std::string b = makeTable("T", 2);
    b.pop_back();
    // With the mark removed, this is the last byte of record 2. The file length shows that: two
    // whole records fit exactly, so there is no extra byte that could be a mark.
    b.back() = 0x1A;
    xbtest::writeFile(file("T.DBF"), b);
    xb::HeaderRepair r = xb::repairDbfHeader(file("T.DBF"));
    EXPECT_FALSE(r.damaged);
    EXPECT_TRUE(r.markAppended);
    EXPECT_EQ(r.newCount, 2u);
    // One byte longer: the real mark is added behind the data byte that looks like it.
    EXPECT_EQ(xbtest::readFile(file("T.DBF")).size(), b.size() + 1);
}

// Three failures are told apart: a file that does not exist, one too short to hold a header, and a
// header whose fields make no sense. The first two are not readable.
TEST_F(HeaderRepair, UnreadableFilesAreReported) {
    xb::HeaderRepair missing = xb::repairDbfHeader(file("NONE.DBF"));
    EXPECT_FALSE(missing.readable);
    EXPECT_FALSE(missing.problem.empty());
    xbtest::writeFile(file("TINY.DBF"), "abc");
    EXPECT_FALSE(xb::repairDbfHeader(file("TINY.DBF")).readable);
    std::string zeroRec = makeTable("Z", 1);
    // With a record length of 0 no count can be worked out from the file length, so the problem is
    // reported and the file stays as it is.
    zeroRec[10] = zeroRec[11] = 0;
    xbtest::writeFile(file("Z.DBF"), zeroRec);
    xb::HeaderRepair z = xb::repairDbfHeader(file("Z.DBF"));
    EXPECT_FALSE(z.problem.empty());
    EXPECT_EQ(xbtest::readFile(file("Z.DBF")), zeroRec);
}

}  // namespace
