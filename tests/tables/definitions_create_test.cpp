// The created tables byte by byte, the automatic index opening around creation, replacing tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "definitions_fixture_test.h"
#include "tables/definitions.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using deftest::be;
using deftest::le;
using deftest::Structure;
using deftest::structures;
using deftest::TableFolder;

// Walks the raw file in layout order: 32 header bytes, 32 per field, a terminator, then the end
// mark. COUNTRIES with its 3 fields gives a header of 32 + 96 + 1 = 129 bytes and a file of 130.
// This holds only for a table just created, before a row is appended or a re-index has run.
void expectEmptyTable(const TableFolder& folder, const Structure& s) {
    SCOPED_TRACE(s.table);
    const std::string dbf = folder.file(std::string(s.table) + ".DBF");
    QByteArray b = deftest::readAll(dbf);
    const int n = int(s.fields.size());
    const int headerLength = 32 + 32 * n + 1;
    // readAll returns an empty array for a file it cannot open, so this has to stop the function
    // before the indexed reads below.
    ASSERT_GE(b.size(), headerLength);
    bool memo = std::string(s.table) == "CAVEMAIN";
    // 0xF5 marks a FoxPro table with a memo file, 0x03 one without. CAVEMAIN is the only structure
    // in the list with 'M' fields.
    EXPECT_EQ(uint8_t(b[0]), memo ? 0xF5 : 0x03);
    EXPECT_EQ(le(b, 4, 4), 0u) << "record count";
    EXPECT_EQ(le(b, 8, 2), uint32_t(headerLength));
    EXPECT_EQ(le(b, 10, 2), uint32_t(s.recordLength));
    EXPECT_EQ(uint8_t(b[28]), 0) << "no structural index yet";
    // Starts at 1 because each record begins with its deletion flag byte. For COUNTRIES the
    // displacements are 1, 3 and 63, and the final sum of 64 is the record length.
    int sum = 1;
    for (int i = 0; i < n; ++i) {
        const deftest::Field& f = s.fields[i];
        SCOPED_TRACE(f.name);
        const int at = 32 + 32 * i;
        QByteArray name = b.mid(at, 11);
        EXPECT_EQ(QByteArray(name.constData()), QByteArray(f.name));
        // The comparison above stops at the first zero byte, so this one covers the rest of the
        // 11-byte name slot: CYCODE must be followed by five zeros.
        EXPECT_EQ(name.mid(qstrlen(f.name)), QByteArray(11 - qstrlen(f.name), '\0'));
        EXPECT_EQ(b[at + 11], f.type);
        EXPECT_EQ(le(b, at + 12, 4), uint32_t(sum)) << "displacement";
        EXPECT_EQ(uint8_t(b[at + 16]), f.width);
        EXPECT_EQ(uint8_t(b[at + 17]), f.decimals);
        sum += f.width;
    }
    EXPECT_EQ(sum, s.recordLength);
    EXPECT_EQ(uint8_t(b[32 + 32 * n]), 0x0D);
    EXPECT_EQ(b.size(), headerLength + 1);
    EXPECT_EQ(uint8_t(b[b.size() - 1]), 0x1A);

    const std::string fpt = folder.file(std::string(s.table) + ".FPT");
    EXPECT_EQ(deftest::exists(fpt), memo);
    if (memo) {
        QByteArray m = deftest::readAll(fpt);
        // Its header alone, filled up to the first free block of 33 bytes.
        ASSERT_EQ(m.size(), 16 * 33);
        // The memo header counts big-endian, unlike the table header. It takes 512 bytes and 15
        // blocks of 33 are only 495, so the first free block is number 16, at byte 528.
        EXPECT_EQ(be(m, 0, 4), 16u) << "next free block right after the header";
        EXPECT_EQ(be(m, 6, 2), 33u) << "block size";
        EXPECT_EQ(m.mid(8), QByteArray(m.size() - 8, '\0'));
    }
    EXPECT_FALSE(deftest::exists(folder.file(std::string(s.table) + ".CDX")));
}

TEST(TableCreation, EveryTableHasItsStructureByteForByte) {
    TableFolder folder;
    for (const Structure& s : structures()) {
        ASSERT_TRUE(s.create(folder.path())) << s.table << ": " << kv::lastDefinitionError();
        EXPECT_TRUE(kv::lastDefinitionError().empty());
        expectEmptyTable(folder, s);
    }
    // The engine sees the same, and no order until a re-index has run.
    for (const Structure& s : structures()) {
        xb::Table t(std::string(s.table), {xb::OpenMode::Shared});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        ASSERT_EQ(t.fieldCount(), s.fields.size());
        EXPECT_EQ(t.layout().recordLength(), uint32_t(s.recordLength));
        EXPECT_EQ(t.recCount(), 0u);
        EXPECT_EQ(t.orderCount(), 0);
    }
}

TEST(TableCreation, AutomaticIndexOpeningIsRestoredOnEveryPath) {
    TableFolder folder;
    // Both starting values are needed: a creation that left the setting at one fixed value would
    // pass a test of that value alone. In the second round the tables of the first still exist, so
    // creation also runs over existing files.
    for (bool before : {false, true}) {
        xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, before);
        for (const Structure& s : structures()) {
            SCOPED_TRACE(s.table);
            EXPECT_TRUE(s.create(folder.path()));
            EXPECT_EQ(xb::settings().autoOpenStructural, before);
        }
        // A folder that does not exist: the creation fails and says why.
        EXPECT_FALSE(CREATECAVEMAIN(folder.path() + QStringLiteral("missing/CAVEMAIN.DBF")));
        EXPECT_FALSE(kv::lastDefinitionError().empty());
        EXPECT_EQ(xb::settings().autoOpenStructural, before);
        EXPECT_FALSE(CREATECOUNTRIES(folder.path() + QStringLiteral("missing/COUNTRIES.DBF")));
        EXPECT_EQ(xb::settings().autoOpenStructural, before);
    }
}

// The exchange export and the structure upgrade create into folders that may hold an older table
// of the name: afterwards an empty table of the current structure is there and nothing of the old.
TEST(TableCreation, ReplacesAnOlderTableWithItsMemoAndIndexFiles) {
    TableFolder folder;
    const std::string dbf = folder.file("KVCaveMain.DBF");
    xb::Table::create(dbf, {{"CAINTKEY", 'N', 5, 0, 0}, {"CANOTE", 'M', 10, 0, 0}});
    {
        // The inner scope closes this exclusive handle before CREATECAVEMAIN runs; a table still
        // open would make the replacement fail.
        xb::Table t(dbf, {xb::OpenMode::Exclusive});
        ASSERT_TRUE(t.used());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(t.append());
            // 600 bytes exceed the 528 of an empty memo file, so the size check at the end shows
            // that the old memos are gone.
            t.putText(std::string_view("CANOTE"), std::string(600, 'x'));
        }
        t.createTag("KVCaveMain", {"OLDX", "CAINTKEY", "", false});
    }
    // Makes sure there is an index file to remove; otherwise the check after the creation would
    // prove nothing.
    ASSERT_TRUE(deftest::exists(folder.file("KVCaveMain.CDX")));

    ASSERT_TRUE(CREATECAVEMAIN(QString::fromStdString(dbf))) << kv::lastDefinitionError();
    EXPECT_FALSE(deftest::exists(folder.file("KVCaveMain.CDX")));
    xb::Table t(dbf, {xb::OpenMode::Shared});
    ASSERT_TRUE(t.used());
    EXPECT_EQ(t.recCount(), 0u);
    EXPECT_EQ(t.fieldCount(), 54u);
    EXPECT_EQ(deftest::readAll(folder.file("KVCaveMain.FPT")).size(), 16 * 33);
}

TEST(TableCreation, ATableOpenElsewhereIsNotReplaced) {
    TableFolder folder;
    ASSERT_TRUE(CREATECOUNTRIES(folder.path() + QStringLiteral("COUNTRIES.DBF")));
    // Found through the default folder, this is the same file that the path below names, and it
    // stays open during the second creation.
    xb::Table open("COUNTRIES", {xb::OpenMode::Shared});
    ASSERT_TRUE(open.used());
    ASSERT_TRUE(open.append());
    open.putText(std::string_view("CYCODE"), "BE");
    open.commit();

    EXPECT_FALSE(CREATECOUNTRIES(folder.path() + QStringLiteral("COUNTRIES.DBF")));
    EXPECT_FALSE(kv::lastDefinitionError().empty());
    // Read through the handle that was open all along: the refused creation must leave the row
    // count and the row's content as they were.
    EXPECT_EQ(open.recCount(), 1u);
    ASSERT_TRUE(open.goTop());
    EXPECT_EQ(open.getText(std::string_view("CYCODE")), "BE");
}

TEST(TableCreation, PrintSelectionDropsAnIndexFileLeftFromAnEarlierTable) {
    TableFolder folder;
    QFile stale(folder.path() + QStringLiteral("CAPRINT.CDX"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(1024, '\0'));
    stale.close();

    ASSERT_TRUE(CREATECAPRINT()) << kv::lastDefinitionError();
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("CAPRINT.CDX")));
    expectEmptyTable(folder, deftest::structure("CAPRINT"));
    // The caller opens it exclusively next: nothing of ours holds it.
    xb::Table t("CAPRINT", {xb::OpenMode::Exclusive});
    EXPECT_TRUE(t.used()) << t.errorMessage();
}

TEST(TableCreation, PrintSelectionInUseKeepsItsIndexFile) {
    TableFolder folder;
    ASSERT_TRUE(CREATECAPRINT());
    QFile stale(folder.path() + QStringLiteral("CAPRINT.CDX"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    xb::Table holder("CAPRINT", {xb::OpenMode::Shared});
    ASSERT_TRUE(holder.used());

    xb::SettingGuard<bool> guard(xb::settings().autoOpenStructural, true);
    // The table is held, so the creation must fail, leave the index file in place and still put
    // the setting back to true.
    EXPECT_FALSE(CREATECAPRINT());
    EXPECT_TRUE(xb::settings().autoOpenStructural);
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("CAPRINT.CDX")));
    EXPECT_TRUE(holder.used());
}

}  // namespace
