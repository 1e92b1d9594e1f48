// The engine's calls and their result rules, and what a search offers.
#include <random>
#include <set>

#include "fts_test_util.h"

namespace ftstest {
namespace {

using V = std::vector<int32_t>;

// FtsAdd answers with the number of the new entry, counted from 1, while calls that only succeed
// answer 1. The first part checks this on a build, the middle one on its closed handle, and the
// last on the same file opened again.
TEST(FtsCalls, ResultRulesOfANewFile) {
    TempDir dir;
    const std::string path = dir.file("CAVEMAIN.IA");
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsAdd(h, "UNO"), 1);
    EXPECT_EQ(FtsAdd(h, "DOS"), 2);
    EXPECT_EQ(FtsAdd(h, "TRES"), 3);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(FtsClose(h), 1);
    // A closed handle is gone: every call, a second close included, gets the failure code.
    EXPECT_EQ(FtsClose(h), fts::kErrHandle);
    EXPECT_EQ(FtsAdd(h, "X"), fts::kErrHandle);
    EXPECT_EQ(FtsSet(h, "UNO"), fts::kErrHandle);
    // Only a result of 0 or less is asked for here, since a hit is a positive entry number. A loop
    // that reads hits until the answer is no longer positive therefore ends on a dead handle too.
    EXPECT_LE(FtsNextRec(h), 0);
    EXPECT_EQ(FtsIsDelete(-99, 1), fts::kErrHandle);
    EXPECT_EQ(FtsAdd(-99, "X"), fts::kErrHandle);

    // Numbering goes on from what the file holds: with three entries stored, the first add through
    // the reopened handle gets 4, not 1.
    h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(FtsAdd(h, "CUATRO"), 4);
    EXPECT_EQ(FtsVerify(h), 1);
    EXPECT_EQ(FtsClose(h), 1);
    EXPECT_EQ(FtsVersion(), 200);
}

// Each handle is closed before the next is asked for, so a table that gave out freed slots again
// would repeat a number and make the insert report false. Rounds 0, 5, 10 and so on create the
// file anew, the others open it, so both calls must draw from numbers that never overlap.
TEST(FtsCalls, HandlesAreNeverReused) {
    TempDir dir;
    const std::string path = dir.file("A.IA");
    build(path, {"UNO"});
    std::set<int32_t> seen;
    for (int i = 0; i < 50; ++i) {
        int32_t h = i % 5 == 0 ? FtsCreate(path.c_str(), 100, 2, 1, 1) : FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0);
        EXPECT_TRUE(seen.insert(h).second) << h;
        EXPECT_EQ(FtsClose(h), 1);
    }
}

// The same entries, however they came into the file, answer alike.
enum class Filled { OnePass, ChangeLog, BeforeClose };
// gtest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Filled. Its output also becomes part of the test names through PrintToString below, so each
// value needs a distinct text of letters, digits or underscores.
void PrintTo(Filled f, std::ostream* os) {
    *os << (f == Filled::OnePass ? "OnePass" : f == Filled::ChangeLog ? "ChangeLog" : "BeforeClose");
}

// Every TEST_P on this fixture runs once for each value of Filled, with the same eight entries
// behind h_. The model is filled once in SetUp and does not follow later changes, so a test that
// deletes or replaces has to state its expected hits itself.
class FtsSearch : public ::testing::TestWithParam<Filled> {
protected:
    void SetUp() override {
        path_ = dir_.file("CAVEMAIN.IA");
        const std::vector<std::string> texts = {
            "CUEVA DE LA SALA GRANDE~E-12~~CANTABRIA",  // 1
            "SIMA DE LAS SALAS~S-4",  // 2
            "Grotte du Pont~F-1~Doubs",  // 3
            "POZO LA~P~",  // 4
            "TORCA DEL AGUA~T-7",  // 5
            "",  // 6
            xb::utf8ToCp1252("murciélagos~ÑANDÚ"),  // 7
            "AB~CD~EF",  // 8
        };
        // The order of the texts fixes their entry numbers, and the tests name entries by them, so
        // a new text belongs at the end. Even there it changes the expected lists it matches, and
        // the number 9 that serves as the first one out of range.
        if (GetParam() == Filled::OnePass) {
            build(path_, texts);
            h_ = FtsOpen(path_.c_str(), 100, 0);
        } else if (GetParam() == Filled::ChangeLog) {
            // The empty build leaves a valid file without entries, so all eight texts come in
            // through a handle from FtsOpen instead of through the build.
            build(path_, {});
            h_ = FtsOpen(path_.c_str(), 100, 0);
            for (const std::string& t : texts) ASSERT_GE(FtsAdd(h_, t.c_str()), 1);
        } else {
            // The handle from FtsCreate is kept, so the tests search, delete and replace while the
            // build has not been closed yet.
            h_ = FtsCreate(path_.c_str(), 100, 2, 1, 1);
            for (const std::string& t : texts) ASSERT_GE(FtsAdd(h_, t.c_str()), 1);
        }
        ASSERT_GE(h_, 0);
        for (const std::string& t : texts) model_.add(t);
    }
    // TearDown runs before the fixture's members are destroyed, so the handle is closed while dir_
    // still exists.
    void TearDown() override { FtsClose(h_); }

    TempDir dir_;
    std::string path_;
    int32_t h_ = -1;
    Model model_;
};

// A word matches anywhere inside the text, not just at word boundaries, and an entry is a hit when
// it holds all the words. For "LA DE", entry 7 has LA in MURCIÉLAGOS but no DE, and entry 5 has DE
// in DEL but no LA, which leaves 1 and 2.
TEST_P(FtsSearch, EveryEntryHoldingEveryWord) {
    struct Case {
        std::string words;
        V expected;
    };
    const std::vector<Case> cases = {
        {"LA SALA GRANDE", {1}},  // LA occurs again inside SALA
        {"SALA", {1, 2}},  // inside SALAS too
        {"SALAS", {2}},
        {"GRANDE SALA LA", {1}},  // order of the words does not matter
        {"SALA POZO", {}},  // every word must be there
        {"  SALA   GRANDE ", {1}},  // runs of blanks
        {"grotte PONT", {3}},  // both sides upper-cased
        {"LA", {1, 2, 4, 7}},  // two letters: SALA, LAS, POZO LA, MURCIÉLAGOS
        {"AB", {1, 8}},  // CANTABRIA
        {"D", {1, 2, 3, 5, 7, 8}},  // one letter
        {"E-12", {1}},
        {"~P~", {4}},  // separators are characters like others
        {"CD~EF", {8}},  // words may span the separators
        {"DU DE", {}},
        {"LA DE", {1, 2}},  // short words only
        {"DE AGUA", {5}},  // a short and a long word
        {xb::utf8ToCp1252("MURCIÉLAGOS"), {7}},
        {xb::utf8ToCp1252("ñandú"), {7}},  // accented letters upper-cased by the same table
        {"ZZZ", {}},
        {"QX", {}},
        {"SALAGRANDE", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(h_, c.words), c.expected) << "'" << c.words << "'";
        // The model is held to the same hand-written lists, because the random tests take its
        // answers as the truth.
        EXPECT_EQ(model_.search(c.words), c.expected) << "model: '" << c.words << "'";
    }
}

TEST_P(FtsSearch, DeletedEntriesAreNeverHits) {
    EXPECT_EQ(FtsIsDelete(h_, 5), 0);
    EXPECT_EQ(FtsDelete(h_, 5), 1);
    EXPECT_EQ(FtsIsDelete(h_, 5), 1);
    EXPECT_EQ(search(h_, "AGUA"), V{});
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces; a list of one number does not need them. Without the mark this search gives 1, 2, 3,
    // 5, 7 and 8.
    EXPECT_EQ(search(h_, "D"), (V{1, 2, 3, 7, 8}));  // the scan of short words leaves it out too
    // Setting a mark that is already set is refused with a code of its own instead of answering 1,
    // and so is clearing one that is not there. A caller that only wants a given state has to ask
    // FtsIsDelete first or accept these codes.
    EXPECT_EQ(FtsDelete(h_, 5), fts::kErrDeleted);
    EXPECT_EQ(FtsUnDelete(h_, 5), 1);
    EXPECT_EQ(FtsIsDelete(h_, 5), 0);
    EXPECT_EQ(search(h_, "AGUA"), V{5});
    EXPECT_EQ(FtsUnDelete(h_, 5), fts::kErrNotDeleted);
    // With eight entries, 0 and -1 lie below the first number and 9 is the first one past the end.
    // Each call that takes an entry number must give the same code for all of them.
    for (int32_t bad : {0, -1, 9, 1000}) {
        EXPECT_EQ(FtsDelete(h_, bad), fts::kErrNoEntry) << bad;
        EXPECT_EQ(FtsUnDelete(h_, bad), fts::kErrNoEntry) << bad;
        EXPECT_EQ(FtsIsDelete(h_, bad), fts::kErrNoEntry) << bad;
        EXPECT_EQ(FtsReplace(h_, "X", bad), fts::kErrNoEntry) << bad;
    }
}

TEST_P(FtsSearch, ReplaceKeepsTheNumberAndTheMark) {
    // Entry 2 was the only one with SALAS and one of two with SALA. After the replace its old text
    // must give no hits, and CUEVA is found in entry 1 as before and in entry 2 by the new text.
    EXPECT_EQ(FtsReplace(h_, "cueva nueva~N-1", 2), 1);
    EXPECT_EQ(search(h_, "SALAS"), V{});
    EXPECT_EQ(search(h_, "SALA"), V{1});
    EXPECT_EQ(search(h_, "NUEVA"), V{2});
    EXPECT_EQ(search(h_, "CUEVA"), (V{1, 2}));
    EXPECT_EQ(search(h_, "N-1"), V{2});
    // A replaced text of an entry marked deleted stays out of the hits.
    EXPECT_EQ(FtsDelete(h_, 1), 1);
    // Text and mark are independent: the replace succeeds on a deleted entry without bringing it
    // back. Once the mark is cleared, the entry is found by its new text and no longer by GRANDE
    // from the old one.
    EXPECT_EQ(FtsReplace(h_, "SALA DE NUEVO", 1), 1);
    EXPECT_EQ(FtsIsDelete(h_, 1), 1);
    EXPECT_EQ(search(h_, "SALA"), V{});
    EXPECT_EQ(FtsUnDelete(h_, 1), 1);
    EXPECT_EQ(search(h_, "SALA"), V{1});
    EXPECT_EQ(search(h_, "GRANDE"), V{});
    // The empty entry takes a text.
    EXPECT_EQ(FtsReplace(h_, "AHORA SI", 6), 1);
    // Entry 2 once held SI in SIMA, but the replace above took that text away, so only entry 6 is
    // left.
    EXPECT_EQ(search(h_, "SI"), V{6});
}

TEST_P(FtsSearch, NoWordsNoSearch) {
    // The hits are left unread on purpose: entries 1 and 2 are still waiting when the null
    // arrives, so the 0 from FtsNextRec shows that the refused call dropped them.
    EXPECT_EQ(FtsSet(h_, "SALA"), 1);
    EXPECT_EQ(FtsSet(h_, nullptr), fts::kErrNoWords);
    EXPECT_EQ(FtsNextRec(h_), 0);  // the earlier search is gone too
    EXPECT_EQ(FtsSet(h_, ""), fts::kErrNoWords);
    EXPECT_EQ(FtsSet(h_, "    "), fts::kErrNoWords);
    EXPECT_EQ(FtsNextRec(h_), 0);
    // NextRec keeps answering 0 at the end.
    EXPECT_EQ(FtsSet(h_, "SALAS"), 1);
    EXPECT_EQ(FtsNextRec(h_), 2);
    EXPECT_EQ(FtsNextRec(h_), 0);
    EXPECT_EQ(FtsNextRec(h_), 0);
}

// The last argument builds the suffix of each test name from PrintTo, which gives names such as
// Filled/FtsSearch.NoWordsNoSearch/OnePass that can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Filled, FtsSearch, ::testing::Values(Filled::OnePass, Filled::ChangeLog, Filled::BeforeClose),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// An index without entries answers a search with an error, not with an empty list of hits, both
// during the build and after reopening. Callers have to tell this code apart from a search that
// found nothing.
TEST(FtsCalls, EmptyIndexRefusesASearch) {
    TempDir dir;
    const std::string path = dir.file("E.IA");
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsSet(h, "SALA"), fts::kErrEmpty);
    EXPECT_EQ(FtsClose(h), 1);
    h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 0);
    EXPECT_EQ(FtsSet(h, "SALA"), fts::kErrEmpty);
    EXPECT_EQ(FtsNextRec(h), 0);
    EXPECT_EQ(FtsClose(h), 1);
}

// A replace by the text the entry holds (in any case) changes nothing: the file stays as it is,
// so a commit that left the key fields alone writes and syncs nothing. Another text is appended
// and seen by a second handle.
TEST(FtsCalls, ReplaceBySameTextAppendsNothing) {
    TempDir dir;
    const std::string path = dir.file("R.IA");
    int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(FtsAdd(h, "Sala grande"), 1);
    ASSERT_EQ(FtsAdd(h, "Cueva"), 2);
    ASSERT_EQ(FtsClose(h), 1);
    h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    const auto size = fs::file_size(path);
    EXPECT_EQ(FtsReplace(h, "sala GRANDE", 1), 1);
    EXPECT_EQ(FtsReplace(h, "SALA GRANDE", 1), 1);
    EXPECT_EQ(fs::file_size(path), size);
    // The delete makes the file grow, so the size is taken again as the base for the next check.
    // Replacing the deleted entry by its own text must neither add bytes nor clear the mark.
    ASSERT_EQ(FtsDelete(h, 2), 1);
    const auto deleted = fs::file_size(path);
    EXPECT_GT(deleted, size);
    EXPECT_EQ(FtsReplace(h, "cueva", 2), 1);  // the mark stays as it is
    EXPECT_EQ(fs::file_size(path), deleted);
    EXPECT_EQ(FtsIsDelete(h, 2), 1);
    EXPECT_EQ(FtsReplace(h, "Sala chica", 1), 1);
    EXPECT_GT(fs::file_size(path), deleted);
    // The second handle is opened while the first is still open, so it can find the new text only
    // if the replace has already reached the file.
    const int32_t other = FtsOpen(path.c_str(), 100, 1);
    ASSERT_GE(other, 0);
    EXPECT_EQ(search(other, "CHICA"), V{1});
    EXPECT_EQ(search(other, "GRANDE"), V{});
    EXPECT_EQ(FtsReplace(h, "SALA CHICA", 1), 1);
    EXPECT_EQ(FtsClose(other), 1);
    EXPECT_EQ(FtsClose(h), 1);
}

// Syncs held: each change still reaches the file at once (another handle finds it); releasing the
// hold and the close answer 1, and what was written is there after the close.
TEST(FtsCalls, HeldSyncsStillWriteEachChange) {
    TempDir dir;
    const std::string path = dir.file("H.IA");
    build(path, {"UNO", "DOS", "TRES"});
    for (const bool releaseFirst : {true, false}) {
        SCOPED_TRACE(releaseFirst ? "hold released" : "closed while held");
        const int32_t h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(FtsHoldSyncs(h, 1), 1);
        const auto size = fs::file_size(path);
        // Both rounds work on the same file and their marks add up, so each needs its own entry:
        // deleting entry 1 a second time would be refused as already deleted. The search at the
        // end therefore finds only TRES.
        const int32_t entry = releaseFirst ? 1 : 2;
        ASSERT_EQ(FtsDelete(h, entry), 1);
        EXPECT_GT(fs::file_size(path), size);
        const int32_t other = FtsOpen(path.c_str(), 100, 1);
        ASSERT_GE(other, 0);
        EXPECT_EQ(FtsIsDelete(other, entry), 1);
        EXPECT_EQ(FtsClose(other), 1);
        if (releaseFirst) {
            EXPECT_EQ(FtsHoldSyncs(h, 0), 1);
            EXPECT_EQ(FtsHoldSyncs(h, 0), 1);  // nothing owed any more
        }
        EXPECT_EQ(FtsClose(h), 1);
    }
    EXPECT_EQ(FtsHoldSyncs(-99, 1), fts::kErrHandle);
    const int32_t h = FtsOpen(path.c_str(), 100, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(search(h, "UNO"), V{});
    EXPECT_EQ(search(h, "DOS"), V{});
    EXPECT_EQ(search(h, "TRES"), V{3});
    EXPECT_EQ(FtsClose(h), 1);
}

// Each round leaves a one-entry index behind, which the next round overwrites with its own
// starting content. In the "index" round the count of 0 shows that the three old entries do not
// carry over into the new file.
TEST(FtsCalls, CreateReplacesAnyFile) {
    TempDir dir;
    const std::string path = dir.file("R.IA");
    for (const std::string& before : {std::string("index"), std::string("garbage"), std::string("empty")}) {
        if (before == "index") build(path, {"UNO", "DOS", "TRES"});
        if (before == "garbage") writeBytes(path, "DBF? no, just some bytes\n");
        if (before == "empty") writeBytes(path, "");
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        ASSERT_GE(h, 0) << before;
        EXPECT_EQ(FtsNumRecs(h), 0) << before;
        EXPECT_EQ(FtsAdd(h, "NUEVO"), 1) << before;
        EXPECT_EQ(FtsClose(h), 1) << before;
        h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0) << before;
        EXPECT_EQ(FtsNumRecs(h), 1) << before;
        EXPECT_EQ(search(h, "NUEVO"), V{1}) << before;
        EXPECT_EQ(FtsClose(h), 1);
    }
    // Nothing is left beside it.
    EXPECT_EQ(regularFiles(dir.path()), 1u);
}

TEST(FtsCalls, BadArgumentsAndMissingFiles) {
    TempDir dir;
    const std::string path = dir.file("M.IA");
    EXPECT_EQ(FtsOpen(path.c_str(), 100, 0), fts::kErrNoFile);
    EXPECT_EQ(FtsOpen(dir.file("no/such/folder/M.IA").c_str(), 100, 0), fts::kErrNoFile);
    EXPECT_EQ(FtsOpen(nullptr, 100, 0), fts::kErrArgument);
    EXPECT_EQ(FtsOpen("", 100, 0), fts::kErrArgument);
    EXPECT_EQ(FtsCreate(nullptr, 100, 2, 1, 1), fts::kErrArgument);
    // Here and for opening a folder, only the sign is checked: the call must fail, but the exact
    // code is not part of the rule.
    EXPECT_LT(FtsCreate(dir.file("no/such/folder/M.IA").c_str(), 100, 2, 1, 1), 0);
    EXPECT_LT(FtsOpen(dir.path().c_str(), 100, 0), 0);  // a folder
    build(path, {"UNO"});
    // The file is built first so that the mode is the only thing wrong with the call. On a missing
    // file the code could just as well have come from the path.
    EXPECT_EQ(FtsOpen(path.c_str(), 100, 7), fts::kErrArgument);
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsAdd(h, nullptr), fts::kErrArgument);
    EXPECT_EQ(FtsReplace(h, nullptr, 1), fts::kErrArgument);
    EXPECT_EQ(FtsFileId(h, nullptr), fts::kErrArgument);
    EXPECT_EQ(FtsNumRecs(h), 1);  // nothing was added
    EXPECT_EQ(FtsClose(h), 1);
}

TEST(FtsCalls, ReadOnlyHandleOnlyReads) {
    TempDir dir;
    const std::string path = dir.file("RO.IA");
    build(path, {"UNO", "DOS"});
    int32_t h = FtsOpen(path.c_str(), 100, fts::kOpenReadOnly);
    ASSERT_GE(h, 0);
    EXPECT_EQ(search(h, "DOS"), V{2});
    EXPECT_EQ(FtsAdd(h, "TRES"), fts::kErrReadOnly);
    EXPECT_EQ(FtsReplace(h, "TRES", 1), fts::kErrReadOnly);
    EXPECT_EQ(FtsDelete(h, 1), fts::kErrReadOnly);
    EXPECT_EQ(FtsMarkStale(h), fts::kErrReadOnly);
    EXPECT_EQ(FtsClose(h), 1);
    // A file the process may not write opens for reading all the same.
    if (geteuid() != 0) {
        // This replaces all permission bits, leaving read access for the owner alone. Root is not
        // held back by those bits and would get a writable handle, hence the condition around the
        // block. FtsOpen is asked for write access with mode 0 and still succeeds; the refusal
        // only shows at FtsAdd.
        fs::permissions(path, fs::perms::owner_read);
        h = FtsOpen(path.c_str(), 100, 0);
        ASSERT_GE(h, 0);
        EXPECT_EQ(search(h, "UNO"), V{1});
        EXPECT_EQ(FtsAdd(h, "TRES"), fts::kErrReadOnly);
        EXPECT_EQ(FtsClose(h), 1);
    }
}

TEST(FtsCalls, StaleMarkLastsUntilTheNextCreate) {
    TempDir dir;
    const std::string path = dir.file("S.IA");
    build(path, {"UNO", "DOS"});
    int32_t h = FtsOpen(path.c_str(), 100, 0);
    // The two ids are compared at the end: a new build at the same path must get another id, even
    // though the name of the file has not changed.
    uint64_t id1 = 0, id2 = 0;
    ASSERT_EQ(FtsFileId(h, &id1), 1);
    EXPECT_EQ(FtsIsStale(h), 0);
    EXPECT_EQ(FtsMarkStale(h), 1);
    EXPECT_EQ(FtsIsStale(h), 1);
    EXPECT_EQ(FtsClose(h), 1);
    h = FtsOpen(path.c_str(), 100, 0);
    EXPECT_EQ(FtsIsStale(h), 1);
    EXPECT_EQ(search(h, "DOS"), V{2});  // the engine still answers; the wrapper decides
    EXPECT_EQ(FtsClose(h), 1);
    h = FtsCreate(path.c_str(), 100, 2, 1, 1);
    EXPECT_EQ(FtsIsStale(h), 0);
    ASSERT_EQ(FtsFileId(h, &id2), 1);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(FtsClose(h), 1);
}

// A build written ahead of its close leaves the old file in place, searchable, until the close
// puts the new one there; one abandoned leaves the old one for good; neither leaves a file beside.
TEST(FtsCalls, ABuildWrittenAheadOrAbandonedKeepsTheOldFileUntilItsClose) {
    TempDir dir;
    const std::string path = dir.file("W.IA");
    build(path, {"UNO", "DOS"});
    // Counts everything in the folder except the index itself; each comparison adds 0 or 1. It is
    // called once a round has finished its build, when no working file may remain.
    const auto besideIt = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path())) n += e.path().filename().string() != "W.IA";
        return n;
    };
    // Opens the path afresh for each question, so the answer comes from the file now in place and
    // not from the build behind h.
    const auto answers = [&](const char* word) {
        const int32_t r = FtsOpen(path.c_str(), 100, fts::kOpenReadOnly);
        const V found = search(r, word);
        FtsClose(r);
        return found;
    };
    // The round that closes its build replaces the old file, so it puts UNO and DOS back at its
    // end. The abandoned round then starts from the same content.
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "written ahead");
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        ASSERT_GE(h, 0);
        ASSERT_EQ(FtsAdd(h, "TRES"), 1);
        ASSERT_EQ(FtsAdd(h, "CUATRO"), 2);
        EXPECT_EQ(FtsWriteBuild(h), 1);
        // Once written, a build is fixed: it cannot be written a second time and takes no more
        // entries. What is left is to close it or abandon it.
        EXPECT_EQ(FtsWriteBuild(h), fts::kErrArgument);
        EXPECT_EQ(FtsAdd(h, "CINCO"), fts::kErrReadOnly);
        EXPECT_EQ(answers("DOS"), V{2});
        if (abandon) {
            // Abandoning takes the place of the close, and the handle is not used again
            // afterwards.
            EXPECT_EQ(FtsAbandonBuild(h), 1);
            EXPECT_EQ(answers("DOS"), V{2});
            EXPECT_EQ(answers("TRES"), V{});
        } else {
            EXPECT_EQ(FtsClose(h), 1);
            EXPECT_EQ(answers("CUATRO"), V{2});
            EXPECT_EQ(answers("DOS"), V{});
            build(path, {"UNO", "DOS"});
        }
        EXPECT_EQ(besideIt(), 0);
    }
    // Both calls are only for handles from FtsCreate. On an opened file they fail with different
    // codes and leave the handle usable, as the close that follows shows.
    const int32_t plain = FtsOpen(path.c_str(), 100, 0);
    EXPECT_EQ(FtsWriteBuild(plain), fts::kErrArgument);
    EXPECT_EQ(FtsAbandonBuild(plain), fts::kErrHandle);
    EXPECT_EQ(FtsClose(plain), 1);
}

// Random changes, searches, reopenings and rebuilds against the plain model.
TEST(FtsCalls, AgreesWithThePlainModel) {
    // The seeds are fixed and mt19937 gives the same numbers everywhere, so the seed and step in a
    // failure message are enough to repeat the run.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        TempDir dir;
        const std::string path = dir.file("MODEL.IA");
        std::mt19937 rng(seed);
        // The length runs from 0 to maxLen, so empty texts and texts of blanks do occur. Few
        // letters make chance matches frequent, and the -1 keeps the closing zero of the array out
        // of the texts.
        auto pickText = [&](int maxLen) {
            static const char alphabet[] = "abcABC d~\xe9\xc9";  // é and É fold together
            std::string t;
            int n = int(rng() % unsigned(maxLen + 1));
            for (int i = 0; i < n; ++i) t += alphabet[rng() % (sizeof alphabet - 1)];
            return t;
        };
        Model model;
        int32_t h = FtsCreate(path.c_str(), 100, 2, 1, 1);
        ASSERT_GE(h, 0);
        for (int step = 0; step < 700; ++step) {
            // Out of 100 draws, 30 add, 10 replace, 10 toggle a mark, 3 reopen, 1 rebuilds and 46
            // search. The order of the branches matters: while there are no entries, draws 30 to
            // 49 fail the n > 0 test and fall through to the reopening, so an empty index is
            // closed and opened as well.
            unsigned op = rng() % 100;
            int32_t n = int32_t(model.texts.size());
            if (op < 30) {
                std::string t = pickText(op < 2 ? 3000 : 24);  // now and then a long one, so the log folds
                model.add(t);
                ASSERT_EQ(FtsAdd(h, t.c_str()), n + 1);
            } else if (op < 40 && n > 0) {
                int32_t e = int32_t(rng() % unsigned(n)) + 1;
                std::string t = pickText(24);
                // The text goes straight into the model's list, so it is upper-cased here, while
                // the engine gets it as drawn and has to do the same itself. The deleted flag is
                // left alone, as a replace keeps the mark.
                model.texts[std::size_t(e - 1)] = xb::upper(t);
                ASSERT_EQ(FtsReplace(h, t.c_str(), e), 1);
            } else if (op < 50 && n > 0) {
                int32_t e = int32_t(rng() % unsigned(n)) + 1;
                bool was = model.deleted[std::size_t(e - 1)];
                ASSERT_EQ(FtsIsDelete(h, e), was ? 1 : 0);
                ASSERT_EQ(was ? FtsUnDelete(h, e) : FtsDelete(h, e), 1);
                model.deleted[std::size_t(e - 1)] = !was;
            } else if (op < 53) {
                ASSERT_EQ(FtsClose(h), 1);
                h = FtsOpen(path.c_str(), 100, 0);
                ASSERT_GE(h, 0);
            } else if (op < 54) {
                // A rebuild in one pass from the model.
                ASSERT_EQ(FtsClose(h), 1);
                // The new handle stays in use after the loop, so the next steps change and search
                // a build that is not closed yet, until a later draw reopens the file. The entries
                // go in by model order, which keeps each number equal to its index plus 1.
                h = FtsCreate(path.c_str(), 100, 2, 1, 1);
                for (std::size_t e = 0; e < model.texts.size(); ++e) {
                    ASSERT_EQ(FtsAdd(h, model.texts[e].c_str()), int32_t(e + 1));
                    if (model.deleted[e]) {
                        ASSERT_EQ(FtsDelete(h, int32_t(e + 1)), 1);
                    }
                }
            } else {
                std::string words = pickText(8);
                std::vector<int32_t> expected = model.search(words);
                bool noWords = words.find_first_not_of(' ') == std::string::npos;
                // The empty index is checked first because the engine does so too: with no
                // entries, even a search without words gets kErrEmpty and not kErrNoWords.
                if (n == 0) {
                    ASSERT_EQ(FtsSet(h, words.c_str()), fts::kErrEmpty);
                } else if (noWords) {
                    ASSERT_EQ(FtsSet(h, words.c_str()), fts::kErrNoWords);
                } else {
                    ASSERT_EQ(search(h, words), expected)
                        << "seed " << seed << " step " << step << " '" << words << "'";
                }
            }
            ASSERT_EQ(FtsNumRecs(h), int32_t(model.texts.size()));
        }
        ASSERT_EQ(FtsVerify(h), 1);
        ASSERT_EQ(FtsClose(h), 1);
    }
}

}  // namespace
}  // namespace ftstest
