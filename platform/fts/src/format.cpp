/*
 * Encodes and checks the on-disk index layout and gives lookups into a mapped file. The checks
 * come in stages: decodeHeader proves that the sections fit together, validateBase then checks the
 * entry table and the directory, and verifyBaseData reads all texts and postings. Each stage
 * relies on the one before, and Base's lookups rely on the order validateBase establishes.
 * crc32cCombine joins checksums of adjacent pieces without reading the data again.
 */
#include "format.h"

#include <algorithm>
#include <array>

#include "bytes.h"

namespace fts::detail {

void encodeHeader(const HeaderInfo& h, unsigned char out[kHeaderSize]) {
    // Bytes 116 to 123 have no field; clearing them gives the checksum defined input.
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, 8);
    put32(out + 8, kFormatVersion);
    put32(out + 12, kHeaderSize);
    put64(out + 16, h.generation);
    put32(out + 24, h.count);
    put32(out + 28, h.grams);
    put32(out + 32, h.flags);
    put32(out + 36, h.params.bufferSize);
    put32(out + 40, h.params.hashKeySize);
    put32(out + 44, h.params.caseSensitive);
    put32(out + 48, h.params.filter);
    put32(out + 52, h.structCrc);
    put64(out + 56, h.entriesOff);
    put64(out + 64, h.textsOff);
    put64(out + 72, h.textsLen);
    put64(out + 80, h.dirOff);
    put64(out + 88, h.postingsOff);
    put64(out + 96, h.postingsLen);
    put64(out + 104, h.end);
    put32(out + 112, h.dataCrc);
    // Has to come last, since it covers every byte written above.
    put32(out + 124, crc32c(out, 124));
}

bool decodeHeader(const unsigned char in[kHeaderSize], HeaderInfo& h) {
    if (std::memcmp(in, kMagic, 8) != 0) return false;
    // Checked before any field is used. A false from here on may leave h partly filled.
    if (get32(in + 124) != crc32c(in, 124)) return false;
    if (get32(in + 8) != kFormatVersion || get32(in + 12) != kHeaderSize) return false;
    h.generation = get64(in + 16);
    h.count = get32(in + 24);
    h.grams = get32(in + 28);
    h.flags = get32(in + 32);
    h.params = {get32(in + 36), get32(in + 40), get32(in + 44), get32(in + 48)};
    h.structCrc = get32(in + 52);
    h.entriesOff = get64(in + 56);
    h.textsOff = get64(in + 64);
    h.textsLen = get64(in + 72);
    h.dirOff = get64(in + 80);
    h.postingsOff = get64(in + 88);
    h.postingsLen = get64(in + 96);
    h.end = get64(in + 104);
    h.dataCrc = get32(in + 112);
    // The sections follow one another in a fixed order; anything else is not a file we wrote.
    if (h.count > uint32_t(kMaxEntries) || h.grams > kGramSpace || (h.flags & ~kFlagStale)) return false;
    // With 10 entries and 3 grams the table starts at 128, the directory at 128 + 160 = 288 and
    // the texts at 288 + 72 = 360.
    if (h.entriesOff != kHeaderSize) return false;
    if (h.dirOff != h.entriesOff + uint64_t(h.count) * kEntrySize) return false;
    if (h.textsOff != h.dirOff + uint64_t(h.grams) * kDirSize) return false;
    // These limits keep the 64-bit sums below from wrapping around.
    if (h.textsLen > (uint64_t(1) << 48) || h.postingsLen > (uint64_t(1) << 48)) return false;
    if (h.postingsOff != h.textsOff + h.textsLen) return false;
    if (h.end != h.postingsOff + h.postingsLen) return false;
    return true;
}

namespace {
constexpr uint32_t kCrcPoly = 0x82F63B78u;  // CRC-32C, bits reversed

// a * b modulo the polynomial, bits reversed (x^0 is the top bit).
uint32_t multModP(uint32_t a, uint32_t b) {
    // m walks the terms of a from x^0 upward while b is multiplied by x at each step. The loop
    // ends at the last set bit of a, so a must not be zero; the calls here pass powers of x, which
    // never are.
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        // The low bit is the x^31 term; when it is shifted out, the polynomial is folded back in.
        b = (b & 1) ? (b >> 1) ^ kCrcPoly : b >> 1;
    }
    return p;
}
}  // namespace

uint32_t crc32cCombine(uint32_t a, uint32_t b, uint64_t lenB) {
    // a times x^(8 lenB), through the powers x^(2^k).
    static const auto powers = [] {
        std::array<uint32_t, 64> t{};
        uint32_t p = 1u << 30;  // x^1
        for (auto& v : t) {
            v = p;
            // Squaring doubles the exponent, so t[k] holds x^(2^k).
            p = multModP(p, p);
        }
        return t;
    }();
    uint32_t x = 1u << 31;  // x^0
    unsigned k = 3;  // 8 lenB = lenB * 2^3
    // One factor for each set bit of lenB: for 5 bytes, bits 0 and 2 select x^8 and x^32, together
    // x^40 for 40 bits.
    for (uint64_t n = lenB; n; n >>= 1, ++k)
        if (n & 1) x = multModP(powers[k], x);
    // x goes first because multModP needs a non-zero first argument, and the checksum a may be
    // zero. With lenB 0, x is still x^0 and a passes through unchanged.
    return multModP(x, a) ^ b;
}

// Entry numbers start at 1 and are not checked in these accessors; e must lie in 1 to count().
uint64_t Base::textOff(uint32_t e) const { return get64(entry(e)); }
uint32_t Base::textLen(uint32_t e) const { return get32(entry(e) + 8); }
bool Base::deleted(uint32_t e) const { return get32(entry(e) + 12) & kEntryDeleted; }
std::string_view Base::text(uint32_t e) const { return {texts() + textOff(e), textLen(e)}; }

// Binary search for the first key not below g, which depends on the strictly ascending keys
// validateBase insists on.
bool Base::gram(uint32_t g, Gram& out) const {
    const unsigned char* dir = map + h.dirOff;
    uint32_t lo = 0, hi = h.grams;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t v = get32(dir + uint64_t(mid) * kDirSize);
        if (v < g) lo = mid + 1;
        else hi = mid;
    }
    // All keys are smaller than g, or there are none; no record exists at lo to read.
    if (lo == h.grams) return false;
    const unsigned char* d = dir + uint64_t(lo) * kDirSize;
    if (get32(d) != g) return false;
    out.count = get32(d + 4);
    out.data = map + h.postingsOff + get64(d + 8);
    out.len = get32(d + 16);
    out.kind = get32(d + 20);
    return true;
}

uint32_t Base::entryAt(uint64_t pos) const {
    uint32_t lo = 1, hi = h.count + 1;  // first entry whose text starts after pos
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (textOff(mid) <= pos) lo = mid + 1;
        else hi = mid;
    }
    uint32_t e = lo - 1;
    // pos may fall on the NUL after a text or in a gap. With texts of 3 and 2 bytes at offsets 0
    // and 4, position 5 gives entry 2, but position 3 gives 0.
    if (e == 0 || pos >= textOff(e) + textLen(e)) return 0;
    return e;
}

// Needs a header that decodeHeader accepted, and out is fit for use only when 0 is returned. Texts
// and postings are not read, so their contents stay unchecked here.
int validateBase(const unsigned char* map, const HeaderInfo& h, Base& out) {
    out.h = h;
    out.map = map;
    const unsigned char* structs = map + h.entriesOff;
    // The entry table and the directory lie back to back, so one checksum spans both.
    if (crc32c(structs, h.textsOff - h.entriesOff) != h.structCrc) return -1;
    uint64_t next = 0;
    for (uint32_t e = 1; e <= h.count; ++e) {
        const unsigned char* p = out.entry(e);
        uint64_t off = get64(p);
        uint32_t len = get32(p + 8);
        uint32_t flags = get32(p + 12);
        if (off < next || len > kMaxText || (flags & ~kEntryDeleted)) return -1;
        // The extra byte is the NUL: a text of 3 bytes at 0 puts the next at 4 or later. Gaps are
        // accepted, overlaps and descending offsets are not, and entryAt searches by that order.
        next = off + len + 1;
        if (next > h.textsLen) return -1;
    }
    const uint64_t bitmapLen = (uint64_t(h.count) + 7) / 8;
    const unsigned char* dir = map + h.dirOff;
    uint32_t prevGram = 0;
    for (uint32_t i = 0; i < h.grams; ++i) {
        const unsigned char* d = dir + uint64_t(i) * kDirSize;
        uint32_t g = get32(d), count = get32(d + 4), len = get32(d + 16), kind = get32(d + 20);
        uint64_t off = get64(d + 8);
        if (g >= kGramSpace || (i > 0 && g <= prevGram)) return -1;
        prevGram = g;
        if (count == 0 || count > h.count) return -1;
        // Written as a subtraction because off + len could overflow; the first test keeps the
        // difference from going below zero.
        if (off > h.postingsLen || len > h.postingsLen - off) return -1;
        const bool triple = g >= 0x10000;
        if (kind == kKindBitmap && !triple) {
            // The exact length guarantees a bit for each entry number up to count.
            if (len != bitmapLen) return -1;
        } else if (kind == kKindList && !triple) {
            // Each entry is one delta of 1 to 5 bytes, so 10 entries take 10 to 50 bytes.
            if (len < count || uint64_t(len) > uint64_t(count) * 5) return -1;
        } else if (kind == kKindPlaces && triple) {
            // An entry has at least a first place and a delta, one byte or more each. There is no
            // upper limit, as a gram can occur many times in a text.
            if (uint64_t(len) < uint64_t(count) * 2) return -1;
        } else {
            return -1;
        }
    }
    return 0;
}

// Call only on a Base that passed validateBase: offsets and lengths are used here without another
// check.
bool verifyBaseData(const Base& b) {
    const HeaderInfo& h = b.h;
    if (crc32c(b.map + h.textsOff, h.end - h.textsOff) != h.dataCrc) return false;
    for (uint32_t e = 1; e <= h.count; ++e)
        if (b.map[h.textsOff + b.textOff(e) + b.textLen(e)] != 0) return false;
    const unsigned char* dir = b.map + h.dirOff;
    for (uint32_t i = 0; i < h.grams; ++i) {
        const unsigned char* d = dir + uint64_t(i) * kDirSize;
        uint32_t count = get32(d + 4), len = get32(d + 16), kind = get32(d + 20);
        const unsigned char* data = b.map + h.postingsOff + get64(d + 8);
        uint32_t seen = 0;
        if (kind == kKindList) {
            ListReader r(data, len, h.count);
            for (uint32_t e; r.next(e);) ++seen;
            // The reader ends a damaged list just as it ends a finished one, so the failure has to
            // be asked for after the loop.
            if (r.failed()) return false;
        } else if (kind == kKindPlaces) {
            PlaceReader r(data, len, h.count);
            for (uint32_t e; r.nextEntry(e); ++seen) {
                const uint32_t textLen = b.textLen(e);
                // A triple needs three bytes from its place on: in a text of 5 bytes the last
                // valid place is 2.
                for (uint32_t pos; r.place(pos);)
                    if (uint64_t(pos) + 3 > textLen) return false;
            }
            if (r.failed()) return false;
        } else {
            for (uint32_t k = 0; k < len; ++k) seen += static_cast<uint32_t>(__builtin_popcount(data[k]));
            // For 10 entries the bitmap has 2 bytes and 6 spare bits; entries 9 and 10 use the low
            // two bits of the last byte, and shifting it right by 2 must leave zero.
            unsigned spare = len * 8 - h.count;  // bits past the last entry stay clear
            if (spare && (data[len - 1] >> (8 - spare))) return false;
        }
        // Catches a list that decodes without error but holds more or fewer entries than its
        // directory record says.
        if (seen != count) return false;
    }
    return true;
}

}  // namespace fts::detail
