// The FPT memo file: block reuse, damaged memos, the integrity check and the recovery.
#include <unistd.h>

#include <map>
#include <random>

#include "table_fixture.h"
#include "xbase/memo.h"

namespace {

using xbtest::F;

class Memo : public xbtest::TableTest {
protected:
    void SetUp() override { xb::Table::create("M", {F("ID", 'N', 3), F("A", 'M'), F("B", 'M')}); }
    uint32_t pointer(xb::Table& t, const char* field) { return *xb::decodeMemoPointer(t.getRaw(field)); }
    std::string fpt() { return xbtest::readFile(file("M.FPT")); }
};

TEST_F(Memo, RewriteReusesBlocksWhenTheTextFits) {
    xb::Table t("M");
    ASSERT_TRUE(t.append());
    t.putString("A", std::string(50, 'a'));  // 58 bytes: 2 blocks
    t.commit();
    EXPECT_EQ(pointer(t, "A"), 16u);
    EXPECT_EQ(xbtest::be32At(fpt(), 0), 18u);
    t.putString("A", std::string(55, 'b'));  // 63 bytes: still 2 blocks, same place
    t.commit();
    EXPECT_EQ(pointer(t, "A"), 16u);
    EXPECT_EQ(xbtest::be32At(fpt(), 0), 18u);
    t.putString("A", std::string(60, 'c'));  // 68 bytes: 3 blocks, new place at the end
    t.commit();
    EXPECT_EQ(pointer(t, "A"), 18u);
    EXPECT_EQ(xbtest::be32At(fpt(), 0), 21u);
    EXPECT_EQ(fpt().size(), 21u * 33u);
    t.goTop();
    EXPECT_EQ(t.getMemo("A"), std::string(60, 'c'));
    // Several blocks with CR LF and Windows-1252 bytes come back byte for byte.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Ligne \xE9t\xE9 " + std::to_string(i) + "\r\n";
    t.putString("B", text);
    t.commit();
    t.goTop();
    EXPECT_EQ(t.getMemo("B"), text);
    // A pending memo reads back before it is written.
    t.putString("B", "pending");
    EXPECT_EQ(t.getMemo("B"), "pending");
    EXPECT_EQ(t.currentView().memo->readMemo(t.currentView().raw(2)), "pending");
}

TEST_F(Memo, TwoHandlesWritingMemosNeverShareBlocks) {
    xb::Table a("M"), b("M");
    for (int i = 0; i < 20; ++i) {
        xb::Table& t = i % 2 ? a : b;
        ASSERT_TRUE(t.append());
        t.putNumber("ID", i);
        t.putString("A", std::string(static_cast<std::size_t>(30 + i * 7), static_cast<char>('a' + i)));
        t.commit();
    }
    xb::Table r("M");
    int i = 0;
    for (r.goTop(); !r.eof(); r.skip(), ++i)
        EXPECT_EQ(r.getMemo("A"), std::string(static_cast<std::size_t>(30 + i * 7), static_cast<char>('a' + i)));
    EXPECT_EQ(i, 20);
    EXPECT_FALSE(r.checkMemo().damaged);
}

TEST_F(Memo, DamagedMemosRaiseMemoErrorAndTheCheckFindsThem) {
    {
        xb::Table t("M");
        for (int i = 1; i <= 4; ++i) {
            ASSERT_TRUE(t.append());
            t.putNumber("ID", i);
            t.putString("A", "text " + std::to_string(i));
        }
        t.commit();
    }
    // Damage the pointers of records 2-4 and one block header.
    std::string dbf = xbtest::readFile(file("M.DBF"));
    uint32_t hdr = xbtest::le16At(dbf, 8), rec = xbtest::le16At(dbf, 10);
    auto setPointer = [&](uint32_t recno, const char* text) { dbf.replace(hdr + (recno - 1) * rec + 4, 10, text); };
    setPointer(2, "      9999");  // past the next free block
    setPointer(3, "         3");  // inside the header
    setPointer(4, "   abc    ");  // no number
    xbtest::writeFile(file("M.DBF"), dbf);
    std::string memo = fpt();
    memo[16 * 33 + 3] = 7;  // record 1: block type 7
    xbtest::writeFile(file("M.FPT"), memo);

    xb::Table t("M");
    for (uint32_t r = 1; r <= 4; ++r) {
        t.goTo(r);
        try {
            t.getMemo("A");
            ADD_FAILURE() << "record " << r << " read";
        } catch (const xb::MemoError& e) {
            EXPECT_NE(std::string(e.what()).find("M."), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("record " + std::to_string(r)), std::string::npos) << e.what();
        }
        EXPECT_EQ(t.getMemo("B"), "");  // the other memo of the record stays readable
    }
    xb::MemoCheck c = t.checkMemo();
    EXPECT_TRUE(c.damaged);
    ASSERT_EQ(c.problems.size(), 4u);
    EXPECT_NE(c.problems[0].find("record 1, field A"), std::string::npos) << c.problems[0];
    EXPECT_NE(c.problems[1].find("next free"), std::string::npos) << c.problems[1];
    EXPECT_NE(c.problems[2].find("header"), std::string::npos) << c.problems[2];
    EXPECT_NE(c.problems[3].find("no block number"), std::string::npos) << c.problems[3];
}

TEST_F(Memo, RecoveryRaisesNextFreePastEveryReadableMemo) {
    {
        xb::Table t("M");
        ASSERT_TRUE(t.append());
        t.putString("A", std::string(100, 'x'));  // blocks 16-19
        t.commit();
    }
    // A next free block that went backwards: a new memo would overwrite record 1's.
    std::string memo = fpt();
    memo[3] = 17;
    xbtest::writeFile(file("M.FPT"), memo);
    {
        xb::Table t("M");
        EXPECT_EQ(t.getMemo("A"), std::string(100, 'x'));
        xb::MemoCheck c = t.checkMemo();
        ASSERT_TRUE(c.damaged);
        EXPECT_NE(c.problems[0].find("ends past the next free block"), std::string::npos) << c.problems[0];
        EXPECT_THROW(t.recoverMemo(), xb::Error);  // exclusive only
    }
    {
        xb::Table t("M", {xb::OpenMode::Exclusive});
        t.recoverMemo();
        EXPECT_FALSE(t.checkMemo().damaged);
        ASSERT_TRUE(t.append());
        t.putString("A", "new");
        t.commit();
        EXPECT_EQ(pointer(t, "A"), 20u);
        t.goTop();
        EXPECT_EQ(t.getMemo("A"), std::string(100, 'x'));
    }
    // An unusable block size: every read fails until the recovery writes the default one.
    memo = fpt();
    memo[6] = memo[7] = 0;
    xbtest::writeFile(file("M.FPT"), memo);
    xb::Table t("M", {xb::OpenMode::Exclusive});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_THROW(t.getMemo("A"), xb::MemoError);
    EXPECT_TRUE(t.checkMemo().damaged);
    t.recoverMemo();
    EXPECT_FALSE(t.checkMemo().damaged);
    EXPECT_EQ(t.getMemo("A"), std::string(100, 'x'));
}

// A shared reader reads memos where they lie in the mapped file: against a model, while another
// handle adds memos (the file grows past the mapping) and rewrites them in place, with lengths
// around the block and page sizes and texts holding or ending in zero bytes.
TEST_F(Memo, SharedReaderFollowsAnotherWriterAgainstAModel) {
    std::mt19937 rng(7);
    xb::Table w("M"), r("M");
    std::map<uint32_t, std::string> model;
    const std::size_t lengths[] = {0, 1, 24, 25, 26, 33, 58, 4087, 4088, 4096, 9000};
    for (int step = 0; step < 300; ++step) {
        std::string text(lengths[rng() % std::size(lengths)], 'a');
        for (char& c : text) c = static_cast<char>('a' + rng() % 26);
        if (!text.empty() && rng() % 4 == 0) text.back() = '\0';
        if (!text.empty() && rng() % 4 == 0) text[text.size() / 2] = '\0';
        if (model.empty() || rng() % 3 == 0) {
            ASSERT_TRUE(w.append());
            w.putNumber("ID", double(w.recno() % 1000));
            model[w.recno()] = text;
        } else {
            const uint32_t recno = 1 + uint32_t(rng() % model.size());
            w.goTo(recno);
            model[recno] = text;
        }
        w.putString("A", text);
        w.commit();
        const uint32_t probe = 1 + uint32_t(rng() % model.size());
        r.goTo(probe);
        ASSERT_EQ(r.getMemo("A"), model[probe]) << "step " << step << ", record " << probe;
    }
    for (const auto& [recno, text] : model) {
        r.goTo(recno);
        ASSERT_EQ(r.getMemo("A"), text) << "record " << recno;
    }
}

// A memo file cut short by another program: what lies past the new end is an error, never the
// zeros of the mapping nor a fault; what is left reads as before.
TEST_F(Memo, SharedReaderOfAFileCutShortReportsTheLostMemos) {
    xb::Table w("M"), r("M");
    const std::string tail(40, 'z');
    for (const std::string& text : {std::string(5000, 'p'), std::string(30, 'q'), tail}) {
        ASSERT_TRUE(w.append());
        w.putString("A", text);
        w.commit();
    }
    for (uint32_t recno = 1; recno <= 3; ++recno) {
        r.goTo(recno);
        r.getMemo("A");  // the file is mapped as it stands
    }
    w.goTo(3);
    const uint32_t last = pointer(w, "A");
    w.goTo(2);
    const uint32_t middle = pointer(w, "A");
    // Half of the last memo left, in the file's last page; the last two memos gone, still within
    // that page; then whole pages gone (the mapping faults there).
    const uint64_t firstEnd = 16 * 33 + 8 + 5000;
    for (const uint64_t size : {uint64_t(last) * 33 + 8 + 20, uint64_t(middle) * 33, uint64_t(1000)}) {
        ASSERT_EQ(::truncate(file("M.FPT").c_str(), off_t(size)), 0);
        r.goTo(3);
        EXPECT_THROW(r.getMemo("A"), xb::MemoError) << size;
        r.goTo(2);
        if (size <= uint64_t(middle) * 33) EXPECT_THROW(r.getMemo("A"), xb::MemoError) << size;
        else EXPECT_EQ(r.getMemo("A"), std::string(30, 'q'));
        r.goTo(1);
        if (size >= firstEnd) EXPECT_EQ(r.getMemo("A"), std::string(5000, 'p'));
        else EXPECT_THROW(r.getMemo("A"), xb::MemoError) << size;
    }
}

TEST(MemoFileImage, HeaderFaultsAndRecovery) {
    // A file shorter than the header, and a block size of 0: reads fail, recovery rebuilds the header.
    xb::MemoryStorage shortFile(std::string(100, '\0'));
    xb::MemoFile a(shortFile, -1);
    a.load();
    EXPECT_FALSE(a.headerSound());
    EXPECT_THROW(a.read(16), xb::MemoError);
    EXPECT_THROW(a.write(0, "x"), xb::MemoError);
    EXPECT_FALSE(a.checkHeader().empty());
    a.recover({});
    EXPECT_TRUE(a.headerSound());
    EXPECT_EQ(a.blockSize(), 33u);
    EXPECT_EQ(a.nextFree(), 16u);
    EXPECT_EQ(a.write(0, "after"), 16u);
    EXPECT_EQ(a.read(16), "after");

    // Another writer's 1024-byte header and block size 64 in all four bytes.
    std::string img(1024 + 64, '\0');
    img[3] = 17;  // next free 17
    img[7] = 64;
    img[1024 + 3] = 1;
    img[1024 + 7] = 3;
    img.replace(1024 + 8, 3, "abc");
    xb::MemoryStorage other(img);
    xb::MemoFile b(other, -1);
    b.load();
    EXPECT_TRUE(b.headerSound());
    EXPECT_EQ(b.read(16), "abc");
    EXPECT_TRUE(b.checkHeader().empty());
}

TEST(MemoFileImage, NextFreePastTheEndIsRefusedAndRecovered) {
    std::string img = xb::MemoFile::emptyFile(33);
    img[0] = 0x7F;  // next free far past the end of the file
    xb::MemoryStorage s(img);
    xb::MemoFile m(s, -1);
    m.load();
    EXPECT_FALSE(m.checkHeader().empty());
    EXPECT_THROW(m.write(0, "text"), xb::MemoError);
    EXPECT_EQ(s.size(), img.size()) << "nothing written far out";
    m.recover({});
    EXPECT_EQ(m.nextFree(), 16u);
    EXPECT_EQ(m.write(0, "text"), 16u);
}

TEST(MemoFileImage, ZeroLengthBlockReadsEmpty) {
    std::string img = xb::MemoFile::emptyFile(33);
    img += std::string(33, '\0');
    img[3] = 17;
    img[16 * 33 + 3] = 1;  // type text, length 0
    xb::MemoryStorage s(img);
    xb::MemoFile m(s, -1);
    m.load();
    EXPECT_EQ(m.read(16), "");
    EXPECT_EQ(m.checkBlock(16), "");
}

}  // namespace
