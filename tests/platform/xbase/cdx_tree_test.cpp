// Tag contents under inserts, removes, bulk builds and tag changes, compared with an in-memory
// model; cursor positioning, scopes and traversal order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <set>

#include "cdx_support_test.h"
#include "xbase/cdx.h"
#include "xbase/error.h"
#include "xbase/settings.h"

namespace {

namespace fs = std::filesystem;
using cdxtest::Entry;
using cdxtest::pad;
using cdxtest::TempDir;
using cdxtest::walk;
using Model = std::set<Entry>;

void expectMatches(const xb::CdxBag& bag, const std::string& tag, const Model& model) {
    const std::vector<std::string> faults = bag.check();
    EXPECT_TRUE(faults.empty()) << faults.front();
    auto c = bag.cursor(tag);
    c.setDescending(false);
    EXPECT_EQ(walk(c), std::vector<Entry>(model.begin(), model.end()));
    EXPECT_EQ(walk(c, true), std::vector<Entry>(model.rbegin(), model.rend()));
    EXPECT_EQ(c.keyCount(), model.size());
}

xb::CdxKeySet keySet(int keyLen, const Model& m) {
    xb::CdxKeySet ks(keyLen);
    for (const auto& e : m) ks.add(e.first, e.second);
    return ks;
}

// Random keys of one shape: a few leading characters from a small alphabet (many equal prefixes
// and duplicates), the rest trail.
struct KeyGen {
    int keyLen;
    std::string alphabet;
    int maxUsed;
    char trail;
    std::string operator()(std::mt19937& rng) const {
        std::string k;
        const int used = int(rng() % unsigned(maxUsed + 1));
        for (int i = 0; i < used; ++i) k += alphabet[rng() % alphabet.size()];
        return pad(k, size_t(keyLen), trail);
    }
};

struct RandomCase {
    const char* name;
    KeyGen gen;
    char type;
    uint32_t maxRec;
    int initial, ops, batch;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class CdxRandom : public testing::TestWithParam<RandomCase> {};

TEST_P(CdxRandom, InsertsAndRemovesMatchTheModel) {
    const RandomCase& rc = GetParam();
    // A cache of a few decoded pages: the writes trim it all the time.
    xb::SettingGuard<std::size_t> budget(xb::settings().indexCacheBytes, 8192);
    TempDir dir;
    std::mt19937 rng(20240611u + unsigned(rc.gen.keyLen));
    auto randomRec = [&] { return 1 + uint32_t(rng() % rc.maxRec); };
    Model model;
    while (model.size() < size_t(rc.initial)) model.insert({rc.gen(rng), randomRec()});
    auto bag = xb::CdxBag::create(dir.file("RANDOM.CDX"));
    bag.createTag("T", "K", "", rc.gen.keyLen, rc.type, false, keySet(rc.gen.keyLen, model));
    expectMatches(bag, "T", model);
    for (int done = 0; done < rc.ops;) {
        for (int i = 0; i < rc.batch; ++i, ++done) {
            const bool removing = !model.empty() && rng() % 100 < 45;
            if (removing) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                const Entry e = *it;
                ASSERT_TRUE(bag.remove("T", e.first, e.second));
                model.erase(e);
                EXPECT_FALSE(bag.remove("T", e.first, e.second));
            } else {
                const Entry e{rc.gen(rng), randomRec()};
                ASSERT_EQ(bag.insert("T", e.first, e.second), model.insert(e).second);
            }
        }
        expectMatches(bag, "T", model);
        if (HasFailure()) return;
    }
    // Emptying the tag completely from its end (pages empty out one by one) and filling it again.
    for (auto it = model.rbegin(); it != model.rend(); ++it) ASSERT_TRUE(bag.remove("T", it->first, it->second));
    model.clear();
    expectMatches(bag, "T", model);
    for (int i = 0; i < rc.batch; ++i) {
        const Entry e{rc.gen(rng), randomRec()};
        ASSERT_EQ(bag.insert("T", e.first, e.second), model.insert(e).second);
    }
    expectMatches(bag, "T", model);
}

INSTANTIATE_TEST_SUITE_P(
    Cdx, CdxRandom,
    testing::Values(
        RandomCase{"short_keys_many_duplicates", {4, "AB C", 4, ' '}, 'C', 300, 200, 16000, 1000},
        RandomCase{"keylen60_wide_recnos", {60, "ABCDEFGH", 12, ' '}, 'C', 20000, 1000, 12000, 1000},
        RandomCase{"keylen210_deep", {210, "ABCDEFGHIJKLMNOP", 40, ' '}, 'C', 70000, 300, 6000, 500},
        RandomCase{"keylen210_incompressible", {210, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 210, ' '}, 'C', 300, 50, 3000, 300},
        RandomCase{
            "numeric_nul_trail", {8, std::string("\x40\x3F\x80\x81\0", 5), 6, '\0'}, 'N', 5000, 500, 12000, 1000},
        RandomCase{"huge_recnos", {10, "XY", 3, ' '}, 'C', 0xFFFFFFFEu, 100, 6000, 1000}),
    [](const testing::TestParamInfo<RandomCase>& i) { return std::string(i.param.name); });

// Lists of removes and inserts over two tags, each list one write: long lists grow the trees,
// others empty them and fill them again, so a root moves several times within one write. A list
// whose last change fails writes nothing of it.
TEST(CdxTree, ChangesInOneWriteMatchTheModel) {
    TempDir dir;
    std::mt19937 rng(20261227u);
    const KeyGen gen{6, "ABC", 3, ' '};
    Model models[2];
    auto bag = xb::CdxBag::create(dir.file("CHANGE.CDX"));
    const char* tags[] = {"ONE", "TWO"};
    for (const char* t : tags) bag.createTag(t, "K", "", 6, 'C', false, keySet(6, {}));
    for (int round = 0; round < 60; ++round) {
        std::vector<xb::CdxBag::Change> changes;
        std::deque<std::string> keys;  // the changes' keys point into it
        Model after[2] = {models[0], models[1]};
        auto removeOne = [&](int t) {
            auto it = after[t].begin();
            std::advance(it, rng() % after[t].size());
            keys.push_back(it->first);
            changes.push_back({tags[t], keys.back(), it->second, false});
            after[t].erase(it);
        };
        // Some lists long and mostly inserts; some take everything out first (the roots shrink to
        // single leaves) and then go on.
        const bool emptying = round % 20 == 19, longList = round % 20 == 9;
        if (emptying)
            for (int t = 0; t < 2; ++t)
                while (!after[t].empty()) removeOne(t);
        const int length = longList ? 3000 : int(rng() % 40) + 1;
        const unsigned removes = longList ? 15 : 45;
        for (int i = 0; i < length; ++i) {
            const int t = int(rng() % 2);
            if (!after[t].empty() && rng() % 100 < removes) {
                removeOne(t);
            } else {
                const Entry e{gen(rng), 1 + uint32_t(rng() % 5000)};
                if (!after[t].insert(e).second) continue;
                keys.push_back(e.first);
                changes.push_back({tags[t], keys.back(), e.second, true});
            }
        }
        if (round % 7 == 3) {
            keys.push_back(pad("", 6, ' '));
            changes.push_back({"NONE", keys.back(), 1, true});
            EXPECT_THROW(bag.change(changes), xb::Error);
        } else {
            bag.change(changes);
            models[0] = after[0];
            models[1] = after[1];
        }
        for (int t = 0; t < 2; ++t) expectMatches(bag, tags[t], models[t]);
        EXPECT_TRUE(!longList || models[0].size() > 1000u);  // many leaves: the root moved
        if (HasFailure()) return;
    }
}

// The tag's leaves read from the file (a bag of one tag: its header follows the directory's
// page): bytes each leaf uses.
std::vector<int> leafUse(const std::string& path, int keyLen) {
    const std::string file = cdxtest::readAll(path);
    auto at = [&](size_t p, int i) { return uint32_t(uint8_t(file[p + size_t(i)])); };
    auto le32 = [&](size_t p) { return at(p, 0) | at(p, 1) << 8 | at(p, 2) << 16 | at(p, 3) << 24; };
    auto be32 = [&](size_t p) { return at(p, 0) << 24 | at(p, 1) << 16 | at(p, 2) << 8 | at(p, 3); };
    std::vector<int> use;
    std::vector<size_t> todo{le32(1536)};
    while (!todo.empty()) {
        const size_t page = todo.back();
        todo.pop_back();
        const int count = int(at(page, 2) | at(page, 3) << 8);
        if (at(page, 0) & 2) {
            use.push_back(512 - int(at(page, 12) | at(page, 13) << 8));
            continue;
        }
        for (int i = 0; i < count; ++i)
            todo.push_back(be32(page + 12 + size_t(i) * size_t(keyLen + 8) + size_t(keyLen) + 4));
    }
    return use;
}

// Removals of every kind against the model: runs that empty whole leaves, the first and last
// entries, a removal right after an insert beside it, equal keys under many record numbers, read
// back through this handle and from the file; then most entries go at random and the leaves left
// are still filled, not one sparse page per key.
TEST(CdxTree, RemovalsMatchTheModelAndKeepTheLeavesFilled) {
    struct Case {
        KeyGen gen;
        uint32_t maxRec;
    };
    for (const Case& rc :
         {Case{{4, "AB", 2, ' '}, 3000}, Case{{40, "ABCD", 8, ' '}, 60000}, Case{{210, "ABCDEFGH", 30, ' '}, 400},
          Case{{8, std::string("\x40\x41\0", 3), 4, '\0'}, 900}}) {
        SCOPED_TRACE(rc.gen.keyLen);
        TempDir dir;
        const std::string path = dir.file("REMOVE.CDX");
        std::mt19937 rng(20261228u + unsigned(rc.gen.keyLen));
        auto randomRec = [&] { return 1 + uint32_t(rng() % rc.maxRec); };
        Model model;
        auto bag = xb::CdxBag::create(path);
        bag.createTag("T", "K", "", rc.gen.keyLen, 'C', false, keySet(rc.gen.keyLen, {}));
        auto insert = [&](const Entry& e) { ASSERT_EQ(bag.insert("T", e.first, e.second), model.insert(e).second); };
        auto remove = [&](Model::iterator it) {
            const Entry e = *it;
            model.erase(it);
            ASSERT_TRUE(bag.remove("T", e.first, e.second));
            ASSERT_FALSE(bag.remove("T", e.first, e.second));
        };
        while (model.size() < 1500) insert({rc.gen(rng), randomRec()});
        for (int round = 0; round < 40 && !HasFailure(); ++round) {
            auto run = model.begin();  // a run of neighbours: leaves empty out
            std::advance(run, rng() % model.size());
            for (int n = int(rng() % 60); n > 0 && run != model.end(); --n) {
                const auto next = std::next(run);
                remove(run);
                run = next;
            }
            if (model.size() > 2) {
                remove(model.begin());
                remove(std::prev(model.end()));
            }
            for (int n = 0; n < 30; ++n) {  // an insert and a removal beside it, or of it
                const Entry e{rc.gen(rng), randomRec()};
                insert(e);
                auto it = model.find(e);
                const unsigned pick = rng() % 3;
                if (pick == 0 && std::next(it) != model.end()) ++it;
                else if (pick == 1 && it != model.begin()) --it;
                remove(it);
            }
            while (model.size() < 1500) insert({rc.gen(rng), randomRec()});
            if (round % 8 == 7) {
                expectMatches(bag, "T", model);
                expectMatches(xb::CdxBag::open(path), "T", model);  // the pages as written
            }
        }
        if (HasFailure()) return;
        while (model.size() > 300) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            remove(it);
        }
        expectMatches(bag, "T", model);
        expectMatches(xb::CdxBag::open(path), "T", model);
        const std::vector<int> use = leafUse(path, rc.gen.keyLen);
        const int total = std::accumulate(use.begin(), use.end(), 0);
        EXPECT_LE(int(use.size()), 1 + total / (512 / 5)) << use.size() << " leaves for " << total << " bytes";
    }
}

// Records replaced inside write groups, as an import replacing caves does: a new record's key
// goes in, then the old record's equal key comes out, in one write with other keys around them;
// also keys of neighbours, the first and last entry of a leaf and many equal keys. A removal takes
// the leaf the last change reached where it can; every group is checked against the model
// through the handle and from the file, with a cache of a few pages.
TEST(CdxTree, ReplacedRecordsInWriteGroupsMatchTheModel) {
    xb::SettingGuard<std::size_t> budget(xb::settings().indexCacheBytes, 8192);
    for (const KeyGen& gen : {KeyGen{12, "ABC", 6, ' '}, KeyGen{110, "ABCDEFGH", 60, ' '}, KeyGen{6, "AB", 3, ' '}}) {
        SCOPED_TRACE(gen.keyLen);
        TempDir dir;
        const std::string path = dir.file("REPLACE.CDX");
        std::mt19937 rng(20261228u + unsigned(gen.keyLen));
        Model model;
        auto bag = xb::CdxBag::create(path);
        bag.createTag("T", "K", "", gen.keyLen, 'C', false, keySet(gen.keyLen, {}));
        uint32_t nextRec = 1;
        while (model.size() < 2000) {
            const Entry e{gen(rng), nextRec++};
            ASSERT_TRUE(bag.insert("T", e.first, e.second));
            model.insert(e);
        }
        for (int group = 0; group < 60 && !HasFailure(); ++group) {
            bag.beginGroup();
            for (int n = 1 + int(rng() % 12); n > 0; --n) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                const unsigned pick = rng() % 4;
                if (pick == 1 && it != model.begin()) it = model.begin();  // a leaf's edge now and then
                if (pick == 2) it = std::prev(model.end());
                const Entry old = *it;
                const Entry repl{pick == 3 ? gen(rng) : old.first, nextRec++};
                model.erase(it);
                model.insert(repl);
                bag.change({{"T", repl.first, repl.second, true}});
                bag.change({{"T", old.first, old.second, false}});
            }
            bag.endGroup();
            expectMatches(bag, "T", model);
            if (group % 10 == 9) {
                expectMatches(xb::CdxBag::open(path), "T", model);
                EXPECT_TRUE(bag.check().empty());
            }
        }
    }
}

TEST(CdxTree, BulkBuildEqualsIncrementalBuild) {
    TempDir dir;
    std::mt19937 rng(7);
    const KeyGen gen{30, "ABCDE ", 20, ' '};
    Model model;
    while (model.size() < 5000) model.insert({gen(rng), 1 + uint32_t(rng() % 9000)});
    std::vector<Entry> shuffled(model.begin(), model.end());
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto bag = xb::CdxBag::create(dir.file("BOTH.CDX"));
    xb::CdxKeySet ks(30);  // given unsorted: the bag sorts
    for (const auto& e : shuffled) ks.add(e.first, e.second);
    bag.createTag("BULK", "K", "", 30, 'C', false, ks);
    bag.createTag("INCR", "K", "", 30, 'C', false, xb::CdxKeySet(30));
    {
        auto lock = bag.lockForWrite();
        for (const auto& e : shuffled) ASSERT_TRUE(bag.insert("INCR", e.first, e.second));
    }
    expectMatches(bag, "BULK", model);
    expectMatches(bag, "INCR", model);
}

TEST(CdxTree, DeepTreeOfLongKeys) {
    TempDir dir;
    const std::string path = dir.file("EDITSTR.CDX");
    Model model;
    std::mt19937 rng(11);
    for (uint32_t r = 1; r <= 25000; ++r) {
        std::string k = "C:\\DATA\\" + std::to_string(rng() % 100000) + "\\";
        model.insert({pad(pad(k, 150) + "FILE" + std::to_string(r), 210), r});
    }
    auto bag = xb::CdxBag::create(path);
    bag.createTag("EDITSTRX1", "EDITSTR", "!DELETED()", 210, 'C', false, keySet(210, model));
    // Depth along the leftmost path, read from the file: interior pages hold 2 keys.
    const std::string file = cdxtest::readAll(path);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
               uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
    };
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
               uint32_t(uint8_t(file[at + 2])) << 8 | uint32_t(uint8_t(file[at + 3]));
    };
    int depth = 1;
    for (size_t page = le32(1536); !(uint8_t(file[page]) & 2); page = be32(page + 12 + 210 + 4)) ++depth;
    EXPECT_GE(depth, 11);
    expectMatches(bag, "EDITSTRX1", model);
    // Changes deep down, then seeks for every changed key.
    std::vector<Entry> added;
    for (int i = 0; i < 400; ++i) {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        const Entry gone = *it;
        ASSERT_TRUE(bag.remove("EDITSTRX1", gone.first, gone.second));
        model.erase(gone);
        Entry e{pad("C:\\NEW\\" + std::to_string(rng() % 500), 210), 25000 + uint32_t(i) * 3};
        ASSERT_TRUE(bag.insert("EDITSTRX1", e.first, e.second));
        model.insert(e);
        added.push_back(e);
    }
    expectMatches(bag, "EDITSTRX1", model);
    auto c = bag.cursor("EDITSTRX1");
    for (const Entry& e : added) {
        const bool there = model.count(e) == 1;
        ASSERT_EQ(c.seekExact(e.first, e.second), there);
        if (there) {
            EXPECT_EQ(c.recno(), e.second);
        }
    }
}

// Keys of the example country table; recno ties in record order.
class CdxCursorTest : public testing::Test {
protected:
    void SetUp() override {
        bag = xb::CdxBag::create(dir.file("C.CDX"));
        xb::CdxKeySet ks(4);
        for (const Entry& e : entries) ks.add(e.first, e.second);
        bag.createTag("CODES", "CODE", "", 4, 'C', false, ks);
        bag.createTag("DESC", "CODE", "", 4, 'C', true, ks);
    }
    TempDir dir;
    xb::CdxBag bag;
    const std::vector<Entry> entries{{"AT  ", 3}, {"B   ", 4}, {"BE  ", 2}, {"BE  ", 5},
                                     {"BEL ", 1}, {"FR  ", 6}, {"FR  ", 7}};
};

TEST_F(CdxCursorTest, SeekFindsFirstKeyWithPrefixAndSoftSeekTheNextOne) {
    struct Case {
        const char* prefix;
        bool soft;
        bool found;
        uint32_t recno;  // 0: eof
    } cases[] = {
        {"BE", false, true, 2}, {"BE  ", false, true, 2}, {"BEL", false, true, 1}, {"B", false, true, 4},
        {"", false, true, 3},   {"C", false, false, 0},   {"C", true, false, 6},   {"BF", true, false, 6},
        {"A", true, true, 3},   {"Z", true, false, 0},    {"AA", true, false, 3},  {"FR  XX", false, true, 6},
    };
    auto c = bag.cursor("CODES");
    for (const Case& k : cases) {
        EXPECT_EQ(c.seek(k.prefix, k.soft), k.found) << k.prefix;
        EXPECT_EQ(c.recno(), k.recno) << k.prefix;
        EXPECT_EQ(c.eof(), k.recno == 0) << k.prefix;
    }
}

TEST_F(CdxCursorTest, DescendingReversesTraversalSeeksAndEnds) {
    std::vector<Entry> rev(entries.rbegin(), entries.rend());
    auto d = bag.cursor("DESC");
    EXPECT_TRUE(d.descending());
    EXPECT_EQ(walk(d), rev);
    EXPECT_EQ(walk(d, true), entries);
    EXPECT_TRUE(d.seek("BE"));
    EXPECT_EQ(d.recno(), 1u);  // first in descending order that begins with BE: "BEL "
    EXPECT_TRUE(d.seek("BE  "));
    EXPECT_EQ(d.recno(), 5u);
    EXPECT_FALSE(d.seek("C", true));
    EXPECT_EQ(d.key(), "BEL ");  // soft: the next one in descending order
    EXPECT_FALSE(d.seek("AA", false));
    EXPECT_TRUE(d.eof());
    EXPECT_FALSE(d.seekExact("BE  ", 3));  // not there: the next one going down
    EXPECT_EQ(d.recno(), 2u);
    // The runtime flag works on an ascending tag too.
    auto a = bag.cursor("CODES");
    a.setDescending(true);
    EXPECT_EQ(walk(a), rev);
}

TEST_F(CdxCursorTest, EndsAndStepsAcrossThem) {
    auto c = bag.cursor("CODES");
    EXPECT_TRUE(c.bof());
    EXPECT_TRUE(c.next());  // from before the start: the first entry
    EXPECT_EQ(c.recno(), 3u);
    EXPECT_FALSE(c.prev());
    EXPECT_TRUE(c.bof());
    EXPECT_TRUE(c.last());
    EXPECT_FALSE(c.next());
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(c.recno(), 0u);
    EXPECT_TRUE(c.prev());  // from past the end: the last entry
    EXPECT_EQ(c.recno(), 7u);
    EXPECT_TRUE(c.seekExact("BE  ", 5));
    EXPECT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 1u);
    EXPECT_FALSE(c.seekExact("BE  ", 3));
    EXPECT_EQ(c.recno(), 5u);
    EXPECT_THROW(c.seekExact("BE", 5), xb::Error);
}

TEST_F(CdxCursorTest, ScopesLimitEveryMoveAndTheCount) {
    auto c = bag.cursor("CODES");
    c.setScope(std::string("B"), std::string("BE"));
    EXPECT_EQ(walk(c), (std::vector<Entry>{{"B   ", 4}, {"BE  ", 2}, {"BE  ", 5}, {"BEL ", 1}}));
    EXPECT_EQ(walk(c, true), (std::vector<Entry>{{"BEL ", 1}, {"BE  ", 5}, {"BE  ", 2}, {"B   ", 4}}));
    EXPECT_EQ(c.keyCount(), 4u);
    EXPECT_FALSE(c.seek("FR"));
    EXPECT_TRUE(c.eof());
    EXPECT_FALSE(c.seek("A", true));
    EXPECT_EQ(c.recno(), 4u);  // before the scope: its first entry
    c.setScope(std::nullopt, std::string("AZ"));
    EXPECT_EQ(c.keyCount(), 1u);
    c.setScope(std::string("C"), std::string("D"));
    EXPECT_EQ(c.keyCount(), 0u);
    EXPECT_FALSE(c.first());
    EXPECT_TRUE(c.eof());
    c.setScope(std::string("FR  "), std::nullopt);
    c.setDescending(true);
    EXPECT_EQ(walk(c), (std::vector<Entry>{{"FR  ", 7}, {"FR  ", 6}}));
    c.setScope(std::nullopt, std::nullopt);
    EXPECT_EQ(c.keyCount(), entries.size());
}

// A record whose key changes while a cursor stands on it: the skip goes on from the old place.
TEST_F(CdxCursorTest, SkipContinuesFromAChangedEntrysOldPosition) {
    auto c = bag.cursor("CODES");
    ASSERT_TRUE(c.seekExact("BE  ", 2));
    ASSERT_TRUE(bag.remove("CODES", "BE  ", 2));
    ASSERT_TRUE(bag.insert("CODES", "ZZ  ", 2));
    EXPECT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 5u);
    ASSERT_TRUE(bag.remove("CODES", "BE  ", 5));
    EXPECT_TRUE(c.prev());
    EXPECT_EQ(c.recno(), 4u);
    // A record appended on this handle is found by the next seek.
    ASSERT_TRUE(bag.insert("CODES", "BEX ", 8));
    EXPECT_TRUE(c.seek("BEX"));
    EXPECT_EQ(c.recno(), 8u);
    EXPECT_TRUE(c.next());
    EXPECT_EQ(c.key(), "FR  ");
}

// A write changes a page where it lies only when nobody else holds it: a cursor's page and a
// pinned key stay as they were while writes of the same handle change what the page holds.
TEST_F(CdxCursorTest, PinnedKeyAndCursorKeepTheirPageWhileItChanges) {
    auto c = bag.cursor("CODES");
    ASSERT_TRUE(c.seekExact("BE  ", 5));
    xb::CdxKeyPin pin;
    c.pinKey(pin);
    ASSERT_TRUE(bag.remove("CODES", "BE  ", 5));  // "BEL " would move into its place
    EXPECT_EQ(pin.key(), "BE  ");
    EXPECT_EQ(c.key(), "BE  ");
    EXPECT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 1u);
    c = bag.cursor("DESC");  // the pin alone holds the page now
    ASSERT_TRUE(bag.insert("CODES", "AA  ", 9));
    ASSERT_TRUE(bag.remove("CODES", "BEL ", 1));
    EXPECT_EQ(pin.key(), "BE  ");
    c = bag.cursor("CODES");
    EXPECT_EQ(walk(c),
              (std::vector<Entry>{{"AA  ", 9}, {"AT  ", 3}, {"B   ", 4}, {"BE  ", 2}, {"FR  ", 6}, {"FR  ", 7}}));
}

TEST(CdxTags, FindsByTenCharactersAnyCaseAndKeepsOrdersOnReplace) {
    TempDir dir;
    const std::string path = dir.file("TAGS.CDX");
    auto bag = xb::CdxBag::create(path);
    const char* names[] = {"COUNTRIESX", "CAVEMAINX4", "A", "Z_9"};
    for (const char* n : names) bag.createTag(n, "K", "", 2, 'C', false, xb::CdxKeySet(2));
    EXPECT_EQ(bag.findTag("CountriesX1")->name, "COUNTRIESX");
    EXPECT_EQ(bag.findTag("caveMainx4")->order, 2);
    EXPECT_EQ(bag.findTag(" a ")->name, "A");
    EXPECT_FALSE(bag.findTag("CAVEMAINX"));
    EXPECT_FALSE(bag.findTag("B"));
    EXPECT_FALSE(bag.findTag(""));
    xb::CdxKeySet ks(4);
    ks.add("ABCD", 1);
    bag.createTag("cavemainx4", "NEWEXPR", "X>1", 4, 'C', true, ks);
    const auto t = bag.findTag("CAVEMAINX4");
    EXPECT_EQ(t->order, 2);
    EXPECT_EQ(t->keyLen, 4);
    EXPECT_EQ(t->keyExpr, "NEWEXPR");
    EXPECT_EQ(t->forExpr, "X>1");
    EXPECT_TRUE(t->descending);
    EXPECT_EQ(bag.tags().size(), 4u);
    EXPECT_TRUE(bag.dropTag("countriesx"));
    EXPECT_FALSE(bag.dropTag("countriesx"));
    auto tags = bag.tags();
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].name, "CAVEMAINX4");
    EXPECT_EQ(tags[0].order, 1);
    EXPECT_TRUE(bag.check().empty());
    auto reopened = xb::CdxBag::open(path);
    EXPECT_EQ(reopened.tags().size(), 3u);
    EXPECT_EQ(walk(reopened.cursor("CAVEMAINX4")), (std::vector<Entry>{{"ABCD", 1}}));
}

TEST(CdxTags, FreedPagesAreReused) {
    TempDir dir;
    const std::string path = dir.file("REUSE.CDX");
    Model model;
    for (uint32_t r = 1; r <= 3000; ++r) model.insert({pad("KEY" + std::to_string(r * 31 % 3001), 40), r});
    auto bag = xb::CdxBag::create(path);
    bag.createTag("KEEP", "K", "", 40, 'C', false, keySet(40, model));
    bag.createTag("T", "K", "", 40, 'C', false, keySet(40, model));
    bag.createTag("T", "K", "", 40, 'C', false, keySet(40, model));  // replaced: the old pages are free now
    const auto size = fs::file_size(path);
    for (int round = 0; round < 3; ++round) {
        bag.createTag("T", "K", "", 40, 'C', false, keySet(40, model));
        ASSERT_TRUE(bag.dropTag("T"));
        bag.createTag("T", "K", "", 40, 'C', false, keySet(40, model));  // a new header goes to the end
        EXPECT_TRUE(bag.check().empty());
    }
    EXPECT_LE(fs::file_size(path), size + 3 * 1024);
    for (const Entry& e : model) ASSERT_TRUE(bag.remove("T", e.first, e.second));
    EXPECT_TRUE(bag.check().empty());
    for (const Entry& e : model) ASSERT_TRUE(bag.insert("T", e.first, e.second));
    expectMatches(bag, "KEEP", model);
    expectMatches(bag, "T", model);
}

TEST(CdxTags, ClearEmptiesEveryTagAndKeepsTheirDefinitions) {
    TempDir dir;
    const std::string path = dir.file("ZAP.CDX");
    auto bag = xb::CdxBag::create(path);
    Model model;
    for (uint32_t r = 1; r <= 2000; ++r) model.insert({pad(std::to_string(r), 10), r});
    bag.createTag("B_FIRST", "F1", "!DELETED()", 10, 'C', false, keySet(10, model));
    bag.createTag("A_SECOND", "F2", "", 10, 'N', true, keySet(10, model));
    const auto before = bag.tags();
    bag.clear();
    EXPECT_EQ(fs::file_size(path), 1024u + 2 * (1024 + 512) + 512);  // headers, empty roots, directory
    const auto after = xb::CdxBag::open(path).tags();
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].keyExpr, before[i].keyExpr);
        EXPECT_EQ(after[i].forExpr, before[i].forExpr);
        EXPECT_EQ(after[i].keyType, before[i].keyType);
        EXPECT_EQ(after[i].descending, before[i].descending);
        EXPECT_EQ(after[i].order, before[i].order);
    }
    expectMatches(bag, "B_FIRST", {});
    ASSERT_TRUE(bag.insert("A_SECOND", pad("1", 10), 1));
    expectMatches(bag, "A_SECOND", {{pad("1", 10), 1}});
}

// More tags than one directory page holds: the directory becomes a tree of its own.
TEST(CdxTags, ManyTagsSplitTheDirectory) {
    TempDir dir;
    const std::string path = dir.file("MANY.CDX");
    auto bag = xb::CdxBag::create(path);
    std::vector<std::string> names;
    for (int i = 0; i < 120; ++i) names.push_back("TAG" + std::to_string((i * 37) % 120));
    for (const auto& n : names) bag.createTag(n, n, "", 2, 'C', false, xb::CdxKeySet(2));
    for (int i = 0; i < 120; i += 3) ASSERT_TRUE(bag.dropTag(names[size_t(i)]));
    EXPECT_TRUE(bag.check().empty());
    auto tags = xb::CdxBag::open(path).tags();
    ASSERT_EQ(tags.size(), 80u);
    std::vector<std::string> kept;
    for (int i = 0; i < 120; ++i)
        if (i % 3) kept.push_back(names[size_t(i)]);
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].order, int(i + 1));
        EXPECT_EQ(tags[i].name, kept[i]);
    }
    for (int i = 0; i < 120; ++i) EXPECT_EQ(bag.findTag(names[size_t(i)]).has_value(), i % 3 != 0) << names[size_t(i)];
}

}  // namespace
