// What a pack leaves, case by case, as dbfread reads it: the kept records in their order with
// their memos, a memo file holding nothing else, and files left byte for byte as they were when
// there was nothing to remove. Under the default page cache and under a tiny one (many small
// writes), and a memo the table cannot read stops the pack with the files untouched.
#include <algorithm>
#include <filesystem>

#include "table_fixture.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace {

const std::string kPeers = std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/";

struct Row {
    std::string name, txt, note;
    bool deleted = false;
};
struct Rewrite {
    uint32_t recno;
    const char* field;
    std::string text;
};
struct Case {
    const char* name;
    std::vector<Row> rows;  // appended with their memos in this order
    std::vector<Rewrite> rewrites;  // then these memo writes, in this order
    bool memosLast = false;  // rows appended blank, memos written from the last record to the first
    bool unchanged = false;  // nothing to remove: both files stay byte for byte
    std::vector<std::string> gone;  // texts the memo file must no longer hold
};

uint64_t blocks(std::size_t bytes) { return (bytes + 32) / 33; }

// A memo of some megabytes in one letter, with its letter and length at the start.
std::string mega(char c) {
    std::string m(std::size_t(2600 * 1024 + (c % 7) * 4099), c);
    m.replace(0, 8, std::string(1, c) + std::to_string(m.size()).substr(0, 7));
    return m;
}

class PackCases : public xbtest::TableTest {
protected:
    void make(const Case& c) {
        for (const char* ext : {".DBF", ".FPT"}) std::filesystem::remove(file(std::string("P") + ext));
        xb::Table::create("P", {{"NAME", 'C', 10, 0}, {"TXT", 'M', 10, 0}, {"NOTE", 'M', 10, 0}});
        xb::Table t("P", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        for (const Row& r : c.rows) {
            ASSERT_TRUE(t.append());
            t.putString("NAME", r.name);
            if (!c.memosLast) {
                t.putString("TXT", r.txt);
                t.putString("NOTE", r.note);
            }
            if (r.deleted) t.deleteRecord();
        }
        t.commit();
        for (uint32_t n = uint32_t(c.rows.size()); c.memosLast && n >= 1; --n) {
            t.goTo(n);
            t.putString("TXT", c.rows[n - 1].txt);
            t.putString("NOTE", c.rows[n - 1].note);
            t.commit();
        }
        for (const Rewrite& w : c.rewrites) {
            t.goTo(w.recno);
            t.putString(w.field, w.text);
            t.commit();
        }
    }
    // The rows as they stand after the case's writes, live ones only.
    static std::vector<Row> live(const Case& c) {
        std::vector<Row> out = c.rows;
        for (const Rewrite& w : c.rewrites)
            (std::string(w.field) == "TXT" ? out[w.recno - 1].txt : out[w.recno - 1].note) = w.text;
        out.erase(std::remove_if(out.begin(), out.end(), [](const Row& r) { return r.deleted; }), out.end());
        return out;
    }
};

TEST_F(PackCases, KeptRecordsAndOnlyTheirMemosAsDbfreadReadsThem) {
    const std::string big(1536 * 1024, 'W');  // longer than a read of the copy
    const std::vector<Case> cases = {
        {"nothing deleted, no memo garbage",
         {{"a", "one", "uno"}, {"b", "", "dos"}, {"c", "three", ""}},
         {},
         false,
         true},
        {"memos written out of record order",
         {{"a", "one", "uno"}, {"b", "two", ""}, {"c", "three", "tres"}},
         {},
         true,
         true},
        {"empty table", {}, {}, false, true},
        {"deleted records without memos",
         {{"a", "one", ""}, {"gone", "", "", true}, {"c", "three", "tres"}, {"gone2", "", "", true}}},
        {"memo garbage only",
         {{"a", "one", ""}, {"b", "OLDTEXT", "dos"}, {"c", "three", ""}},
         {{2, "TXT", std::string(100, 'n')}},
         false,
         false,
         {"OLDTEXT"}},
        {"a deleted record whose memos must go",
         {{"a", "one", "uno"}, {"gone", "GONEMEMO", "GONENOTE", true}, {"c", "three", ""}},
         {},
         false,
         false,
         {"GONEMEMO", "GONENOTE"}},
        {"every record deleted",
         {{"x", "XMEMO", "", true}, {"y", "", "YNOTE", true}},
         {},
         false,
         false,
         {"XMEMO", "YNOTE"}},
        {"a memo longer than a read",
         {{"a", "one", big}, {"gone", "GONEMEMO", "", true}, {"c", big, "tres"}},
         {},
         false,
         false,
         {"GONEMEMO"}},
        // The copy gives the pages it has read past back as it goes: memos far apart, out of record
        // order, read onwards and back again, still come out whole.
        {"memos of many megabytes out of record order",
         {{"a", mega('A'), "uno"},
          {"gone", mega('G'), "GONENOTE", true},
          {"c", "three", mega('C')},
          {"d", mega('D'), ""},
          {"gone2", "", mega('H'), true},
          {"f", "six", mega('F')}},
         {{1, "NOTE", mega('N')}, {4, "TXT", "four"}, {3, "TXT", mega('T')}},
         true,
         false,
         {"GONENOTE", mega('G').substr(0, 64), mega('H').substr(0, 64), mega('D').substr(0, 64)}},
    };
    for (std::size_t pageSize : {std::size_t(64 * 1024), std::size_t(512)}) {
        xb::SettingGuard<std::size_t> pages(xb::settings().cachePageSize, pageSize);
        xb::SettingGuard<std::size_t> count(xb::settings().cachePages, pageSize == 512 ? 2 : 64);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", cache pages of " + std::to_string(pageSize) + " bytes");
            make(c);
            if (HasFatalFailure()) return;
            // An old date in the header, which any rewrite would renew.
            std::string dbfBefore = xbtest::readFile(file("P.DBF"));
            dbfBefore.replace(1, 3, std::string{char(99), char(1), char(2)});
            xbtest::writeFile(file("P.DBF"), dbfBefore);
            const std::string fptBefore = xbtest::readFile(file("P.FPT"));
            {
                xb::Table t("P", {xb::OpenMode::Exclusive});
                ASSERT_TRUE(t.used()) << t.errorMessage();
                t.pack();
            }
            const std::string dbf = xbtest::readFile(file("P.DBF")), fpt = xbtest::readFile(file("P.FPT"));
            const std::vector<Row> want = live(c);
            if (c.unchanged) {
                EXPECT_TRUE(dbf == dbfBefore) << "the table file was rewritten";
                EXPECT_TRUE(fpt == fptBefore) << "the memo file was rewritten";
            } else {
                uint64_t memoBlocks = blocks(512);
                for (const Row& r : want)
                    for (const std::string* m : {&r.txt, &r.note})
                        if (!m->empty()) memoBlocks += blocks(8 + m->size());
                EXPECT_EQ(fpt.size(), memoBlocks * 33) << "the memo file holds more than the kept memos";
                EXPECT_EQ(xbtest::be32At(fpt, 0), memoBlocks) << "next free block";
            }
            EXPECT_EQ(dbf.size(), xbtest::le16At(dbf, 8) + want.size() * xbtest::le16At(dbf, 10) + 1u);
            EXPECT_EQ(dbf.back(), 0x1A);
            for (const std::string& g : c.gone) EXPECT_EQ(fpt.find(g), std::string::npos) << g << " is still there";
            xbtest::CommandResult r =
                xbtest::run("/usr/bin/python3 " + kPeers + "dump_dbfread.py " + xbtest::shellQuote(file("P.DBF")));
            ASSERT_EQ(r.status, 0) << "python3-dbfread failed or is missing: " << r.out;
            std::string expected;
            for (const Row& w : want) expected += " \t" + w.name + "\t" + w.txt + "\t" + w.note + "\n";
            EXPECT_TRUE(r.out == expected) << "dbfread reads " << r.out.substr(0, 200);
        }
    }
}

// A memo pointer past the memo file's end: the pack names the record and changes nothing.
TEST_F(PackCases, AMemoThatCannotBeReadStopsThePackWithTheFilesAsTheyWere) {
    make({"broken", {{"a", "one", ""}, {"gone", "", "", true}, {"c", "three", ""}}});
    ASSERT_FALSE(HasFatalFailure());
    std::string dbf = xbtest::readFile(file("P.DBF"));
    const std::size_t hdr = xbtest::le16At(dbf, 8), rec = xbtest::le16At(dbf, 10);
    dbf.replace(hdr + 2 * rec + 11, 10, "    999999");  // record 3, TXT
    xbtest::writeFile(file("P.DBF"), dbf);
    const std::string fpt = xbtest::readFile(file("P.FPT"));
    {
        xb::Table t("P", {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        try {
            t.pack();
            ADD_FAILURE() << "the pack went through";
        } catch (const xb::MemoError& e) {
            EXPECT_NE(std::string(e.what()).find("record 3, field TXT"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(xbtest::readFile(file("P.DBF")) == dbf);
    EXPECT_TRUE(xbtest::readFile(file("P.FPT")) == fpt);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(e.path().filename() == "P.DBF" || e.path().filename() == "P.FPT") << e.path() << " left over";
}

}  // namespace
