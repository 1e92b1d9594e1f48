// Giving back the mapped table file's pages: a scan of every record leaves the file resident in
// the process; after releaseMappedPages it is not, and every record still reads as written, the
// current record and an unsaved change included.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "table_fixture.h"

namespace {

// VmRSS of this process in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string nameOf(int i) { return "cave " + std::to_string(i); }

class MappedPages : public ::testing::Test {
protected:
    static constexpr int kRecords = 40000;  // 250 bytes each: a 10 MB file
    xbtest::TempDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};

    void SetUp() override {
        xb::settings().defaultFolder = dir.path();
        xb::Table::create("T", {{"N", 'N', 9, 0}, {"NAME", 'C', 240, 0}});
        xb::Table t("T", {xb::OpenMode::Exclusive});
        for (int i = 1; i <= kRecords; ++i) {
            t.append();
            t.putNumber("N", i);
            t.putString("NAME", nameOf(i));
        }
        t.commit();
    }
};

TEST_F(MappedPages, ScanLeavesNothingResidentAndReadsStayTrue) {
    xb::Table t("T", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.used());
    std::string image;
    const long before = residentKiB();
    for (uint32_t r = 1; r <= uint32_t(kRecords); ++r) ASSERT_TRUE(t.readRecord(r, image));
    const long scanned = residentKiB();
    EXPECT_GT(scanned - before, 6 * 1024) << "the scan maps the file in";
    t.releaseMappedPages();
    EXPECT_LT(residentKiB() - before, 2 * 1024) << "its pages are given back";
    for (int r : {1, kRecords / 2, kRecords}) {
        ASSERT_TRUE(t.goTo(uint32_t(r)));
        EXPECT_EQ(t.getNumber("N"), r);
        EXPECT_EQ(std::string(xb::trimRight(t.getString("NAME"))), nameOf(r));
    }
    t.releaseMappedPages();  // twice, and on a record read from the mapping
    EXPECT_EQ(std::string(xb::trimRight(t.getString("NAME"))), nameOf(kRecords));
}

TEST_F(MappedPages, CurrentRecordAndPendingChangeSurvive) {
    xb::Table t("T", {xb::OpenMode::Exclusive});
    ASSERT_TRUE(t.goTo(7));
    t.releaseMappedPages();
    EXPECT_EQ(std::string(xb::trimRight(t.getString("NAME"))), nameOf(7));
    t.putString("NAME", "changed");
    t.releaseMappedPages();
    EXPECT_EQ(std::string(xb::trimRight(t.getString("NAME"))), "changed");
    t.commit();
    ASSERT_TRUE(t.goTo(8));
    ASSERT_TRUE(t.goTo(7));
    EXPECT_EQ(std::string(xb::trimRight(t.getString("NAME"))), "changed");
    xb::Table closed;
    closed.releaseMappedPages();  // a handle without a table: nothing to give back
}

}  // namespace

// The stored deleted flag read without moving: shared and exclusive handles alike see what a read
// of the stored record sees (an exclusive handle's cached writes included), and a record past the
// end has none.
TEST_F(MappedPages, StoredDeletedFlagsAsTheFileHoldsThem) {
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        xb::Table t("T", {exclusive ? xb::OpenMode::Exclusive : xb::OpenMode::Shared});
        ASSERT_TRUE(t.used());
        ASSERT_TRUE(t.goTo(7));
        if (!exclusive) {
            ASSERT_TRUE(t.rlock(7));
        }
        t.putString("NAME", "changed");  // an unsaved change of the current record
        t.deleteRecord();
        std::string image;
        ASSERT_TRUE(t.readRecord(7, image));
        EXPECT_EQ(t.storedDeleted(7), std::optional<bool>(image[0] == '*')) << "as the stored record";
        t.commit();
        EXPECT_EQ(t.storedDeleted(7), std::optional<bool>(true));
        ASSERT_TRUE(t.goTo(7));
        if (!exclusive) {
            ASSERT_TRUE(t.rlock(7));
        }
        t.recall();
        t.commit();
        for (uint32_t r : {1u, 7u, uint32_t(kRecords)}) EXPECT_EQ(t.storedDeleted(r), std::optional<bool>(false)) << r;
        EXPECT_EQ(t.storedDeleted(0), std::nullopt);
        EXPECT_EQ(t.storedDeleted(uint32_t(kRecords) + 1), std::nullopt);
        if (!exclusive) t.unlock();
    }
}
