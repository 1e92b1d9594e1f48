// What a commit makes durable, as its write points show it: every byte written to the table, memo
// and index files is followed by a sync of that file before the commit returns, the index's crash
// mark is synced before the first page changes, and a file the commit did not write is not synced.
#include <map>
#include <string_view>

#include "table_fixture.h"
#include "xbase/cdx.h"
#include "xbase/fileio.h"

namespace {

using xbtest::F;

struct Point {
    xb::WritePoint kind;
    std::string file;  // last component
    uint64_t offset;
    std::size_t length;
};

struct Recorder {
    static inline std::vector<Point> seen;
    static void hook(xb::WritePoint kind, const char* path, uint64_t offset, std::size_t length) {
        seen.push_back({kind, xb::fileNameOf(path), offset, length});
    }
    Recorder() {
        seen.clear();
        xb::setWritePointKindHook(&Recorder::hook);
    }
    ~Recorder() { xb::setWritePointKindHook(nullptr); }
};

// Bag header bytes this handle writes after its last sync on purpose: the version step (4-11),
// the writer bit it clears once the pages are durable (24-28) and the table stamp written with it
// (36-59; a lost one only costs a rebuild).
bool headerBookkeeping(const Point& p) {
    return (p.offset == 4 && p.length == 8) || (p.offset == 24 && p.length == 5) || (p.offset == 36 && p.length == 24);
}

struct FileSyncs {
    int syncs = 0;
    bool unsyncedAtEnd = false;  // a write no later sync covers
    bool syncWithoutWrite = false;
};

// Per file over the points seen; for the index, its bookkeeping writes after the last sync do not count.
std::map<std::string, FileSyncs> syncsPerFile(const std::vector<Point>& points) {
    std::map<std::string, FileSyncs> out;
    std::map<std::string, bool> written, pending;
    for (const Point& p : points) {
        FileSyncs& f = out[p.file];
        if (p.kind == xb::WritePoint::Sync) {
            if (!written[p.file]) f.syncWithoutWrite = true;
            ++f.syncs;
            written[p.file] = pending[p.file] = false;
        } else if (p.kind == xb::WritePoint::Write || p.kind == xb::WritePoint::Truncate) {
            const bool cdx = p.file.size() > 4 && p.file.substr(p.file.size() - 4) == ".CDX";
            written[p.file] = true;
            if (!(cdx && headerBookkeeping(p))) pending[p.file] = true;
        }
    }
    for (auto& [file, f] : out) f.unsyncedAtEnd = pending[file];
    return out;
}

// The index: the writer bit written and synced before the first page write (beyond the header).
void expectMarkSyncedBeforePages(const std::vector<Point>& points, const std::string& cdx) {
    bool markWritten = false, markSynced = false;
    for (const Point& p : points) {
        if (p.file != cdx) continue;
        if (p.kind == xb::WritePoint::Write && p.offset == 24 && p.length == 5 && !markSynced) markWritten = true;
        if (p.kind == xb::WritePoint::Sync && markWritten) markSynced = true;
        if (p.kind == xb::WritePoint::Write && p.offset >= 1024) {
            EXPECT_TRUE(markSynced) << "a page of " << cdx << " at " << p.offset
                                    << " was written before the crash mark was synced";
            return;
        }
    }
    ADD_FAILURE() << "no page of " << cdx << " was written";
}

class CommitSync : public xbtest::TableTest {
protected:
    void SetUp() override {
        xb::Table::create(file("C.DBF"), {F("KEY", 'N', 6), F("NAME", 'C', 30), F("NOTES", 'M')});
        xb::Table t(file("C.DBF"), {xb::OpenMode::Exclusive});
        for (uint32_t r = 1; r <= 50; ++r) {
            t.append();
            t.putNumber("KEY", r);
            t.putString("NAME", "cave " + std::to_string(r));
            t.putString("NOTES", "notes of " + std::to_string(r));
        }
        t.createTags("C", {{"KEYX", "KEY", "!DELETED()", false}, {"NAMEX", "UPPER(NAME)", "!DELETED()", false}});
        t.close();
    }
};

// Each kind of commit, shared and exclusive: the files it writes are synced once each (the index
// twice: its mark, then its pages; not at all when no key moves), the others not at all, and
// nothing written stays unsynced.
TEST_F(CommitSync, EveryWrittenFileIsSyncedAndNoOtherOne) {
    struct Case {
        const char* what;
        void (*change)(xb::Table&);
        bool memo, index;
    };
    const Case cases[] = {
        {"delete", [](xb::Table& t) { t.deleteRecord(); }, false, true},
        {"key field", [](xb::Table& t) { t.putString("NAME", "renamed"); }, false, true},
        {"memo", [](xb::Table& t) { t.putString("NOTES", std::string(200, 'm')); }, true, false},
        {"memo and key",
         [](xb::Table& t) {
             t.putString("NOTES", "short");
             t.putNumber("KEY", 999);
         },
         true, true},
    };
    uint32_t recno = 1;
    for (const bool exclusive : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive" : ", shared"));
            xb::Table t(file("C.DBF"), {exclusive ? xb::OpenMode::Exclusive : xb::OpenMode::Shared});
            ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
            ASSERT_TRUE(t.goTo(++recno));  // one record each: a deleted one would change no key
            ASSERT_TRUE(t.rlock());
            std::vector<Point> points;
            {
                Recorder rec;
                c.change(t);
                t.commit();
                points = Recorder::seen;
            }
            t.unlock();
            const auto per = syncsPerFile(points);
            auto syncsOf = [&](const std::string& f) { return per.count(f) ? per.at(f).syncs : 0; };
            EXPECT_EQ(syncsOf("C.DBF"), 1);
            EXPECT_EQ(syncsOf("C.FPT"), c.memo ? 1 : 0);
            EXPECT_EQ(syncsOf("C.CDX"), c.index ? 2 : 0);
            for (const auto& [f, s] : per) {
                EXPECT_FALSE(s.unsyncedAtEnd) << f << " was written after its last sync";
                EXPECT_FALSE(s.syncWithoutWrite) << f << " was synced with nothing written";
            }
            if (c.index) expectMarkSyncedBeforePages(points, "C.CDX");
            t.close();
        }
}

// A batch of commits: each syncs the table (a batch that holds its syncs: none); the index is synced
// once, for its mark before the first page, and then only at the end of the batch, which leaves
// nothing unsynced. Meanwhile another handle finds the records deleted and the index sound (its
// writer lives) and up to date.
TEST_F(CommitSync, ABatchSyncsTheIndexOnlyAtItsEnd) {
    for (const bool holdSyncs : {false, true}) {
        SCOPED_TRACE(holdSyncs ? "syncs held" : "table synced at each commit");
        SetUp();
        xb::Table t(file("C.DBF"), {xb::OpenMode::Shared});
        ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
        std::vector<Point> points;
        {
            Recorder rec;
            t.beginBatch(holdSyncs);
            for (uint32_t r = 10; r < 20; ++r) {
                ASSERT_TRUE(t.goTo(r) && t.rlock());
                t.deleteRecord();
                t.commit();
                t.unlock();
            }
            points = Recorder::seen;
        }
        auto per = syncsPerFile(points);
        EXPECT_EQ(per["C.DBF"].syncs, holdSyncs ? 0 : 10);
        EXPECT_EQ(per["C.DBF"].unsyncedAtEnd, holdSyncs);
        EXPECT_EQ(per["C.CDX"].syncs, 1);
        expectMarkSyncedBeforePages(points, "C.CDX");
        {
            xb::Table other(file("C.DBF"), {xb::OpenMode::Shared, true});
            ASSERT_TRUE(other.setIndex("C")) << other.errorMessage();
            ASSERT_TRUE(other.goTo(15));
            EXPECT_TRUE(other.deleted());
            ASSERT_TRUE(other.setOrder("KEYX"));
            EXPECT_FALSE(other.seek(xb::Value::number(15)));
            EXPECT_TRUE(other.seek(xb::Value::number(20)));
        }
        {
            Recorder rec;
            t.endBatch();
            points = Recorder::seen;
        }
        per = syncsPerFile(points);
        EXPECT_EQ(per["C.CDX"].syncs, 1);
        EXPECT_EQ(per["C.DBF"].syncs, holdSyncs ? 1 : 0);
        for (const auto& [f, s] : per) EXPECT_FALSE(s.unsyncedAtEnd) << f << " was written after its last sync";
        EXPECT_FALSE(t.inBatch());
        t.close();
        EXPECT_TRUE(xb::CdxBag::open(file("C.CDX"), true).suspectReason().empty());
    }
}

// A commit with nothing pending syncs nothing; a second handle does not sync for the first.
TEST_F(CommitSync, NothingWrittenNothingSynced) {
    xb::Table a(file("C.DBF"), {xb::OpenMode::Shared});
    xb::Table b(file("C.DBF"), {xb::OpenMode::Shared});
    ASSERT_TRUE(a.setIndex("C") && b.setIndex("C"));
    ASSERT_TRUE(a.goTo(3) && a.rlock());
    a.putString("NAME", "changed by a");
    a.commit();
    a.unlock();
    Recorder rec;
    a.commit();
    ASSERT_TRUE(b.goTo(4));
    b.commit();
    for (const Point& p : Recorder::seen) EXPECT_NE(p.kind, xb::WritePoint::Sync) << p.file;
}

// The file layer: a sync follows writes and cuts only; a failed sync keeps the writes pending for
// the next one; the sync of a whole file syncs whatever wrote it.
TEST_F(CommitSync, FileSyncsOnlyWhatItWrote) {
    static int syncs = 0;
    static bool fail = false;
    syncs = 0;
    xb::setWritePointKindHook([](xb::WritePoint kind, const char*, uint64_t, std::size_t) {
        if (kind != xb::WritePoint::Sync) return;
        ++syncs;
        if (fail) throw xb::Error("injected: sync failed");
    });
    struct Unhook {
        ~Unhook() { xb::setWritePointKindHook(nullptr); }
    } unhook;
    xb::File f;
    std::string err;
    ASSERT_TRUE(f.open(file("F.BIN"), true, true, &err)) << err;
    f.sync();
    EXPECT_EQ(syncs, 0);
    f.write(0, "abc", 3);
    EXPECT_TRUE(f.unsynced());
    fail = true;
    EXPECT_THROW(f.sync(), xb::Error);
    fail = false;
    EXPECT_TRUE(f.unsynced());
    f.sync();
    EXPECT_EQ(syncs, 2);
    EXPECT_FALSE(f.unsynced());
    f.sync();
    EXPECT_EQ(syncs, 2);
    f.truncate(1);
    f.sync();
    EXPECT_EQ(syncs, 3);
    f.syncWhole();
    EXPECT_EQ(syncs, 4);
    xb::File moved(std::move(f));
    moved.write(0, "x", 1);
    xb::File target;
    target = std::move(moved);
    EXPECT_TRUE(target.unsynced());
    target.sync();
    EXPECT_EQ(syncs, 5);
}

}  // namespace
