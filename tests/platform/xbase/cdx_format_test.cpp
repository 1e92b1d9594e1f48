// File layout of the compound index: a file written by another engine reproduced byte for byte,
// leaf field sizing, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cdx_support_test.h"
#include "xbase/cdx.h"
#include "xbase/error.h"

namespace {

using cdxtest::readAll;
using cdxtest::TempDir;

// Builds small index files through CdxBag and CdxKeySet in a temporary folder, then looks at the
// raw bytes as well as at what a reopened bag reports. Expected pages are put together with unhex
// and page, and le32 follows the root pointers stored in the file. The damage tests take one good
// file from makeSampleFile, spoil a copy, write it back with writeAll and run openAndWalk over it.
// Where a test reads the raw file, the bag that wrote it sits in an inner block that ends first.
void writeAll(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i < h.size();) {
        if (h[i] == ' ') {
            ++i;
            continue;
        }
        out += char(std::stoi(h.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// A page of `size` bytes: head at the start, tail at the end, zeros between.
std::string page(const std::string& head, const std::string& tail = "", size_t size = 512) {
    std::string p(size, '\0');
    p.replace(0, head.size(), head);
    p.replace(size - tail.size(), tail.size(), tail);
    return p;
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Starts at the highest of the four bytes, which is stored last: 00 0A 00 00 gives 0x0A00, or
    // 2560. The cast keeps bytes above 0x7F from turning negative and filling the upper bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

TEST(CdxFormat, ReproducesTheCountriesExampleByteForByte) {
    TempDir dir;
    const std::string path = dir.file("COUNTRIES.CDX");
    {
        xb::CdxKeySet keys(2);
        keys.add("FR", 1);
        keys.add("BE", 2);
        keys.add("AT", 3);
        keys.add("B ", 4);
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        bag.createTag("COUNTRIESX", "CYCODE", "!DELETED()", 2, 'C', false, keys);
    }
    const std::string file = readAll(path);
    // 1024 bytes of bag header, 512 of directory leaf, 1024 of tag header and 512 of root leaf
    // make 3072; the offsets used below follow from this order.
    ASSERT_EQ(file.size(), 3072u);

    std::string bag = page(unhex("00040000 00000000 00000000 0a00 e0 01"), "", 1024);
    bag.replace(504, 8, unhex("0100 0100 0000 0100"));  // empty expression pool
    EXPECT_EQ(file.substr(0, 1024), bag) << "bag header";

    // The free count DB 01 is 475: 512 less the 24 header bytes, one 3-byte entry and the 10-byte
    // name. The entry's record number field holds 0x0600, or 1536, which is where the tag's header
    // starts.
    const std::string dirLeaf =
        page(unhex("0300 0100 ffffffff ffffffff db01 ffff0000 0f 0f 10 04 04 03 000600"), "COUNTRIESX");
    EXPECT_EQ(file.substr(1024, 512), dirLeaf) << "tag directory leaf";

    std::string tagHeader = page(unhex("000a0000 00000000 00000000 0200 68 01"), "", 1024);
    // The lengths 7 and 11 count the two texts with their closing NUL. The FOR text starts at 7 in
    // the pool at 512, right behind "CYCODE" and its NUL, and the key text at 0.
    tagHeader.replace(502, 10, unhex("0000 0700 0b00 0000 0700"));
    tagHeader.replace(512, 18, std::string("CYCODE\0!DELETED()\0", 18));
    EXPECT_EQ(file.substr(1536, 1024), tagHeader) << "tag header";

    // Keys are laid down from the page end backwards, so AT, B, E, FR read as FREBAT. An entry
    // packs 20 record bits, 2 bits of shared bytes and 2 bits of dropped blanks: 04 00 40 is
    // 0x400004, record 4 with one blank dropped, and 02 00 10 is record 2 sharing one byte, so BE
    // stores just its E. That leaves 512 - 24 - 12 - 6 = 470 free bytes, D6 01.
    const std::string rootLeaf = page(
        unhex("0300 0400 ffffffff ffffffff d601 ffff0f00 03 03 14 02 02 03 030000 040040 020010 010000"), "FREBAT");
    EXPECT_EQ(file.substr(2560, 512), rootLeaf) << "root leaf";

    auto back = xb::CdxBag::open(path, true);
    ASSERT_EQ(back.tags().size(), 1u);
    const xb::CdxTagInfo t = back.tags()[0];
    EXPECT_EQ(t.name, "COUNTRIESX");
    EXPECT_EQ(t.keyExpr, "CYCODE");
    EXPECT_EQ(t.forExpr, "!DELETED()");
    EXPECT_TRUE(t.hasFor);
    EXPECT_EQ(t.keyLen, 2);
    EXPECT_EQ(t.keyType, 'C');
    EXPECT_FALSE(t.descending);
    EXPECT_EQ(t.order, 1);
    // The lookup name differs in case and has an eleventh character, yet it must find the
    // ten-character tag COUNTRIESX.
    auto c = back.cursor("CountriesX1");
    std::string walk;
    for (bool on = c.first(); on; on = c.next()) walk += std::string(c.key()) + std::to_string(c.recno()) + ",";
    EXPECT_EQ(walk, "AT3,B 4,BE2,FR1,");
    EXPECT_TRUE(back.check().empty());
}

TEST(CdxFormat, KeepsExpressionTextsVerbatimAndTypesAndFlags) {
    TempDir dir;
    const std::string path = dir.file("CAVEIMAG.CDX");
    {
        auto bag = xb::CdxBag::create(path);
        bag.createTag("CAVEIMAGX3", " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ", "", 200, 'C', false, xb::CdxKeySet(200));
        bag.createTag("caveimagx1", "IMINTKEY", "!DELETED()", 8, 'N', true, xb::CdxKeySet(8));
    }
    auto bag = xb::CdxBag::open(path, true);
    const auto tags = bag.tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "CAVEIMAGX3");
    EXPECT_EQ(tags[0].keyExpr, " LEFT(IMPATH,150)+ LEFT(IMNAME,50)  ");
    EXPECT_EQ(tags[0].forExpr, "");
    EXPECT_FALSE(tags[0].hasFor);
    EXPECT_EQ(tags[0].keyLen, 200);
    EXPECT_EQ(tags[0].order, 1);
    EXPECT_EQ(tags[1].name, "CAVEIMAGX1");  // stored upper case, order follows creation
    EXPECT_EQ(tags[1].keyType, 'N');
    EXPECT_TRUE(tags[1].descending);
    EXPECT_EQ(tags[1].order, 2);
    // Tag options byte: 0x60 without FOR, 0x68 with.
    const std::string file = readAll(path);
    EXPECT_EQ(uint8_t(file[1536 + 14]), 0x60);
}

// Leaf field sizes by key length and the greatest record number of the page.
TEST(CdxFormat, SizesLeafFieldsByKeyLengthAndRecordNumbers) {
    // The record field and the two count fields together fill whole bytes. With 60-byte keys a
    // count needs 6 bits, so 3 bytes leave 24 - 12 = 12 record bits, enough up to 4095; record
    // 4096 takes a fourth byte and the record field grows to 20 bits. The pair 65535 and 65536
    // tests the same step for 10-byte keys.
    struct Case {
        int keyLen;
        uint32_t maxRec;
        int recBits, dupBits, req;
    } cases[] = {{2, 4, 20, 2, 3},      {8, 100, 16, 4, 3},     {10, 65535, 16, 4, 3},
                 {10, 65536, 24, 4, 4}, {60, 4095, 12, 6, 3},   {60, 4096, 20, 6, 4},
                 {210, 255, 8, 8, 3},   {210, 70000, 24, 8, 5}, {210, 0xFFFFFFFFu, 32, 8, 6}};
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("SIZE.CDX");
        {
            xb::CdxKeySet keys(c.keyLen);
            keys.add(std::string(size_t(c.keyLen), 'A'), 1);
            // The two keys share no bytes and have no trailing blanks. At 210 bytes they take 420,
            // with 24 header bytes and two 6-byte entries 456, so they still fit one leaf and the
            // root stays at 2560.
            keys.add(std::string(size_t(c.keyLen), 'B'), c.maxRec);
            auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
            bag.createTag("T", "K", "", c.keyLen, 'C', false, keys);
        }
        const std::string file = readAll(path);
        const size_t root = le32(file, 1536);
        ASSERT_EQ(root, 2560u);
        const std::string leaf = file.substr(root, 512);
        SCOPED_TRACE("key length " + std::to_string(c.keyLen) + ", record " + std::to_string(c.maxRec));
        EXPECT_EQ(uint8_t(leaf[20]), c.recBits);
        EXPECT_EQ(uint8_t(leaf[21]), c.dupBits);
        EXPECT_EQ(uint8_t(leaf[22]), c.dupBits);
        EXPECT_EQ(uint8_t(leaf[23]), c.req);
        // Shifting a 32-bit one by 32 is undefined, so the full mask is given apart; 12 record
        // bits give 0xFFF.
        EXPECT_EQ(le32(leaf, 14), c.recBits >= 32 ? 0xFFFFFFFFu : (1u << c.recBits) - 1);
        auto bag = xb::CdxBag::open(path);
        auto cur = bag.cursor("T");
        ASSERT_TRUE(cur.last());
        EXPECT_EQ(cur.recno(), c.maxRec);
    }
}

// Numeric keys drop trailing NULs, character keys trailing blanks; a key sharing bytes with the
// dropped trail of its predecessor still reads back whole.
TEST(CdxFormat, CompressesTrailAndSharedBytesPerKeyType) {
    TempDir dir;
    const std::string path = dir.file("TRAIL.CDX");
    const std::string n0("\x80\0\0\0\0\0\0\0", 8), n1("\x80\x20\x20\0\0\0\0\x01", 8);
    {
        auto bag = xb::CdxBag::create(path);
        xb::CdxKeySet c(4), n(8);
        c.add("A   ", 1);
        c.add("A  X", 2);
        c.add("    ", 3);
        n.add(n0, 1);
        n.add(n1, 2);
        bag.createTag("C", "K", "", 4, 'C', false, c);
        bag.createTag("N", "V", "", 8, 'N', false, n);
    }
    auto bag = xb::CdxBag::open(path);
    auto walk = [&](const char* tag) {
        std::vector<std::string> out;
        auto cur = bag.cursor(tag);
        for (bool on = cur.first(); on; on = cur.next()) out.emplace_back(cur.key());
        return out;
    };
    EXPECT_EQ(walk("C"), (std::vector<std::string>{"    ", "A   ", "A  X"}));
    EXPECT_EQ(walk("N"), (std::vector<std::string>{n0, n1}));
    const std::string file = readAll(path);
    // The tag made first has its header at 1536. The all-blank key stores no bytes, "A   " stores
    // A at the very end, and "A  X" puts its remaining two blanks and X in front of it. Counting
    // the dropped blanks as shared would have left only the X.
    const uint32_t root = le32(file, 1536);
    EXPECT_EQ(file.substr(root + 512 - 4, 4), "  XA") << "A   then A  X: the second key shares only the A";
}

TEST(CdxFormat, RefusesBadArguments) {
    TempDir dir;
    auto bag = xb::CdxBag::create(dir.file("ARGS.CDX"));
    xb::CdxKeySet k2(2);
    EXPECT_THROW(k2.add("ABC", 1), xb::Error);
    EXPECT_THROW(k2.add("AB", 0), xb::Error);
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"name too long", [&] { bag.createTag("ELEVENCHARS", "K", "", 2, 'C', false, k2); }},
        {"name empty", [&] { bag.createTag("", "K", "", 2, 'C', false, k2); }},
        {"name with blank inside", [&] { bag.createTag("A B", "K", "", 2, 'C', false, k2); }},
        {"key length 0", [&] { bag.createTag("T", "K", "", 0, 'C', false, xb::CdxKeySet(0)); }},
        {"key length 241", [&] { bag.createTag("T", "K", "", 241, 'C', false, xb::CdxKeySet(241)); }},
        {"keys of another length", [&] { bag.createTag("T", "K", "", 3, 'C', false, k2); }},
        {"unknown type", [&] { bag.createTag("T", "K", "", 2, 'X', false, k2); }},
        {"no key expression", [&] { bag.createTag("T", "", "", 2, 'C', false, k2); }},
        {"expressions too long",
         [&] { bag.createTag("T", std::string(300, 'A'), std::string(211, 'B'), 2, 'C', false, k2); }},
        {"insert into missing tag", [&] { bag.insert("NOPE", "AB", 1); }},
    };
    for (const auto& c : cases) EXPECT_THROW(c.call(), xb::Error) << c.what;
    // Each text is stored with a NUL, so 300 + 210 + 2 exactly fill the 512 bytes from offset 512
    // of the tag header; the 211 refused above would need one more.
    bag.createTag("T", std::string(300, 'A'), std::string(210, 'B'), 2, 'C', false, k2);  // 510 together fit
    EXPECT_THROW(bag.insert("T", "ABC", 1), xb::Error);
    EXPECT_THROW(bag.insert("T", "AB", 0), xb::Error);
    xb::CdxKeySet twice(2);
    twice.add("AB", 7);
    twice.add("AB", 7);
    EXPECT_THROW(bag.createTag("U", "K", "", 2, 'C', false, twice), xb::Error);
    EXPECT_THROW(xb::CdxBag::open(dir.file("MISSING.CDX")), xb::Error);
    auto ro = xb::CdxBag::open(dir.file("ARGS.CDX"), true);
    EXPECT_THROW(ro.insert("T", "AB", 1), xb::Error);
}

// A two-level tag (C keys, 60 bytes) to damage in many ways.
std::string makeSampleFile(const std::string& path) {
    {
        xb::CdxKeySet keys(60);
        for (uint32_t r = 1; r <= 300; ++r) {
            // 7919 and 1000 have no common factor, so the 300 numbers are all different and come
            // in scattered order: record 1 gives 919, record 2 gives 838. At 3 bytes an entry the
            // 300 entries need 900 bytes, more than one 512-byte leaf, which forces an interior
            // root.
            std::string k = "CAVE " + std::to_string(r * 7919 % 1000);
            k.resize(60, ' ');
            keys.add(k, r);
        }
        auto bag = xb::CdxBag::create(path, xb::CdxShare::Exclusive);
        bag.createTag("CAVEX1", "upper(canumber)+Upper(caname)", "!DELETED()", 60, 'C', false, keys);
    }
    return readAll(path);
}

// Opens the file and walks every tag both ways, seeks and checks: the damage must surface as Error.
void openAndWalk(const std::string& path) {
    auto bag = xb::CdxBag::open(path);
    for (const auto& t : bag.tags()) {
        auto c = bag.cursor(t.name);
        for (bool on = c.first(); on; on = c.next()) {}
        for (bool on = c.last(); on; on = c.prev()) {}
        c.seek("CAVE 5", true);
        (void)c.keyCount();
    }
    // check reports findings in its result, so they are turned into an Error here; damage that the
    // walks pass over then counts as well.
    if (!bag.check().empty()) throw xb::Error("check found faults");
}

TEST(CdxFormat, DamagedFilesGiveErrorsNeverCrashes) {
    TempDir dir;
    const std::string path = dir.file("DAMAGE.CDX");
    const std::string good = makeSampleFile(path);
    // Without this, a fault in the sample itself would let the damage cases below pass for the
    // wrong reason.
    ASSERT_NO_THROW(openAndWalk(path));
    const uint32_t tagHeader = 1536, root = le32(good, tagHeader);
    const uint32_t firstLeaf = 2560;
    ASSERT_NE(root, firstLeaf) << "sample must have an interior root";
    auto put32 = [](std::string& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = char(v >> (8 * i));
    };
    // Offsets used by the cases: a leaf has its key count at 2, right sibling at 8, free count at
    // 12, entry size at 23 and entries from 24. An interior page has its count at 2 and entries
    // from 12, each a 60-byte key, a 4-byte record number and a 4-byte child, so 12 + 64 is the
    // first child and at most 7 entries fit.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cut inside the header", [](std::string& f) { f.resize(1000); }},
        {"cut after the directory", [](std::string& f) { f.resize(1536); }},
        {"cut inside the tree", [](std::string& f) { f.resize(f.size() - 700); }},
        {"empty file", [](std::string& f) { f.clear(); }},
        {"bag root beyond the file", [&](std::string& f) { put32(f, 0, 0x100000); }},
        {"bag root not page aligned", [&](std::string& f) { put32(f, 0, 1030); }},
        {"tag root beyond the file", [&](std::string& f) { put32(f, tagHeader, 0x200000); }},
        {"tag root not aligned", [&](std::string& f) { put32(f, tagHeader, root + 4); }},
        {"tag root pointing at a leaf", [&](std::string& f) { put32(f, tagHeader, firstLeaf); }},
        {"tag root pointing at the header", [&](std::string& f) { put32(f, tagHeader, tagHeader); }},
        {"wrong key length 59", [&](std::string& f) { f[tagHeader + 12] = 59; }},
        {"wrong key length 61", [&](std::string& f) { f[tagHeader + 12] = 61; }},
        {"key length 0", [&](std::string& f) { f[tagHeader + 12] = 0; }},
        {"key length 300", [&](std::string& f) { f[tagHeader + 12] = char(300 & 0xFF), f[tagHeader + 13] = 1; }},
        {"bag key length", [&](std::string& f) { f[12] = 11; }},
        {"signature", [&](std::string& f) { f[15] = 2; }},
        {"directory entry to a bad header", [&](std::string& f) { f[1024 + 24] = 0x07; }},
        {"leaf key count too high", [&](std::string& f) { f[firstLeaf + 2] = char(0xC8); }},
        {"leaf key count zero", [&](std::string& f) { f[firstLeaf + 2] = 0, f[firstLeaf + 3] = 0; }},
        {"leaf entry size zero", [&](std::string& f) { f[firstLeaf + 23] = 0; }},
        {"leaf masks disagree", [&](std::string& f) { f[firstLeaf + 18] = 0x7F; }},
        {"first leaf key shares bytes", [&](std::string& f) { f[firstLeaf + 24 + 2] = char(0x03); }},
        {"leaf keys overlap the entries",
         [&](std::string& f) {  // no compression: far too many key bytes
             const int count = uint8_t(f[firstLeaf + 2]);
             for (int i = 0; i < count; ++i) {
                 // The low half of the second byte is the top of the 12-bit record number and
                 // stays. The bits cleared are the shared and dropped counts, so each key now
                 // claims all 60 bytes, and 8 keys with their entries would need 504 of the 488
                 // bytes there are.
                 f[firstLeaf + 24 + 3 * size_t(i) + 1] &= 0x0F;
                 f[firstLeaf + 24 + 3 * size_t(i) + 2] = 0;
             }
         }},
        {"leaf free count", [&](std::string& f) { f[firstLeaf + 12] ^= 1; }},
        {"leaf keys garbled", [&](std::string& f) { f.replace(firstLeaf + 400, 60, std::string(60, 'z')); }},
        {"interior count zero", [&](std::string& f) { f[root + 2] = 0; }},
        {"interior count too high", [&](std::string& f) { f[root + 2] = 9; }},
        {"interior child beyond the file", [&](std::string& f) { f[root + 12 + 64] = 0x7F; }},
        {"interior child to itself",
         [&](std::string& f) {
             // Interior pages store the child with its highest byte first, unlike the pointers
             // put32 writes. A descent that followed this link would come back to the same page
             // for ever.
             for (int i = 0; i < 4; ++i) f[root + 12 + 64 + size_t(i)] = char(root >> (24 - 8 * i));
         }},
        {"interior key garbled", [&](std::string& f) { f[root + 12] = 'Z'; }},
        {"sibling chain cycle", [&](std::string& f) { put32(f, firstLeaf + 8, firstLeaf); }},
        {"sibling chain skips a page", [&](std::string& f) { put32(f, firstLeaf + 8, firstLeaf + 1024); }},
        {"unknown node type", [&](std::string& f) { f[firstLeaf] = 0x13; }},
        {"garbage everywhere after the header",
         [](std::string& f) {
             unsigned s = 12345;
             for (size_t i = 1024; i < f.size(); ++i) f[i] = char((s = s * 1103515245 + 12345) >> 16);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so damage never adds up, and writeAll truncates, so
        // a shortened case really is a shorter file on disk.
        std::string bad = good;
        c.damage(bad);
        writeAll(path, bad);
        EXPECT_THROW(openAndWalk(path), xb::Error) << c.what;
    }
}

TEST(CdxFormat, DamageMessageNamesTheFile) {
    TempDir dir;
    const std::string path = dir.file("NAMED.CDX");
    std::string f = makeSampleFile(path);
    // 60 fits in the low byte, so this makes the tag's key length 0. open alone has to notice it,
    // before any cursor is made.
    f[1536 + 12] = 0;
    writeAll(path, f);
    try {
        xb::CdxBag::open(path);
        FAIL() << "no error";
    } catch (const xb::Error& e) {
        EXPECT_NE(std::string(e.what()).find(path + " is damaged: "), std::string::npos) << e.what();
    }
}

}  // namespace
