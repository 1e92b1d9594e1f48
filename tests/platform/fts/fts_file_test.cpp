// The index file: what counts as one of ours, crashes in the middle of a change, folding the log.
#include <sys/stat.h>

#include "fts_test_util.h"

namespace ftstest {
namespace {

using V = std::vector<int32_t>;

// Offsets of the header fields that these tests touch.
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kEndOffset = 104;

uint64_t get64(const std::string& b, std::size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

ino_t inodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A small index with a change log of several records after it.
std::string makeIndexWithLog(const std::string& path, std::vector<std::size_t>* recordEnds = nullptr) {
    build(path, {"CUEVA DE LA SALA", "SIMA DEL VIENTO", "GROTTE DU LOUP"});
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    EXPECT_GE(h, 0);
    auto mark = [&] {
        if (recordEnds) recordEnds->push_back(fs::file_size(path));
    };
    mark();
    EXPECT_EQ(FtsAdd(h, "POZO DE LAS GRAJAS"), 4);
    mark();
    EXPECT_EQ(FtsReplace(h, "SIMA DEL AIRE", 2), 1);
    mark();
    EXPECT_EQ(FtsDelete(h, 1), 1);
    mark();
    EXPECT_EQ(FtsAdd(h, "TORCA DEL HOYO"), 5);
    mark();
    EXPECT_EQ(FtsClose(h), 1);
    return readBytes(path);
}

TEST(FtsFile, NotOursOrDamagedCannotBeOpened) {
    TempDir dir;
    const std::string good = dir.file("GOOD.IA");
    std::vector<std::size_t> ends;
    const std::string bytes = makeIndexWithLog(good, &ends);
    const std::size_t indexEnd = get64(bytes, kEndOffset);
    ASSERT_EQ(indexEnd, ends.front());
    const std::size_t secondRecord = ends[1];  // a record of the log that others follow

    struct Case {
        const char* what;
        std::string bytes;
    };
    auto flip = [&](std::size_t at) {
        std::string b = bytes;
        b[at] = static_cast<char>(b[at] ^ 0x40);
        return b;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"text file", "CUEVA DE LA SALA\nSIMA DEL VIENTO\n"},
        {"a table, not an index", std::string("\x03\x7e\x0c\x15\x00\x00\x00\x00", 8) + std::string(200, ' ')},
        {"garbage", std::string(4096, '\x5a')},
        {"header only", bytes.substr(0, kHeaderSize)},
        {"cut inside the header", bytes.substr(0, 60)},
        {"cut inside the index part", bytes.substr(0, indexEnd - 10)},
        {"cut one byte short of the index part", bytes.substr(0, indexEnd - 1)},
        {"magic changed", flip(2)},
        {"header field changed", flip(24)},
        {"entry table changed", flip(kHeaderSize + 3)},
        {"log record checksum changed", flip(secondRecord - 1)},
        {"log record text changed", flip(secondRecord - 6)},
        {"log record type changed", flip(secondRecord + 4)},
        {"garbage between log records",
         bytes.substr(0, secondRecord) + "JUNKJUNKJUNKJUNKJUNKJUNK" + bytes.substr(secondRecord)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("BAD.IA");
        writeBytes(path, c.bytes);
        int32_t h = FtsOpen(path.c_str(), 100, 0);
        EXPECT_LT(h, 0) << c.what;
        if (h >= 0) FtsClose(h);
        EXPECT_TRUE(h == fts::kErrBadFile || c.bytes.empty() || h == fts::kErrIo) << c.what << ": " << h;
    }
    // The intact file still opens.
    int32_t h = FtsOpen(good.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsVerify(h), 1);
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsFile, DamagedTextsAreFoundByTheThoroughCheck) {
    TempDir dir;
    const std::string path = dir.file("T.IA");
    build(path, {"CUEVA DE LA SALA", "SIMA DEL VIENTO"});
    std::string bytes = readBytes(path);
    std::size_t at = bytes.find("VIENTO");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    writeBytes(path, bytes);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);  // opening checks the header, the entries and the directory only
    EXPECT_EQ(FtsVerify(h), fts::kErrBadFile);
    EXPECT_EQ(FtsClose(h), 1);
}

// A process that dies while it appends leaves part of the last record: the file opens with every
// change before it, whatever part made it to the disk.
TEST(FtsFile, CrashInTheMiddleOfAnAppendKeepsEveryEarlierChange) {
    TempDir dir;
    const std::string path = dir.file("C.IA");
    std::vector<std::size_t> ends;
    const std::string bytes = makeIndexWithLog(path, &ends);
    const std::size_t lastStart = ends[ends.size() - 2], lastEnd = ends.back();
    ASSERT_EQ(lastEnd, bytes.size());
    const std::string cut = dir.file("CUT.IA");
    for (std::size_t size = lastStart; size <= lastEnd; ++size) {
        writeBytes(cut, bytes.substr(0, size));
        const bool complete = size == lastEnd;
        int32_t h = FtsOpen(cut.c_str(), 100, 0);
        ASSERT_GE(h, 0) << "cut at " << size;
        ASSERT_EQ(FtsNumRecs(h), complete ? 5 : 4) << size;
        EXPECT_EQ(FtsIsDelete(h, 1), 1) << size;
        EXPECT_EQ(search(h, "AIRE"), V{2}) << size;
        EXPECT_EQ(search(h, "GRAJAS"), V{4}) << size;
        EXPECT_EQ(search(h, "HOYO"), complete ? V{5} : V{}) << size;
        // The next change replaces the unfinished record, and the file stays sound.
        ASSERT_EQ(FtsAdd(h, "SUMIDERO NUEVO"), complete ? 6 : 5) << size;
        EXPECT_EQ(FtsClose(h), 1);
        h = FtsOpen(cut.c_str(), 100, 0);
        ASSERT_GE(h, 0) << size;
        EXPECT_EQ(search(h, "SUMIDERO"), complete ? V{6} : V{5}) << size;
        EXPECT_EQ(search(h, "SALA"), V{}) << size;  // entry 1 stays deleted
        EXPECT_EQ(FtsClose(h), 1);
    }
    // Zeros where the last record should be (the file grew, the data never came) count the same.
    std::string zeroed = bytes.substr(0, lastStart) + std::string(lastEnd - lastStart, '\0');
    writeBytes(cut, zeroed);
    int32_t h = FtsOpen(cut.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 4);
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsFile, TheLogIsFoldedIntoANewFileWhenItGrows) {
    TempDir dir;
    const std::string path = dir.file("F.IA");
    build(path, {"CUEVA DE LA SALA"});
    const ino_t before = inodeOf(path);
    Model model;
    model.add("CUEVA DE LA SALA");
    int32_t reader = FtsOpen(path.c_str(), 100, 0);  // stays open over the fold
    ASSERT_GE(reader, 0);
    for (int i = 0; i < 120; ++i) {
        int32_t h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0);
        std::string text = "ENTRADA " + std::to_string(i) + " " + std::string(900, char('A' + i % 26));
        ASSERT_EQ(FtsAdd(h, text.c_str()), i + 2);
        model.add(text);
        if (i % 7 == 0) {
            ASSERT_EQ(FtsDelete(h, i + 2), 1);
            model.deleted.back() = true;
        }
        ASSERT_EQ(FtsClose(h), 1);
    }
    EXPECT_NE(inodeOf(path), before);
    const std::string bytes = readBytes(path);
    EXPECT_LT(bytes.size() - get64(bytes, kEndOffset), 64u * 1024) << "the log was folded";
    // The reader that stood on the old file goes on to the new one.
    for (std::string w : {"ENTRADA 3 ", "SALA", "ENTRADA 7 ", "QQQQ", "ENTRADA"})
        EXPECT_EQ(search(reader, w), model.search(w)) << w;
    EXPECT_EQ(FtsNumRecs(reader), 121);
    EXPECT_EQ(FtsClose(reader), 1);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    EXPECT_EQ(FtsVerify(h), 1);
    EXPECT_EQ(FtsClose(h), 1);
    EXPECT_EQ(regularFiles(dir.path()), 1u);
}

TEST(FtsFile, LargeBuildUsesEveryListForm) {
    // Enough entries that the frequent grams become bitmaps and the rare ones stay lists, with
    // deltas of several bytes.
    TempDir dir;
    const std::string path = dir.file("L.IA");
    Model model;
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    for (int i = 1; i <= 30000; ++i) {
        std::string t = "CUEVA " + std::to_string(i);
        if (i % 1000 == 0) t += " RARA";
        if (i == 29999) t += " UNICA";
        model.add(t);
        ASSERT_EQ(FtsAdd(h, t.c_str()), i);
    }
    ASSERT_EQ(FtsClose(h), 1);
    h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_EQ(FtsVerify(h), 1);
    for (std::string w : {"CUEVA", "RARA", "UNICA", "12345", "CUEVA 7", "99 RARA", "1"})
        EXPECT_EQ(search(h, w), model.search(w)) << w;
    EXPECT_EQ(FtsClose(h), 1);
}

}  // namespace
}  // namespace ftstest
