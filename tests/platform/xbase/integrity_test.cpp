// Damage the check must see, memo headers writers must not trust, counts a kill leaves past the
// records, files shortened under a reader, and versions the engine reads but never writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "table_fixture.h"
#include "xbase/cdx.h"
#include "xbase/dbf.h"
#include "xbase/memo.h"

namespace {

using xbtest::F;

const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

void putBe32(std::string& b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
void putLe32(std::string& b, std::size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

class Integrity : public xbtest::TableTest {
protected:
    // T: ID N 4, NAME C 20, TXT M; record i has NAME "name i" and a memo of memoLen(i) bytes.
    void makeTable(int records, std::size_t memoBytes = 40) {
        xb::Table::create("T", {F("ID", 'N', 4), F("NAME", 'C', 20), F("TXT", 'M')});
        xb::Table t("T", {xb::OpenMode::Exclusive});
        for (int i = 1; i <= records; ++i) {
            ASSERT_TRUE(t.append());
            t.putNumber("ID", i);
            t.putString("NAME", "name " + std::to_string(i));
            t.putString("TXT", std::string(memoBytes, static_cast<char>('a' + i % 26)));
        }
        t.close();
    }
    std::string dbf() { return xbtest::readFile(file("T.DBF")); }
    std::string fpt() { return xbtest::readFile(file("T.FPT")); }
    uint32_t recordOffset(const std::string& d, uint32_t recno) {
        return xbtest::le16At(d, 8) + (recno - 1) * xbtest::le16At(d, 10);
    }
    uint32_t memoBlock(const std::string& d, uint32_t recno) {
        return *xb::decodeMemoPointer(std::string_view(d).substr(recordOffset(d, recno) + 1 + 4 + 20, 10));
    }
    xbtest::CommandResult tool(const std::string& args, const std::string& input = "") {
        xbtest::writeFile(file("input.tsv"), input);
        return xbtest::run("cd " + xbtest::shellQuote(dir.path()) + " && " + KV_TOOLS_DIR + "/xbtool " + args +
                           " < input.tsv 2>stderr.txt");
    }
    std::string stderrText() { return xbtest::readFile(file("stderr.txt")); }
    // What python3-dbfread reads: one line per record.
    std::vector<std::string> dbfread(const std::string& name) {
        auto r = xbtest::run("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + xbtest::shellQuote(file(name)));
        EXPECT_EQ(r.status, 0) << "python3-dbfread";
        std::vector<std::string> lines;
        for (std::size_t s = 0, e; (e = r.out.find('\n', s)) != std::string::npos; s = e + 1)
            lines.push_back(r.out.substr(s, e - s));
        return lines;
    }
};

// ---- the check --------------------------------------------------------------------------------

TEST_F(Integrity, CheckReportsDamagedMemosAndDeletionFlags) {
    makeTable(3);
    const std::string d0 = dbf(), m0 = fpt();
    const uint32_t b2 = memoBlock(d0, 2), b3 = memoBlock(d0, 3);
    struct Case {
        const char* why;
        std::function<void(std::string& d, std::string& m)> damage;
        const char* line;  // what `xbtool check` prints for it
    } cases[] = {
        {"zeroed block header", [&](std::string&, std::string& m) { m.replace(b2 * 33, 8, 8, '\0'); },
         "memo: T.DBF record 2, field TXT: block 18 holds no memo (its block header is zeroed)"},
        {"zeroed memo blocks", [&](std::string&, std::string& m) { m.replace(b2 * 33, 66, 66, '\0'); },
         "holds no memo (its block header is zeroed)"},
        {"length past the end of the file", [&](std::string&, std::string& m) { putBe32(m, b3 * 33 + 4, 5000); },
         "memo: T.DBF record 3, field TXT: the memo at block "},
        {"length past next free",
         [&](std::string&, std::string& m) {
             putBe32(m, b3 * 33 + 4, 200);
             m += std::string(300, 'x');  // bytes past next free, as a cut write leaves them
         },
         "ends past the next free block"},
        {"NUL deletion flag", [&](std::string& d, std::string&) { d[recordOffset(d, 2)] = '\0'; },
         "records: T.DBF record 2: the deletion flag is 0x00, neither blank nor \"*\""},
        {"other deletion flag", [&](std::string& d, std::string&) { d[recordOffset(d, 3)] = 'D'; },
         "records: T.DBF record 3: the deletion flag is 0x44"},
    };
    ASSERT_EQ(b2, 18u) << "the fixture's layout";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string d = d0, m = m0;
        c.damage(d, m);
        xbtest::writeFile(file("T.DBF"), d);
        xbtest::writeFile(file("T.FPT"), m);
        auto r = tool("check T");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        xb::Table t("T", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        EXPECT_TRUE(t.checkMemo().damaged || !t.checkRecords().empty());
    }
    // A zeroed block header is no empty memo: the read fails and names the record.
    std::string m = m0;
    m.replace(b2 * 33, 8, 8, '\0');
    xbtest::writeFile(file("T.DBF"), d0);
    xbtest::writeFile(file("T.FPT"), m);
    xb::Table t("T");
    t.goTo(2);
    EXPECT_NE(errorOf([&] { t.getMemo("TXT"); }).find("record 2"), std::string::npos);
    t.goTo(1);
    EXPECT_EQ(t.getMemo("TXT"), std::string(40, 'b'));
    EXPECT_TRUE(t.checkRecords().empty());
    // The sound table and what other writers leave stay "ok".
    t.close();
    xbtest::writeFile(file("T.FPT"), m0);
    EXPECT_EQ(tool("check T").out, "header: ok\nrecords: ok\nmemo: ok\n");
}

TEST_F(Integrity, WritersRefuseAMemoFileWhoseHeaderCannotBeTrusted) {
    // Enough memo blocks that next free times a block size of 1 lies past the header.
    makeTable(30, 600);
    const std::string d0 = dbf(), m0 = fpt();
    const uint32_t nextFree = xbtest::be32At(m0, 0);
    ASSERT_GT(nextFree, 512u);
    struct Case {
        const char* why;
        std::function<void(std::string& m)> damage;
        const char* words;
    } cases[] = {
        {"block size 1", [](std::string& m) { putBe32(m, 4, 1); }, "does not fit its memos"},
        {"block size 0", [](std::string& m) { putBe32(m, 4, 0); }, "block size 0"},
        {"next free below the last memo", [&](std::string& m) { putBe32(m, 0, memoBlock(d0, 30)); },
         "does not fit its memos"},
        {"next free inside the header", [](std::string& m) { putBe32(m, 0, 3); }, "inside the header"},
        {"next free far past the end", [](std::string& m) { putBe32(m, 0, 0x00FFFFFF); }, "past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string m = m0;
        c.damage(m);
        xbtest::writeFile(file("T.DBF"), d0);
        xbtest::writeFile(file("T.FPT"), m);
        for (xb::OpenMode mode : {xb::OpenMode::Shared, xb::OpenMode::Exclusive}) {
            xb::Table t("T", {mode});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            t.goTo(2);
            EXPECT_EQ(t.getText("NAME"), "name 2") << "the table stays readable";
            EXPECT_FALSE(t.append());
            EXPECT_NE(t.errorMessage().find("T.FPT"), std::string::npos) << t.errorMessage();
            EXPECT_NE(t.errorMessage().find(c.words), std::string::npos) << t.errorMessage();
            EXPECT_NE(errorOf([&] { t.putString("NAME", "changed"); }).find("nothing is written"), std::string::npos);
            EXPECT_NE(errorOf([&] { t.putString("TXT", "new memo"); }).find(c.words), std::string::npos);
            EXPECT_NE(errorOf([&] { t.deleteRecord(); }).find("T.FPT"), std::string::npos);
            if (mode == xb::OpenMode::Exclusive) {
                EXPECT_NE(errorOf([&] { t.pack(); }).find("T.FPT"), std::string::npos);
                EXPECT_NE(errorOf([&] { t.zap(); }).find("T.FPT"), std::string::npos);
            }
        }
        auto app = tool("append T", "31\tnew\tnew memo\n");
        EXPECT_NE(app.status, 0);
        EXPECT_NE(stderrText().find(c.words), std::string::npos) << stderrText();
        EXPECT_EQ(dbf(), d0) << "nothing written to the table";
        EXPECT_EQ(fpt(), m) << "nothing written to the memo file";
        EXPECT_EQ(tool("check T").status, 1) << "the check reports what writers refuse";
        // The recovery is the way out (memos it cannot vouch for still fail their reads).
        xb::Table t("T", {xb::OpenMode::Exclusive});
        t.recoverMemo();
        EXPECT_TRUE(t.append()) << t.errorMessage();
    }
}

TEST_F(Integrity, WritersAcceptWhatOtherEnginesAndCutWritesLeave) {
    makeTable(3);
    const std::string d0 = dbf(), m0 = fpt();
    struct Case {
        const char* why;
        std::function<std::string()> memo;
    } cases[] = {
        // Another engine's 1024-byte header, its name at byte 8, the block size in bytes 4-7 and
        // the first memo at block 32.
        {"1024-byte header",
         [&] {
             std::string m(1024, '\0');
             m.replace(8, 7, "Harbour");
             putBe32(m, 4, 33);
             std::string d = d0;
             for (uint32_t r = 1; r <= 3; ++r) {
                 const uint32_t from = memoBlock(d0, r) * 33, to = 32 + (memoBlock(d0, r) - 16);
                 m.resize(to * 33, '\0');
                 m += m0.substr(from, 66);
                 char ptr[11];
                 std::snprintf(ptr, sizeof ptr, "%10u", to);
                 d.replace(recordOffset(d, r) + 1 + 4 + 20, 10, ptr);
             }
             putBe32(m, 0, static_cast<uint32_t>(m.size() / 33));
             xbtest::writeFile(file("T.DBF"), d);
             return m;
         }},
        // The file ends inside the last block (no padding), next free just past it.
        {"unpadded last block", [&] { return m0.substr(0, m0.size() - 5); }},
        // Blocks of a memo write cut short before next free moved past them: no record points there.
        {"unreferenced blocks past next free", [&] { return m0 + std::string(99, 'z'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        xbtest::writeFile(file("T.DBF"), d0);
        xbtest::writeFile(file("T.FPT"), c.memo());  // may write its own table
        {
            xb::Table t("T");
            ASSERT_TRUE(t.append()) << t.errorMessage();
            t.putString("TXT", "written");
            t.commit();
            t.goTo(3);
            EXPECT_EQ(t.getMemo("TXT"), std::string(40, 'd'));
            t.goTo(4);
            EXPECT_EQ(t.getMemo("TXT"), "written");
        }
        EXPECT_EQ(tool("check T").status, 0) << xbtest::readFile(file("stderr.txt"));
    }
}

// ---- a count the file does not hold -----------------------------------------------------------

TEST_F(Integrity, AnInterruptedZapLeavesATableThatOpens) {
    makeTable(50);
    const std::string d0 = dbf();
    const uint32_t hdr = xbtest::le16At(d0, 8), rec = xbtest::le16At(d0, 10);
    auto withCount = [](std::string b, uint32_t n) {
        putLe32(b, 4, n);
        return b;
    };
    struct Case {
        const char* why;
        std::string bytes;
        uint32_t holds;
    } cases[] = {
        {"cut to the header", withCount(d0.substr(0, hdr), 120000), 0},
        {"cut to the header and the end mark", withCount(d0.substr(0, hdr) + "\x1A", 120000), 0},
        {"cut inside record 8", withCount(d0.substr(0, hdr + 7 * rec + rec / 2), 50), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        xbtest::writeFile(file("T.DBF"), c.bytes);
        const std::string note = "counts " + std::to_string(xbtest::le32At(c.bytes, 4)) +
                                 " records but the file holds only " + std::to_string(c.holds);
        {
            // Read-only: the records the file holds, nothing written.
            xb::Table ro("T", {xb::OpenMode::Shared, true});
            ASSERT_TRUE(ro.used()) << ro.errorMessage();
            EXPECT_EQ(ro.recCount(), c.holds);
            EXPECT_NE(ro.errorMessage().find(note), std::string::npos) << ro.errorMessage();
            uint32_t seen = 0;
            for (ro.goTop(); !ro.eof(); ro.skip()) EXPECT_EQ(ro.getText("NAME"), "name " + std::to_string(++seen));
            EXPECT_EQ(seen, c.holds);
            // A writer that cannot have the table to itself reads the same and writes nothing.
            xb::Table rw("T", {xb::OpenMode::Shared});
            ASSERT_TRUE(rw.used()) << rw.errorMessage();
            EXPECT_EQ(rw.recCount(), c.holds);
            EXPECT_EQ(dbf(), c.bytes);
        }
        for (xb::OpenMode mode : {xb::OpenMode::Shared, xb::OpenMode::Exclusive}) {
            xbtest::writeFile(file("T.DBF"), c.bytes);
            {
                xb::Table t("T", {mode});
                ASSERT_TRUE(t.used()) << t.errorMessage();
                EXPECT_EQ(t.recCount(), c.holds);
                EXPECT_EQ(t.errorMessage(), "");
                ASSERT_TRUE(t.append()) << t.errorMessage();
                t.putString("NAME", "after");
            }
            const std::string after = dbf();
            EXPECT_EQ(xbtest::le32At(after, 4), c.holds + 1);
            EXPECT_EQ(after.size(), hdr + (c.holds + 1) * rec + 1u);
            EXPECT_EQ(after.back(), '\x1A');
            std::vector<std::string> peer = dbfread("T.DBF");
            ASSERT_EQ(peer.size(), c.holds + 1);
            EXPECT_NE(peer.back().find("after"), std::string::npos) << peer.back();
        }
    }
}

TEST_F(Integrity, ACountTheFileCoversIsNeverRepairedAway) {
    makeTable(5);
    std::string b = dbf();
    // Another writer appended record 6 and has not yet written the count; the end mark moved on.
    const uint32_t rec = xbtest::le16At(b, 10);
    b.insert(b.size() - 1, " " + std::string(rec - 1, ' '));
    xbtest::writeFile(file("T.DBF"), b);
    for (xb::OpenMode mode : {xb::OpenMode::Shared, xb::OpenMode::Exclusive}) {
        xb::Table t("T", {mode});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        EXPECT_EQ(t.recCount(), 5u);
        EXPECT_EQ(t.errorMessage(), "");
    }
    EXPECT_EQ(dbf(), b);
}

// ---- a file shortened under a reader ----------------------------------------------------------

TEST_F(Integrity, AFileShortenedUnderAReaderGivesAnErrorNotASignal) {
    makeTable(400);  // a few pages of records
    const std::string d0 = dbf();
    const uint32_t hdr = xbtest::le16At(d0, 8), rec = xbtest::le16At(d0, 10);
    struct Case {
        const char* why;
        uint64_t size;
        uint32_t firstCut;  // 0: no record reads
    } cases[] = {
        {"cut after record 300", hdr + 300ull * rec, 301},
        {"cut inside record 101", hdr + 100ull * rec + 7, 101},
        {"cut to the header", hdr, 1},
        {"cut to nothing", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            // An exclusive handle is not meant to share its file; reading on must not crash.
            xbtest::writeFile(file("T.DBF"), d0);
            xb::Table t("T", {xb::OpenMode::Exclusive, true});
            ASSERT_TRUE(t.goTo(400));
            ASSERT_EQ(::truncate(file("T.DBF").c_str(), static_cast<off_t>(c.size)), 0);
            for (uint32_t r : {400u, c.firstCut, 1u}) {
                std::string e = errorOf([&] {
                    t.goTo(r);
                    t.getText("NAME");
                });
                EXPECT_TRUE(e == "(no error)" || e.find("is cut off") != std::string::npos) << e;
            }
        }
        {
            xbtest::writeFile(file("T.DBF"), d0);
            xb::Table t("T", {xb::OpenMode::Shared, true});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            ASSERT_TRUE(t.goTo(400));  // the whole file is mapped
            EXPECT_EQ(t.getText("NAME"), "name 400");
            ASSERT_EQ(::truncate(file("T.DBF").c_str(), static_cast<off_t>(c.size)), 0);
            const std::string cut =
                "T.DBF: record " + std::to_string(c.firstCut) + " is cut off at the end of the file";
            EXPECT_EQ(errorOf([&] { t.goTo(c.firstCut); }), cut);
            EXPECT_EQ(errorOf([&] { t.goTo(400); }), "T.DBF: record 400 is cut off at the end of the file");
            if (c.firstCut > 1) {
                ASSERT_TRUE(t.goTo(c.firstCut - 1));
                EXPECT_EQ(t.getText("NAME"), "name " + std::to_string(c.firstCut - 1));
                ASSERT_TRUE(t.goTo(1));
                EXPECT_EQ(t.getText("NAME"), "name 1");
            }
            // A pass reads up to the cut and stops there with the message.
            EXPECT_EQ(errorOf([&] {
                          for (t.goTop(); !t.eof(); t.skip()) {}
                      }),
                      cut);
        }
    }
}

TEST_F(Integrity, AnIndexFileShortenedUnderASharedReaderGivesNoSignal) {
    makeTable(300);
    {
        xb::Table t("T", {xb::OpenMode::Exclusive});
        t.createTag("T", {"NAME", "NAME", "", false});
    }
    xb::Table t("T", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.setIndex("T")) << t.errorMessage();
    ASSERT_TRUE(t.setOrder("NAME"));
    ASSERT_TRUE(t.seek(xb::Value::character("name 25")));
    for (off_t size : {off_t(700), off_t(0)}) {
        ASSERT_EQ(::truncate(file("T.CDX").c_str(), size), 0);
        // Whatever the seek makes of the cut file, it reports it or finds nothing; it never crashes.
        std::string e = errorOf([&] { t.seek(xb::Value::character("name 26")); });
        EXPECT_TRUE(e == "(no error)" || e.find("T.CDX") != std::string::npos) << e;
    }
}

// A writer reads the pages it lacks through a shared mapping of the file. Another program cuts
// the file below the leaves not yet read, at page boundaries and inside pages (where the rest of
// the memory page past the new end reads as zeros, no fault): every seek then finds its record or
// says the file is cut short, never answers from a page of zeros nor calls such a page damaged.
TEST_F(Integrity, AnIndexFileShortenedUnderAWriterGivesTheRightRecordOrAnError) {
    makeTable(3000);
    {
        xb::Table t("T", {xb::OpenMode::Exclusive});
        t.createTag("T", {"NAME", "NAME", "", false});
    }
    const std::string cdx = xbtest::readFile(file("T.CDX"));
    int errors = 0;
    for (off_t size = 1536; size < off_t(cdx.size()); size += size < 9000 ? 300 : 1100) {
        SCOPED_TRACE(size);
        xbtest::writeFile(file("T.CDX"), cdx);
        xb::Table t("T", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.setIndex("T")) << t.errorMessage();
        ASSERT_TRUE(t.setOrder("NAME"));
        ASSERT_TRUE(t.seek(xb::Value::character("name 1500")));  // the inner pages in the cache
        ASSERT_EQ(::truncate(file("T.CDX").c_str(), size), 0);
        for (int i = 1; i <= 3000; i += 7) {
            const std::string name = "name " + std::to_string(i);
            std::string found;
            std::string e = errorOf([&] {
                if (!t.seek(xb::Value::character(name))) throw xb::Error(t.errorMessage());
                found = t.getString("NAME");
            });
            if (found.empty()) {
                EXPECT_NE(e.find("T.CDX"), std::string::npos) << name << ": " << e;
                EXPECT_NE(e.find("cut short"), std::string::npos) << name << ": " << e;
                ++errors;
                break;
            }
            EXPECT_EQ(xb::trimRight(found), name);
        }
    }
    EXPECT_GT(errors, 0);
}

// ---- versions read, never written -------------------------------------------------------------

TEST_F(Integrity, VisualFoxProTablesOpenReadOnly) {
    makeTable(3);
    // Version 0x30 with the 263-byte tail such writers put after the field list.
    std::string b = dbf();
    const uint32_t hdr = xbtest::le16At(b, 8);
    b.insert(hdr, std::string(263, '\0'));
    b[0] = 0x30;
    b[8] = static_cast<char>((hdr + 263) & 0xFF);
    b[9] = static_cast<char>((hdr + 263) >> 8);
    xbtest::writeFile(file("T.DBF"), b);
    const std::string m = fpt();
    for (xb::OpenMode mode : {xb::OpenMode::Shared, xb::OpenMode::Exclusive}) {
        xb::Table t("T", {mode});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        EXPECT_TRUE(t.readOnly());
        EXPECT_EQ(t.recCount(), 3u);
        t.goTo(2);
        EXPECT_EQ(t.getText("NAME"), "name 2");
        EXPECT_EQ(t.getMemo("TXT"), std::string(40, 'c'));
        EXPECT_FALSE(t.append());
        EXPECT_NE(t.errorMessage().find("version 0x30"), std::string::npos) << t.errorMessage();
        for (auto write : std::vector<std::function<void()>>{
                 [&] { t.putString("NAME", "x"); }, [&] { t.deleteRecord(); }, [&] { t.zap(); }, [&] { t.pack(); }}) {
            EXPECT_NE(errorOf(write).find("read, never written"), std::string::npos) << errorOf(write);
        }
    }
    EXPECT_NE(tool("append T", "4\tnew\n").status, 0);
    EXPECT_NE(stderrText().find("version 0x30"), std::string::npos) << stderrText();
    EXPECT_NE(tool("zap T").status, 0);
    EXPECT_EQ(dbf(), b);
    EXPECT_EQ(fpt(), m);
}

}  // namespace
