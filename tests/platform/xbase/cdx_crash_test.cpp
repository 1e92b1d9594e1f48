// The compound index after a crash or a failed write: the crash mark, the rebuild at the next
// whole-table lock, faults found when a page is first read, and what xbtool does with them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "table_fixture.h"
#include "xbase/cdx.h"

namespace {

using xbtest::readFile;
using xbtest::writeFile;

constexpr int kPastEnd = 77, kKilled = 78, kFailed = 79;

// KEY is unique: every key seeks to its own record. NAME (FOR !DELETED()) is long enough that a
// few dozen records split leaves, and deletes merge them again.
void makeTable(const std::string& dir, uint32_t records) {
    xb::Table::create(dir + "/C.DBF", {xbtest::F("KEY", 'N', 6), xbtest::F("NAME", 'C', 40)});
    xb::Table t(dir + "/C.DBF", {xb::OpenMode::Exclusive});
    for (uint32_t r = 1; r <= records; ++r) {
        t.append();
        t.putNumber("KEY", r);
        t.putString("NAME", "cave " + std::to_string(r * 7919 % 1000));
    }
    t.createTags("C", {{"KEYX", "KEY", "", false}, {"NAMEX", "UPPER(NAME)", "!DELETED()", true}});
    t.close();
}

bool marked(const std::string& cdx) { return !xb::CdxBag::open(cdx, true).suspectReason().empty(); }

// Every record's key finds that record; the check finds nothing.
void expectEveryKeySeeks(xb::Table& t) {
    const std::vector<std::string> faults = t.checkIndexes();
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_TRUE(t.setOrder("KEYX"));
    const uint32_t n = t.recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        ASSERT_TRUE(t.goTo(r));
        const double key = t.getNumber("KEY");
        ASSERT_TRUE(t.seek(xb::Value::number(key))) << "record " << r;
        EXPECT_EQ(t.recno(), r);
    }
}

// After a crash: a sound bag that matches the table, or a marked one that readers refuse and the
// first handle that can lock the whole table rebuilds.
void verifyAfterCrash(const std::string& dir, const std::string& label, int& sound, int& rebuilt) {
    SCOPED_TRACE(label);
    const std::string cdx = dir + "/C.CDX";
    bool wasMarked = false;
    ASSERT_NO_THROW(wasMarked = marked(cdx)) << "the index file is damaged, not marked";
    if (!wasMarked) {
        xb::Table ro(dir + "/C.DBF", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(ro.used()) << ro.errorMessage();
        ASSERT_TRUE(ro.setIndex("C")) << ro.errorMessage();
        expectEveryKeySeeks(ro);
        ++sound;
        return;
    }
    {
        xb::Table ro(dir + "/C.DBF", {xb::OpenMode::Shared, true});
        ASSERT_TRUE(ro.used()) << ro.errorMessage();
        EXPECT_FALSE(ro.setIndex("C"));
        EXPECT_NE(ro.errorMessage().find("rebuild"), std::string::npos) << ro.errorMessage();
        EXPECT_EQ(ro.orderCount(), 0);
    }
    EXPECT_TRUE(marked(cdx)) << "a reader rebuilt or cleared the mark";
    xb::Table w(dir + "/C.DBF", {xb::OpenMode::Shared});
    ASSERT_TRUE(w.used()) << w.errorMessage();
    ASSERT_TRUE(w.setIndex("C")) << w.errorMessage();  // no locks held: it takes the table whole
    EXPECT_EQ(w.orderCount(), 2);
    expectEveryKeySeeks(w);
    w.close();
    EXPECT_FALSE(marked(cdx));
    ++rebuilt;
}

// The changes of one run: appends that split leaves, renames that move keys, deletes that merge
// them, a recall; committed twice on the way.
void changes(xb::Table& t) {
    for (int i = 0; i < 30; ++i) {
        t.append();
        t.putNumber("KEY", 1000 + i);
        t.putString("NAME", "new cave " + std::to_string(i % 7));
    }
    t.commit();
    for (uint32_t r = 3; r <= 40; r += 3) {
        t.goTo(r);
        t.putString("NAME", "renamed " + std::to_string(r));
    }
    for (uint32_t r = 5; r <= 60; r += 2) {
        t.goTo(r);
        t.deleteRecord();
    }
    t.commit();
    t.goTo(7);
    t.recall();
}

struct Point {
    static inline int target = 0, seen = 0;
    static inline bool throws = false;
    static void hook(xb::WritePoint, const char*, uint64_t, std::size_t) {
        if (++seen != target) return;
        if (throws) throw xb::Error("injected write failure");
        ::_exit(kKilled);
    }
};

enum class Run { Plain, Batch, Group };

// Forks a child that runs changes() on a copy of the fixture and stops at write point k; in a
// batch the changes run as one batch of commits, in a group as write groups of a few records,
// each ended before the close.
int runChild(const std::string& dir, bool exclusive, Run how, int k, bool throws) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = kPastEnd;
        // Two small pages: the exclusive handle's table writes evict while the bag runs ahead.
        xb::settings().cachePageSize = 512;
        xb::settings().cachePages = 2;
        {
            xb::Table t(dir + "/C.DBF", {exclusive ? xb::OpenMode::Exclusive : xb::OpenMode::Shared});
            if (!t.used() || !t.setIndex("C")) ::_exit(2);
            Point::target = k;
            Point::throws = throws;
            xb::setWritePointKindHook(&Point::hook);
            try {
                if (how == Run::Batch) t.beginBatch();
                if (how == Run::Group) t.beginWriteGroup(7);
                changes(t);
                if (how == Run::Batch) t.endBatch();
                if (how == Run::Group) t.endWriteGroup();
                t.close();
                if (!t.errorMessage().empty()) code = kFailed;
            } catch (const xb::Error&) {
                code = kFailed;  // the handle goes on: closing commits what it can
            }
        }
        // A failure the engine reported or one it kept to itself: the files must say the same.
        ::_exit(Point::seen < k ? kPastEnd : (throws ? kFailed : code));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CdxCrash : public xbtest::TableTest, public ::testing::WithParamInterface<std::tuple<bool, bool, Run>> {};

// Every write point of the run, killed there or failing there: never a silently wrong bag.
TEST_P(CdxCrash, EveryWritePointLeavesASoundOrMarkedBag) {
    const auto [exclusive, throws, how] = GetParam();
    xbtest::TempDir base;
    makeTable(base.path(), 60);
    int sound = 0, rebuilt = 0, points = 0;
    for (int k = 1;; ++k) {
        xbtest::TempDir run;
        for (const char* f : {"C.DBF", "C.CDX"}) std::filesystem::copy_file(base / f, run / f);
        const int code = runChild(run.path(), exclusive, how, k, throws);
        ASSERT_NE(code, 2) << "the child could not open the fixture";
        if (code == kPastEnd) break;
        ASSERT_EQ(code, throws ? kFailed : kKilled) << "point " << k;
        ++points;
        verifyAfterCrash(run.path(), "point " + std::to_string(k), sound, rebuilt);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(points, 20);
    EXPECT_GT(rebuilt, 0);
    std::printf("[ crash points %d: %d sound, %d marked and rebuilt ]\n", points, sound, rebuilt);
}

INSTANTIATE_TEST_SUITE_P(Handles, CdxCrash,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::Values(Run::Plain, Run::Batch, Run::Group)),
                         [](const auto& i) {
                             const Run how = std::get<2>(i.param);
                             return std::string(std::get<0>(i.param) ? "Exclusive" : "Shared") +
                                    (std::get<1>(i.param) ? "Failing" : "Killed") +
                                    (how == Run::Batch   ? "InABatch"
                                     : how == Run::Group ? "InWriteGroups"
                                                         : "");
                         });

class CdxSuspect : public xbtest::TableTest {
protected:
    void SetUp() override { makeTable(dir.path(), 300); }
    std::string cdx() const { return file("C.CDX"); }

    // The first leaf below a root of the file: attr 2 (leaf, not root) with entries.
    uint32_t someLeaf() const {
        const std::string b = readFile(cdx());
        for (std::size_t off = 1024; off + 512 <= b.size(); off += 512)
            if (xbtest::le16At(b, off) == 2 && xbtest::le16At(b, off + 2) > 0) return uint32_t(off);
        ADD_FAILURE() << "no leaf below a root";
        return 0;
    }
    void damagePage(uint32_t off) {
        std::string b = readFile(cdx());
        b[off + 2] = char(0xFF);  // an impossible key count
        b[off + 3] = char(0x7F);
        writeFile(cdx(), b);
    }
    xbtest::CommandResult tool(const std::string& args) {
        return xbtest::run("cd " + xbtest::shellQuote(dir.path()) + " && " + KV_TOOLS_DIR + "/xbtool " + args +
                           " 2>&1");
    }
};

// Two writers of two processes: the one killed mid-change leaves the bag suspect although the
// other commits later.
TEST_F(CdxSuspect, AWriterKilledMidChangeKeepsTheBagSuspectWhenAnotherCommits) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        xb::Table t(file("C.DBF"), {xb::OpenMode::Shared});
        if (!t.setIndex("C")) ::_exit(2);
        t.append();
        t.putNumber("KEY", 5000);
        t.putString("NAME", "written, never committed");
        t.goTo(1);  // the record and its keys reach the files
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    xb::Table other(file("C.DBF"), {xb::OpenMode::Shared});
    ASSERT_TRUE(other.setIndex("C")) << other.errorMessage();  // the writer is alive: sound
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    other.goTo(2);
    other.putString("NAME", "the survivor");
    other.commit();
    EXPECT_TRUE(marked(cdx()));
    xb::Table ro(file("C.DBF"), {xb::OpenMode::Shared, true});
    EXPECT_FALSE(ro.setIndex("C"));
    ASSERT_TRUE(other.flock());  // the whole table: rebuilt now
    EXPECT_FALSE(marked(cdx()));
    other.unlock();
    xb::Table again(file("C.DBF"), {xb::OpenMode::Shared, true});
    ASSERT_TRUE(again.setIndex("C")) << again.errorMessage();
    expectEveryKeySeeks(again);
}

// Attach reads headers and roots only; a damaged page is refused when first read, the bag is set
// aside (record order), and a whole-table lock rebuilds it.
TEST_F(CdxSuspect, ADamagedPageIsRefusedAtItsFirstRead) {
    damagePage(someLeaf());
    xb::Table t(file("C.DBF"), {xb::OpenMode::Shared});
    ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
    ASSERT_TRUE(t.rlock(1));  // a lock of its own: setIndex may not take the table whole
    bool threw = false;
    for (const char* order : {"KEYX", "NAMEX"}) {
        if (!t.setOrder(order)) break;
        try {
            for (t.goTop(); !t.eof(); t.skip()) {}
        } catch (const xb::Error& e) {
            threw = true;
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(t.order(), 0);
    EXPECT_EQ(t.orderCount(), 0);
    EXPECT_TRUE(marked(cdx()));  // a writable handle says so in the file
    uint32_t n = 0;
    for (t.goTop(); !t.eof(); t.skip()) ++n;
    EXPECT_EQ(n, 300u);  // record order
    t.unlock();
    ASSERT_TRUE(t.flock());
    EXPECT_EQ(t.orderCount(), 2) << t.errorMessage();
    t.unlock();
    expectEveryKeySeeks(t);
}

// A page nobody uses is reported by the full check, but writers go on.
TEST_F(CdxSuspect, ALeakedPageIsReportedButWritesGoOn) {
    std::string b = readFile(cdx());
    b.append(512, '\0');
    writeFile(cdx(), b);
    EXPECT_EQ(tool("append C.DBF < /dev/null").status, 0);
    {
        xb::Table t(file("C.DBF"), {xb::OpenMode::Shared});
        ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
        t.append();
        t.putNumber("KEY", 4000);
        t.putString("NAME", "after the leak");
        t.commit();
        const std::vector<std::string> faults = t.checkIndexes();
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find("neither in use nor in the free list"), std::string::npos) << faults[0];
    }
    EXPECT_EQ(tool("index C.DBF KEY2X \"KEY\"").status, 0);
    EXPECT_EQ(tool("checkcdx C.DBF").status, 1);
}

// xbtool index refuses a damaged bag; one that is only marked it rebuilds (exclusive).
TEST_F(CdxSuspect, XbtoolIndexFailsOnADamagedBag) {
    damagePage(someLeaf());
    const xbtest::CommandResult r = tool("index C.DBF OTHERX \"NAME\"");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("damaged"), std::string::npos) << r.out;
    EXPECT_NE(tool("checkcdx C.DBF").status, 0);
    std::string err;
    ASSERT_TRUE(xb::markCdxFileSuspect(cdx(), &err)) << err;
    EXPECT_EQ(tool("index C.DBF OTHERX \"NAME\"").status, 0);
    EXPECT_EQ(tool("checkcdx C.DBF").status, 0);
    EXPECT_FALSE(marked(cdx()));
}

// Entries of records the table does not have (a pack by an engine that left the index alone):
// the bag is wrong, not early.
TEST_F(CdxSuspect, EntriesPastTheRecordCountMakeTheBagSuspect) {
    {
        std::string b = readFile(file("C.DBF"));
        const uint32_t hdr = xbtest::le16At(b, 8), rec = xbtest::le16At(b, 10);
        b.resize(hdr + 200 * rec);
        b += '\x1A';
        for (int i = 0; i < 4; ++i) b[4 + i] = char((200u >> (8 * i)) & 0xFF);
        writeFile(file("C.DBF"), b);
        // The other engine rewrote the bag header too: no table stamp says the table changed.
        std::string bag = readFile(file("C.CDX"));
        std::fill(bag.begin() + 24, bag.begin() + 92, '\0');
        writeFile(file("C.CDX"), bag);
    }
    {
        xb::Table t(file("C.DBF"), {xb::OpenMode::Shared, true});
        ASSERT_TRUE(t.setIndex("C"));
        ASSERT_TRUE(t.setOrder("KEYX"));
        EXPECT_THROW(t.seek(xb::Value::number(250)), xb::Error);
        EXPECT_EQ(t.order(), 0);
        EXPECT_NE(t.errorMessage().find("names record 250"), std::string::npos) << t.errorMessage();
    }
    xb::Table w(file("C.DBF"), {xb::OpenMode::Exclusive});
    ASSERT_TRUE(w.setIndex("C")) << w.errorMessage();  // not marked: nothing to rebuild yet
    w.setOrder("KEYX");
    EXPECT_THROW(w.goBottom(), xb::Error);
    EXPECT_TRUE(marked(cdx()));
    w.close();
    xb::Table again(file("C.DBF"), {xb::OpenMode::Exclusive});
    ASSERT_TRUE(again.setIndex("C")) << again.errorMessage();  // exclusive: rebuilt at attach
    expectEveryKeySeeks(again);
}

// The mark for another's files, and what is never rebuilt: a bag whose tag headers are unreadable.
TEST_F(CdxSuspect, MarkingAFileAndUnreadableTagHeaders) {
    std::string err;
    EXPECT_FALSE(xb::markCdxFileSuspect(file("NONE.CDX"), &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(xb::markCdxFileSuspect(file("C.DBF"), &err));
    ASSERT_TRUE(xb::markCdxFileSuspect(cdx(), &err)) << err;
    // Bytes 16-23 stay as other engines write them; the mark is ours alone.
    const std::string b = readFile(cdx());
    EXPECT_EQ(b.substr(16, 8), std::string(8, '\0'));
    EXPECT_NE(b[28], 0);
    // A tag header no longer readable: reported, the file left as it is.
    std::string broken = b;
    const uint32_t tagHeader = 1536;  // the first tag's header follows the directory's root
    ASSERT_EQ(uint8_t(broken[tagHeader + 15]), 1u);
    broken[tagHeader + 15] = 9;
    writeFile(cdx(), broken);
    xb::Table t(file("C.DBF"), {xb::OpenMode::Exclusive});
    EXPECT_FALSE(t.setIndex("C"));
    EXPECT_NE(t.errorMessage().find("cannot be used"), std::string::npos) << t.errorMessage();
    t.close();
    EXPECT_EQ(readFile(cdx()), broken);
}

}  // namespace
