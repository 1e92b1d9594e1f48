// Several handles on one compound index, in this process and in others: the index lock, the
// version counter and the cache that follows it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "cdx_support_test.h"
#include "xbase/cdx.h"
#include "xbase/error.h"
#include "xbase/fileio.h"

namespace {

using cdxtest::Entry;
using cdxtest::TempDir;
using cdxtest::walk;

std::string key8(uint32_t n) {
    std::string k = std::to_string(n);
    return std::string(8 - k.size(), '0') + k;
}

std::vector<Entry> entries(uint32_t from, uint32_t to) {  // keys of records from..to
    std::vector<Entry> out;
    for (uint32_t r = from; r <= to; ++r) out.emplace_back(key8(r * 10), r);
    return out;
}

// A bag with tag T over records 1..n (key = record * 10, eight digits).
std::string makeBag(const TempDir& dir, uint32_t n) {
    const std::string path = dir.file("SHARED.CDX");
    xb::CdxKeySet ks(8);
    for (const auto& e : entries(1, n)) ks.add(e.first, e.second);
    xb::CdxBag::create(path).createTag("T", "KEY", "", 8, 'C', false, ks);
    return path;
}

uint32_t versionInFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[12];
    in.read(reinterpret_cast<char*>(b), 12);
    return uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11];
}

// Runs body in a child process, which ends with 0 when body ended without an exception.
pid_t startChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    return pid;
}

bool childSucceeded(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CdxShared, SecondHandleSeesWritesAfterTheVersionChanges) {
    TempDir dir;
    const std::string path = makeBag(dir, 2000);
    auto a = xb::CdxBag::open(path);
    auto b = xb::CdxBag::open(path);
    auto cb = b.cursor("T");
    ASSERT_EQ(walk(cb).size(), 2000u);  // b has every page cached now
    const uint32_t v0 = versionInFile(path);
    ASSERT_TRUE(a.insert("T", key8(15), 3001));
    EXPECT_EQ(versionInFile(path), v0 + 1);
    EXPECT_TRUE(cb.seek(key8(15)));
    EXPECT_EQ(cb.recno(), 3001u);
    EXPECT_EQ(b.version(), v0 + 1);
    // A cursor standing on an entry goes on in the right place after the other handle's changes.
    ASSERT_TRUE(cb.seek(key8(10)));
    ASSERT_TRUE(a.remove("T", key8(15), 3001));
    ASSERT_TRUE(a.remove("T", key8(20), 2));
    EXPECT_TRUE(cb.next());
    EXPECT_EQ(cb.recno(), 3u);
    // One write lock, one version step.
    {
        auto lock = a.lockForWrite();
        for (uint32_t r = 4001; r <= 4100; ++r) ASSERT_TRUE(a.insert("T", key8(r * 10), r));
    }
    EXPECT_EQ(versionInFile(path), v0 + 4);
    auto expected = entries(1, 2000);
    expected.erase(expected.begin() + 1);
    for (const auto& e : entries(4001, 4100)) expected.push_back(e);
    EXPECT_EQ(walk(b.cursor("T")), expected);
    EXPECT_EQ(b.cursor("T").keyCount(), expected.size());
}

TEST(CdxShared, TagsDroppedOrRebuiltByAnotherHandle) {
    TempDir dir;
    const std::string path = makeBag(dir, 10);
    auto a = xb::CdxBag::open(path);
    auto b = xb::CdxBag::open(path);
    auto cb = b.cursor("T");
    ASSERT_TRUE(cb.first());
    xb::CdxKeySet ks(8);
    ks.add(key8(7), 70);
    a.createTag("T", "OTHER", "", 8, 'C', false, ks);
    a.createTag("U", "U", "", 8, 'C', false, xb::CdxKeySet(8));
    EXPECT_EQ(walk(cb), (std::vector<Entry>{{key8(7), 70}}));
    ASSERT_TRUE(cb.first());
    EXPECT_EQ(cb.tag().keyExpr, "OTHER");
    EXPECT_EQ(b.tags().size(), 2u);
    ASSERT_TRUE(a.dropTag("T"));
    EXPECT_THROW(cb.first(), xb::Error);
    EXPECT_FALSE(b.findTag("T"));
}

TEST(CdxShared, AnotherProcessWritesAndThisOneSeesIt) {
    TempDir dir;
    const std::string path = makeBag(dir, 5000);
    auto p = xb::CdxBag::open(path);
    auto c = p.cursor("T");
    ASSERT_EQ(walk(c).size(), 5000u);
    ASSERT_TRUE(childSucceeded(startChild([&] {
        auto mine = xb::CdxBag::open(path);
        for (uint32_t r = 5001; r <= 5500; ++r)
            if (!mine.insert("T", key8(r * 10 - 5), r)) throw xb::Error("insert");
        if (!mine.remove("T", key8(10), 1)) throw xb::Error("remove");
    })));
    EXPECT_TRUE(c.seek(key8(5001 * 10 - 5)));
    EXPECT_EQ(c.recno(), 5001u);
    EXPECT_FALSE(c.seek(key8(10)));
    EXPECT_EQ(c.keyCount(), 5499u);
    EXPECT_TRUE(p.check().empty());
}

TEST(CdxShared, TwoProcessesWritingAtOnceLoseNothing) {
    TempDir dir;
    const std::string path = makeBag(dir, 100);
    auto writeRange = [&](uint32_t from) {
        auto bag = xb::CdxBag::open(path);
        for (uint32_t r = from; r < from + 400; ++r) {
            if (!bag.insert("T", key8(r), r)) throw xb::Error("insert");
            if (r % 3 == 0 && !bag.remove("T", key8(r), r)) throw xb::Error("remove");
        }
    };
    const pid_t other = startChild([&] { writeRange(100000); });
    writeRange(200000);
    ASSERT_TRUE(childSucceeded(other));
    std::set<Entry> want;
    for (const auto& e : entries(1, 100)) want.insert(e);
    for (uint32_t base : {100000u, 200000u})
        for (uint32_t r = base; r < base + 400; ++r)
            if (r % 3) want.insert({key8(r), r});
    auto bag = xb::CdxBag::open(path);
    EXPECT_EQ(walk(bag.cursor("T")), std::vector<Entry>(want.begin(), want.end()));
    EXPECT_TRUE(bag.check().empty());
}

TEST(CdxShared, LocksKeepWritersApartAndReadersWaitForThem) {
    TempDir dir;
    const std::string path = makeBag(dir, 3000);
    auto a = xb::CdxBag::open(path);
    auto b = xb::CdxBag::open(path);
    b.setLockTimeout(50);
    auto cb = b.cursor("T");
    ASSERT_TRUE(cb.seek(key8(100)));  // path to this key cached
    {
        auto lock = a.lockForWrite();
        ASSERT_TRUE(a.insert("T", key8(25), 9000));
        EXPECT_THROW(b.insert("T", key8(35), 9001), xb::Error);
        EXPECT_THROW(b.lockForRead(), xb::Error);
        // Reads take the shared lock before they trust their cached pages, as other engines do.
        EXPECT_THROW(cb.seek(key8(100)), xb::Error);
    }
    EXPECT_TRUE(cb.seek(key8(25)));
    {
        auto lock = b.lockForRead();
        a.setLockTimeout(50);
        EXPECT_THROW(a.insert("T", key8(35), 9001), xb::Error);
        EXPECT_THROW(b.insert("T", key8(35), 9001), xb::Error);  // no writing inside a read lock
    }
    EXPECT_TRUE(a.insert("T", key8(35), 9001));
    auto ro = xb::CdxBag::open(path, true);
    EXPECT_THROW(ro.lockForWrite(), xb::Error);
    EXPECT_TRUE(ro.cursor("T").seek(key8(35)));
}

// An exclusive handle takes no locks and leaves the version counter alone.
TEST(CdxShared, ExclusiveHandleSkipsLocksAndVersion) {
    TempDir dir;
    const std::string path = makeBag(dir, 50);
    const uint32_t v0 = versionInFile(path);
    auto other = xb::CdxBag::open(path);
    auto lock = other.lockForWrite();
    auto x = xb::CdxBag::open(path, false, xb::CdxShare::Exclusive);
    ASSERT_TRUE(x.insert("T", key8(5), 77));
    EXPECT_TRUE(x.cursor("T").seek(key8(5)));
    EXPECT_EQ(versionInFile(path), v0);
}

}  // namespace

namespace {

std::string g_cutPath;
bool g_cut = false;

// Another program cuts the file below a page of it about to be written again, while this handle
// holds the lock.
uint64_t g_cutFrom = 1024;  // the first page offset whose write is cut under

void cutBeforePageWrite(xb::WritePoint kind, const char* path, uint64_t offset, std::size_t length) {
    if (g_cut || kind != xb::WritePoint::Write || length != 512 || g_cutPath != path || offset < g_cutFrom ||
        offset + length > std::filesystem::file_size(g_cutPath))
        return;
    g_cut = true;
    std::filesystem::resize_file(g_cutPath, 1024);
}

// Pages already in the file are written through a shared mapping: a page the file no longer holds
// fails the write (the bag suspect) instead of ending the process, and the other pages reach
// readers in other processes as written. Cut under a page of the file's first memory page (which
// stays, so the copy raises no fault) and under one past it (the copy faults).
class CdxSharedCut : public ::testing::TestWithParam<uint64_t> {};

TEST_P(CdxSharedCut, PageWriteIntoAFileCutShortFailsAndMarksTheBag) {
    g_cutFrom = GetParam();
    TempDir dir;
    const std::string path = makeBag(dir, 3000);
    {
        auto bag = xb::CdxBag::open(path);
        for (uint32_t r = 3001; r <= 3200; ++r) ASSERT_TRUE(bag.insert("T", key8(r * 10 - 5), r));
        ASSERT_TRUE(childSucceeded(startChild([&] {
            auto theirs = xb::CdxBag::open(path, true);
            auto c = theirs.cursor("T");
            if (walk(c).size() != 3200u || !theirs.check().empty()) throw xb::Error("not as written");
        })));
        g_cutPath = path;
        g_cut = false;
        xb::setWritePointKindHook(&cutBeforePageWrite);
        try {
            bag.insert("T", key8(15), 4000);
            ADD_FAILURE() << "the write went through";
        } catch (const xb::Error& e) {
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
        }
        xb::setWritePointKindHook(nullptr);
        EXPECT_TRUE(g_cut);
        EXPECT_FALSE(bag.knownSuspectReason().empty());
    }
    EXPECT_THROW(
        {
            auto again = xb::CdxBag::open(path);
            if (!again.suspectReason().empty() || !again.check().empty()) throw xb::Error("suspect");
        },
        xb::Error);
}

INSTANTIATE_TEST_SUITE_P(CdxShared, CdxSharedCut, ::testing::Values(uint64_t(1024), uint64_t(8192)));

}  // namespace
