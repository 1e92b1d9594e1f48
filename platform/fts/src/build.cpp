// Writing a whole index part in one pass over the texts: each gram's entry numbers are appended as
// LEB128 deltas to a chain of chunks as the texts go by, and the chains are laid out (or turned into
// bitmaps) once every text has been seen.
#include "build.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "bytes.h"
#include "fileio.h"
#include "fts/fts.h"
#include "gramindex.h"

namespace fts::detail {
namespace {

constexpr uint32_t kNoGram = 0xFFFFFFFFu;
constexpr uint32_t kNoChunk = 0xFFFFFFFFu;

// Chunks linked by offset: 4 bytes of link, then the data. The arena grows by whole blocks that
// never move, so nothing is copied or cleared as it grows.
class ChunkArena {
public:
    uint32_t newChunk(uint32_t size) {
        if (used_ + 4 + size > kBlock) {  // a chunk never straddles two blocks
            if (blocks_.size() == kMaxBlocks) return kNoChunk;
            blocks_.emplace_back(new unsigned char[kBlock]);
            used_ = 0;
        }
        auto at = static_cast<uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
        used_ += 4 + size;
        put32(this->at(at), kNoChunk);
        return at;
    }
    unsigned char* at(uint32_t off) { return blocks_[off >> kBlockBits].get() + (off & (kBlock - 1)); }
    void link(uint32_t from, uint32_t to) { put32(at(from), to); }
    uint32_t next(uint32_t chunk) { return get32(at(chunk)); }

private:
    static constexpr unsigned kBlockBits = 24;
    static constexpr uint32_t kBlock = 1u << kBlockBits;
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kBlockBits);
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    uint32_t used_ = kBlock;
};

// What every occurrence of a gram needs, kept apart and small so that it stays in the caches.
struct Hot {
    uint32_t last = 0;   // entry last counted
    uint32_t count = 0;  // entries holding the gram
    unsigned char* bitmap = nullptr;  // once its deltas would outgrow a bitmap, it is one
};

// The rest, needed only while a gram's entries are kept as deltas.
struct Gram {
    uint32_t gram = kNoGram;
    uint32_t bytes = 0;  // bytes of deltas appended
    uint32_t first = kNoChunk, chunk = kNoChunk;
    uint32_t pos = 0, end = 0;  // write position in the current chunk's data, and its size
    // The latest deltas wait here, in the cache line just read, and go to the chunks a dozen bytes
    // at a time: far fewer scattered writes.
    uint8_t waiting = 0;
    unsigned char wait[11];
};

// The distinct grams met so far, numbered in the order they came.
class GramTable {
public:
    bool ok() { return index_.reserve(); }
    uint32_t slotOf(uint32_t g) {
        uint32_t& i = index_[g];
        if (i == 0) {
            grams_.emplace_back().gram = g;
            hot_.emplace_back();
            i = static_cast<uint32_t>(grams_.size());
        }
        return i - 1;
    }
    Gram& operator[](uint32_t slot) { return grams_[slot]; }
    Hot& hot(uint32_t slot) { return hot_[slot]; }
    // The lookups of the rarer grams miss the caches; asking for them some grams ahead overlaps
    // the misses: first the index word, later the gram itself.
    void prefetchIndex(uint32_t g) const { index_.prefetch(g); }
    void prefetchHot(uint32_t g) const {
        if (uint32_t i = index_[g]) __builtin_prefetch(&hot_[i - 1]);
    }
    void prefetchGram(uint32_t g) const {
        if (uint32_t i = index_[g]; i && !hot_[i - 1].bitmap) __builtin_prefetch(&grams_[i - 1]);
    }
    // Slots in ascending order of their grams.
    std::vector<uint32_t> sorted() const {
        std::vector<uint32_t> out(grams_.size());
        for (uint32_t i = 0; i < out.size(); ++i) out[i] = i;
        std::sort(out.begin(), out.end(), [this](uint32_t a, uint32_t b) { return grams_[a].gram < grams_[b].gram; });
        return out;
    }

private:
    GramIndex index_;
    std::vector<Gram> grams_;
    std::vector<Hot> hot_;
};

// Moves the waiting deltas to the chunks; false when the arena is full.
bool flush(ChunkArena& arena, Gram& x) {
    for (uint8_t k = 0; k < x.waiting;) {
        if (x.pos == x.end) {
            uint32_t size = x.end ? std::min<uint32_t>(x.end * 2, 4096) : 8;
            uint32_t c = arena.newChunk(size);
            if (c == kNoChunk) return false;
            if (x.chunk == kNoChunk) x.first = c;
            else arena.link(x.chunk, c);
            x.chunk = c;
            x.pos = 0;
            x.end = size;
        }
        uint32_t take = std::min<uint32_t>(x.end - x.pos, x.waiting - k);
        std::memcpy(arena.at(x.chunk) + 4 + x.pos, x.wait + k, take);
        x.pos += take;
        k = static_cast<uint8_t>(k + take);
    }
    x.waiting = 0;
    return true;
}

// Appends one delta; false when the arena is full.
bool append(ChunkArena& arena, Gram& x, uint32_t delta) {
    if (x.waiting + 5u > sizeof x.wait && !flush(arena, x)) return false;
    std::size_t n = putVarint(x.wait + x.waiting, delta);
    x.waiting = static_cast<uint8_t>(x.waiting + n);
    x.bytes += static_cast<uint32_t>(n);
    return true;
}

// Copies a gram's deltas into place, or sets their bits in a bitmap; they have all been flushed.
void layOut(ChunkArena& arena, const Gram& x, bool bitmap, unsigned char* out) {
    uint32_t left = x.bytes, prev = 0, v = 0;
    int shift = 0;
    uint32_t size = 8;
    for (uint32_t c = x.first; c != kNoChunk && left; c = arena.next(c)) {
        uint32_t take = std::min(left, size);
        const unsigned char* data = arena.at(c) + 4;
        if (!bitmap) {
            std::memcpy(out, data, take);
            out += take;
        } else {
            for (uint32_t k = 0; k < take; ++k) {
                v |= uint32_t(data[k] & 0x7F) << shift;
                shift += 7;
                if (data[k] & 0x80) continue;
                prev += v;
                out[(prev - 1) >> 3] |= static_cast<unsigned char>(1u << ((prev - 1) & 7));
                v = 0;
                shift = 0;
            }
        }
        left -= take;
        size = std::min<uint32_t>(size * 2, 4096);
    }
}

}  // namespace

int writeIndex(int fd, const State& s, uint64_t generation, uint32_t flags, const CreateParams& params) {
    const uint32_t n = s.count();
    // Texts in entry order, each followed by a NUL: the added texts already are, when there is
    // nothing else.
    std::string own;
    std::vector<uint64_t> ownOff;
    const std::string* blob = &s.addedBlob();
    const std::vector<uint64_t>* off = &s.addedOffsets();
    if (!s.textsAreOneBlob()) {
        own.reserve(s.textBytes());
        ownOff.reserve(n);
        for (uint32_t e = 1; e <= n; ++e) {
            ownOff.push_back(own.size());
            own.append(s.text(e));
            own.push_back('\0');
        }
        blob = &own;
        off = &ownOff;
    }
    auto textOf = [&](uint32_t e, std::size_t& len) {
        uint64_t start = (*off)[e - 1];
        uint64_t end = e < n ? (*off)[e] : blob->size();
        len = std::size_t(end - start - 1);
        return blob->data() + start;
    };

    GramTable table;
    if (!table.ok()) return kErrIo;
    GramWalker walker;
    ChunkArena arena;
    // The frequent grams become bitmaps early: their bits for one entry sit in one cache line each,
    // which stays hot for the next entries.
    const uint64_t bitmapLen = (uint64_t(n) + 7) / 8;
    std::vector<std::unique_ptr<unsigned char[]>> bitmaps;
    for (uint32_t e = 1; e <= n; ++e) {
        std::size_t len;
        const char* t = textOf(e, len);
        const auto gs = walker.grams(t, len);
        const uint32_t* gp = gs.data;
        const std::size_t count = gs.size;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 16 < count) table.prefetchIndex(gp[i + 16]);
            if (i + 8 < count) table.prefetchHot(gp[i + 8]);
            if (i + 4 < count) table.prefetchGram(gp[i + 4]);
            const uint32_t slot = table.slotOf(gp[i]);
            Hot& h = table.hot(slot);
            if (h.last == e) continue;
            if (!h.bitmap) {
                Gram& x = table[slot];
                if (x.bytes + varintLen(e - h.last) < bitmapLen) {
                    if (!append(arena, x, e - h.last)) return kErrTooLarge;
                    h.last = e;
                    ++h.count;
                    continue;
                }
                if (!flush(arena, x)) return kErrTooLarge;
                bitmaps.emplace_back(new unsigned char[bitmapLen]());
                h.bitmap = bitmaps.back().get();
                layOut(arena, x, true, h.bitmap);
            }
            h.bitmap[(e - 1) >> 3] |= static_cast<unsigned char>(1u << ((e - 1) & 7));
            h.last = e;
            ++h.count;
        }
    }

    // Each list has taken whichever form is smaller: deltas, or one bit per entry.
    const std::vector<uint32_t> grams = table.sorted();  // ascending, as the directory is searched
    std::vector<unsigned char> dir(std::size_t(grams.size()) * kDirSize);
    uint64_t postingsLen = 0;
    for (std::size_t i = 0; i < grams.size(); ++i) {
        const Gram& x = table[grams[i]];
        const Hot& h = table.hot(grams[i]);
        const bool bitmap = h.bitmap != nullptr;
        const uint64_t len = bitmap ? bitmapLen : x.bytes;
        unsigned char* d = dir.data() + i * kDirSize;
        put32(d, x.gram);
        put32(d + 4, h.count);
        put64(d + 8, postingsLen);
        put32(d + 16, static_cast<uint32_t>(len));
        put32(d + 20, bitmap ? kKindBitmap : kKindList);
        postingsLen += len;
    }
    std::vector<unsigned char> postings(postingsLen);
    for (std::size_t i = 0; i < grams.size(); ++i) {
        Gram& x = table[grams[i]];
        const Hot& h = table.hot(grams[i]);
        unsigned char* out = postings.data() + get64(dir.data() + i * kDirSize + 8);
        if (h.bitmap) {
            std::memcpy(out, h.bitmap, bitmapLen);
        } else {
            if (!flush(arena, x)) return kErrTooLarge;
            layOut(arena, x, false, out);
        }
    }

    std::vector<unsigned char> entries(std::size_t(n) * kEntrySize);
    for (uint32_t e = 1; e <= n; ++e) {
        std::size_t len;
        const char* t = textOf(e, len);
        unsigned char* p = entries.data() + std::size_t(e - 1) * kEntrySize;
        put64(p, static_cast<uint64_t>(t - blob->data()));
        put32(p + 8, static_cast<uint32_t>(len));
        put32(p + 12, s.deleted(e) ? kEntryDeleted : 0);
    }

    HeaderInfo h;
    h.generation = generation;
    h.count = n;
    h.grams = static_cast<uint32_t>(grams.size());
    h.flags = flags;
    h.params = params;
    h.entriesOff = kHeaderSize;
    h.dirOff = h.entriesOff + entries.size();
    h.textsOff = h.dirOff + dir.size();
    h.textsLen = blob->size();
    h.postingsOff = h.textsOff + h.textsLen;
    h.postingsLen = postingsLen;
    h.end = h.postingsOff + h.postingsLen;
    h.structCrc = crc32c(dir.data(), dir.size(), crc32c(entries.data(), entries.size()));
    h.dataCrc = crc32c(postings.data(), postings.size(), crc32c(blob->data(), blob->size()));
    unsigned char head[kHeaderSize];
    encodeHeader(h, head);

    if (!writeAll(fd, entries.data(), entries.size(), h.entriesOff) || !writeAll(fd, dir.data(), dir.size(), h.dirOff) ||
        !writeAll(fd, blob->data(), blob->size(), h.textsOff) ||
        !writeAll(fd, postings.data(), postings.size(), h.postingsOff) || !writeAll(fd, head, kHeaderSize, 0))
        return kErrIo;
    if (ftruncate(fd, static_cast<off_t>(h.end)) != 0 || fdatasync(fd) != 0) return kErrIo;
    return 0;
}

}  // namespace fts::detail
