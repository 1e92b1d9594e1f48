/*
 * Turns the index file's 512-byte tree pages and 1024-byte headers into memory form and back, and
 * keeps the in-memory node that is edited in between. A page is decoded with every field checked,
 * the node's entries are changed in place, and encoding compresses a leaf again from counts the
 * node caches. The sizing code and the encoder share the same counting helpers, so a fit check
 * made before a split agrees with what the encoder then writes. Decoders report trouble as text
 * and may leave their output partly filled; encoders return false when a page cannot hold the
 * entries.
 */
#include "cdx_page.h"

#include <algorithm>
#include <bit>

namespace xb::cdx {
namespace {

// A 32-bit value must not be shifted by 32, so full-width fields take the constant; bitMask(4) is
// 15.
uint32_t bitMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// Bits needed to hold v itself: 10 gives 4, 240 gives 8, 0 gives 0. A count may equal the whole
// key length, so that length must be representable too.
int bitLength(unsigned v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Upper-case hex without leading zeros: 0x600 gives "0x600". The shift == 0 test makes zero come
// out as "0x0".
std::string hexText(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        int d = int((v >> shift) & 0xF);
        if (d || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

}  // namespace

std::string pageName(uint32_t off) { return "page " + hexText(off); }

// Deep copy into a block of its own with the same capacity. An empty source allocates nothing. The
// cached counts can be copied as they are because they hold values and no pointers into the block.
Node::Node(const Node& o)
    : off(o.off),
      attr(o.attr),
      keyLen(o.keyLen),
      trail(o.trail),
      packed_(o.packed_),
      left(o.left),
      right(o.right),
      packs_(o.packs_) {
    if (o.count() == 0) return;
    // attr and keyLen are already set here, and relayout needs both to decide on room for child
    // pages and to size the key area.
    relayout(o.cap_);
    setCount(o.recs.n);
    std::memcpy(recs.p, o.recs.p, 4 * size_t(o.count()));
    if (o.kids.n) std::memcpy(kids.p, o.kids.p, 4 * size_t(o.count()));
    std::memcpy(keyAt(0), o.key(0), size_t(o.count()) * size_t(keyLen));
}

// The new node starts with the default member values and trades them away, so the source is left
// empty and its destructor frees nothing.
Node::Node(Node&& o) noexcept { swap(*this, o); }

// The parameter is already a copy or a moved-in node, so one swap serves both kinds of assignment
// and self-assignment; the old block is freed with the parameter.
Node& Node::operator=(Node o) noexcept {
    swap(*this, o);
    return *this;
}

Node::~Node() {
    if (recs.p) freePageMemory(recs.p, blockBytes_);
}

// A member added to Node has to be added here as well, since both moving and assigning rest on
// this swap. The block pointers, offsets and blockBytes_ belong together: the destructor frees
// with that size.
void swap(Node& a, Node& b) noexcept {
    using std::swap;
    swap(a.off, b.off);
    swap(a.attr, b.attr);
    swap(a.keyLen, b.keyLen);
    swap(a.trail, b.trail);
    swap(a.packed_, b.packed_);
    swap(a.kidsIn_, b.kidsIn_);
    swap(a.keyOff_, b.keyOff_);
    swap(a.recs, b.recs);
    swap(a.kids, b.kids);
    swap(a.left, b.left);
    swap(a.right, b.right);
    swap(a.cap_, b.cap_);
    swap(a.blockBytes_, b.blockBytes_);
    swap(a.packs_, b.packs_);
}

// Moves the entries to a new block laid out as record numbers, then child pages if wanted, then
// keys, each area sized for cap entries. With cap 10 and keyLen 10, an interior node's keys start
// at byte 80 of 180, a leaf's at byte 40 of 140. cap must be at least the present count. Pointers
// into the old block are dead afterwards.
void Node::relayout(uint32_t cap) {
    const bool withKids = kidsIn_ || !leaf();
    const uint32_t n = recs.n;
    const uint32_t koff = cap * (withKids ? 8u : 4u);
    const uint32_t bytes = koff + cap * keyLen;
    auto* block = static_cast<uint32_t*>(pageMemory(bytes));
    // The copies read through the old recs, kids and keyOff_, so those members may change only
    // after this.
    if (n) {
        std::memcpy(block, recs.p, 4 * size_t(n));
        if (kids.n) std::memcpy(block + cap, kids.p, 4 * size_t(n));
        std::memcpy(reinterpret_cast<uint8_t*>(block) + koff, key(0), size_t(n) * size_t(keyLen));
    }
    if (recs.p) freePageMemory(recs.p, blockBytes_);
    recs.p = block;
    kids.p = withKids ? block + cap : nullptr;
    kidsIn_ = withKids;
    // Comes after kidsIn_ is set, because setCount derives the length of kids from it.
    setCount(n);
    keyOff_ = koff;
    cap_ = cap;
    blockBytes_ = bytes;
}

// Allocates exactly what is asked, without slack. A node turned from leaf to interior also gets a
// new block here, since its old one has no room for child pages.
void Node::resize(int count) {
    const uint32_t n = uint32_t(count);
    if (n > cap_ || (n && !leaf() && !kidsIn_)) relayout(std::max(n, cap_));
    // New entries have no key yet, so the cached counts are dropped. Shrinking keeps them: an
    // entry's counts depend on its own key and the one before, never on a later one.
    if (n > recs.n) packed_ = false;
    setCount(n);
    if (packed_) packs_.resize(n);
}

// packs_ keeps its memory, but with packed_ false its contents are worked out anew before they are
// used.
void Node::clear() {
    if (recs.p) freePageMemory(recs.p, blockBytes_);
    recs = kids = Column{};
    packed_ = kidsIn_ = false;
    keyOff_ = cap_ = blockBytes_ = 0;
}

// A count above the present one changes nothing, so this cannot expose unfilled entries.
void Node::truncate(int count) { resize(std::min(count, this->count())); }

void Node::assign(const uint8_t* keys, const uint32_t* recNos, const uint32_t* kidOffs, int count) {
    // Needed even when the count stays the same, as the keys are overwritten without going through
    // the functions that update the counts.
    packed_ = false;
    resize(count);
    if (count == 0) return;
    std::memcpy(recs.p, recNos, 4 * size_t(count));
    if (kids.p && kidOffs) std::memcpy(kids.p, kidOffs, 4 * size_t(count));
    std::memcpy(keyAt(0), keys, size_t(count) * size_t(keyLen));
}

// i may be 0 to count(), and the caller picks it so that the entries stay sorted. k must not point
// into this node: the block may be replaced, and the keys are shifted before k is read.
void Node::insertAt(int i, const uint8_t* k, uint32_t r, uint32_t kid) {
    const uint32_t n = recs.n;
    // Grows by half but at least by two, so repeated inserts do not reallocate each time: capacity
    // goes 0, 2, 4, 6, 9.
    if (n + 1 > cap_ || (!leaf() && !kidsIn_)) relayout(std::max(n + 1, cap_ + std::max(2u, cap_ / 2)));
    const size_t tail = n - uint32_t(i);
    std::memmove(recs.p + i + 1, recs.p + i, 4 * tail);
    recs.p[i] = r;
    if (kidsIn_) {
        std::memmove(kids.p + i + 1, kids.p + i, 4 * tail);
        // A leaf that was once interior may still have the child area; its slots are kept in step
        // but hold 0.
        kids.p[i] = leaf() ? 0 : kid;
    }
    std::memmove(keyAt(i + 1), keyAt(i), tail * keyLen);
    std::memcpy(keyAt(i), k, keyLen);
    setCount(n + 1);
    if (!packed_) return;
    packs_.insert(packs_.begin() + i, EntryPack{});
    // The new entry comes first, because the follower's shared bytes depend on the trail count
    // just worked out here. The follower's own trail count is unchanged, so redup is enough for
    // it.
    repack(i);
    if (i + 1 < count()) redup(i + 1);
}

// i must be an existing entry. The block keeps its size, so a later insert can use the freed
// place.
void Node::eraseAt(int i) {
    const uint32_t n = recs.n;
    const size_t tail = n - uint32_t(i) - 1;
    std::memmove(recs.p + i, recs.p + i + 1, 4 * tail);
    if (kidsIn_) std::memmove(kids.p + i, kids.p + i + 1, 4 * tail);
    std::memmove(keyAt(i), keyAt(i + 1), tail * keyLen);
    setCount(n - 1);
    if (!packed_) return;
    packs_.erase(packs_.begin() + i);
    // The entry now at i has a new predecessor, so the bytes it shares must be counted again.
    if (i < count()) redup(i);
}

// Replaces key and record number but leaves the child page alone. The caller keeps the order with
// both neighbours.
void Node::setEntry(int i, const uint8_t* k, uint32_t r) {
    std::memcpy(keyAt(i), k, size_t(keyLen));
    recs[size_t(i)] = r;
    if (!packed_) return;
    repack(i);
    if (i + 1 < count()) redup(i + 1);
}

// Although const, this fills the mutable cache on first use. The pointer holds until the node is
// next changed.
const EntryPack* Node::packs() const {
    if (!packed_ || packs_.size() != recs.size()) {
        packs_.resize(recs.size());
        // Goes upwards because each entry's shared bytes are limited by the trail count of the one
        // before, which must be ready.
        for (int i = 0; i < count(); ++i) repack(i);
        packed_ = true;
    }
    return packs_.data();
}

void Node::repack(int i) const {
    packs_[size_t(i)].trl = uint8_t(trailCount(key(i), keyLen, trail));
    redup(i);
}

// Relies on the trl of both this entry and its predecessor being current. The first entry shares
// nothing, as it has no predecessor in the page.
void Node::redup(int i) const {
    EntryPack& p = packs_[size_t(i)];
    p.dup = i ? uint8_t(dupCount(key(i - 1), packs_[size_t(i) - 1].trl, key(i), p.trl, keyLen, trail)) : 0;
}

// Starts with 3-byte entries and widens the record field by whole bytes until maxRec fits. For
// keyLen 10 the two counts take 4 bits each, leaving 16 for the record number: 65535 still fits in
// 3 bytes, 70000 needs 4 bytes with 24 record bits.
LeafSizing leafSizing(int keyLen, uint32_t maxRec) {
    LeafSizing s;
    int b = bitLength(unsigned(keyLen));
    s.dupBits = s.trlBits = b;
    s.recBits = 24 - 2 * b;
    s.req = 3;
    while (s.recBits < 32 && maxRec > bitMask(s.recBits)) {
        s.req += 1;
        s.recBits += 8;
    }
    return s;
}

// Counts from the key's end, eight bytes at a time and then singly. "AB" padded with spaces to 10
// gives 8 after one word; a key of nothing but trail bytes gives keyLen.
int trailCount(const uint8_t* k, int keyLen, uint8_t trail) {
    const uint64_t pattern = 0x0101010101010101ull * trail;
    int t = 0;
    while (keyLen - t >= 8) {
        uint64_t w;
        std::memcpy(&w, k + keyLen - t - 8, 8);
        if (w != pattern) break;
        t += 8;
    }
    while (t < keyLen && k[keyLen - 1 - t] == trail) ++t;
    return t;
}

// A word is loaded only while eight bytes remain below limit, so nothing past it is read. A limit
// of 0 gives 0.
int commonPrefix(const uint8_t* prev, const uint8_t* cur, int limit) {
    int d = 0;
    while (limit - d >= 8) {
        uint64_t a, b;
        std::memcpy(&a, prev + d, 8);
        std::memcpy(&b, cur + d, 8);
        if (a != b) return d + __builtin_ctzll(a ^ b) / 8;  // first differing byte (little-endian load)
        d += 8;
    }
    while (d < limit && prev[d] == cur[d]) ++d;
    return d;
}

// The readable rule uses the node's cached counts; the tight one counts afresh and leaves the
// cache alone. Take "AB" then "AB C", keyLen 10, space trail, small record numbers. Readable: the
// second shares 2 bytes and stores 2, in all 24 + 2*3 + 2 + 2 = 34. Tight: it shares 3 and stores
// 1, in all 33.
size_t leafBytes(const Node& n, Packing packing) {
    const uint8_t trail = n.trail;
    const int kl = n.keyLen;
    uint32_t maxRec = 0;
    for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
    size_t keyBytes = 0;
    if (packing == Packing::Readable) {
        const EntryPack* p = n.packs();
        for (int i = 0; i < n.count(); ++i) keyBytes += size_t(kl - p[i].dup - p[i].trl);
    } else {
        int prevTrl = 0;
        for (int i = 0; i < n.count(); ++i) {
            int trl = trailCount(n.key(i), kl, trail);
            int dup = i ? dupCount(n.key(i - 1), prevTrl, n.key(i), trl, kl, trail, packing) : 0;
            keyBytes += size_t(kl - dup - trl);
            prevTrl = trl;
        }
    }
    return size_t(kLeafHead) + size_t(n.count()) * size_t(leafSizing(kl, maxRec).req) + keyBytes;
}

// Prepares sums so that ranges can be sized without comparing keys again. It copies what it needs,
// so the node may change or go away afterwards.
LeafPlan::LeafPlan(const Node& n) : keyLen_(n.keyLen), recs_(n.recs.begin(), n.recs.end()) {
    const uint8_t trail = n.trail;
    const int cnt = n.count();
    full_.resize(size_t(cnt));
    storedSum_.assign(size_t(cnt) + 1, 0);
    int prevTrl = 0;
    for (int i = 0; i < cnt; ++i) {
        int trl = trailCount(n.key(i), keyLen_, trail);
        full_[size_t(i)] = keyLen_ - trl;
        // Entry 0 adds nothing, since bytes() charges the first entry of a range through full_
        // instead.
        int stored = i ? keyLen_ - trl - dupCount(n.key(i - 1), prevTrl, n.key(i), trl, keyLen_, trail) : 0;
        storedSum_[size_t(i) + 1] = storedSum_[size_t(i)] + size_t(stored);
        prevTrl = trl;
    }
}

size_t LeafPlan::bytes(int a, int b) const {
    if (a >= b) return kLeafHead;
    uint32_t maxRec = 0;
    for (int i = a; i < b; ++i) maxRec = std::max(maxRec, recs_[size_t(i)]);
    // The first entry of a page is stored without sharing, the rest as in the whole run. For "AB",
    // "AB C" full_ is 2, 4 and storedSum_ is 0, 0, 2: entries [0, 2) store 2 + 2 bytes, [1, 2)
    // stores 4.
    size_t keyBytes = size_t(full_[size_t(a)]) + storedSum_[size_t(b)] - storedSum_[size_t(a) + 1];
    return size_t(kLeafHead) + size_t(b - a) * size_t(leafSizing(keyLen_, maxRec).req) + keyBytes;
}

namespace {

// A leaf page from its entries, each written once: entry(i, dup, trl) returns entry i's full key
// and sets its compression counts. The packed entries go up from the header and the key bytes
// down from the end, the free space between them zeroed last.
template <class Entry>
bool packLeaf(uint8_t* page, uint16_t attr, uint32_t left, uint32_t right, int keyLen, int count, const uint32_t* recs,
              Entry&& entry) {
    // The widest record number sets the entry size for the whole page, so it must be known before
    // the first entry is written.
    uint32_t maxRec = 0;
    for (int i = 0; i < count; ++i) maxRec = std::max(maxRec, recs[i]);
    const LeafSizing s = leafSizing(keyLen, maxRec);
    const size_t req = size_t(s.req);
    const size_t entryEnd = size_t(kLeafHead) + size_t(count) * req;
    if (entryEnd > kPage) return false;
    std::memset(page, 0, kLeafHead);
    putLE16(page, attr);
    putLE16(page + 2, uint16_t(count));
    putLE32(page + 4, left);
    putLE32(page + 8, right);
    putLE32(page + 14, bitMask(s.recBits));
    page[18] = uint8_t(bitMask(s.dupBits));
    page[19] = uint8_t(bitMask(s.trlBits));
    page[20] = uint8_t(s.recBits);
    page[21] = uint8_t(s.dupBits);
    page[22] = uint8_t(s.trlBits);
    page[23] = uint8_t(s.req);
    const int dupShift = s.recBits, trlShift = s.recBits + s.dupBits;
    uint8_t* e = page + kLeafHead;
    size_t pos = kPage;
    for (int i = 0; i < count; ++i, e += req) {
        int dup = 0, trl = 0;
        const uint8_t* k = entry(i, dup, trl);
        const size_t stored = size_t(keyLen - dup - trl);
        // pos never drops below entryEnd, so the subtraction cannot wrap. Counts that add up to
        // more than keyLen turn into a huge stored and fail here too.
        if (stored > pos - entryEnd) return false;  // the key bytes would run into the entries
        pos -= stored;
        std::memcpy(page + pos, k + dup, stored);
        // Record number lowest, then dup, then trl. With keyLen 10, record 5, dup 2 and trl 6 give
        // 0x620005, stored as bytes 05 00 62.
        const uint64_t v = uint64_t(recs[i]) | (uint64_t(dup) << dupShift) | (uint64_t(trl) << trlShift);
        // The wide store is allowed only while it ends at or before the key bytes already placed;
        // on a nearly full page the entry is written byte by byte.
        if (std::endian::native == std::endian::little && e + 8 <= page + pos) {
            // One store; the bytes past the entry belong to the next one or to the free space.
            std::memcpy(e, &v, 8);
        } else {
            for (size_t b = 0; b < req; ++b) e[b] = uint8_t(v >> (8 * b));
        }
    }
    // Also wipes what the last wide store left beyond the final entry.
    std::memset(page + entryEnd, 0, pos - entryEnd);
    putLE16(page + 12, uint16_t(pos - entryEnd));
    return true;
}

}  // namespace

// dup[0] must be 0, because decoding refuses a first entry that claims shared bytes.
bool encodeLeaf(uint8_t* page, uint16_t attr, uint32_t left, uint32_t right, int keyLen, int count,
                const uint8_t* const* keys, const uint32_t* recs, const int* dup, const int* trl) {
    return packLeaf(page, attr, left, right, keyLen, count, recs, [&](int i, int& d, int& t) {
        d = dup[i];
        t = trl[i];
        return keys[i];
    });
}

bool encodeNode(const Node& n, uint8_t* page) {
    const int kl = n.keyLen;
    if (n.leaf()) {
        const int cnt = n.count();
        const EntryPack* p = n.packs();
        if (packLeaf(page, n.attr, n.left, n.right, kl, cnt, n.recs.data(), [&](int i, int& d, int& t) {
                d = p[i].dup;
                t = p[i].trl;
                return n.key(i);
            }))
            return true;
        // Only a leaf another engine packed tighter gets here (its entries unchanged, or it would
        // have been split): packed as tightly again, it fits as it did.
        return packLeaf(page, n.attr, n.left, n.right, kl, cnt, n.recs.data(), [&](int i, int& d, int& t) {
            t = p[i].trl;
            d = i ? dupCount(n.key(i - 1), p[i - 1].trl, n.key(i), t, kl, n.trail, Packing::Tight) : 0;
            return n.key(i);
        });
    }
    // With keyLen 10 the capacity is 500 / 18 = 27. The size test catches a node whose child area
    // was never laid out.
    if (n.count() > interiorCapacity(kl) || n.kids.size() != n.recs.size()) return false;
    // Entries rarely fill the page exactly (27 of 18 bytes end at byte 498), so the rest must be
    // zeroed.
    std::memset(page, 0, kPage);
    putLE16(page, n.attr);
    putLE16(page + 2, uint16_t(n.count()));
    putLE32(page + 4, n.left);
    putLE32(page + 8, n.right);
    for (int i = 0; i < n.count(); ++i) {
        uint8_t* e = page + kInteriorHead + size_t(i) * size_t(kl + 8);
        std::memcpy(e, n.key(i), size_t(kl));
        // Interior entries are big-endian, unlike the page header and the leaf entries.
        putBE32(e + kl, n.recs[size_t(i)]);
        putBE32(e + kl + 4, n.kids[size_t(i)]);
    }
    return true;
}

namespace {

// The field sizes of a leaf page of count entries, checked.
struct LeafFields {
    uint32_t recMask = 0;
    int dupMask = 0, trlMask = 0, recBits = 0, dupBits = 0, req = 0;
    size_t entryEnd = 0;
};

// Checks the sizes against each other before an entry is read with them. Entries of at most 8
// bytes fit the 64-bit value they are gathered in, and the width limits keep the later shifts
// below 64.
std::string leafFields(const uint8_t* page, uint32_t off, int count, LeafFields& f) {
    f.recMask = getLE32(page + 14);
    f.dupMask = page[18];
    f.trlMask = page[19];
    f.recBits = page[20];
    f.dupBits = page[21];
    const int trlBits = page[22];
    f.req = page[23];
    if (f.req < 1 || f.req > 8 || f.recBits > 32 || f.dupBits > 8 || trlBits > 8 ||
        f.recBits + f.dupBits + trlBits > 8 * f.req || f.recMask != bitMask(f.recBits) ||
        uint32_t(f.dupMask) != bitMask(f.dupBits) || uint32_t(f.trlMask) != bitMask(trlBits))
        return pageName(off) + " has inconsistent leaf field sizes";
    f.entryEnd = size_t(kLeafHead) + size_t(count) * size_t(f.req);
    if (f.entryEnd > kPage) return pageName(off) + " holds an impossible key count " + std::to_string(count);
    return {};
}

// Each entry of a leaf with the checks that need no key: compression counts, key bytes inside the
// page, record number, and the free-space count after the last. entry(i, rec, dup, trl, stored key
// bytes) restores the key and returns true when it is out of order with the one before.
template <class Entry>
std::string leafEntries(const uint8_t* page, uint32_t off, int kl, int count, const LeafFields& f, Entry&& entry) {
    size_t pos = kPage;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = page + kLeafHead + size_t(i) * size_t(f.req);
        uint64_t v = 0;
        for (int b = 0; b < f.req; ++b) v |= uint64_t(e[b]) << (8 * b);
        const uint32_t rec = uint32_t(v & f.recMask);
        const int dup = int((v >> f.recBits) & uint64_t(f.dupMask));
        const int trl = int((v >> (f.recBits + f.dupBits)) & uint64_t(f.trlMask));
        if ((i == 0 && dup) || dup + trl > kl) return pageName(off) + " holds a bad key compression count";
        const size_t stored = size_t(kl - dup - trl);
        // Compared as a sum, since pos minus stored could wrap below zero.
        if (pos < f.entryEnd + stored) return pageName(off) + ": key bytes overlap the leaf entries";
        pos -= stored;
        if (rec == 0) return pageName(off) + " holds record number 0";
        // The callback runs after the bounds checks, so it may copy the stored bytes without
        // checks of its own.
        if (entry(i, rec, dup, trl, page + pos)) return pageName(off) + " holds keys out of order";
    }
    if (getLE16(page + 12) != pos - f.entryEnd) return pageName(off) + " has a wrong free-space count";
    return {};
}

}  // namespace

// Entries must rise strictly by key and then record number: equal keys are fine with records 3 and
// 7, but not with 7 and 3 or the same record twice.
std::string decodeNode(const uint8_t* page, uint32_t off, const Shape& shape, Node& out) {
    const int kl = shape.keyLen;
    out.clear();  // its block was laid out for its old key length
    out.off = off;
    out.attr = getLE16(page);
    out.left = getLE32(page + 4);
    out.right = getLE32(page + 8);
    out.keyLen = kl;
    out.trail = shape.trail;
    const int count = getLE16(page + 2);
    if (out.attr & ~uint16_t(kAttrRoot | kAttrLeaf)) return pageName(off) + " has an unknown node type";
    if (!out.leaf()) {
        if (count < 1 || count > interiorCapacity(kl))
            return pageName(off) + " holds an impossible key count " + std::to_string(count);
        out.resize(count);
        for (int i = 0; i < count; ++i) {
            const uint8_t* e = page + kInteriorHead + size_t(i) * size_t(kl + 8);
            std::memcpy(out.keyAt(i), e, size_t(kl));
            out.recs[size_t(i)] = getBE32(e + kl);
            uint32_t kid = getBE32(e + kl + 4);
            // A child must start on a page boundary past the 1024-byte file header and not be the
            // page itself: 0x400 passes, 0x200 does not.
            if (kid % kPage || kid < kHeaderSize || kid == off)
                return pageName(off) + " points to a bad child page " + hexText(kid);
            out.kids[size_t(i)] = kid;
            if (out.recs[size_t(i)] == 0) return pageName(off) + " holds record number 0";
            if (i && out.compare(i - 1, out.key(i), out.recs[size_t(i)]) >= 0)
                return pageName(off) + " holds keys out of order";
        }
        return {};
    }
    if (count == 0 && !out.root()) return pageName(off) + " is an empty leaf that is not the root";
    LeafFields f;
    std::string err = leafFields(page, off, count, f);
    if (!err.empty()) return err;
    // Comes after the field check, so an impossible count is refused before memory is taken for
    // it.
    out.resize(count);
    return leafEntries(page, off, kl, count, f, [&](int i, uint32_t rec, int dup, int trl, const uint8_t* bytes) {
        const size_t stored = size_t(kl - dup - trl);
        uint8_t* k = out.keyAt(i);
        // k - kl is the previous key, already restored in full. The first entry has dup 0, so
        // nothing before the block is read.
        if (dup) std::memcpy(k, k - kl, size_t(dup));
        std::memcpy(k + dup, bytes, stored);
        std::memset(k + dup + stored, shape.trail, size_t(trl));
        out.recs[size_t(i)] = rec;
        return i && out.compare(i - 1, k, rec) >= 0;
    });
}

std::string scanLeaf(const uint8_t* page, uint32_t off, const Shape& shape, LeafScan& out) {
    const int kl = shape.keyLen;
    out.attr = getLE16(page);
    out.left = getLE32(page + 4);
    out.right = getLE32(page + 8);
    out.recs.clear();
    const int count = getLE16(page + 2);
    if (out.attr & ~uint16_t(kAttrRoot | kAttrLeaf)) return pageName(off) + " has an unknown node type";
    if (!(out.attr & kAttrLeaf)) return pageName(off) + " is no leaf";
    if (count == 0) return pageName(off) + " is an empty leaf";
    LeafFields f;
    std::string err = leafFields(page, off, count, f);
    if (!err.empty()) return err;
    // The first half keeps the first key; the second half is the running key and ends up as the
    // last one.
    out.keys.resize(2 * size_t(kl));
    uint8_t* last = out.keys.data() + kl;
    out.recs.resize(size_t(count));
    // One key at a time in last: an entry shares its first dup bytes with the one before, and from
    // trailFrom on the one before is all trail, so only the bytes between are compared and written.
    int trailFrom = kl;
    err = leafEntries(page, off, kl, count, f, [&](int i, uint32_t rec, int dup, int trl, const uint8_t* bytes) {
        const int end = kl - trl;
        int c = 1;
        if (i) {
            // After "AB", the entry "AB C" has dup 2 and end 4, so its bytes " C" are compared
            // with two spaces and found greater. If the new key ends earlier than the old one, the
            // loop below compares its trail with the old key's leftover bytes.
            c = std::memcmp(bytes, last + dup, size_t(end - dup));
            for (int j = end; c == 0 && j < trailFrom; ++j) c = int(shape.trail) - int(last[j]);
            if (c == 0) c = rec > out.recs[size_t(i) - 1] ? 1 : -1;
        }
        std::memcpy(last + dup, bytes, size_t(end - dup));
        // Overwrites what a longer previous key left behind: going from "AB C" to "AC", positions
        // 2 and 3 become trail again.
        if (end < trailFrom) std::memset(last + end, shape.trail, size_t(trailFrom - end));
        trailFrom = end;
        out.recs[size_t(i)] = rec;
        if (i == 0) std::memcpy(out.keys.data(), last, size_t(kl));
        return c < 0;
    });
    return err;
}

void encodeHeader(const Header& h, uint8_t* out, bool bag) {
    // Clears the bag's writer bits and rebuild mark in this buffer too, and they are not written
    // below; a caller that needs them must put them back.
    std::memset(out, 0, kHeaderSize);
    putLE32(out, h.root);
    if (bag) {
        putLE32(out + 4, h.freeList);
        putBE32(out + 8, h.version);
    }
    putLE16(out + 12, uint16_t(h.keyLen));
    out[14] = h.options;
    out[15] = h.signature;
    if (!bag && h.keyType != 'C') out[kTypeMarkPos] = uint8_t(h.keyType);
    putLE16(out + 502, h.descending ? 1 : 0);
    // The key text goes first in the pool, the FOR text right behind its NUL. "NAME" with "AGE>1"
    // gives the key position 0 and length 5, the FOR text position 5 and length 6; the lengths
    // include the NULs, which come from the zeroed buffer. k + f + 2 must not exceed the 512-byte
    // pool.
    const size_t k = h.keyExpr.size(), f = h.forExpr.size();
    putLE16(out + 504, uint16_t(k + 1));
    putLE16(out + 506, uint16_t(f + 1));
    putLE16(out + 508, 0);
    putLE16(out + 510, uint16_t(k + 1));
    std::memcpy(out + 512, h.keyExpr.data(), k);
    std::memcpy(out + 512 + k + 1, h.forExpr.data(), f);
}

namespace {

// A NUL-terminated text of the expression pool, or false when it does not lie inside the pool.
bool poolText(const uint8_t* pool, unsigned pos, unsigned len, std::string& out) {
    out.clear();
    if (len == 0) return true;
    // Both values come from 16-bit fields, so their sum cannot overflow.
    if (pos + len > kPage) return false;
    const uint8_t* p = pool + pos;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p, 0, len));
    if (!end) return false;
    out.assign(reinterpret_cast<const char*>(p), size_t(end - p));
    return true;
}

}  // namespace

// Signature, compact option and root page are checked for both kinds of header; then a bag returns
// early, as it has a fixed key length and its expressions are left empty.
std::string decodeHeader(const uint8_t* in, Header& h, bool bag) {
    h.root = getLE32(in);
    h.freeList = getLE32(in + 4);
    h.version = getBE32(in + 8);
    h.keyLen = getLE16(in + 12);
    h.options = in[14];
    h.signature = in[15];
    h.descending = getLE16(in + 502) != 0;
    const char* what = bag ? "bag header" : "tag header";
    if (h.signature != 1 || !(h.options & kOptCompact)) return std::string(what) + " is not a compact index header";
    if (h.root % kPage || h.root < kHeaderSize) return std::string(what) + " has a bad root page " + hexText(h.root);
    if (bag) {
        if (h.keyLen != kDirKeyLen) return "bag header has a wrong key length " + std::to_string(h.keyLen);
        // 0 and kNone are accepted as they are; another value must be a page boundary past the
        // file header.
        if (h.freeList != 0 && h.freeList != kNone && (h.freeList % kPage || h.freeList < kHeaderSize))
            return "bag header has a bad free-page list " + hexText(h.freeList);
        h.keyType = 'C';
        h.keyExpr.clear();
        h.forExpr.clear();
        return {};
    }
    if (h.keyLen < 1 || h.keyLen > kMaxKeyLen) return "tag header has a wrong key length " + std::to_string(h.keyLen);
    const uint8_t mark = in[kTypeMarkPos];
    if (mark == 0 || mark == 'C') {
        h.keyType = 'C';
    } else if (mark == 'N' || mark == 'D' || mark == 'L') {
        h.keyType = char(mark);
    } else {
        return "tag header has an unknown key type mark";
    }
    // The key expression is required, while the FOR text is read only when its option bit is set,
    // so its position and length are otherwise ignored.
    if (!poolText(in + 512, getLE16(in + 508), getLE16(in + 510), h.keyExpr) || h.keyExpr.empty())
        return "tag header has no readable key expression";
    h.forExpr.clear();
    if ((h.options & kOptFor) && !poolText(in + 512, getLE16(in + 504), getLE16(in + 506), h.forExpr))
        return "tag header has no readable FOR expression";
    return {};
}

}  // namespace xb::cdx
