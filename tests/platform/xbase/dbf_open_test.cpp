// Opening tables: names, modes, and files from outside that are not what they claim.
#include <filesystem>

#include "structures.h"
#include "table_fixture.h"
#include "xbase/dbf.h"

namespace {

using xbtest::F;

// Checks how a table name finds its file, how open handles exclude each other, and how damaged or
// foreign files are refused or tolerated. Most tests write a sound table first, then rename it,
// patch its bytes or hold it open, and look at what a fresh handle reports. A failed open through
// a handle does not throw; it leaves the handle unused with a message, which the shared failure
// check inspects.
class DbfOpen : public xbtest::TableTest {
protected:
    // A small sound table with two records and a memo, as bytes.
    void makeSample(const std::string& name) {
        // Three fields give a header of 32 + 3 * 32 + 1 = 129 bytes and records of 1 + 10 + 5 + 10
        // = 26. The byte patches further down rely on this layout, so a change here must be
        // carried over to them.
        xb::Table::create(name, {F("NAME", 'C', 10), F("NUM", 'N', 5, 1), F("TXT", 'M')});
        xb::Table t(name);
        for (int i = 0; i < 2; ++i) {
            // An ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE(t.append());
            t.putString("NAME", "row" + std::to_string(i));
            t.putString("TXT", "memo text");
        }
        t.commit();
    }
    // Each call opens the table afresh, so one file can be checked for several pieces of its
    // message.
    void expectOpenFails(const std::string& name, const std::string& words) {
        xb::Table t;
        EXPECT_FALSE(t.open(name));
        EXPECT_FALSE(t.used());
        EXPECT_TRUE(t.lastOpenFailed());
        EXPECT_NE(t.errorMessage().find(words), std::string::npos) << t.errorMessage();
    }
};

TEST_F(DbfOpen, NamesResolveInTheDefaultFolderIgnoringCase) {
    xb::Table::create("CAVETOPO", {F("A", 'C', 3)});
    for (const char* name : {"CAVETOPO", "cavetopo", "CaveTopo.dbf", "CAVETOPO.DBF"}) {
        xb::Table t(name);
        EXPECT_TRUE(t.used()) << name << ": " << t.errorMessage();
        // The path reports the name as it stands on disk, not as the caller spelled it.
        EXPECT_EQ(t.path(), file("CAVETOPO.DBF"));
    }
    xb::Table full(file("cavetopo.DBF"));
    EXPECT_TRUE(full.used());
    // Folder parts resolve as well.
    std::filesystem::create_directory(file("Sub"));
    // A name without extension gets one, and the open below finds the folder although its case
    // differs.
    xb::Table::create(file("Sub/X"), {F("A", 'C', 3)});
    xb::Table sub(file("SUB/x.dbf"));
    EXPECT_TRUE(sub.used()) << sub.errorMessage();
}

TEST_F(DbfOpen, ExactNameWinsOverOtherCase) {
    xb::Table::create(file("a.dbf"), {F("LOWER", 'C', 3)});
    // Created as B and renamed, because creating A.DBF directly would resolve to the existing
    // a.dbf and replace it. Both files can exist only on a file system that tells case apart.
    xb::Table::create(file("B.DBF"), {F("UPPER", 'C', 3)});
    std::filesystem::rename(file("B.DBF"), file("A.DBF"));
    xb::Table lower(file("a.dbf")), upper(file("A.DBF"));
    EXPECT_EQ(lower.fieldName(1), "LOWER");
    EXPECT_EQ(upper.fieldName(1), "UPPER");
}

TEST_F(DbfOpen, MemoFileIsFoundInAnyCase) {
    makeSample("LOW");
    std::filesystem::rename(file("LOW.DBF"), file("low.dbf"));
    // Table and extension now differ in case from what was created, so the memo must be found by
    // searching the folder, not by swapping a fixed extension.
    std::filesystem::rename(file("LOW.FPT"), file("low.Fpt"));
    xb::Table t("LOW");
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_EQ(t.memoPath(), file("low.Fpt"));
    EXPECT_EQ(t.getMemo("TXT"), "memo text");
}

TEST_F(DbfOpen, SharedAndExclusiveOpensExcludeEachOther) {
    makeSample("M");
    {
        // The handles live in this inner block, so their locks are gone when the check after it
        // expects a lock to be possible.
        xb::Table a("M", {xb::OpenMode::Shared});
        ASSERT_TRUE(a.used());
        xb::Table b("M", {xb::OpenMode::Shared});
        EXPECT_TRUE(b.used());
        xb::Table c("M", {xb::OpenMode::Exclusive});
        EXPECT_FALSE(c.used());
        EXPECT_TRUE(c.lastOpenFailed());
        EXPECT_FALSE(xb::isLockPossible(file("M.DBF")));
    }
    EXPECT_TRUE(xb::isLockPossible(file("M.DBF")));
    // A missing file counts as not lockable.
    EXPECT_FALSE(xb::isLockPossible(file("NONE.DBF")));
    {
        // With this setting an open that names no mode is exclusive, so even a shared open is then
        // refused.
        xb::SettingGuard<bool> ex(xb::settings().exclusiveDefault, true);
        xb::Table a("M");
        ASSERT_TRUE(a.used());
        EXPECT_TRUE(a.exclusive());
        xb::Table b("M", {xb::OpenMode::Shared});
        EXPECT_FALSE(b.used());
        EXPECT_FALSE(xb::isLockPossible(file("M.DBF")));
    }
    // Another process holding the table shared blocks an exclusive open here.
    int ready[2], done[2];
    // One pipe tells the parent that the child has tried its open, the other tells the child to
    // let go. Without them the exclusive attempt could come before the child's open or after its
    // end.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    // The child ends by _exit, so it never runs the rest of the test program a second time; its
    // hold on the table ends with the process.
    if (pid == 0) {
        xb::Table t("M", {xb::OpenMode::Shared});
        char c = t.used() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child reports, so the exclusive open below meets a table that is really
    // held.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    xb::Table ex("M", {xb::OpenMode::Exclusive});
    EXPECT_FALSE(ex.used());
    (void)!::write(done[1], &c, 1);
    int st;
    ::waitpid(pid, &st, 0);
    // Opened only after waitpid has returned, when the child's lock is certain to be gone.
    xb::Table after("M", {xb::OpenMode::Exclusive});
    EXPECT_TRUE(after.used()) << after.errorMessage();
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(DbfOpen, ReadOnlyHandleRefusesWrites) {
    makeSample("R");
    xb::Table t("R", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.used());
    EXPECT_THROW(t.putString("NAME", "x"), xb::Error);
    // Append reports refusal by its return value, while changing a field or deleting throws.
    EXPECT_FALSE(t.append());
    EXPECT_THROW(t.deleteRecord(), xb::Error);
    // Opening stands on the first record, and the refused write left it as it was. Character
    // fields come back padded to their width, here ten.
    EXPECT_EQ(t.getString("NAME"), "row0      ");
}

TEST_F(DbfOpen, BadFilesGiveAClearErrorNamingTheFile) {
    makeSample("GOOD");
    const std::string good = xbtest::readFile(file("GOOD.DBF"));
    const std::string memo = xbtest::readFile(file("GOOD.FPT"));
    const uint32_t hlen = xbtest::le16At(good, 8);
    // Works on a copy of the sound file, so each case has one fault only. The bytes go in from the
    // offset on: 40 and 0 at offset 8 make the header length 40.
    auto with = [&](std::size_t off, std::initializer_list<uint8_t> bytes) {
        std::string b = good;
        for (uint8_t v : bytes) b[off++] = static_cast<char>(v);
        return b;
    };
    // Each patch breaks one rule of the sample: header length 32767 runs past the file, 40 is
    // below the 129 bytes needed, record length 30 is not 26. Offset 32 + 64 + 16 is the width of
    // the third field, the memo.
    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    } cases[] = {
        {"SHORT", good.substr(0, 20), "too short"},
        {"HDRPAST", with(8, {0xFF, 0x7F}), "past the end of the file"},
        {"HDRSMALL", with(8, {40, 0}), "too small"},
        {"RECLEN", with(10, {30, 0}), "does not match the fields"},
        {"TYPE", with(32 + 11, {'X'}), "unsupported type"},
        {"MEMOWID", with(32 + 64 + 16, {4}), "memo of width 4"},
        {"NOEND", with(hlen - 1, {'Z'}), "no end mark"},
        {"VERSION", with(0, {0x8B}), "unknown table version"},
    };
    for (const auto& c : cases) {
        xbtest::writeFile(file(std::string(c.name) + ".DBF"), c.bytes);
        // A good memo file lies beside every bad table, so the open cannot fail for want of one.
        xbtest::writeFile(file(std::string(c.name) + ".FPT"), memo);
        expectOpenFails(c.name, std::string(c.name) + ".DBF");
        expectOpenFails(c.name, c.words);
    }
    // The reverse case: the table is intact and only its memo file is missing, so the message must
    // name that one.
    xbtest::writeFile(file("NOMEMO.DBF"), good);
    expectOpenFails("NOMEMO", "NOMEMO.FPT");
    expectOpenFails("MISSING", "MISSING.DBF");
}

TEST_F(DbfOpen, ValidityTestAcceptsOnlyFoxProTables) {
    makeSample("GOOD");
    xb::Table::create("PLAIN", {F("A", 'C', 3)});
    std::string vfp = xbtest::readFile(file("PLAIN.DBF"));
    // 0x30 is the version byte of Visual FoxPro tables; the rest of the file stays valid, so this
    // byte alone decides the result.
    vfp[0] = 0x30;
    xbtest::writeFile(file("VFP.DBF"), vfp);
    xbtest::writeFile(file("EMPTY.DBF"), "");
    std::string memoLess = xbtest::readFile(file("GOOD.DBF"));
    // The bytes of a table with a memo field, stored without a memo file.
    xbtest::writeFile(file("LONE.DBF"), memoLess);
    EXPECT_EQ(xb::checkFoxProDbf(file("GOOD.DBF")).result, xb::DbfValidity::Valid);
    EXPECT_EQ(xb::checkFoxProDbf(file("PLAIN.DBF")).result, xb::DbfValidity::Valid);
    EXPECT_EQ(xb::checkFoxProDbf(file("VFP.DBF")).result, xb::DbfValidity::NotFoxPro);
    EXPECT_EQ(xb::checkFoxProDbf(file("EMPTY.DBF")).result, xb::DbfValidity::NotFoxPro);
    xb::DbfCheck lone = xb::checkFoxProDbf(file("LONE.DBF"));
    EXPECT_EQ(lone.result, xb::DbfValidity::MemoMissing);
    // The detail carries the path where the memo file was expected.
    EXPECT_EQ(lone.detail, file("LONE.FPT"));
    xb::DbfCheck none = xb::checkFoxProDbf(file("NONE.DBF"));
    EXPECT_EQ(none.result, xb::DbfValidity::CannotOpen);
    EXPECT_FALSE(none.detail.empty());
    EXPECT_TRUE(xb::hasMemoFile(file("GOOD.DBF")));
    EXPECT_FALSE(xb::hasMemoFile(file("PLAIN.DBF")));
}

TEST_F(DbfOpen, ToleratesOtherWritersHeaders) {
    // A header with extra bytes after the field list (as VFP-style writers leave) and no end mark.
    xb::Table::create("SRC", {F("A", 'C', 4), F("B", 'L')});
    {
        xb::Table t("SRC");
        ASSERT_TRUE(t.append());
        t.putString("A", "abcd");
        t.putLogical("B", true);
        t.commit();
    }
    std::string b = xbtest::readFile(file("SRC.DBF"));
    uint32_t hlen = xbtest::le16At(b, 8);
    // The header is 32 + 2 * 32 + 1 = 97 bytes and a record 1 + 4 + 1 = 6, so taking 6 bytes keeps
    // the one record and drops the end mark.
    std::string bigger = b.substr(0, hlen) + std::string(263, '\0') + b.substr(hlen, 6);  // no 0x1A
    uint32_t nh = hlen + 263;
    // The header length must grow with the padding, low byte first: 97 + 263 = 360 is stored as
    // 0x68, 0x01. Records are found by this length, not by the mark that ends the field list.
    bigger[8] = static_cast<char>(nh & 0xFF);
    bigger[9] = static_cast<char>(nh >> 8);
    xbtest::writeFile(file("WIDE.DBF"), bigger);
    xb::Table t("WIDE");
    ASSERT_TRUE(t.used()) << t.errorMessage();
    EXPECT_EQ(t.recCount(), 1u);
    EXPECT_EQ(t.getString("A"), "abcd");
    EXPECT_TRUE(t.getLogical("B"));
}

}  // namespace
