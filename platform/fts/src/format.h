#pragma once
// Layout of the index file.
//
//   header (128 bytes) | entry table | gram directory | texts | postings | change log ...
//
// Header fields (little-endian) at their offsets:
//   0 magic "KVFTIDX\x1a"     8 format version          12 header size (128)
//  16 generation (u64)        24 entry count            28 gram count
//  32 flags (bit 0: stale)    36 buffer size, hash key size, case flag, filter (4 x u32, as created)
//  52 CRC-32C of entry table + gram directory
//  56 entry table offset      64 texts offset           72 texts length
//  80 directory offset        88 postings offset        96 postings length
// 104 end of the index part (where the change log starts)
// 112 CRC-32C of texts + postings                       124 CRC-32C of bytes 0..123
//
// Entry (16 bytes): text offset in texts (u64), text length (u32), flags (u32, bit 0: deleted).
// Every text is followed by one NUL, so a scan of the texts never runs from one entry into the next.
// Directory record (24 bytes), ascending by key: key (u32), number of entries (u32), offset in
// postings (u64), length (u32), kind (u32). Keys are the runs of one, two and three gram bytes,
// big-endian in the key (a single byte is below 0x100, a pair below 0x10000, a triple above both).
// Kinds: 0 = ascending entry numbers as LEB128 deltas, 1 = bitmap of (count + 7) / 8 bytes, bit e-1
// for entry e (both for singles and pairs: a word of one or two bytes is answered by its list);
// 2 = for triples, the places (byte offsets in the text) in ascending entries, as LEB128 tokens: an
// entry's first place p as 2p + 1 followed by the entry's delta, each further place as twice its
// distance from the one before (a longer word is answered by lining up the triples that cover it).
//
// Change log record: magic "KVFL" (u32), type (u8), 3 zero bytes, entry (u32), payload length (u32),
// payload, CRC-32C of everything before it (u32). Types: add (entry = the new number, payload = text),
// replace (payload = text), delete, undelete, stale. Texts are stored upper-cased.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fts::detail {

constexpr char kMagic[8] = {'K', 'V', 'F', 'T', 'I', 'D', 'X', '\x1a'};
// Version 1 files (triples without places) are refused as files of another kind: a rebuild replaces them.
constexpr uint32_t kFormatVersion = 2;
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kDirSize = 24;
constexpr uint32_t kFlagStale = 1;
constexpr uint32_t kEntryDeleted = 1;
constexpr uint32_t kKindList = 0;
constexpr uint32_t kKindBitmap = 1;
constexpr uint32_t kKindPlaces = 2;

constexpr uint32_t kLogMagic = 0x4C46564B;  // "KVFL"
constexpr uint32_t kLogHeader = 16;
constexpr uint32_t kLogTrailer = 4;
constexpr uint32_t kMaxText = 16u << 20;
constexpr int32_t kMaxEntries = 0x7FFFFFFF;

enum LogType : uint8_t { kLogAdd = 1, kLogReplace = 2, kLogDelete = 3, kLogUndelete = 4, kLogStale = 5 };

struct CreateParams {
    uint32_t bufferSize = 0, hashKeySize = 0, caseSensitive = 0, filter = 0;
};

struct HeaderInfo {
    uint64_t generation = 0;
    uint32_t count = 0, grams = 0, flags = 0;
    CreateParams params;
    uint32_t structCrc = 0, dataCrc = 0;
    uint64_t entriesOff = 0, textsOff = 0, textsLen = 0, dirOff = 0, postingsOff = 0, postingsLen = 0, end = 0;
};

void encodeHeader(const HeaderInfo& h, unsigned char out[kHeaderSize]);
// False when the bytes are not a header of ours or its fields do not fit together.
bool decodeHeader(const unsigned char in[kHeaderSize], HeaderInfo& h);

// A validated view of the index part of a mapped file. Reads stay inside the mapping whatever the
// bytes hold; the checks at open cover the header, the entry table and the directory.
struct Base {
    HeaderInfo h;
    const unsigned char* map = nullptr;  // the whole index part, h.end bytes

    uint32_t count() const { return h.count; }
    const unsigned char* entry(uint32_t e) const { return map + h.entriesOff + uint64_t(e - 1) * kEntrySize; }
    uint64_t textOff(uint32_t e) const;
    uint32_t textLen(uint32_t e) const;
    std::string_view text(uint32_t e) const;
    bool deleted(uint32_t e) const;
    const char* texts() const { return reinterpret_cast<const char*>(map + h.textsOff); }

    struct Gram {
        uint32_t count, len, kind;
        const unsigned char* data;
    };
    // False when no entry holds the gram.
    bool gram(uint32_t g, Gram& out) const;
    // The entry holding texts byte at offset pos (0 when none).
    uint32_t entryAt(uint64_t pos) const;
};

// Checks the index part of a file of fileSize bytes mapped at map (mapLen = h.end): 0 or kErrBadFile.
int validateBase(const unsigned char* map, const HeaderInfo& h, Base& out);
// The thorough check: the data checksum and every posting list decoded.
bool verifyBaseData(const Base& b);

// Reads a posting list of ascending entry numbers; stops at the first value that breaks the order or
// the range (only a damaged file has one), and then reports failed().
class ListReader {
public:
    ListReader(const unsigned char* p, uint32_t len, uint32_t maxEntry) : p_(p), end_(p + len), max_(maxEntry) {}
    bool next(uint32_t& entry) {
        if (p_ >= end_) return false;
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (p_ >= end_ || shift > 28) return fail();
            unsigned char c = *p_++;
            v |= uint64_t(c & 0x7F) << shift;
            if (!(c & 0x80)) break;
        }
        if (v == 0 || prev_ + v > max_) return fail();
        prev_ += v;
        entry = static_cast<uint32_t>(prev_);
        return true;
    }
    bool failed() const { return failed_; }

private:
    bool fail() {
        failed_ = true;
        p_ = end_;
        return false;
    }
    const unsigned char* p_;
    const unsigned char* end_;
    uint64_t prev_ = 0;
    uint64_t max_;
    bool failed_ = false;
};

// Reads a list of kind 2 one entry at a time; stops, and reports failed(), as ListReader does.
class PlaceReader {
public:
    PlaceReader(const unsigned char* p, uint32_t len, uint32_t maxEntry) : p_(p), end_(p + len), max_(maxEntry) {}
    // The next entry; place() then gives its places in order (any left unread are passed over).
    __attribute__((always_inline)) bool nextEntry(uint32_t& entry) {
        // The places left unread are passed over token by token: each ends at a byte below 0x80,
        // and the next entry's token is the first whose lowest bit is set.
        first_ = false;
        while (!pending_ && p_ < end_ && !(*p_ & 1)) {
            while (p_ < end_ && (*p_ & 0x80)) ++p_;
            if (p_ < end_) ++p_;
        }
        uint32_t t, d;
        if (pending_) {
            t = token_;
            pending_ = false;
        } else {
            if (p_ >= end_ || failed_) return false;
            if (!varint(t)) return fail();
        }
        if (!(t & 1) || !varint(d) || d == 0 || prev_ + d > max_ || (t >> 1) >= kMaxText) return fail();
        prev_ += d;
        entry = static_cast<uint32_t>(prev_);
        place_ = t >> 1;
        first_ = true;
        return true;
    }
    __attribute__((always_inline)) bool place(uint32_t& pos) {
        if (first_) {
            first_ = false;
            pos = place_;
            return true;
        }
        if (pending_ || p_ >= end_ || failed_) return false;
        uint32_t t;
        if (!varint(t)) return fail();
        if (t & 1) {  // the next entry begins
            token_ = t;
            pending_ = true;
            return false;
        }
        place_ += t >> 1;
        if ((t >> 1) == 0 || place_ >= kMaxText) return fail();
        pos = place_;
        return true;
    }
    bool failed() const { return failed_; }

private:
    __attribute__((always_inline)) bool varint(uint32_t& out) {
        if (p_ < end_ && !(*p_ & 0x80)) [[likely]] {
            out = *p_++;
            return true;
        }
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            if (p_ >= end_ || shift > 28) return false;
            unsigned char c = *p_++;
            v |= uint64_t(c & 0x7F) << shift;
            if (!(c & 0x80)) break;
        }
        if (v > 0xFFFFFFFFu) return false;
        out = static_cast<uint32_t>(v);
        return true;
    }
    bool fail() {
        failed_ = true;
        pending_ = first_ = false;
        p_ = end_;
        return false;
    }
    const unsigned char* p_;
    const unsigned char* end_;
    uint64_t prev_ = 0;
    uint64_t max_;
    uint32_t place_ = 0, token_ = 0;
    bool first_ = false, pending_ = false, failed_ = false;
};

// CRC-32C of a followed by b, from the CRC-32C of each and the length of b.
uint32_t crc32cCombine(uint32_t a, uint32_t b, uint64_t lenB);

inline bool bitSet(const unsigned char* bitmap, uint32_t e) { return (bitmap[(e - 1) >> 3] >> ((e - 1) & 7)) & 1; }

inline std::size_t putVarint(unsigned char* p, uint32_t v) {
    std::size_t n = 0;
    while (v >= 0x80) {
        p[n++] = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    p[n++] = static_cast<unsigned char>(v);
    return n;
}
inline uint32_t varintLen(uint32_t v) {
    return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}

}  // namespace fts::detail
