// Pack and zap put new files in by renames: through symbolic links onto the targets, never over a
// file they did not make, never on hard-linked files, keeping the files' modes; a switch cut short
// at a rename is read consistently by read-only handles and put right by the next writer that has
// the table to itself.
#include <sys/stat.h>

#include <filesystem>

#include "crash_support.h"

namespace {

namespace fs = std::filesystem;
using xbtest::Rows;

// Adds two helpers to the table fixture, whose file() and dir give the test's own folder: a
// listing of a folder to catch leftovers, and a read of a whole table to compare with the expected
// rows.
class PackSwitch : public xbtest::TableTest {
protected:
    // Bare names without the folder, not recursive. Sorted because directory_iterator promises no
    // order, and callers compare the result with whole lists.
    std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Read-only by default, so a look at the rows does not itself repair anything. A failed open
    // is reported with EXPECT, since ASSERT cannot be used in a function that returns a value. The
    // empty Rows it then returns may equal what the caller wants, but the test has failed by then.
    Rows rowsOf(const std::string& name, xb::OpenOptions o = {xb::OpenMode::Shared, true}) {
        xb::Table t(name, o);
        EXPECT_TRUE(t.used()) << t.errorMessage();
        return t.used() ? xbtest::readRows(t) : Rows{};
    }
};

// The second layout gives each target its own folder and base name, so the memo and index files
// cannot be found from the resolved name of the table file: each link has to be followed on its
// own.
TEST_F(PackSwitch, SymlinkedFilesArePackedAtTheirTargetsAndStayLinks) {
    struct Case {
        const char* name;
        const char* dbfTarget;
        const char* fptTarget;
        const char* cdxTarget;
    };
    const Case cases[] = {
        {"targets side by side", "real/C.DBF", "real/C.FPT", "real/C.CDX"},
        {"each file elsewhere, other names", "real/CAVES.DBF", "memo/TEXTS.FPT", "idx/KEYS.CDX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comma keeps both calls in the loop body. Without the removal the second case would
        // start among the first one's targets and links.
        for (const char* d : {"real", "memo", "idx", "work"}) fs::remove_all(file(d)), fs::create_directories(file(d));
        {
            // The guard ends with this block, so the default folder points at work just while the
            // plain files are made there. They become links further down.
            xb::SettingGuard<std::string> here(xb::settings().defaultFolder, file("work"));
            xbtest::makeCaves();
        }
        const std::pair<const char*, const char*> links[] = {
            {"C.DBF", c.dbfTarget}, {"C.FPT", c.fptTarget}, {"C.CDX", c.cdxTarget}};
        // The move has to come first: create_symlink fails on a name that still exists. The link
        // holds the very text of file(target), which is what read_symlink is compared with after
        // the pack.
        for (const auto& [link, target] : links) {
            fs::rename(file(std::string("work/") + link), file(target));
            fs::create_symlink(file(target), file(std::string("work/") + link));
        }
        xb::SettingGuard<std::string> here(xb::settings().defaultFolder, file("work"));
        xb::SettingGuard<bool> attach(xb::settings().autoOpenStructural, true);
        {
            xb::Table t("C", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            t.pack();
        }
        for (const auto& [link, target] : links) {
            EXPECT_TRUE(fs::is_symlink(file(std::string("work/") + link))) << link;
            EXPECT_EQ(fs::read_symlink(file(std::string("work/") + link)).string(), file(target));
        }
        // Bytes 4-7 of a table file's header are its record count, low byte first. Read through
        // the target's path and not the link, so a pack that put a new file in the link's place
        // would still show the old count here.
        EXPECT_EQ(xbtest::le32At(xbtest::readFile(file(c.dbfTarget)), 4), 3u) << "the target itself is packed";
        // New files are looked for beside the targets, since a rename cannot cross file systems
        // and a target may lie on another one than its link.
        for (const char* d : {"real", "memo", "idx"})
            for (const std::string& n : names(file(d)))
                EXPECT_EQ(n.find(".pack"), std::string::npos) << n << " left over";
        xbtest::PeerBatch peers(file("peers"));
        EXPECT_EQ(xbtest::verifyAfterCrash(file("work"), {xbtest::liveRows(xbtest::caveRows())}, &peers, c.name),
                  xbtest::BagState::Sound);
        peers.check();
        fs::remove_all(file("peers"));
    }
}

TEST_F(PackSwitch, StrayFilesOfTheUserAreLeftAloneAtOpenAndByPack) {
    xbtest::makeCaves();
    // Names an older pack used: without an intent of ours they are the user's files.
    const std::pair<const char*, std::string> strays[] = {{"C.FPT.old", "the user's old memo file"},
                                                          {"C.DBF.pack", "the user's packed copy"},
                                                          {"C.FPT.pack", "another of the user's files"},
                                                          {"C.DBF.packing", "not an intent of this engine"}};
    for (const auto& [n, text] : strays) xbtest::writeFile(file(n), text);
    const Rows all = xbtest::caveRows();
    // Both writable opens come before the pack because an open is where a cut-short switch is put
    // right: one that took these names for its own leftovers would remove them or rename them into
    // place here.
    EXPECT_EQ(rowsOf("C", {xb::OpenMode::Shared}), all) << "a writable open";
    EXPECT_EQ(rowsOf("C", {xb::OpenMode::Exclusive}), all);
    {
        xb::Table t("C", {xb::OpenMode::Exclusive});
        t.pack();
    }
    for (const auto& [n, text] : strays) EXPECT_EQ(xbtest::readFile(file(n)), text) << n;
    EXPECT_EQ(rowsOf("C"), xbtest::liveRows(all));
    {
        xb::Table t("C", {xb::OpenMode::Exclusive});
        t.zap();
    }
    for (const auto& [n, text] : strays) EXPECT_EQ(xbtest::readFile(file(n)), text) << n;
    EXPECT_EQ(rowsOf("C"), Rows{});
    // The whole listing is compared, so a stray that vanished and a temporary file that stayed
    // both fail. The list is sorted after the strays are added, to match names().
    std::vector<std::string> want = {"C.CDX", "C.DBF", "C.FPT"};
    for (const auto& [n, text] : strays) want.push_back(n);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(dir.path()), want) << "nothing else left over";
}

// A rename replaces one name and not the file behind it, so a switch would leave the other hard
// link on the old contents and part the two names for good.
TEST_F(PackSwitch, HardLinkedFilesAreRefusedAndLeftAsTheyAre) {
    for (const char* linked : {"C.DBF", "C.FPT"}) {
        SCOPED_TRACE(linked);
        // Clears the first round's OTHER_C.DBF too, which would otherwise spoil the count of four
        // at the end: three table files and one extra link.
        for (const std::string& n : names(dir.path())) fs::remove_all(file(n));
        xbtest::makeCaves();
        fs::create_hard_link(file(linked), file(std::string("OTHER_") + linked));
        const std::string dbf0 = xbtest::readFile(file("C.DBF")), fpt0 = xbtest::readFile(file("C.FPT"));
        for (bool zap : {false, true}) {
            // Declared outside the try, so the handle outlives the exception and can be read from
            // afterwards: a refusal must leave it usable, not just the files unchanged.
            xb::Table t("C", {xb::OpenMode::Exclusive});
            try {
                zap ? t.zap() : t.pack();
                ADD_FAILURE() << (zap ? "zap" : "pack") << " went through a hard link";
            } catch (const xb::Error& e) {
                EXPECT_NE(std::string(e.what()).find("hard links"), std::string::npos) << e.what();
            }
            EXPECT_EQ(xbtest::readRows(t), xbtest::caveRows()) << "the handle reads on";
        }
        EXPECT_EQ(xbtest::readFile(file("C.DBF")), dbf0);
        EXPECT_EQ(xbtest::readFile(file("C.FPT")), fpt0);
        EXPECT_EQ(names(dir.path()).size(), 4u) << "no temporary file left";
    }
}

TEST_F(PackSwitch, ModesAreKept) {
    xbtest::makeCaves();
    // The two modes differ, 0640 for the table and 0604 for the memo file, so a switch that gave
    // one file's mode to the other, or left both with the usual default, would show.
    fs::permissions(file("C.DBF"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions(file("C.FPT"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    auto mode = [&](const char* n) { return fs::status(file(n)).permissions(); };
    const fs::perms dbf = mode("C.DBF"), fpt = mode("C.FPT");
    for (bool zap : {false, true}) {
        xb::Table t("C", {xb::OpenMode::Exclusive});
        zap ? t.zap() : t.pack();
        // Closed before the modes are read, so that whatever the close still does to the files is
        // covered. The zap round then works on the files the pack round put in.
        t.close();
        EXPECT_EQ(mode("C.DBF"), dbf) << (zap ? "zap" : "pack");
        EXPECT_EQ(mode("C.FPT"), fpt) << (zap ? "zap" : "pack");
    }
}

// <table>.CDX not attached by the packing handle is rebuilt by the pack or zap itself; one whose
// tags this table cannot compute is left marked (and refused by other engines); one that is no
// index file at all is erased.
TEST_F(PackSwitch, AnIndexFileNotAttachedIsRebuiltMarkedOrErased) {
    struct Case {
        const char* name;
        bool garbage;
        bool foreignTag;
    };
    for (const Case& c : {Case{"an index file", false, false}, Case{"no index file", true, false},
                          Case{"a tag of another table", false, true}}) {
        // 0 is a plain pack, 1 a zap, 2 a pack whose caller means to replace the index. With three
        // kinds of C.CDX that makes nine runs, each on freshly made files.
        for (int op : {0, 1, 2}) {
            const bool zap = op == 1, replacing = op == 2;
            SCOPED_TRACE(std::string(c.name) + (zap ? ", zap" : replacing ? ", pack for a new index" : ", pack"));
            for (const std::string& n : names(dir.path())) fs::remove_all(file(n));
            xbtest::makeCaves();
            if (c.garbage) xbtest::writeFile(file("C.CDX"), std::string(1024, 'x'));
            if (c.foreignTag) {
                // The tag is made through table O but stored under C's index name, and its key is
                // O's field OTHER. The handle on O closes with this block, before C is opened.
                fs::remove(file("C.CDX"));
                xb::Table::create(file("O.DBF"), {xbtest::F("OTHER", 'C', 8)});
                xb::Table o(file("O.DBF"), {xb::OpenMode::Exclusive});
                o.createTag(file("C.CDX"), {"OTHERX", "OTHER", "", false});
            }
            {
                xb::Table t("C", {xb::OpenMode::Exclusive});  // the index is not attached
                zap ? t.zap() : replacing ? t.packReplacingIndex() : t.pack();
            }
            // The order of the branches matters. Garbage is left out here, so its run with op 2
            // falls to the next branch with its pack and zap. Of the nine runs two come here,
            // three go to garbage, two to the foreign tag and two to the plain rebuild.
            if (replacing && !c.garbage) {
                // Left for the caller to replace, never trusted meanwhile; a writer that can lock
                // the table whole rebuilds it when the caller did not.
                EXPECT_TRUE(xbtest::bagMarked(file("C.CDX")));
                EXPECT_EQ(xbtest::readFile(file("C.CDX")).substr(0, 4), std::string(4, '\xFF'))
                    << "other engines refuse it";
                // Opening this one again could not rebuild it: the key still names a field C does
                // not have.
                if (c.foreignTag) continue;
                {
                    xb::Table t("C", {xb::OpenMode::Exclusive});
                    ASSERT_TRUE(t.setIndex("C")) << t.errorMessage();
                }
                EXPECT_FALSE(xbtest::bagMarked(file("C.CDX")));
                EXPECT_EQ(
                    xbtest::verifyAfterCrash(dir.path(), {xbtest::liveRows(xbtest::caveRows())}, nullptr, "after"),
                    xbtest::BagState::Sound);
            } else if (c.garbage) {
                EXPECT_FALSE(fs::exists(file("C.CDX"))) << "a file that cannot be marked is erased";
            } else if (c.foreignTag) {
                EXPECT_TRUE(xbtest::bagMarked(file("C.CDX")));
                EXPECT_EQ(xbtest::readFile(file("C.CDX")).substr(0, 4), std::string(4, '\xFF'))
                    << "other engines refuse it";
            } else {
                EXPECT_FALSE(xbtest::bagMarked(file("C.CDX"))) << "rebuilt by the pack or zap";
                Rows want = zap ? Rows{} : xbtest::liveRows(xbtest::caveRows());
                EXPECT_EQ(xbtest::verifyAfterCrash(dir.path(), {want}, nullptr, "after"), xbtest::BagState::Sound);
            }
        }
    }
}

// A packer killed at each of its renames and removals.
int g_renames = 0, g_killAt = 0;
// Other kinds of write point are not counted, as the test of the kind comes before the increment.
// _exit runs no destructors and flushes nothing, so the handle gets no chance to tidy up. The
// counter grows in the forked child alone, so each child starts again from 0.
void killAtRename(xb::WritePoint kind, const char*, uint64_t, std::size_t) {
    if ((kind == xb::WritePoint::Rename || kind == xb::WritePoint::Unlink) && ++g_renames == g_killAt) ::_exit(42);
}

TEST_F(PackSwitch, ASwitchCutShortAtARenameIsReadConsistentlyAndPutRightByTheNextWriter) {
    xbtest::makeCaves();
    // Taken once and restored before each fork, so every kill falls on the same starting files and
    // the n-th rename is the same one each time.
    const xbtest::Snapshot fixture(dir.path());
    const Rows all = xbtest::caveRows(), live = xbtest::liveRows(all);
    for (bool zap : {false, true}) {
        int points = 0;
        for (int at = 1; at < 20; ++at) {
            SCOPED_TRACE(std::string(zap ? "zap" : "pack") + ", killed at rename or removal " + std::to_string(at));
            fixture.restore();
            pid_t pid = ::fork();
            // The child leaves by _exit on both paths, 42 when killed and 43 when it finished, and
            // so never runs on into the rest of the test.
            if (pid == 0) {
                g_killAt = at;
                xb::setWritePointKindHook(killAtRename);
                xb::Table t("C", {xb::OpenMode::Exclusive});
                zap ? t.zap() : t.pack();
                t.close();
                ::_exit(43);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
            ASSERT_TRUE(WIFEXITED(st));
            // Either the old rows or the new ones, never a mix, such as new records with old
            // memos.
            const std::vector<Rows> allowed = {all, zap ? Rows{} : live};
            {
                // The reader holds the table: a writer sharing it cannot put the switch right yet.
                xb::Table ro("C", {xb::OpenMode::Shared, true});
                ASSERT_TRUE(ro.used()) << ro.errorMessage();
                Rows got = xbtest::readRows(ro);
                EXPECT_TRUE(got == allowed[0] || got == allowed[1]) << got.size() << " records";
                xb::Table w("C", {xb::OpenMode::Shared});
                // Either outcome is right: the kill may have left nothing to repair, and then the
                // writer simply opens. If it is turned away, the message must give the cut-short
                // switch as the reason.
                if (!w.used()) {
                    EXPECT_NE(w.errorMessage().find("cut short"), std::string::npos) << w.errorMessage();
                }
            }
            // The reader is closed by now, so this shared writer can have the table to itself for
            // the repair. It must open whatever the kill left behind.
            xb::Table w("C", {xb::OpenMode::Shared});
            ASSERT_TRUE(w.used()) << w.errorMessage();
            Rows got = xbtest::readRows(w);
            EXPECT_TRUE(got == allowed[0] || got == allowed[1]) << got.size() << " records";
            w.close();
            EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"C.CDX", "C.DBF", "C.FPT"})) << "left over";
            // The child outlived its kill point, so there is no such point: with five of them the
            // run at 6 ends with 43 and points becomes 5. If no run finished, points would stay 0
            // and fail below.
            if (WEXITSTATUS(st) == 43) {
                points = at - 1;
                break;
            }
        }
        EXPECT_EQ(points, 5) << "renames and removals of " << (zap ? "zap" : "pack");
    }
}

}  // namespace

namespace {

int g_point = 0, g_stopAt = 0;
// Counts every kind of write point, plain writes included, with counters of its own, so this sweep
// is much finer than the one over renames.
void killAtPoint(xb::WritePoint, const char*, uint64_t, std::size_t) {
    if (++g_point == g_stopAt) ::_exit(42);
}

// What another engine makes of C.CDX: it reads none of bytes 24-63 (our mark, held root and
// stamps), so it either refuses the bag (bytes 0-3 are no page) or gets every key right.
void expectOtherEngineReadsRight(const std::string& dir) {
    std::string bag = xbtest::readFile(dir + "/C.CDX");
    ASSERT_GE(bag.size(), 1024u);
    if (bag.substr(0, 4) == std::string(4, '\xFF')) return;  // refused: a corrupt index to it
    std::fill(bag.begin() + 24, bag.begin() + 64, '\0');
    xbtest::writeFile(dir + "/OTHER.CDX", bag);
    xb::Table ro(dir + "/C.DBF", {xb::OpenMode::Shared, true});
    ASSERT_TRUE(ro.used()) << ro.errorMessage();
    ASSERT_TRUE(ro.setIndex(dir + "/OTHER.CDX")) << ro.errorMessage();
    const std::vector<std::string> faults = ro.checkIndexes();
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    fs::remove(dir + "/OTHER.CDX");
}

}  // namespace

// Pack and zap through a handle that has not attached C.CDX, killed at every write point with
// two 512-byte cache pages: another engine never gets wrong keys from the bag, ours rebuilds it
// where it was left marked, and a run that ends leaves it rebuilt.
TEST_F(PackSwitch, AnUnattachedBagIsNeverReadWrongByAnotherEngineAtAnyWritePoint) {
    xbtest::makeCaves();
    const xbtest::Snapshot fixture(dir.path());
    const Rows all = xbtest::caveRows(), live = xbtest::liveRows(all);
    for (bool zap : {false, true}) {
        int points = 0, refused = 0;
        // No upper bound: the loop ends with the first child that finishes, or at a fatal failure.
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(zap ? "zap" : "pack") + ", killed at write point " + std::to_string(at));
            fixture.restore();
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Set in the child alone, so no guard is needed. With two small pages the cache
                // fills during the work and has to write pages out early, which gives many more
                // states to stop in.
                xb::settings().cachePageSize = 512;
                xb::settings().cachePages = 2;
                g_stopAt = at;
                xb::setWritePointKindHook(killAtPoint);
                xb::Table t("C", {xb::OpenMode::Exclusive});
                // A code of its own, since a failed open taken for a kill would send the loop on
                // without end.
                if (!t.used()) ::_exit(2);
                zap ? t.zap() : t.pack();
                t.close();
                ::_exit(43);
            }
            int st = 0;
            ::waitpid(pid, &st, 0);
            ASSERT_TRUE(WIFEXITED(st));
            ASSERT_NE(WEXITSTATUS(st), 2);
            expectOtherEngineReadsRight(dir.path());
            if (xbtest::readFile(file("C.CDX")).substr(0, 4) == std::string(4, '\xFF')) ++refused;
            // A finished run must show the new rows; the old ones are allowed just after a kill.
            const std::vector<Rows> allowed = WEXITSTATUS(st) == 43 ? std::vector<Rows>{zap ? Rows{} : live}
                                                                    : std::vector<Rows>{all, zap ? Rows{} : live};
            const xbtest::BagState state = xbtest::verifyAfterCrash(dir.path(), allowed, nullptr, "after");
            // A failed ASSERT in a called function returns from that function alone, so the test
            // has to stop itself.
            if (HasFatalFailure()) return;
            if (WEXITSTATUS(st) == 43) {
                EXPECT_EQ(state, xbtest::BagState::Sound) << "the pack or zap returned with the bag not rebuilt";
                break;
            }
            ++points;
        }
        // Keeps the sweep from passing on nothing: the kills must have been many, and at least one
        // must have met the bag while it was marked.
        EXPECT_GT(points, 10);
        EXPECT_GT(refused, 0);
        std::printf("[ %s: %d write points, the bag refused to other engines at %d ]\n", zap ? "zap" : "pack", points,
                    refused);
    }
}
