// Leaf pages another engine packed to the last byte, changed through our writer: one key inserted,
// removed or changed, or only a sibling link moved; afterwards every page is read back by a reader
// of our own (every count, every key, every free byte). Then a table that other engine wrote,
// appended to, deleted from, recalled on and put through a random mix, checked and its keys
// compared with what python3-dbfread reads of the table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "cdx_support_test.h"
#include "peer_leaves.h"
#include "table_fixture.h"
#include "xbase/cdx.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace peerleaves {
void PrintTo(const KeyShape& s, std::ostream* os) { *os << s.name; }
}  // namespace peerleaves

namespace {

namespace fs = std::filesystem;
using peerleaves::Entry;
using peerleaves::KeyShape;

const KeyShape kShapes[] = {
    // Names with blanks inside: keys share bytes inside each other's trails.
    {"names10", 10, ' ', 'C', "AB CD ", 10, 1, 4000, true},
    // Numbers and dates: NUL trail, NULs inside; both rules are one.
    {"numbers8", 8, '\0', 'N', std::string("\x41\x42\0\0\xBF\x80", 6), 8, 1, 20000, false},
    // Wide keys and record numbers past 4095: four-byte entries, two interior levels.
    {"wide60", 60, ' ', 'C', "A  B", 40, 5000, 70000, true},
    // Two-byte keys: 20-bit record numbers; the rules differ on one pair of keys at most.
    {"short2", 2, ' ', 'C', "A BC", 2, 1, 900000, false},
};

// The tag read by walking its tree from the tag header with the reader of peer_leaves.h: leaves in
// key order with their page offsets. fault names the first thing wrong.
struct TreeRead {
    std::vector<uint32_t> leafOffs;
    std::vector<Entry> entries;
    std::string fault;
};

void readTree(const std::string& file, uint32_t off, int keyLen, char trail, int depth, TreeRead& out) {
    if (!out.fault.empty()) return;
    if (depth > 8 || off % 512 || off + 512 > file.size()) {
        out.fault = "bad page " + std::to_string(off);
        return;
    }
    const std::string page = file.substr(off, 512);
    if (peerleaves::get16(page, 0) & 2) {
        peerleaves::LeafRead r = peerleaves::readLeaf(page, keyLen, trail);
        if (!r.fault.empty()) {
            out.fault = "page " + std::to_string(off) + ": " + r.fault;
            return;
        }
        if (!out.leafOffs.empty() && r.left != out.leafOffs.back())
            out.fault = "left link of page " + std::to_string(off);
        out.leafOffs.push_back(off);
        out.entries.insert(out.entries.end(), r.entries.begin(), r.entries.end());
        return;
    }
    const uint32_t count = peerleaves::get16(page, 2);
    if (count < 1 || count > uint32_t(500 / (keyLen + 8))) {
        out.fault = "interior page " + std::to_string(off) + " holds " + std::to_string(count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        readTree(file, peerleaves::get32be(page, 12 + i * uint32_t(keyLen + 8) + uint32_t(keyLen) + 4), keyLen, trail,
                 depth + 1, out);
}

TreeRead readTag(const std::string& file, int keyLen, char trail) {
    TreeRead t;
    const peerleaves::LeafRead dir = peerleaves::readLeaf(file.substr(1024, 512), 10, ' ');
    if (!dir.fault.empty() || dir.entries.size() != 1) {
        t.fault = "tag directory: " + dir.fault;
        return t;
    }
    readTree(file, peerleaves::get32(file, dir.entries[0].second), keyLen, trail, 0, t);
    if (t.fault.empty() && peerleaves::get32(file, t.leafOffs.back() + 8) != peerleaves::kNone)
        t.fault = "last leaf links on";
    return t;
}

enum class Change { Insert, Remove, Rekey, SiblingLink };
const char* const kChangeNames[] = {"insert", "remove", "rekey", "sibling link"};

xb::CdxKeyTypes typesOf(char type) {
    return [type](const xb::CdxTagInfo&) { return type; };
}

class PeerLeaves : public testing::TestWithParam<KeyShape> {};

TEST_P(PeerLeaves, OneChangeThroughOurWriterLeavesEveryPageSound) {
    const KeyShape& ks = GetParam();
    cdxtest::TempDir dir;
    const std::string path = dir.file("PEER.CDX");
    std::mt19937 rng(1981u + unsigned(ks.keyLen));
    auto randomRec = [&] { return ks.recLow + uint32_t(rng() % (ks.recHigh - ks.recLow + 1)); };
    int tightOnly = 0;  // packed leaves our own packing could not hold
    for (int round = 0; round < 120; ++round) {
        const Change change = Change(round % 4);
        SCOPED_TRACE(std::string(kChangeNames[round % 4]) + ", round " + std::to_string(round));
        const int leafCount = 3 + int(rng() % 10);
        const auto leaves = peerleaves::packedRun(rng, ks, leafCount);
        const peerleaves::Bag peer = peerleaves::buildBag(leaves, ks.keyLen, ks.trail, "PEER", "K");
        std::set<Entry> model;
        std::map<uint32_t, std::string> original;  // leaf page offset -> its bytes
        for (size_t i = 0; i < leaves.size(); ++i) {
            const std::string page = peer.bytes.substr(peer.leafOffs[i], 512);
            const peerleaves::LeafRead r = peerleaves::readLeaf(page, ks.keyLen, ks.trail);
            ASSERT_EQ(r.fault, "");
            ASSERT_EQ(r.free, 0) << "the packer leaves no byte free";
            ASSERT_EQ(r.entries, leaves[i]);
            if (peerleaves::leafBytes(leaves[i], ks.keyLen, ks.trail, false) > 512) ++tightOnly;
            original[peer.leafOffs[i]] = page;
            model.insert(leaves[i].begin(), leaves[i].end());
        }
        xbtest::writeFile(path, peer.bytes);
        {
            auto bag = xb::CdxBag::open(path, false, round % 3 ? xb::CdxShare::Shared : xb::CdxShare::Exclusive,
                                        typesOf(ks.type));
            auto someEntry = [&] {
                auto it = model.begin();
                std::advance(it, ptrdiff_t(rng() % model.size()));
                return *it;
            };
            auto freshEntry = [&] {
                Entry e;
                do e = {peerleaves::randomKey(rng, ks), randomRec()};
                while (model.count(e));
                return e;
            };
            switch (change) {
                case Change::Insert: {
                    const Entry e = freshEntry();
                    ASSERT_TRUE(bag.insert("PEER", e.first, e.second));
                    model.insert(e);
                    break;
                }
                case Change::Remove: {
                    const Entry e = someEntry();
                    ASSERT_TRUE(bag.remove("PEER", e.first, e.second));
                    model.erase(e);
                    break;
                }
                case Change::Rekey: {
                    const Entry e = someEntry();
                    Entry to{peerleaves::randomKey(rng, ks), e.second};
                    if (model.count(to)) to = freshEntry();
                    ASSERT_TRUE(bag.remove("PEER", e.first, e.second));
                    ASSERT_TRUE(bag.insert("PEER", to.first, to.second));
                    model.erase(e);
                    model.insert(to);
                    break;
                }
                case Change::SiblingLink: {
                    // Into leaf j-1 between its neighbours' entries: it splits, and leaf j gets a new left link.
                    const size_t j = 1 + rng() % (leaves.size() - 1);
                    const Entry low = j >= 2 ? leaves[j - 2].back() : Entry{};
                    const Entry high = leaves[j - 1].back();
                    Entry e;
                    int tries = 0;
                    do e = {leaves[j - 1][rng() % leaves[j - 1].size()].first, randomRec()};
                    while ((model.count(e) || !(low < e && e < high)) && ++tries < 100000);
                    ASSERT_LT(tries, 100000) << "no room for an entry inside leaf " << j - 1;
                    ASSERT_TRUE(bag.insert("PEER", e.first, e.second));
                    model.insert(e);
                    bag.close();
                    const std::string after = xbtest::readFile(path);
                    const peerleaves::LeafRead r =
                        peerleaves::readLeaf(after.substr(peer.leafOffs[j], 512), ks.keyLen, ks.trail);
                    ASSERT_EQ(r.fault, "");
                    EXPECT_NE(r.left, peer.leafOffs[j - 1]) << "leaf j-1 did not split";
                    EXPECT_EQ(r.entries, leaves[j]);
                    break;
                }
            }
        }
        // Our own full check and walk, from a fresh handle.
        {
            auto bag = xb::CdxBag::open(path, true, xb::CdxShare::Shared, typesOf(ks.type));
            const std::vector<std::string> faults = bag.check();
            ASSERT_TRUE(faults.empty()) << faults.front();
            EXPECT_EQ(cdxtest::walk(bag.cursor("PEER")), std::vector<Entry>(model.begin(), model.end()));
        }
        // The reader of our own: every page, key and free byte; a leaf whose entries we wrote again
        // reads the same when dropped trail bytes are taken as NULs, unless it is the other
        // engine's page as it was but for its links.
        const std::string after = xbtest::readFile(path);
        const TreeRead t = readTag(after, ks.keyLen, ks.trail);
        ASSERT_EQ(t.fault, "");
        EXPECT_EQ(t.entries, std::vector<Entry>(model.begin(), model.end()));
        for (uint32_t off : t.leafOffs) {
            const std::string page = after.substr(off, 512);
            const auto nulFilled = peerleaves::readLeaf(page, ks.keyLen, '\0');
            const auto filled = peerleaves::readLeaf(page, ks.keyLen, ks.trail);
            const bool asPacked = original.count(off) && page.substr(12) == original[off].substr(12);
            if (!asPacked) {
                ASSERT_EQ(nulFilled.fault, "") << "page " << off;
                std::vector<Entry> trimmed = nulFilled.entries;
                for (Entry& e : trimmed)
                    std::replace(e.first.end() - peerleaves::trailOf(e.first, '\0'), e.first.end(), '\0', ks.trail);
                EXPECT_EQ(trimmed, filled.entries) << "page " << off << " misreads with NUL-filled trails";
            }
        }
    }
    if (ks.tighter) {
        EXPECT_GT(tightOnly, 0) << "no packed leaf needed the other engine's rule: the test does not bite";
    }
    if (ks.trail == '\0') {
        EXPECT_EQ(tightOnly, 0) << "with a NUL trail both rules are one";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PeerLeaves, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// A leaf of some writer with narrower entries than we write (two bytes each), full: when only its
// sibling link changes it cannot be written again. The write fails, nothing of it reaches the
// file, and the bag is marked for a rebuild.
TEST(PeerLeavesNarrow, ALeafThatCannotBeWrittenAgainFailsTheWriteAndMarksTheBag) {
    const peerleaves::Sizing narrow{12, 2, 2, 2};
    cdxtest::TempDir dir;
    const std::string path = dir.file("NARROW.CDX");
    // Packed by hand to the last byte at two bytes an entry: equal keys cost two bytes each.
    std::vector<std::vector<Entry>> leaves(3);
    uint32_t rec = 1;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const std::string key = std::string(1, char('A' + i)) + "X";
        for (int n = 0; n < (512 - 24 - 2) / 2; ++n) leaves[i].emplace_back(key, rec++);
    }
    const peerleaves::Bag peer = peerleaves::buildBag(leaves, 2, ' ', "PEER", "K", &narrow);
    for (uint32_t off : peer.leafOffs) ASSERT_EQ(peerleaves::readLeaf(peer.bytes.substr(off, 512), 2, ' ').free, 0);
    xbtest::writeFile(path, peer.bytes);
    {
        auto bag = xb::CdxBag::open(path);
        ASSERT_TRUE(bag.check().empty());
        EXPECT_THROW(bag.insert("PEER", "AX", 100000), xb::Error);
    }
    const std::string after = xbtest::readFile(path);
    EXPECT_EQ(after.substr(1024), peer.bytes.substr(1024)) << "a page of the failed write reached the file";
    auto bag = xb::CdxBag::open(path);
    EXPECT_TRUE(bag.markedForRebuild());
    EXPECT_NE(bag.suspectReason(), "");
}

// Where the keys never share bytes inside a trail both packing rules are one: then every leaf we
// write, bulk built or grown key by key through splits, is byte for byte the page the independent
// packer makes of its entries, header, links and zeroed free bytes included; across key lengths
// and entry widths of three to six bytes, leaves filled to their last bytes among them.
TEST(PeerLeavesExact, OurLeavesAreTheIndependentPackersPages) {
    const KeyShape shapes[] = {
        {"short2", 2, ' ', 'C', "AB", 2, 1, 900000, false},
        {"numbers8", 8, '\0', 'N', std::string("\x41\x42\0\xBF", 4), 8, 1, 20000, false},
        {"words24", 24, ' ', 'C', "ABC", 18, 1, 4000, false},
        {"wide110", 110, ' ', 'C', "XY", 90, 60000, 70000, false},
        {"long240", 240, ' ', 'C', "QR", 60, 1, 0xFFFFFFFFu, false},
    };
    cdxtest::TempDir dir;
    for (const KeyShape& ks : shapes) {
        std::mt19937 rng(77u + unsigned(ks.keyLen));
        std::set<Entry> model;
        // Interior pages of 240-byte keys hold two: fewer keys keep the tree within the reader's depth.
        while (model.size() < (ks.keyLen > 200 ? 300u : 1500u))
            model.insert({peerleaves::randomKey(rng, ks), ks.recLow + uint32_t(rng() % (ks.recHigh - ks.recLow + 1))});
        std::vector<Entry> shuffled(model.begin(), model.end());
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (const bool bulk : {true, false}) {
            SCOPED_TRACE(std::string(ks.name) + (bulk ? ", bulk built" : ", key by key"));
            const std::string path = dir.file(std::string(ks.name) + (bulk ? "B.CDX" : "K.CDX"));
            {
                auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive, typesOf(ks.type));
                xb::CdxKeySet keys(ks.keyLen);
                if (bulk)
                    for (const Entry& e : shuffled) keys.add(e.first, e.second);
                bag.createTag("PEER", "K", "", ks.keyLen, ks.type, false, keys);
                if (!bulk) {
                    for (const Entry& e : shuffled) ASSERT_TRUE(bag.insert("PEER", e.first, e.second));
                }
            }
            const std::string file = xbtest::readFile(path);
            const TreeRead t = readTag(file, ks.keyLen, ks.trail);
            ASSERT_EQ(t.fault, "");
            EXPECT_EQ(t.entries, std::vector<Entry>(model.begin(), model.end()));
            int nearlyFull = 0;
            for (uint32_t off : t.leafOffs) {
                const std::string page = file.substr(off, 512);
                const peerleaves::LeafRead r = peerleaves::readLeaf(page, ks.keyLen, ks.trail);
                ASSERT_EQ(r.fault, "") << "page " << off;
                ASSERT_EQ(page, peerleaves::packLeaf(r.entries, ks.keyLen, ks.trail, r.attr, r.left, r.right))
                    << "page " << off;
                if (r.free < 5) ++nearlyFull;
            }
            if (bulk) {
                EXPECT_GT(nearlyFull, 0) << "no leaf filled to its last bytes: the test does not bite";
            }
        }
    }
}

// The same packer makes the seed bags of the page fuzz target; KV_WRITE_FUZZ_SEEDS=1 writes them.
TEST(PeerLeavesSeeds, TheFuzzTargetStartsFromPackedLeaves) {
    const std::string folder = std::string(KV_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_cdx/";
    const bool write = std::getenv("KV_WRITE_FUZZ_SEEDS") != nullptr;
    for (const KeyShape& ks : kShapes) {
        std::mt19937 rng(24u + unsigned(ks.keyLen));
        const auto leaves = peerleaves::packedRun(rng, ks, ks.keyLen == 60 ? 9 : 3);
        const std::string bytes = peerleaves::buildBag(leaves, ks.keyLen, ks.trail, "PEER", "K").bytes;
        const std::string file = folder + "packed_" + ks.name + ".cdx";
        if (write) xbtest::writeFile(file, bytes);
        EXPECT_EQ(xbtest::readFile(file), bytes) << file << " is not what the packer makes";
    }
}

// The table the other engine wrote (one date tag over 20,000 records), copied.
class PeerFixture : public xbtest::TableTest {
protected:
    void SetUp() override {
        for (const char* f : {"D.DBF", "D.CDX"}) {
            fs::copy_file(std::string(KV_FIXTURES_DIR) + "/peer-cdx/" + f, file(f));
            fs::permissions(file(f), fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    xbtest::CommandResult tool(const std::string& args, const std::string& input = "") {
        return xbtest::xbtool(dir.path(), args, input);
    }
    // checkcdx is clean and the tag holds what python3-dbfread reads of the table.
    void expectSound(const std::string& when) {
        SCOPED_TRACE(when);
        const auto check = tool("checkcdx D.DBF");
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out, "D.CDX: 1 tags ok\n");
        const auto want =
            xbtest::run("/usr/bin/python3 " +
                        xbtest::shellQuote(std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/date_keys.py") +
                        " " + xbtest::shellQuote(file("D.DBF")) + " WHEN");
        ASSERT_EQ(want.status, 0) << "python3-dbfread failed or is missing";
        const auto got = tool("keys D.DBF WHEN");
        ASSERT_EQ(got.status, 0);
        EXPECT_EQ(got.out, want.out);
    }
};

TEST_F(PeerFixture, AppendDeleteRecallAndARandomMixKeepTheTagSound) {
    expectSound("as the other engine left it");
    ASSERT_EQ(tool("append D.DBF", "19810315\n").status, 0);
    expectSound("one record appended");
    ASSERT_EQ(tool("append D.DBF", "19500101\n20991231\n\n19810315\n").status, 0);
    expectSound("four more appended");
    ASSERT_EQ(tool("delete D.DBF 5 7426 20001 20004").status, 0);
    expectSound("deleted");
    ASSERT_EQ(tool("recall D.DBF 5 20004").status, 0);
    expectSound("recalled");

    // Random appends, date changes, deletes and recalls with two small cache pages and a few
    // decoded index pages (the writes evict all the time), through exclusive and shared handles,
    // and a shared handle whose key changes go in write groups.
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512);
    xb::SettingGuard<std::size_t> pages(xb::settings().cachePages, 2);
    xb::SettingGuard<std::size_t> indexCache(xb::settings().indexCacheBytes, 16384);
    std::mt19937 rng(19810315);
    const xb::JulianDay first = xb::julianFromYmd(1950, 1, 1);
    auto randomDate = [&] { return rng() % 20 == 0 ? 0 : first + xb::JulianDay(rng() % 40000); };
    for (const auto& [mode, grouped] :
         {std::pair{xb::OpenMode::Exclusive, false}, std::pair{xb::OpenMode::Shared, false},
          std::pair{xb::OpenMode::Shared, true}}) {
        xb::Table t("D", {mode});
        ASSERT_TRUE(t.used()) << t.errorMessage();
        ASSERT_TRUE(t.setIndex("D")) << t.errorMessage();
        std::optional<xb::Table::WriteGroup> group;
        if (grouped) group.emplace(t);
        for (int op = 0; op < 500; ++op) {
            const unsigned what = rng() % 4;
            if (what == 0) {
                ASSERT_TRUE(t.append());
            } else {
                ASSERT_TRUE(t.goTo(1 + uint32_t(rng() % t.recCount())));
            }
            if (what <= 1) {
                const xb::JulianDay d = randomDate();
                if (d) t.putDate("WHEN", d);
                else t.putBlank(t.fieldPos("WHEN"));
            } else if (what == 2) {
                t.deleteRecord();
            } else {
                t.recall();
            }
            if (!grouped || op % 50 == 49) t.commit();
        }
        if (group) group->end();
        t.commit();
    }
    expectSound("after the random mix");
}

}  // namespace
