// The record numbers of a tag read along its leaf chain (recordsInOrder) against the ordered walk
// (first/next): random trees on fresh handles, as the grids' rows use it through shownRecords
// under a tiny table cache, a bag another engine wrote, and damaged chains, where the ordered
// walk's answer or error must come out unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "cdx_support_test.h"
#include "index_fixture.h"
#include "xbase/cdx.h"
#include "xbase/error.h"
#include "xbase/settings.h"

namespace {

namespace fs = std::filesystem;
using cdxtest::Entry;
using cdxtest::pad;
using cdxtest::TempDir;
using V = std::vector<uint32_t>;

// The ordered walk's record numbers, or its error.
std::string ordered(xb::CdxCursor c) {
    std::string out;
    try {
        for (bool on = c.first(); on && c.onEntry(); on = c.next()) out += std::to_string(c.recno()) + " ";
    } catch (const xb::Error& e) {
        // The error text replaces the numbers gathered so far, so two walks that fail compare
        // equal by their message alone, however far each one came.
        return std::string("error: ") + e.what();
    }
    return out;
}

// As shownRecords does it: the chain, and the ordered walk when the chain is in doubt.
std::string chained(xb::CdxCursor c, bool* tookChain = nullptr) {
    std::vector<uint32_t> recs;
    try {
        const bool ok = c.recordsInOrder(recs);
        // Not reached when recordsInOrder throws, so the caller's starting value then stands;
        // callers start with the value that makes their check fail.
        if (tookChain) *tookChain = ok;
        // Whatever recordsInOrder had put into recs before giving up is dropped, and the ordered
        // walk starts again from the first entry.
        if (!ok) return ordered(c);
    } catch (const xb::Error& e) {
        return std::string("error: ") + e.what();
    }
    std::string out;
    for (uint32_t r : recs) out += std::to_string(r) + " ";
    return out;
}

// Both walks of a tag, each on its own fresh handle (a handle that met damage remembers it).
void expectSameOnFreshHandles(const std::string& path, const std::string& tag, bool descending, bool expectChain,
                              char type = 'C') {
    // Gives the same key type for every tag asked about, which is enough for bags with one tag or
    // one type.
    const xb::CdxKeyTypes types = [type](const xb::CdxTagInfo&) { return type; };
    auto a = xb::CdxBag::open(path, true, xb::CdxShare::Shared, types);
    auto b = xb::CdxBag::open(path, true, xb::CdxShare::Shared, types);
    auto ca = a.cursor(tag), cb = b.cursor(tag);
    ca.setDescending(descending);
    cb.setDescending(descending);
    bool took = false;
    EXPECT_EQ(chained(ca, &took), ordered(cb)) << (descending ? "descending" : "ascending");
    EXPECT_EQ(took, expectChain) << (descending ? "descending" : "ascending");
}

// Describes one kind of random key: 0 to maxUsed characters drawn from alphabet, filled up with
// trail to keyLen bytes, with record numbers from 1 to maxRec. A small alphabet or maxUsed forces
// many equal keys.
struct Shape {
    const char* name;
    int keyLen;
    std::string alphabet;
    int maxUsed;
    char trail;
    char type;
    uint32_t maxRec;
};

// Found by GoogleTest through the argument's type, so a failure shows the shape's name instead of
// its raw bytes.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class ChainRandom : public testing::TestWithParam<Shape> {};

TEST_P(ChainRandom, ChainGivesTheOrderedWalk) {
    const Shape& sh = GetParam();
    TempDir dir;
    // A fixed seed makes a failure repeatable; it varies only with the key length.
    std::mt19937 rng(911u + unsigned(sh.keyLen));
    auto key = [&] {
        std::string k;
        // May be 0, which gives a key made of trail characters alone.
        const int used = int(rng() % unsigned(sh.maxUsed + 1));
        for (int i = 0; i < used; ++i) k += sh.alphabet[rng() % sh.alphabet.size()];
        return pad(k, size_t(sh.keyLen), sh.trail);
    };
    // The set keeps entries by key and then by record number, the order the index must deliver,
    // and drops exact duplicates. It is the reference for every round.
    std::set<Entry> model;
    while (model.size() < 1500) model.insert({key(), 1 + uint32_t(rng() % sh.maxRec)});
    const std::string path = dir.file("CHAIN.CDX");
    auto bag = xb::CdxBag::create(path);
    xb::CdxKeySet ks(sh.keyLen);
    for (const auto& e : model) ks.add(e.first, e.second);
    bag.createTag("T", "K", "", sh.keyLen, sh.type, false, ks);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Inserts and removes scatter the leaves over the file and split and merge them.
        for (int i = 0; i < 700; ++i) {
            // About 40 of 100 steps remove and the rest insert, so a round of 700 adds roughly 140
            // entries net, less the inserts that hit an entry already there.
            if (!model.empty() && rng() % 100 < 40) {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_TRUE(bag.remove("T", it->first, it->second));
                model.erase(it);
            } else {
                const Entry e{key(), 1 + uint32_t(rng() % sh.maxRec)};
                // Inserting a pair that is already present must be refused by the bag exactly when
                // the set refuses it.
                ASSERT_EQ(bag.insert("T", e.first, e.second), model.insert(e).second);
            }
        }
        std::string want, back;
        for (const Entry& e : model) want += std::to_string(e.second) + " ";
        // Descending order is the full reverse, so record numbers under equal keys run backwards
        // too.
        for (auto it = model.rbegin(); it != model.rend(); ++it) back += std::to_string(it->second) + " ";
        for (bool desc : {false, true}) {
            auto c = bag.cursor("T");  // the writing handle: its pages are cached
            c.setDescending(desc);
            bool took = false;
            EXPECT_EQ(chained(c, &took), desc ? back : want);
            EXPECT_TRUE(took);
            expectSameOnFreshHandles(path, "T", desc, true, sh.type);
        }
        // A scope needs keys: left to the ordered walk.
        auto c = bag.cursor("T");
        // A lower bound with no upper one is already enough to make the chain reading decline.
        c.setScope(std::string(1, sh.alphabet[0]), std::nullopt);
        std::vector<uint32_t> recs;
        EXPECT_FALSE(c.recordsInOrder(recs));
    }
}

// An interior entry of a 200-byte key takes 208 bytes with its record number and child link, so
// only two fit into a 512-byte page after its 12-byte header, which makes deep trees. The four
// characters of the first shape allow at most 256 different keys for 1500 entries. The NUL in the
// numeric alphabet survives because the string is given its length of 5. The largest record number
// drawn is 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Cdx, ChainRandom,
    testing::Values(Shape{"short_keys_many_duplicates", 4, "AB C", 4, ' ', 'C', 300},
                    Shape{"keylen200_two_per_interior_page", 200, "ABCDEFGHIJKLMNOP", 30, ' ', 'C', 70000},
                    Shape{"keylen200_incompressible", 200, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 200, ' ', 'C', 500},
                    Shape{"numeric_nul_trail", 8, std::string("\x40\x3F\x80\x81\0", 5), 6, '\0', 'N', 5000},
                    Shape{"huge_recnos", 10, "XY", 3, ' ', 'C', 0xFFFFFFFEu}),
    [](const testing::TestParamInfo<Shape>& i) { return std::string(i.param.name); });

// ---- damaged chains

uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }
// Each byte goes through uint8_t first, because a plain char from 0x80 up may be negative and
// would spill ones into the higher bytes.
uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}
// The child links in interior pages are stored high byte first, unlike the page headers and
// sibling links.
uint32_t be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
void putLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

// The leaves of the only tag of a bag, in chain order, read from the bytes; and one interior page.
struct Layout {
    std::vector<uint32_t> leaves;
    // Stays 0 when the root is itself a leaf; otherwise it ends as the page just above the first
    // leaf.
    uint32_t interior = 0;
};

// Goes from the directory to the tag header, from there to the root and down the first children to
// the leftmost leaf, then along the right links. It checks no bounds and no loops, so it must be
// given undamaged bytes of a bag whose directory is a single leaf.
Layout layoutOf(const std::string& b) {
    const uint32_t dir = le32(b, 0);
    const int recBits = uint8_t(b[dir + 20]);
    // The record number of a directory entry is the offset of the tag's header, packed into the
    // low recBits bits; 16 bits give the mask 0xFFFF. A width of 32 is handled apart because
    // shifting a 32-bit value by 32 is undefined.
    const uint32_t tagHeader = le32(b, dir + 24) & (recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1);
    const uint32_t keyLen = le16(b, tagHeader + 12);
    uint32_t page = le32(b, tagHeader);
    Layout l;
    // Bit 2 of the page attribute marks a leaf.
    while (!(le16(b, page) & 2)) {
        l.interior = page;
        // An entry is the key, a 4-byte record number and a 4-byte child link, so with 200-byte
        // keys the first child is at offset 216.
        page = be32(b, page + 12 + keyLen + 4);  // first child
    }
    for (; page != 0xFFFFFFFFu; page = le32(b, page + 8)) l.leaves.push_back(page);
    return l;
}

TEST(CdxChain, DamagedChainGivesTheOrderedWalksAnswerOrError) {
    TempDir dir;
    const std::string path = dir.file("DAMAGE.CDX");
    {
        auto bag = xb::CdxBag::create(path);
        xb::CdxKeySet ks(200);
        // 3000 records share 700 keys, so equal keys are common: records 1, 701, 1401, 2101 and
        // 2801 all get PATH1.
        for (uint32_t r = 1; r <= 3000; ++r) ks.add(pad("PATH" + std::to_string(r % 700), 200, ' '), r);
        bag.createTag("T", "K", "", 200, 'C', false, ks);
    }
    // Read only after the block above has closed the bag, so the bytes are those of the finished
    // file.
    const std::string sound = xbtest::readFile(path);
    const Layout l = layoutOf(sound);
    ASSERT_GT(l.leaves.size(), 20u);
    ASSERT_NE(l.interior, 0u);
    // The undamaged file must take the chain; otherwise a refusal further down would prove nothing
    // about the damage.
    for (bool desc : {false, true}) expectSameOnFreshHandles(path, "T", desc, true);
    // Two leaves five steps apart, well inside the chain, so a loop from b back to a goes through
    // several pages.
    const uint32_t a = l.leaves[4], b = l.leaves[9];
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
    };
    // In a leaf the attribute is at offset 0, the left link at 4, the right link at 8, the
    // free-space count at 12 and the packed entries from 24 on. Attribute 2 is a leaf, 3 a leaf
    // that is also root, 0 an interior page.
    const Damage damages[] = {
        {"a sibling loop", [&](std::string& f) { putLe32(f, b + 8, a); }},
        {"a loop both ways",
         [&](std::string& f) {
             putLe32(f, b + 8, a);
             // With the left link changed as well, a and b agree about being neighbours, so
             // comparing the links of two pages does not reveal this loop.
             putLe32(f, a + 4, b);
         }},
        {"a link to an interior page", [&](std::string& f) { putLe32(f, a + 8, l.interior); }},
        {"a leaf marked interior", [&](std::string& f) { f[b] = 0; }},
        {"a leaf marked root", [&](std::string& f) { f[b] = 3; }},
        {"a chain that ends early", [&](std::string& f) { putLe32(f, a + 8, 0xFFFFFFFFu); }},
        {"a chain that skips a leaf",
         [&](std::string& f) {
             putLe32(f, a + 8, l.leaves[6]);
             // Leaves 4 and 6 now name each other, so leaf 5 is missing although the links around
             // the gap agree.
             putLe32(f, l.leaves[6] + 4, a);
         }},
        {"a link past the end of the file", [&](std::string& f) { putLe32(f, a + 8, uint32_t(f.size() + 4096)); }},
        {"a link inside a page", [&](std::string& f) { putLe32(f, a + 8, b + 7); }},
        {"record number 0", [&](std::string& f) { f[b + 24] = f[b + 25] = 0; }},
        {"a wrong free-space count", [&](std::string& f) { f[b + 12] = char(f[b + 12] + 1); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each damage starts from the sound bytes, so they never add up.
        std::string bytes = sound;
        d.apply(bytes);
        xbtest::writeFile(path, bytes);
        for (bool desc : {false, true}) {
            auto x = xb::CdxBag::open(path, true);
            auto y = xb::CdxBag::open(path, true);
            auto cx = x.cursor("T"), cy = y.cursor("T");
            cx.setDescending(desc);
            cy.setDescending(desc);
            // Starts as true so that an exception from recordsInOrder, which leaves it unset,
            // fails the check below.
            bool took = true;
            const std::string old = ordered(cy);
            EXPECT_EQ(chained(cx, &took), old) << (desc ? "descending" : "ascending");
            // The chain steps aside for every one of these; the ordered walk refuses the bag.
            EXPECT_FALSE(took) << (desc ? "descending" : "ascending");
            // A match at position 0 means the text begins with the error prefix; the output is cut
            // because a successful walk would list thousands of numbers.
            EXPECT_EQ(old.rfind("error: ", 0), 0u) << old.substr(0, 200);
        }
    }
}

// ---- through the table

class ChainTable : public xbtest::TableTest {};

// Rows of a link table's long path tag, with deletes, SET DELETED, both directions, on exclusive
// and shared handles, with the table's page cache at its smallest.
TEST_F(ChainTable, ShownRecordsOfLongKeysAreTheNavigationWalk) {
    // Two pages of 512 bytes keep very little of the table in memory; the guards restore the
    // settings when the test ends.
    xb::SettingGuard<std::size_t> pageSize(xb::settings().cachePageSize, 512), pages(xb::settings().cachePages, 2);
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int table = 0; table < 4; ++table) {
        SCOPED_TRACE("table " + std::to_string(table));
        const std::string name = "CAVEIMAG";
        // All four rounds use the same file names, so the last round's files go first.
        fs::remove(file(name + ".DBF"));
        fs::remove(file(name + ".CDX"));
        xb::Table::create(file(name + ".DBF"), xbtest::structureNamed(name).fields);
        {
            xb::Table t(file(name + ".DBF"), {xb::OpenMode::Exclusive});
            std::vector<xbtest::Row> rows;
            // About one row in five has an empty path, one in three an empty name, and one in
            // eight is marked deleted.
            auto row = [&] {
                const std::string folder = "C:\\CAVES\\" + std::to_string(pick(40)) + "\\";
                return xbtest::Row{{{"IMINTKEY", std::to_string(pick(300))},
                                    {"IMPATH", pick(5) ? folder + std::to_string(pick(1000)) + ".JPG" : ""},
                                    {"IMNAME", pick(3) ? "NAME" + std::to_string(pick(9)) : ""}},
                                   pick(8) == 0};
            };
            // The limit is drawn again on every pass, so there are at least 1500 rows and the loop
            // ends at the first draw that does not exceed i, usually not long after 1500.
            for (int i = 0; i < 1500 + pick(1500); ++i) rows.push_back(row());
            xbtest::appendRows(t, rows);
            t.createTags(name, xbtest::programTags(name));
            // Later rows reach the tags one insert at a time.
            rows.clear();
            for (int i = 0; i < 800; ++i) rows.push_back(row());
            xbtest::appendRows(t, rows);
        }
        for (xb::OpenMode mode : {xb::OpenMode::Exclusive, xb::OpenMode::Shared}) {
            xb::Table t(file(name + ".DBF"), {mode});
            ASSERT_TRUE(t.setIndex(name)) << t.errorMessage();
            for (const char* order : {"CAVEIMAGX3", "CAVEIMAGX1"}) {
                ASSERT_TRUE(t.setOrder(order));
                for (int k = 0; k < 4; ++k) {
                    // Bit 0 of k hides deleted records and bit 1 reverses the order, so the four
                    // passes cover every combination.
                    xb::SettingGuard<bool> hidden(xb::settings().deletedHidden, k & 1);
                    t.setOrderDescending(k & 2);
                    SCOPED_TRACE(std::string(order) + (k & 1 ? " deleted hidden" : "") + (k & 2 ? " descending" : ""));
                    EXPECT_EQ(t.shownRecords(), xbtest::walk(t));
                }
            }
        }
    }
}

// The bag another engine wrote: its leaves are packed as that engine packs them.
TEST_F(ChainTable, PeerWrittenBag) {
    for (const char* f : {"D.DBF", "D.CDX"}) {
        fs::copy_file(std::string(KV_FIXTURES_DIR) + "/peer-cdx/" + f, file(f));
        // The copy takes over the permissions of its source, so write access is granted in case
        // the fixture is read-only.
        fs::permissions(file(f), fs::perms::owner_read | fs::perms::owner_write);
    }
    for (bool desc : {false, true}) expectSameOnFreshHandles(file("D.CDX"), "WHEN", desc, true, 'D');
    xb::Table t(file("D.DBF"));
    ASSERT_TRUE(t.setIndex("D") && t.setOrder("WHEN")) << t.errorMessage();
    const V forward = xbtest::walk(t);
    // Fixes the size, so that two walks that both stop early cannot pass by agreeing with each
    // other.
    ASSERT_EQ(forward.size(), 20000u);
    EXPECT_EQ(t.shownRecords(), forward);
    t.setOrderDescending(true);
    EXPECT_EQ(t.shownRecords(), V(forward.rbegin(), forward.rend()));
}

}  // namespace
