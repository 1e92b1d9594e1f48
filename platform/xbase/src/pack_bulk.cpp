#include "pack_bulk.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "xbase/dbf.h"
#include "xbase/memo.h"

namespace xb::detail {

namespace {

uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}
void putBe32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}
uint32_t le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}
uint64_t blocksFor(uint64_t bytes, uint32_t bs) { return (bytes + bs - 1) / bs; }

constexpr std::size_t kReadWindow = 1 << 20;
// A read far from the last one (memos out of record order) takes no more than this.
constexpr std::size_t kScatteredRead = 4096;

// Reads a file through one window: records and memos in record order are read a megabyte at a time.
// A reader that drops behind lets the system reuse the cache pages it has read past, as the copy
// fills new ones: the pack's source is synced and goes once the copy replaces it.
class Reader {
public:
    explicit Reader(const File& f, bool dropBehind = false) : f_(f), size_(f.size()), drop_(dropBehind) {}
    uint64_t size() const { return size_; }
    // The n bytes at off, or nullptr when the file ends before them. Valid until the next call.
    const char* at(uint64_t off, std::size_t n) {
        if (off + n > size_) return nullptr;
        if (off >= pos_ && off + n <= pos_ + len_) return buf_.data() + (off - pos_);
        const bool onwards = off >= pos_ && off <= pos_ + len_ + kReadWindow;
        if (drop_ && onwards) dropBefore(std::min(off, pos_ + len_));
        const std::size_t want = static_cast<std::size_t>(
            std::min<uint64_t>(std::max(n, onwards ? kReadWindow : kScatteredRead), size_ - off));
        if (buf_.size() < want) buf_.resize(want);
        len_ = f_.readSome(off, buf_.data(), want);
        pos_ = off;
        return len_ >= n ? buf_.data() : nullptr;
    }

private:
    void dropBefore(uint64_t end) {
        constexpr uint64_t kStep = 4 * kReadWindow;  // a few calls per table, not one per window
        end &= ~uint64_t(4095);
        if (end < dropped_ + kStep) return;
#ifdef POSIX_FADV_DONTNEED
        ::posix_fadvise(f_.fd(), static_cast<off_t>(dropped_), static_cast<off_t>(end - dropped_), POSIX_FADV_DONTNEED);
#endif
        dropped_ = end;
    }

    const File& f_;
    uint64_t size_;
    bool drop_;
    std::vector<char> buf_;
    uint64_t pos_ = 0;
    std::size_t len_ = 0;
    uint64_t dropped_ = 0;
};

// Appends to a file in writes of about chunk bytes.
class Sink {
public:
    Sink(File& f, uint64_t start, std::size_t chunk) : f_(f), pos_(start), chunk_(std::max<std::size_t>(chunk, 512)) {
        buf_.reserve(chunk_);
    }
    uint64_t end() const { return pos_ + buf_.size(); }
    // n more bytes, zeroed, to be filled before the next call.
    char* grow(std::size_t n) {
        if (!buf_.empty() && buf_.size() + n > chunk_) flush();
        const std::size_t at = buf_.size();
        buf_.resize(at + n);
        return buf_.data() + at;
    }
    void flush() {
        if (buf_.empty()) return;
        f_.write(pos_, buf_.data(), buf_.size());
        pos_ += buf_.size();
        buf_.clear();
#ifdef SYNC_FILE_RANGE_WRITE
        // The disk starts on what is written a few megabytes at a time, so the sync before the
        // switch waits for less; each start costs a request to the disk, hence not for every write.
        if (pos_ - started_ >= kStartEvery) {
            ::sync_file_range(f_.fd(), static_cast<off_t>(started_), static_cast<off_t>(pos_ - started_),
                              SYNC_FILE_RANGE_WRITE);
            started_ = pos_;
        }
#endif
    }

private:
    static constexpr uint64_t kStartEvery = 4 << 20;
    File& f_;
    uint64_t pos_;
    uint64_t started_ = 0;
    std::size_t chunk_;
    std::vector<char> buf_;
};

// A memo as the memo file's reader accepts it: its type and length, or nullopt.
struct Memo {
    uint32_t type, length;
};
std::optional<Memo> memoAt(Reader& m, const PackSource& s, uint32_t block) {
    const uint64_t pos = uint64_t(block) * s.blockSize;
    if (pos < kMemoHeaderSize || block >= s.nextFree) return std::nullopt;
    const char* h = m.at(pos, 8);
    if (!h) return std::nullopt;
    const Memo memo{be32(h), be32(h + 4)};
    if (memo.type > 2 || (memo.type == 0 && memo.length == 0)) return std::nullopt;
    if (pos + 8 + memo.length > m.size()) return std::nullopt;
    return memo;
}

}  // namespace

bool packRemovesNothing(const PackSource& s) {
    if (!s.memoFields.empty() && !s.fpt) return false;
    Reader d(s.dbf);
    const uint64_t end = s.headerLength + uint64_t(s.count) * s.recordLength;
    if (d.size() != end + 1) return false;
    const char* mark = d.at(end, 1);
    if (!mark || *mark != kEofMark) return false;
    const char* head = d.at(0, kDbfCountOffset + 4);
    if (!head || le32(head + kDbfCountOffset) != s.count) return false;
    std::optional<Reader> m;
    if (s.fpt) m.emplace(*s.fpt);
    std::vector<std::pair<uint32_t, uint64_t>> used;  // first block, blocks
    for (uint32_t r = 1; r <= s.count; ++r) {
        const char* p = d.at(s.headerLength + uint64_t(r - 1) * s.recordLength, s.recordLength);
        if (!p || p[0] == '*') return false;
        for (const auto& [off, width] : s.memoFields) {
            const std::optional<uint32_t> block = decodeMemoPointer({p + off, width});
            if (!block) return false;
            if (*block == 0) continue;
            const std::optional<Memo> memo = memoAt(*m, s, *block);
            // An empty memo loses its block in a pack.
            if (!memo || memo->length == 0) return false;
            used.emplace_back(*block, blocksFor(8 + uint64_t(memo->length), s.blockSize));
        }
    }
    if (!s.fpt) return true;
    std::sort(used.begin(), used.end());
    uint64_t next = blocksFor(kMemoHeaderSize, s.blockSize);
    for (const auto& [first, blocks] : used) {
        if (first != next) return false;  // a gap of blocks nobody reads, or two records sharing one
        next = first + blocks;
    }
    return next == s.nextFree && m->size() == next * s.blockSize;
}

std::optional<uint32_t> packInBulk(const PackSource& s, File& newDbf, File& newMemo, std::size_t chunk) {
    if (!s.memoFields.empty() && !s.fpt) return std::nullopt;
    Reader d(s.dbf, true);
    std::optional<Reader> m;
    std::string memoHead;
    if (s.fpt) {
        m.emplace(*s.fpt, true);
        memoHead = MemoFile::emptyFile(s.blockSize);
    }
    Sink records(newDbf, s.headerLength, chunk);
    Sink memos(newMemo, memoHead.size(), chunk);
    uint32_t kept = 0;
    for (uint32_t r = 1; r <= s.count; ++r) {
        const char* p = d.at(s.headerLength + uint64_t(r - 1) * s.recordLength, s.recordLength);
        if (!p) return std::nullopt;
        if (p[0] == '*') continue;
        char* img = records.grow(s.recordLength);
        std::memcpy(img, p, s.recordLength);
        for (const auto& [off, width] : s.memoFields) {
            const std::optional<uint32_t> block = decodeMemoPointer({img + off, width});
            if (!block) return std::nullopt;
            uint32_t moved = 0;
            if (*block != 0) {
                const std::optional<Memo> memo = memoAt(*m, s, *block);
                if (!memo) return std::nullopt;
                if (memo->length != 0) {
                    const uint64_t blocks = blocksFor(8 + uint64_t(memo->length), s.blockSize);
                    const uint64_t at = memos.end() / s.blockSize;
                    if (at + blocks > 0xFFFFFFFFull) return std::nullopt;
                    const char* text = m->at(uint64_t(*block) * s.blockSize + 8, memo->length);
                    if (!text) return std::nullopt;
                    char* out = memos.grow(static_cast<std::size_t>(blocks * s.blockSize));
                    putBe32(out, kMemoTypeText);
                    putBe32(out + 4, memo->length);
                    std::memcpy(out + 8, text, memo->length);
                    moved = static_cast<uint32_t>(at);
                }
            }
            encodeMemoPointer(img + off, moved);
        }
        ++kept;
    }
    *records.grow(1) = kEofMark;
    records.flush();
    memos.flush();
    std::string header(s.headerLength, '\0');
    if (s.dbf.readSome(0, header.data(), header.size()) < header.size()) return std::nullopt;
    headerDate(header.data() + kDbfDateOffset);
    for (int i = 0; i < 4; ++i) header[kDbfCountOffset + i] = static_cast<char>((kept >> (8 * i)) & 0xFF);
    newDbf.write(0, header.data(), header.size());
    if (s.fpt) {
        putBe32(memoHead.data(), static_cast<uint32_t>(memos.end() / s.blockSize));
        newMemo.write(0, memoHead.data(), memoHead.size());
    }
    return kept;
}

}  // namespace xb::detail
