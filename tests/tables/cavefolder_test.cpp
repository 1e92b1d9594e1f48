// The cave-folder builder's options that the benchmarks lean on: code tables alone with fields of
// their own, tables left without their index (deleted caves marked as written), the links' folder,
// and rows that name other fields than the row before.
#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <string>

#include "tests/support/cavefolder.h"
#include "tests/support/tempfolder.h"
#include "xbase/codec.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

// A fresh table folder, the table layer's default.
struct Folder {
    // The setting is global to the process, so the bare table names opened below lead to this
    // folder. The member dir is built before this body runs, which is why path() can be used here.
    Folder() { xb::settings().defaultFolder = QFile::encodeName(path()).toStdString(); }
    // The trailing slash matters: exists() appends the file name directly to this path.
    QString path() const { return dir.path() + u'/'; }
    bool exists(const char* file) const {
        return std::filesystem::exists(xb::resolvePath(QFile::encodeName(path()).toStdString() + file));
    }
    kvtest::TempFolder dir;
};

// Drops the blanks that pad a field to its width and converts to UTF-8, so the result compares
// with the literals here: é is one byte in the table and two in the source.
std::string text(const xb::Table& t, const char* field) {
    return xb::cp1252ToUtf8(std::string(xb::trimRight(t.getString(field))));
}

// With the cave table switched off, just the code tables may appear. The two coordinate systems
// set different fields, to show that each row gets its own values and nothing else.
TEST(CaveFolder, CodeTablesAloneWithFieldsOfTheirOwn) {
    const Folder folder;
    kvtest::CaveFolder what;
    what.caveTable = false;
    what.codes = kvtest::CodeTables{{{"BE", "Belgique"}},
                                    {},
                                    {{"UTM31N",
                                      "UTM zone 31 Nord",
                                      false,
                                      {{"CSDESCUK", "UTM zone 31 North"}, {"CSCONVCDE", "UTM_N"}},
                                      {{"CSINDEX", 31}}},
                                     {"ED50", "Datum européen", true, {{"CSDESCUK", "European datum"}}, {}}},
                                    {}};
    ASSERT_EQ(kvtest::writeCaveFolder(folder.path(), what), "");
    for (const char* missing : {"CAVEMAIN.DBF", "CAVEIMAG.DBF", "CAVETOPO.DBF", "CAVEDOCS.DBF"})
        EXPECT_FALSE(folder.exists(missing)) << missing;
    // Two of the four code lists given above are empty, yet all four index files must be there.
    for (const char* index : {"COUNTRIES.CDX", "TYPEENTR.CDX", "CORSYS.CDX", "PERSPECT.CDX"})
        EXPECT_TRUE(folder.exists(index)) << index;
    xb::Table t("CORSYS", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(t.used()) << t.errorMessage();
    ASSERT_EQ(t.recCount(), 2u);
    ASSERT_TRUE(t.goTo(1));
    EXPECT_EQ(text(t, "CSCODE"), "UTM31N");
    EXPECT_EQ(text(t, "CSDESCFR"), "UTM zone 31 Nord");
    EXPECT_EQ(text(t, "CSDESCUK"), "UTM zone 31 North");
    EXPECT_EQ(text(t, "CSCONVCDE"), "UTM_N");
    EXPECT_EQ(t.getNumber("CSINDEX"), 31);
    EXPECT_FALSE(t.getLogical("CSDEACT"));
    ASSERT_TRUE(t.goTo(2));
    EXPECT_EQ(text(t, "CSDESCFR"), "Datum européen");
    EXPECT_EQ(text(t, "CSDESCUK"), "European datum");
    // The second row names no CSCONVCDE, so it must be blank and not repeat UTM_N from the row
    // before.
    EXPECT_EQ(text(t, "CSCONVCDE"), "");
    EXPECT_TRUE(t.getLogical("CSDEACT"));
}

// Caves one to three: the second deleted, the first with two pictures, each naming other fields.
kvtest::CaveFolder threeCaves(bool reindex) {
    kvtest::CaveFolder what;
    what.caves = kvtest::numberedCaves(3);
    // The three caves name different sets of fields, so a value that leaks from one row into the
    // next becomes visible: Z1 must not turn up as the zone of cave 2. The CR LF in the history
    // checks that line ends survive in a memo.
    what.caves[0].texts = {{"CAZONE", "Z1"}, {"CAHISTORY", "found\r\nmapped"}};
    what.caves[1].texts = {{"CAAREA", "Area 2"}};
    what.caves[1].deleted = true;
    what.caves[2].texts = {{"CAAREA", "Area 3"}, {"CAZONE", "Z3"}};
    what.caves[2].numbers = {{"CADEPTH", 42.5}};
    // Two links on one cave make two picture rows, link1.txt and link2.txt, both with the folder
    // below.
    what.caves[0].imageLinks = 2;
    what.linkPath = "Images\\Grottes é\\";
    what.reindex = reindex;
    return what;
}

TEST(CaveFolder, RowsNamingOtherFieldsWithAndWithoutTheIndex) {
    for (const bool reindex : {true, false}) {
        SCOPED_TRACE(reindex ? "re-indexed" : "not re-indexed");
        // Made inside the loop, so the second pass starts in an empty folder and finds no index
        // files from the first.
        const Folder folder;
        ASSERT_EQ(kvtest::writeCaveFolder(folder.path(), threeCaves(reindex)), "");
        // The index files must be absent, not merely stale, when no re-index was asked for.
        EXPECT_EQ(folder.exists("CAVEMAIN.CDX"), reindex);
        EXPECT_EQ(folder.exists("CAVEIMAG.CDX"), reindex);
        xb::Table t("CAVEMAIN", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        // The re-index packs: a deleted cave is marked after it, so it keeps its record either way.
        ASSERT_EQ(t.recCount(), 3u);
        // Indexed by record number less one; an empty text or a zero stands for a field that the
        // cave did not name.
        const struct {
            const char *zone, *area, *history;
            double depth;
            bool deleted;
        } want[] = {
            {"Z1", "", "found\r\nmapped", 0, false}, {"", "Area 2", "", 0, true}, {"Z3", "Area 3", "", 42.5, false}};
        for (uint32_t r = 1; r <= 3; ++r) {
            SCOPED_TRACE(r);
            ASSERT_TRUE(t.goTo(r));
            EXPECT_EQ(t.getNumber("CAINTKEY"), r);
            EXPECT_EQ(text(t, "CAZONE"), want[r - 1].zone);
            EXPECT_EQ(text(t, "CAAREA"), want[r - 1].area);
            // The memo is compared as it is read, without text(), so trailing blanks or altered
            // line ends would fail.
            EXPECT_EQ(t.getMemo(t.fieldPos("CAHISTORY")), want[r - 1].history);
            EXPECT_EQ(t.getNumber("CADEPTH"), want[r - 1].depth);
            // Record 2 carries the deletion mark but must still be reachable by its number, with
            // its values intact.
            EXPECT_EQ(t.deleted(), want[r - 1].deleted);
        }
        xb::Table images("CAVEIMAG", {xb::OpenMode::Shared, true});
        ASSERT_EQ(images.recCount(), 2u);
        for (uint32_t r = 1; r <= 2; ++r) {
            ASSERT_TRUE(images.goTo(r));
            EXPECT_EQ(text(images, "IMPATH"), "Images\\Grottes é\\");
            EXPECT_EQ(text(images, "IMNAME"), "link" + std::to_string(r) + ".txt");
        }
    }
}

}  // namespace
