#pragma once
// Page formats of the compound index: the 1024-byte bag and tag headers, compact interior pages and
// compressed leaf pages, decoded into Node and encoded back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cdx_alloc.h"

namespace xb::cdx {

constexpr uint32_t kPage = 512;
constexpr uint32_t kHeaderSize = 1024;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kMaxKeyLen = 240;
constexpr int kLeafHead = 24;
constexpr int kInteriorHead = 12;
constexpr int kMaxDepth = 64;
constexpr int kDirKeyLen = 10;

// Node attribute bits.
constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// Header option bits.
constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptStructural = 0x80;

// Our own mark of the key type in the reserved part of a tag header: 0 for character keys (so that
// a character tag is byte-for-byte what other engines write), else the type letter. Other engines
// ignore the reserved bytes.
constexpr int kTypeMarkPos = 500;

// Our crash mark in the reserved part of the bag header (other engines write zeros there; Harbour
// uses bytes 16-23): bytes 24-27 a bit per writer that has index changes not yet committed (LE),
// byte 28 non-zero when the bag must be rebuilt before it is used again.
constexpr int kWriterBitsPos = 24;
constexpr int kRebuildMarkPos = 28;
constexpr int kWriterSlots = 32;
// While its bit is set a writer holds the lock on byte kSlotLockBase + its slot of the file, so a
// bit nobody holds belongs to a writer that died.
constexpr uint64_t kSlotLockBase = 0x7FFFFF00u;

inline uint16_t getLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t getBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void putLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void putBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Key length and trail byte of one tree (tags and the tag directory alike).
struct Shape {
    int keyLen = 0;
    uint8_t trail = ' ';
};

std::string pageName(uint32_t off);  // "page 0x..."

inline int interiorCapacity(int keyLen) { return (kPage - kInteriorHead) / (keyLen + 8); }

// Compare (a, ra) with (b, rb): key bytes in unsigned order, then record number.
inline int compareEntry(const uint8_t* a, uint32_t ra, const uint8_t* b, uint32_t rb, int keyLen) {
    int c = std::memcmp(a, b, size_t(keyLen));
    if (c != 0) return c < 0 ? -1 : 1;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// A leaf entry's compression counts under the readable rule: its trail bytes and the bytes it
// shares with the entry before (keys are at most kMaxKeyLen long).
struct EntryPack {
    uint8_t trl = 0, dup = 0;
};

// The record numbers or child pages of a decoded page, one per entry, inside the page's block.
struct Column {
    uint32_t* p = nullptr;
    uint32_t n = 0;
    uint32_t& operator[](size_t i) { return p[i]; }
    const uint32_t& operator[](size_t i) const { return p[i]; }
    uint32_t* data() { return p; }
    const uint32_t* data() const { return p; }
    size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const uint32_t* begin() const { return p; }
    const uint32_t* end() const { return p + n; }
    uint32_t back() const { return p[n - 1]; }
};

// One decoded page: its record numbers, child pages (interior only) and full keys (trail bytes
// restored, keyLen bytes each) in one block of page memory, so that a step of a descent reads the
// node's first cache line and the block, not three places. Entries change through the member
// functions, keys also through keyAt while a page is filled (packs forgotten then).
struct Node {
    // Fields a descent reads come first: with the shared owner's counts they fill one cache line.
    uint32_t off = 0;
    uint16_t attr = 0;
    uint16_t keyLen = 0;
    uint8_t trail = ' ';

private:
    mutable bool packed_ = false;
    bool kidsIn_ = false;  // the block has room for child pages
    uint32_t keyOff_ = 0;  // where the keys start, in bytes from recs.p

public:
    Column recs;
    Column kids;  // interior only
    uint32_t left = kNone;
    uint32_t right = kNone;

    Node() = default;
    Node(const Node& o);
    Node(Node&& o) noexcept;
    Node& operator=(Node o) noexcept;
    ~Node();
    friend void swap(Node& a, Node& b) noexcept;

    bool leaf() const { return (attr & kAttrLeaf) != 0; }
    bool root() const { return (attr & kAttrRoot) != 0; }
    int count() const { return int(recs.n); }
    const uint8_t* key(int i) const {
        return reinterpret_cast<const uint8_t*>(recs.p) + keyOff_ + size_t(i) * size_t(keyLen);
    }
    uint8_t* keyAt(int i) { return reinterpret_cast<uint8_t*>(recs.p) + keyOff_ + size_t(i) * size_t(keyLen); }
    int compare(int i, const uint8_t* k, uint32_t r) const {
        return compareEntry(key(i), recs[size_t(i)], k, r, keyLen);
    }
    void insertAt(int i, const uint8_t* k, uint32_t r, uint32_t kid = 0);
    void eraseAt(int i);
    void setEntry(int i, const uint8_t* k, uint32_t r);
    void truncate(int count);  // the first count entries kept
    // count entries, those beyond the old count not yet filled in (attr and keyLen set first).
    void resize(int count);
    void clear();  // no entries and no block (before keyLen changes)
    // count entries from arrays (kids only for an interior node).
    void assign(const uint8_t* keys, const uint32_t* recNos, const uint32_t* kidOffs, int count);
    // A leaf's compression counts, one per entry: worked out once, then kept up by the changes
    // above, so the fit check and the encoding of a changed leaf look at the changed entries only.
    const EntryPack* packs() const;
    void forgetPacks() { packed_ = false; }  // after keys changed directly
    size_t memoryBytes() const { return sizeof(Node) + blockBytes_ + sizeof(EntryPack) * packs_.capacity(); }

private:
    void relayout(uint32_t cap);  // a block of cap entries, the entries kept
    void setCount(uint32_t n) {
        recs.n = n;
        kids.n = kidsIn_ && !leaf() ? n : 0;
    }
    void repack(int i) const;  // entry i's counts again
    void redup(int i) const;  // entry i's shared bytes again (its predecessor changed)
    uint32_t cap_ = 0;
    uint32_t blockBytes_ = 0;
    mutable std::vector<EntryPack, PageAlloc<EntryPack>> packs_;
};

// A decoded page of its own, in page memory.
inline std::shared_ptr<Node> newNode() { return std::allocate_shared<Node>(PageAlloc<Node>()); }
inline std::shared_ptr<Node> newNode(const Node& n) { return std::allocate_shared<Node>(PageAlloc<Node>(), n); }

// Field sizing of a leaf page holding record numbers up to maxRec.
struct LeafSizing {
    int recBits = 0, dupBits = 0, trlBits = 0, req = 0;
};
LeafSizing leafSizing(int keyLen, uint32_t maxRec);

int trailCount(const uint8_t* k, int keyLen, uint8_t trail);

// How far a key may share bytes with its predecessor in a leaf.
//   Readable: never into the trail bytes the predecessor drops, unless the trail byte is NUL:
//     readers that fill dropped trail bytes with NULs (Perl's XBase::Index) then still rebuild
//     every key right. The rule of every leaf whose entries we change.
//   Tight: up to the key's own trail, as the other engine (Harbour's DBFCDX) packs its leaves;
//     a leaf of that engine may need it to fit again after only a sibling link changed.
enum class Packing { Readable, Tight };

// Leading bytes two keys have in common, at most limit.
int commonPrefix(const uint8_t* a, const uint8_t* b, int limit);
// Bytes a key shares with its predecessor in the page, under the packing rule.
inline int dupCount(const uint8_t* prev, int prevTrl, const uint8_t* cur, int curTrl, int keyLen, uint8_t trail,
                    Packing packing = Packing::Readable) {
    const int sharedTrl = packing == Packing::Tight || trail == 0 ? 0 : prevTrl;
    return commonPrefix(prev, cur, keyLen - (sharedTrl > curTrl ? sharedTrl : curTrl));
}

// Bytes a leaf of these entries needs, header included; a page holds kPage.
size_t leafBytes(const Node& n, Packing packing = Packing::Readable);
// Whether a change of the entries leaves a leaf that fits; a leaf that does not is split.
inline bool leafFits(const Node& n) { return leafBytes(n) <= kPage; }

// Sizes of the entry ranges of one sorted run, for splitting and packing leaves.
class LeafPlan {
public:
    explicit LeafPlan(const Node& n);
    size_t bytes(int a, int b) const;  // the entries [a, b) as one page
private:
    int keyLen_;
    std::vector<int> full_;
    std::vector<size_t> storedSum_;  // storedSum_[i] = stored bytes of entries 1..i-1 with their dups
    std::vector<uint32_t> recs_;
};

// A leaf page from its parts: keys[i] are full keys, dup and trl their compression counts. False,
// with the page unusable, when the entries do not fit in one page.
[[nodiscard]] bool encodeLeaf(uint8_t* page, uint16_t attr, uint32_t left, uint32_t right, int keyLen, int count,
                              const uint8_t* const* keys, const uint32_t* recs, const int* dup, const int* trl);

// False when the node does not fit in one page (a leaf under either packing rule, the readable one
// first; an interior node over its capacity); the page is then unusable and must not be written.
[[nodiscard]] bool encodeNode(const Node& n, uint8_t* page);
// Empty string when the page is sound; otherwise what is wrong with it.
std::string decodeNode(const uint8_t* page, uint32_t off, const Shape& shape, Node& out);

// A leaf page checked as decodeNode checks it, without keeping its keys: its record numbers and
// its first and last key (keys: keyLen bytes each). An empty leaf and a page of another kind fail.
struct LeafScan {
    uint16_t attr = 0;
    uint32_t left = kNone;
    uint32_t right = kNone;
    std::vector<uint32_t> recs;
    std::vector<uint8_t> keys;
};
std::string scanLeaf(const uint8_t* page, uint32_t off, const Shape& shape, LeafScan& out);

// Bag and tag headers.
struct Header {
    uint32_t root = 0;
    uint32_t freeList = 0;
    uint32_t version = 0;
    int keyLen = 0;
    uint8_t options = 0;
    uint8_t signature = 1;
    bool descending = false;
    char keyType = 'C';
    std::string keyExpr;
    std::string forExpr;
};
void encodeHeader(const Header& h, uint8_t* out /* kHeaderSize bytes */, bool bag);
std::string decodeHeader(const uint8_t* in, Header& h, bool bag);

}  // namespace xb::cdx
