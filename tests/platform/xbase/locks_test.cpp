// Record, file and append locks: between handles of one process, between processes, at the
// offsets other xBase programs use.
#include <fcntl.h>

#include <functional>

#include "table_fixture.h"

namespace {

using xbtest::F;

// Whether some other open file description holds a lock on [start, start+len) of path.
bool lockedByOthers(const std::string& path, uint64_t start, uint64_t len) {
    int fd = ::open(path.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(len);
    ::fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    return fl.l_type != F_UNLCK;
}

class Locks : public xbtest::TableTest {
protected:
    void SetUp() override {
        xb::Table::create("L", {F("NAME", 'C', 20)});
        xb::Table t("L");
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.append());
        t.commit();
    }
};

TEST_F(Locks, TwoHandlesOfOneProcessConflict) {
    xb::Table a("L"), b("L");
    ASSERT_TRUE(a.rlock(2));
    EXPECT_FALSE(b.rlock(2));
    EXPECT_TRUE(b.rlock(3));
    EXPECT_FALSE(a.flock());  // b holds record 3
    EXPECT_FALSE(b.flock());
    {
        // Closing a third handle of the same file keeps a's lock.
        xb::Table c("L");
        c.close();
    }
    EXPECT_FALSE(b.rlock(2));
    a.unlock(2);
    EXPECT_TRUE(b.rlock(2));
    b.unlock();
    ASSERT_TRUE(a.flock());
    EXPECT_FALSE(b.rlock(1));
    a.goTo(1);
    a.putString("NAME", "under file lock");  // the file lock covers the record
    a.commit();
    a.unlock();
    EXPECT_TRUE(b.rlock(1));
    EXPECT_FALSE(a.rlock(99));
}

TEST_F(Locks, TheOrderReadLockIsHeldForAWalkAndNoLonger) {
    {
        xb::Table x("L", {xb::OpenMode::Exclusive});
        x.createTags("L", {{"BYNAME", "NAME", "", false}});
    }
    const std::string bag = file("L.CDX");
    const uint64_t lockByte = 0x7FFFFFFEu;
    xb::Table t("L", {xb::OpenMode::Shared});
    ASSERT_TRUE(t.setIndex("L"));
    ASSERT_TRUE(t.setOrder(0));
    EXPECT_FALSE(t.lockOrderForRead().has_value());  // record order: no index to hold
    ASSERT_TRUE(t.setOrder("BYNAME"));
    std::optional<xb::CdxCursor> c = t.orderCursor();
    ASSERT_TRUE(c);
    EXPECT_FALSE(lockedByOthers(bag, lockByte, 1));  // between calls nothing is held
    {
        std::optional<xb::CdxBag::Lock> held = t.lockOrderForRead();
        ASSERT_TRUE(held);
        EXPECT_TRUE(lockedByOthers(bag, lockByte, 1));
        int entries = 0;
        for (bool on = c->first(); on && c->onEntry(); on = c->next()) ++entries;
        EXPECT_EQ(entries, 3);
        EXPECT_TRUE(lockedByOthers(bag, lockByte, 1));  // the steps kept it
        // Another handle reads meanwhile: the lock is a shared one.
        xb::Table other("L", {xb::OpenMode::Shared});
        ASSERT_TRUE(other.setIndex("L"));
        ASSERT_TRUE(other.setOrder("BYNAME"));
        EXPECT_EQ(other.orderKeyCount(), 3u);
        held->release();
        EXPECT_FALSE(lockedByOthers(bag, lockByte, 1));
    }
    // Let go: another handle writes the index at once.
    xb::Table writer("L", {xb::OpenMode::Shared});
    ASSERT_TRUE(writer.setIndex("L"));
    writer.goTo(1);
    writer.putString("NAME", "ZZ");
    writer.commit();
    EXPECT_TRUE(c->last());
    EXPECT_EQ(c->recno(), 1u);
}

TEST_F(Locks, ClosingOneHandleKeepsTheOthersLocks) {
    auto a = std::make_unique<xb::Table>("L");
    xb::Table b("L");
    ASSERT_TRUE(b.rlock(1));
    ASSERT_TRUE(a->rlock(2));
    a.reset();
    xb::Table c("L");
    EXPECT_FALSE(c.rlock(1));
    EXPECT_TRUE(c.rlock(2));
}

TEST_F(Locks, LocksSitAtTheFoxProOffsetsAndConflictAcrossProcesses) {
    const std::string path = file("L.DBF");
    xb::Table t("L");
    const uint32_t hdr = 32 + 32 + 1, rec = 21;
    ASSERT_TRUE(t.rlock(2));
    EXPECT_TRUE(lockedByOthers(path, 0x40000000u + hdr + rec, 1));
    EXPECT_FALSE(lockedByOthers(path, 0x40000000u + hdr, 1));
    ASSERT_TRUE(t.lockAppend());
    EXPECT_TRUE(lockedByOthers(path, 0x40000000u, 1));
    t.unlockAppend();
    EXPECT_FALSE(lockedByOthers(path, 0x40000000u, 1));
    t.unlock();
    ASSERT_TRUE(t.flock());
    EXPECT_TRUE(lockedByOthers(path, 0x40000001u, 1));
    EXPECT_TRUE(lockedByOthers(path, 0x7FFFFFFDu, 1));
    EXPECT_FALSE(lockedByOthers(path, 0x7FFFFFFEu, 1));
    t.unlock();

    // Another process's record lock is refused here, and the reverse.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_TRUE(t.rlock(3));
    pid_t pid = ::fork();
    if (pid == 0) {
        xb::Table c("L");
        char ok = c.rlock(1) && !c.rlock(3) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        (void)!::read(done[0], &ok, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_FALSE(t.rlock(1));
    (void)!::write(done[1], &c, 1);
    int st;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(t.rlock(1));  // released when the other process ended
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    // The structural offsets: shared_engines_test.cpp.
}

TEST_F(Locks, AppendLockHeldAcrossCallsStopsOtherAppendsAtOnce) {
    xb::Table a("L"), b("L");
    ASSERT_TRUE(a.lockAppend());
    EXPECT_FALSE(b.lockAppend());
    EXPECT_FALSE(b.append());
    EXPECT_FALSE(b.errorMessage().empty());
    ASSERT_TRUE(a.append());  // the holder appends
    a.unlockAppend();
    EXPECT_TRUE(b.append());
    EXPECT_EQ(b.recno(), 5u);
    EXPECT_EQ(a.recCount(), 5u);
}

// A refused lock's message is the answer to that call only: a later lock taken (of any kind)
// or the close clears it, while a message of another kind stays.
TEST_F(Locks, ARefusedLocksMessageGoesWithTheNextLockOrTheClose) {
    struct Step {
        const char* what;
        std::function<bool(xb::Table&)> retry;
    };
    const std::vector<Step> steps{
        {"flock", [](xb::Table& t) { return t.flock(); }},
        {"rlock", [](xb::Table& t) { return t.rlock(3); }},
        {"lockAppend", [](xb::Table& t) { return t.lockAppend(); }},
        {"append", [](xb::Table& t) { return t.append(); }},
        {"close",
         [](xb::Table& t) {
             t.close();
             return true;
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        xb::Table a("L"), b("L");
        ASSERT_TRUE(a.rlock(2));
        ASSERT_FALSE(b.flock());
        EXPECT_NE(b.errorMessage().find("locked by another user"), std::string::npos);
        a.unlock();
        EXPECT_TRUE(s.retry(b));
        EXPECT_EQ(b.errorMessage(), "");
    }
}

TEST_F(Locks, ARecordIsReadAgainWhenItIsLocked) {
    xb::Table a("L"), b("L");
    a.goTo(1);
    b.goTo(1);
    b.putString("NAME", "changed by b");
    b.commit();
    ASSERT_TRUE(a.rlock());
    EXPECT_EQ(a.getText("NAME"), "changed by b");
}

}  // namespace
