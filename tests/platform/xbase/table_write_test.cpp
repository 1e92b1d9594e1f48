// Field writes, locking modes, append/delete/recall, observers, zap, pack and copies.
#include <filesystem>

#include "structures.h"
#include "table_fixture.h"

namespace {

using xbtest::F;

// Each test starts from an empty table W that SetUp creates, and most fill it through fill(),
// which opens, writes and closes its own handle. A test then opens one or more handles of its own,
// so what it reads has been through the file. names() reads a finished table back through yet
// another handle, giving one string for each record with its deletion mark, name and memo.
// Exclusive handles sit in inner blocks or follow a close(), because the steps around them open
// the same table again.
class TableWrite : public xbtest::TableTest {
protected:
    void SetUp() override {
        xb::Table::create("W", {F("NAME", 'C', 8), F("N", 'N', 7, 2), F("WHEN", 'D'), F("OK", 'L'), F("TXT", 'M')});
    }
    // Appends rows with NAME = text, TXT = memo text; a '*' prefix marks the row deleted.
    void fill(const std::vector<std::pair<std::string, std::string>>& rows, const std::string& table = "W") {
        // The handle lives only for this call, so the caller can open the table exclusively
        // afterwards. A failed ASSERT leaves just this helper, and the calling test goes on.
        xb::Table t(table);
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (const auto& [name, memo] : rows) {
            ASSERT_TRUE(t.append());
            // The empty check comes first because an empty name has no first character to look at.
            // The mark is not stored: "*gone1" becomes the name "gone1" on a deleted record.
            bool del = !name.empty() && name[0] == '*';
            t.putString("NAME", del ? name.substr(1) : name);
            t.putString("TXT", memo);
            if (del) t.deleteRecord();
        }
        // The last row has no following append to move off it, so its pending values are committed
        // here.
        t.commit();
    }
    // Goes by record number with no order set and so lists deleted records too. A deleted record
    // named two with the memo "memo two" gives "*two|memo two", and an empty name and memo give
    // just "|".
    static std::vector<std::string> names(const std::string& table) {
        xb::Table t(table);
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            out.push_back((t.deleted() ? "*" : "") + t.getText("NAME") + "|" + t.getMemo("TXT"));
        }
        return out;
    }
};

TEST_F(TableWrite, FieldValuesByNameAndPosition) {
    xb::Table t("W");
    ASSERT_TRUE(t.append());
    t.putString(1, "Gouffre Berger");  // cut to 8
    // Field names are matched without regard to case: "n" finds N. The value is rounded to two
    // decimals, and "-12.35" takes six of the seven characters, which leaves one leading blank.
    t.putNumber("n", -12.345);
    t.putDate("WHEN", xb::julianFromYmd(2015, 2, 17));
    t.putLogical(4, true);
    t.putString("TXT", "line 1\r\nline 2");
    // Values can be read back through the same handle while the change is still pending.
    EXPECT_EQ(t.getString("NAME"), "Gouffre ");
    EXPECT_EQ(t.getRaw(2), " -12.35");
    t.commit();
    t.goTop();
    // getString keeps the padding to the field's width, while getText drops trailing blanks.
    EXPECT_EQ(t.getString(1), "Gouffre ");
    EXPECT_EQ(t.getText(1), "Gouffre");
    EXPECT_DOUBLE_EQ(t.getNumber(2), -12.35);
    EXPECT_EQ(t.getText("N"), "-12.35");
    EXPECT_EQ(xb::dtos(t.getDate("WHEN")), "20150217");
    EXPECT_EQ(t.getText("WHEN"), "20150217");
    EXPECT_TRUE(t.getLogical("OK"));
    EXPECT_EQ(t.getMemo("TXT"), "line 1\r\nline 2");
    EXPECT_EQ(t.getString("TXT"), "line 1\r\nline 2");
    // Short text is padded, empty memo is the blank pointer, blank date reads 0.
    t.putString("NAME", "ab");
    t.putString("TXT", "");
    t.putDate("WHEN", 0);
    t.putText("OK", "F");
    t.commit();
    t.goTop();
    EXPECT_EQ(t.getString("NAME"), "ab      ");
    EXPECT_EQ(t.getRaw("TXT"), "          ");
    EXPECT_EQ(t.getRaw("WHEN"), "        ");
    EXPECT_FALSE(t.getLogical("OK"));
    // Type mismatches and overflow are refused without touching the record.
    EXPECT_THROW(t.putNumber("NAME", 1), xb::Error);
    EXPECT_THROW(t.putString("N", "1"), xb::Error);
    // With two decimals this number needs nine characters, 123456.00, and the field has seven.
    EXPECT_THROW(t.putNumber("N", 123456.0), xb::Error);
    // Text in the right form is still checked as a date: there is no month 13.
    EXPECT_THROW(t.putText("WHEN", "20151301"), xb::Error);
    EXPECT_THROW(t.putText("OK", "maybe"), xb::Error);
    EXPECT_THROW(t.putString("NOSUCH", "x"), xb::Error);
    // N holds its earlier value after the refused writes.
    EXPECT_EQ(t.getRaw("N"), " -12.35");
}

TEST_F(TableWrite, DefaultLockingLocksOnWriteAndReleasesOnMove) {
    fill({{"a", ""}, {"b", ""}});
    // Locks belong to a handle, not to the process, so two handles in one test contend as two
    // programs would.
    xb::Table a("W"), b("W");
    a.goTo(1);
    b.goTo(1);
    a.putString("NAME", "by a");
    EXPECT_TRUE(a.isLocked(1));
    // The other handle's automatic lock fails visibly.
    EXPECT_THROW(b.putString("NAME", "by b"), xb::LockError);
    EXPECT_FALSE(b.rlock());
    a.skip();  // the change is written and the lock released on the move
    EXPECT_FALSE(a.isLocked(1));
    // b loaded record 1 before a's change was written, and skip(0) makes it read the same record
    // again.
    b.skip(0);
    EXPECT_EQ(b.getText("NAME"), "by a");
    b.putString("NAME", "by b");
    // The commit ends the automatic lock at once; no move is needed as it was for a.
    b.commit();
    EXPECT_FALSE(b.isLocked(1));
    a.goTo(1);
    EXPECT_EQ(a.getText("NAME"), "by b");
}

TEST_F(TableWrite, WithoutAutomaticLockingTheCallerLocks) {
    fill({{"a", ""}, {"b", ""}});
    xb::Table t("W");
    t.setAutoLock(false);
    t.goTo(2);
    // With automatic locking off, a write to an unlocked record throws instead of taking the lock
    // itself.
    EXPECT_THROW(t.putString("NAME", "x"), xb::LockError);
    ASSERT_TRUE(t.rlock());
    t.putString("NAME", "locked");
    t.commit();
    EXPECT_TRUE(t.isLocked(2));  // an explicit lock outlives the commit
    t.unlock();
    EXPECT_FALSE(t.isLocked(2));
    // Append locks the new record; unlock releases it.
    ASSERT_TRUE(t.append());
    EXPECT_EQ(t.recno(), 3u);
    EXPECT_TRUE(t.isLocked(3));
    t.putString("NAME", "new");
    t.commit();
    t.unlock();
    xb::Table other("W");
    other.goTo(3);
    EXPECT_EQ(other.getText("NAME"), "new");
    // This lock can be had only because t.unlock() gave up record 3; a lock still held by t would
    // make it fail.
    EXPECT_TRUE(other.rlock());
}

TEST_F(TableWrite, AppendReleasesOtherLocksOnRequest) {
    fill({{"a", ""}, {"b", ""}});
    xb::Table t("W");
    t.setAutoLock(false);
    ASSERT_TRUE(t.rlock(1));
    // A plain append adds the lock on the new record 3 and keeps the one on record 1.
    ASSERT_TRUE(t.append());
    EXPECT_TRUE(t.isLocked(1));
    EXPECT_TRUE(t.isLocked(3));
    // With true, the locks on records 1 and 3 are dropped and only the new record 4 stays locked.
    ASSERT_TRUE(t.append(true));
    EXPECT_EQ(t.lockedRecords(), std::vector<uint32_t>{4});
    EXPECT_EQ(t.getString("NAME"), "        ");
    EXPECT_FALSE(t.deleted());
}

TEST_F(TableWrite, DeleteAndRecallReachTheFileAtOnce) {
    fill({{"a", ""}, {"b", ""}});
    xb::Table t("W"), other("W");
    t.goTo(2);
    // There is no commit before the other handle looks: the deletion flag does not wait for one,
    // unlike field values.
    t.deleteRecord();
    other.goTo(2);
    EXPECT_TRUE(other.deleted());
    t.recall();
    // The other handle already stands on record 2, so it must reread it to see the flag change.
    other.skip(0);
    EXPECT_FALSE(other.deleted());
}

// Notes the calls in order as short strings. The first nine bytes of a record image are the
// deletion flag and the eight characters of NAME, so "1: first   >*first   " is record 1 being
// marked deleted.
struct Recorder : xb::RecordObserver {
    std::vector<std::string> events;
    void recordWritten(xb::Table& t, uint32_t recno, const char* oldImage, const char* newImage) override {
        // An appended record has no old image and comes with a null pointer, written as "new". The
        // length is given because an image is raw record bytes, not a terminated string.
        std::string e = std::to_string(recno) + ":" + (oldImage ? std::string(oldImage, 9) : std::string("new")) + ">" +
                        std::string(newImage, 9);
        events.push_back(e);
        // Called under the record lock.
        EXPECT_TRUE(t.exclusive() || t.isLocked(recno));
    }
    void tableRebuilt(xb::Table&) override { events.push_back("rebuilt"); }
    void committed(xb::Table&) override { events.push_back("commit"); }
};

TEST_F(TableWrite, ObserverSeesEveryRecordImageThatReachesTheFile) {
    Recorder rec;  // outlives the handles it observes
    xb::Table t("W");
    t.addObserver(&rec);
    ASSERT_TRUE(t.append());
    t.putString("NAME", "first");
    t.commit();
    t.deleteRecord();
    t.recall();
    // The append writes a blank record at once, and the commit then writes the name over it.
    // Deleting and recalling each write an image of their own without a commit event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"1:new>         ", "1:         > first   ", "commit",
                                                    "1: first   >*first   ", "1:*first   > first   "}));
    // The shared handle has to go before the table can be opened exclusively below.
    t.close();
    Recorder r2;
    xb::Table ex("W", {xb::OpenMode::Exclusive});
    ex.addObserver(&r2);
    ex.zap();
    // Zap is reported once for the whole table, not as a change of each record.
    EXPECT_EQ(r2.events, std::vector<std::string>{"rebuilt"});
    ex.removeObserver(&r2);
}

TEST_F(TableWrite, ZapAndPackNeedExclusiveUse) {
    fill({{"a", "m1"}});
    xb::Table shared("W");
    EXPECT_THROW(shared.zap(), xb::Error);
    EXPECT_THROW(shared.pack(), xb::Error);
    EXPECT_THROW(shared.setStructuralFlag(true), xb::Error);
}

TEST_F(TableWrite, ZapEmptiesTableAndMemoFile) {
    fill({{"a", std::string(500, 'x')}, {"b", "m2"}});
    {
        xb::Table t("W", {xb::OpenMode::Exclusive});
        t.zap();
        EXPECT_EQ(t.recCount(), 0u);
        EXPECT_TRUE(t.eof());
        ASSERT_TRUE(t.append());
        t.putString("TXT", "after zap");
        t.commit();
    }
    EXPECT_EQ(names("W"), std::vector<std::string>{"|after zap"});
    std::string m = xbtest::readFile(file("W.FPT"));
    // The number at the start of the memo file is the next free block. Nine bytes of text and an
    // eight byte header fit in one block of 33 bytes, so block 16 is used and 17 is next.
    EXPECT_EQ(xbtest::be32At(m, 0), 17u);  // 16 was reused from the start
    EXPECT_EQ(m.size(), 17u * 33u);
}

TEST_F(TableWrite, PackRenumbersAndCompactsMemos) {
    fill({{"*gone1", std::string(300, 'a')},
          {"keep2", "two"},
          {"*gone3", "x"},
          {"keep4", std::string(100, 'd')},
          {"keep5", ""}});
    {
        // A rewrite that does not fit leaves garbage blocks behind.
        xb::Table t("W");
        t.goTo(2);
        // The old memo "two" needs 11 bytes with its header, one block. The new one needs 208
        // bytes, seven blocks, and cannot go in the same place.
        t.putString("TXT", std::string(200, 'b'));
        t.commit();
    }
    // Measured after the block above has closed its handle, so the rewritten memo is counted.
    uintmax_t before = std::filesystem::file_size(file("W.FPT"));
    {
        Recorder rec;
        xb::Table t("W", {xb::OpenMode::Exclusive});
        t.addObserver(&rec);
        t.pack();
        // Records that move to new numbers are not reported one by one; an observer learns only
        // that the table was rebuilt.
        EXPECT_EQ(rec.events, std::vector<std::string>{"rebuilt"});
        EXPECT_EQ(t.recCount(), 3u);
        EXPECT_EQ(t.recno(), 1u);
        EXPECT_FALSE(t.checkMemo().damaged);
    }
    EXPECT_EQ(names("W"),
              (std::vector<std::string>{"keep2|" + std::string(200, 'b'), "keep4|" + std::string(100, 'd'), "keep5|"}));
    uintmax_t after = std::filesystem::file_size(file("W.FPT"));
    EXPECT_LT(after, before);
    EXPECT_EQ(after, (16u + 7u + 4u) * 33u);  // 208 and 108 bytes with their block headers
    // Pack must clear away its working files and the replaced memo file when it succeeds.
    for (const char* leftover : {"W.DBF.pack", "W.FPT.pack", "W.FPT.old"})
        EXPECT_FALSE(std::filesystem::exists(file(leftover))) << leftover;
    std::string b = xbtest::readFile(file("W.DBF"));
    // The header length is at byte 8 and the record length at byte 10. The file is exactly the
    // header, three records and one end byte, with nothing left of the two dropped records.
    EXPECT_EQ(b.size(), xbtest::le16At(b, 8) + 3u * xbtest::le16At(b, 10) + 1u);
    EXPECT_EQ(b.back(), 0x1A);
}

TEST_F(TableWrite, CopyStructureExtended) {
    xb::Table t("W");
    t.copyStructureExtended("WSTRU");
    xb::Table s("WSTRU");
    ASSERT_TRUE(s.used());
    ASSERT_EQ(s.fieldCount(), 4u);
    EXPECT_EQ(s.fieldName(1), "FIELD_NAME");
    EXPECT_EQ(s.fieldWidth(1), 10);
    EXPECT_EQ(s.fieldType(3), 'N');
    EXPECT_EQ(s.fieldWidth(3), 3);
    ASSERT_EQ(s.recCount(), 5u);
    std::vector<std::string> rows;
    for (s.goTop(); !s.eof(); s.skip())
        rows.push_back(s.getText(1) + " " + s.getText(2) + " " + s.getText(3) + " " + s.getText(4));
    // There is one row for each field of W. The widths 8, 1 and 10 of the date, logical and memo
    // fields are listed although they were not given when W was created.
    EXPECT_EQ(rows, (std::vector<std::string>{"NAME C 8 0", "N N 7 2", "WHEN D 8 0", "OK L 1 0", "TXT M 10 0"}));
}

TEST_F(TableWrite, CopyToAndAppendFromCarryMemosAndHonourSetDeleted) {
    fill({{"one", "memo one"}, {"*two", "memo two"}, {"three", std::string(70, 'z')}});
    xb::Table src("W");
    {
        // The setting holds for this block only, so the second copy below takes the deleted record
        // as well.
        xb::SettingGuard<bool> hide(xb::settings().deletedHidden, true);
        src.copyTo("COPYH");
    }
    src.copyTo("COPYALL");
    EXPECT_EQ(names("COPYH"), (std::vector<std::string>{"one|memo one", "three|" + std::string(70, 'z')}));
    EXPECT_EQ(names("COPYALL"),
              (std::vector<std::string>{"one|memo one", "*two|memo two", "three|" + std::string(70, 'z')}));
    // Append from: fields matched by name, narrower and wider fields, missing fields blank.
    xb::Table::create("OTHER", {F("TXT", 'C', 5), F("NAME", 'C', 20), F("N", 'N', 3), F("EXTRA", 'L')});
    xb::Table other("OTHER");
    // The result is the number of records appended. Deleted ones count while they are not hidden,
    // and they arrive still marked deleted.
    EXPECT_EQ(other.appendFrom("W"), 3u);
    {
        xb::SettingGuard<bool> hide(xb::settings().deletedHidden, true);
        // The second round skips the deleted record, so records 4 and 5 are "one" and "three".
        EXPECT_EQ(other.appendFrom(file("W.DBF")), 2u);
    }
    ASSERT_EQ(other.recCount(), 5u);
    other.goTo(2);
    EXPECT_TRUE(other.deleted());
    EXPECT_EQ(other.getString("NAME"), "two                 ");
    EXPECT_EQ(other.getString("TXT"), "memo ");  // memo text into a narrower character field
    other.goTo(5);
    EXPECT_FALSE(other.deleted());
    EXPECT_EQ(other.getText("NAME"), "three");
    // A logical field the source lacks stays blank; it is not set to false.
    EXPECT_EQ(other.getRaw("EXTRA"), " ");
    // Back into a memo table: character text becomes memo text.
    xb::Table w("W");
    xb::Table::create("SMALL", {F("NAME", 'C', 3), F("TXT", 'C', 4)});
    {
        xb::Table s("SMALL");
        ASSERT_TRUE(s.append());
        s.putString("NAME", "abc");
        s.putString("TXT", "wxyz");
        s.commit();
    }
    EXPECT_EQ(w.appendFrom("SMALL"), 1u);
    w.goBottom();
    EXPECT_EQ(w.getText("NAME"), "abc");
    EXPECT_EQ(w.getMemo("TXT"), "wxyz");
}

// A stored image into a table of the same fields: flag and fields as stored, the memos written
// anew at this table's next free blocks; a damaged memo or another layout appends nothing.
TEST_F(TableWrite, AppendImageCopiesTheRecordAndWritesItsMemosAnew) {
    fill({{"one", "memo one"}, {"*two", std::string(70, 'z')}, {"three", ""}});
    xb::Table::create("T", {F("NAME", 'C', 8), F("N", 'N', 7, 2), F("WHEN", 'D'), F("OK", 'L'), F("TXT", 'M')});
    // NAME is one character narrower than in W, which is enough for the layout to be refused.
    xb::Table::create("NARROW", {F("NAME", 'C', 7), F("N", 'N', 7, 2), F("WHEN", 'D'), F("OK", 'L'), F("TXT", 'M')});
    xb::Table src("W"), t("T"), narrow("NARROW");
    ASSERT_TRUE(t.append());
    t.putString("TXT", std::string(100, 'x'));  // the target's own memo comes first in its file
    t.commit();
    std::string image;
    for (uint32_t r = 1; r <= 3; ++r) {
        // The image holds the stored memo pointer, not the text, so appendImage needs the source
        // table to fetch the memo.
        ASSERT_TRUE(src.readRecord(r, image));
        t.appendImage(src, image.data());
        EXPECT_THROW(narrow.appendImage(src, image.data()), xb::Error);
    }
    EXPECT_EQ(narrow.recCount(), 0u);
    ASSERT_EQ(t.recCount(), 4u);
    EXPECT_EQ(names("T"), (std::vector<std::string>{"|" + std::string(100, 'x'), "one|memo one",
                                                    "*two|" + std::string(70, 'z'), "three|"}));
    t.goTo(2);
    // In W the memo of this record is at block 16. Copied unchanged, that pointer would show
    // record 1's memo here.
    EXPECT_EQ(*xb::decodeMemoPointer(t.getRaw("TXT")), 16u + 4u);  // after the 108 bytes of record 1
    t.goTo(4);
    EXPECT_EQ(t.getRaw("TXT"), std::string(10, ' '));
    EXPECT_FALSE(t.checkMemo().damaged);
    // A pointer past the memos: nothing appended, nothing written to the memo file.
    ASSERT_TRUE(src.readRecord(1, image));
    // fieldPos counts from 1 and the layout from 0, hence the subtraction. The pointer is ten
    // characters of right-aligned digits, and block 9999 is far past the few blocks W uses.
    image.replace(src.layout().field(src.fieldPos("TXT") - 1).offset, 10, "      9999");
    const std::string fptBefore = xbtest::readFile(file("T.FPT"));
    EXPECT_THROW(t.appendImage(src, image.data()), xb::MemoError);
    EXPECT_EQ(t.recCount(), 4u);
    // Commits first, so that a memo write still pending from the failed append would show in the
    // comparison.
    t.commit();
    EXPECT_EQ(xbtest::readFile(file("T.FPT")), fptBefore);
}

TEST_F(TableWrite, AppendFromRefusesNumbersThatDoNotFit) {
    xb::Table::create("BIG", {F("N", 'N', 9, 2)});
    {
        xb::Table b("BIG");
        ASSERT_TRUE(b.append());
        // The value fills all nine characters of BIG's field but cannot fit the seven of N in W,
        // so the append throws instead of storing a cut number.
        b.putNumber("N", 123456.78);
        b.commit();
    }
    xb::Table w("W");
    EXPECT_THROW(w.appendFrom("BIG"), xb::Error);
}

}  // namespace
