#include "xbase/memo.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "mapguard.h"

#include "xbase/error.h"
#include "xbase/settings.h"

namespace xb {

namespace {

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void putBe32(char* p, uint32_t v) {
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}
// A block header that can start a memo: type text, picture or object. All zeros is no memo but a
// block whose bytes were lost (a zero-length text has type 1).
bool memoHeader(uint32_t type, uint32_t length) { return type <= 2 && (type != 0 || length != 0); }

uint32_t blocksFor(uint64_t bytes, uint32_t bs) { return static_cast<uint32_t>((bytes + bs - 1) / bs); }

// The engine's internal allocation lock waits this long for another process.
constexpr int kAllocationWaitMs = 5000;

struct MemoLock {
    int fd;
    explicit MemoLock(int f) : fd(f) {}
    ~MemoLock() {
        if (fd >= 0) ofdUnlock(fd, kMemoLockOffset, 1);
    }
};

}  // namespace

MemoFile::MemoFile(Storage& storage, int lockFd) : st_(storage), lockFd_(lockFd) {}

MemoFile::~MemoFile() { unmap(); }

void MemoFile::unmap() noexcept {
    if (!map_) return;
    detail::unguardMapping(std::exchange(mapSlot_, -1));
    ::munmap(const_cast<char*>(std::exchange(map_, nullptr)), std::exchange(mapLen_, 0));
}

// Maps the whole file when the mapping does not reach end; false when the file does not either.
bool MemoFile::mapTo(uint64_t end) {
    if (end <= mapLen_) return true;
    struct stat st {};
    if (::fstat(lockFd_, &st) != 0 || uint64_t(st.st_size) < end) return false;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, lockFd_, 0);
    if (m == MAP_FAILED) return false;
    const int slot = detail::guardMapping(m, size);
    if (slot < 0) {
        ::munmap(m, size);
        return false;
    }
    unmap();
    map_ = static_cast<const char*>(m);
    mapLen_ = size;
    mapSlot_ = slot;
    return true;
}

// The memo at pos read in the mapping; false for whatever the checks of read() must look at.
bool MemoFile::readMapped(uint64_t pos, std::string& text) {
    if (!mapTo(pos + 8)) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(map_ + pos);
    const uint32_t type = be32(h), length = be32(h + 4);
    if (!memoHeader(type, length)) return false;
    const uint64_t end = pos + 8 + uint64_t(length);
    if (!mapTo(end)) return false;
    text.assign(map_ + pos + 8, length);
    if (detail::mappingCuts(mapSlot_) != 0) {
        // A page past the end of a file shortened meanwhile read as zeros.
        unmap();
        return false;
    }
    // The last page of a shortened file reads zeros past its end without a fault.
    return length == 0 || text.back() != '\0' || fileSize(true) >= end;
}

std::string MemoFile::emptyFile(uint32_t blockSize) {
    uint32_t first = blocksFor(kMemoHeaderSize, blockSize);
    std::string f(std::max<uint64_t>(uint64_t(first) * blockSize, kMemoHeaderSize), '\0');
    putBe32(&f[0], first);
    f[6] = static_cast<char>((blockSize >> 8) & 0xFF);
    f[7] = static_cast<char>(blockSize & 0xFF);
    return f;
}

void MemoFile::refreshHeader() {
    headerProblem_.clear();
    unsigned char h[8] = {};
    // Header before size: a writer adds blocks before it moves next free past them.
    std::size_t got = st_.read(0, h, 8);
    size_ = st_.size();
    if (size_ < kMemoHeaderSize || got < 8) {
        headerProblem_ = "the file is shorter than a memo header (" + std::to_string(size_) + " bytes)";
        blockSize_ = 0;
        nextFree_ = 0;
        return;
    }
    nextFree_ = be32(h);
    uint32_t bs = be32(h + 4);  // bytes 4-5 are zero in FoxPro files; some writers use all four
    if (bs == 0 || bs > 65535) {
        headerProblem_ = "block size " + std::to_string(bs) + " is unusable";
        blockSize_ = 0;
        return;
    }
    blockSize_ = bs;
    if (uint64_t(nextFree_) * bs < kMemoHeaderSize)
        headerProblem_ = "next free block " + std::to_string(nextFree_) + " lies inside the header";
}

void MemoFile::load() { refreshHeader(); }

uint32_t MemoFile::nextFree() {
    if (lockFd_ >= 0) refreshHeader();
    return nextFree_;
}

uint64_t MemoFile::fileSize(bool refresh) {
    if (refresh) size_ = st_.size();
    return size_;
}

MemoFile::Extent MemoFile::extent(uint32_t block, bool againstNextFree) {
    Extent e;
    // Only a problem needs the text; a sound read builds no string.
    auto b = [block] { return "block " + std::to_string(block); };
    uint64_t pos = uint64_t(block) * blockSize_;
    if (pos < kMemoHeaderSize) {
        e.problem = b() + " lies inside the memo header";
        return e;
    }
    if (againstNextFree && block >= nextFree_) {
        if (lockFd_ >= 0) refreshHeader();
        if (block >= nextFree_) {
            e.problem = b() + " is not below the next free block " + std::to_string(nextFree_);
            return e;
        }
    }
    unsigned char h[8];
    if (pos + 8 > fileSize(false)) fileSize(true);
    if (pos + 8 > size_ || st_.read(pos, h, 8) < 8) {
        e.problem = b() + " lies past the end of the memo file";
        return e;
    }
    e.type = be32(h);
    e.length = be32(h + 4);
    if (e.type > 2) {
        e.problem = b() + " holds no memo (type " + std::to_string(e.type) + ")";
        return e;
    }
    if (!memoHeader(e.type, e.length)) {
        e.problem = b() + " holds no memo (its block header is zeroed)";
        return e;
    }
    uint64_t end = pos + 8 + e.length;
    if (end > size_ && end > fileSize(true)) {
        e.problem = "the memo at " + b() + " (" + std::to_string(e.length) + " bytes) runs past the end of the file";
        return e;
    }
    return e;
}

std::string MemoFile::read(uint32_t block) {
    const std::string& name = st_.name();
    if (!headerProblem_.empty()) throw MemoError(fileNameOf(name) + ": " + headerProblem_);
    // Most memos are short: block header and text in one read. Whatever this cannot vouch for
    // goes through the full checks below.
    const uint64_t pos = uint64_t(block) * blockSize_;
    if (pos >= kMemoHeaderSize && block < nextFree_) {
        std::string text;
        if (lockFd_ >= 0 && readMapped(pos, text)) return text;
        char buf[4096];
        std::size_t got = st_.read(pos, buf, sizeof buf);
        if (got >= 8) {
            uint32_t type = be32(reinterpret_cast<const unsigned char*>(buf));
            uint32_t length = be32(reinterpret_cast<const unsigned char*>(buf) + 4);
            if (memoHeader(type, length) && 8 + uint64_t(length) <= got) return std::string(buf + 8, length);
        }
    }
    Extent e = extent(block, true);
    if (!e.problem.empty()) throw MemoError(fileNameOf(name) + ": " + e.problem);
    std::string text(e.length, '\0');
    if (st_.read(uint64_t(block) * blockSize_ + 8, text.data(), e.length) < e.length)
        throw MemoError(fileNameOf(name) + ": the memo at block " + std::to_string(block) + " could not be read whole");
    return text;
}

void MemoFile::putImage(char* at, std::string_view text) const {
    putBe32(at, kMemoTypeText);
    putBe32(at + 4, static_cast<uint32_t>(text.size()));
    std::memcpy(at + 8, text.data(), text.size());
}

void MemoFile::writeHeader(uint32_t nextFree) {
    char b[4];
    putBe32(b, nextFree);
    st_.write(0, b, 4);
}

void MemoFile::allocate(std::span<MemoWrite> memos, const std::vector<std::size_t>& fresh, uint64_t blocks) {
    const std::string& name = st_.name();
    if (lockFd_ >= 0 && !ofdLockWait(lockFd_, kMemoLockOffset, 1, kAllocationWaitMs))
        throw Error(fileNameOf(name) + ": the memo file stays locked by another process");
    MemoLock unlock(lockFd_);
    // Under the lock: another writer may have taken blocks since (the size comes with the header).
    if (lockFd_ >= 0) refreshHeader();
    if (!headerProblem_.empty()) throw MemoError(fileNameOf(name) + ": " + headerProblem_);
    const uint32_t at = nextFree_;
    if (uint64_t(at) + blocks > 0xFFFFFFFFull) throw Error(fileNameOf(name) + ": the memo file is full");
    if (uint64_t(at) * blockSize_ > fileSize(lockFd_ < 0) + blockSize_)
        throw MemoError(fileNameOf(name) + ": next free block " + std::to_string(at) +
                        " lies past the end of the file; the memo file needs recovery");
    // Blocks first, then the header that covers them: a crash in between leaves unused bytes only.
    std::string img(blocks * blockSize_, '\0');
    uint32_t b = at;
    for (std::size_t i : fresh) {
        putImage(&img[uint64_t(b - at) * blockSize_], memos[i].text);
        memos[i].block = b;
        b += blocksFor(8 + memos[i].text.size(), blockSize_);
    }
    st_.write(uint64_t(at) * blockSize_, img.data(), img.size());
    writeHeader(b);
    nextFree_ = b;
    size_ = std::max<uint64_t>(size_, uint64_t(nextFree_) * blockSize_);
}

uint32_t MemoFile::write(uint32_t oldBlock, std::string_view text) {
    MemoWrite w{oldBlock, text};
    write(std::span<MemoWrite>(&w, 1));
    return w.block;
}

void MemoFile::write(std::span<MemoWrite> memos) {
    const std::string& name = st_.name();
    if (!headerProblem_.empty()) throw MemoError(fileNameOf(name) + ": " + headerProblem_);
    std::vector<std::size_t> fresh;
    uint64_t blocks = 0;
    for (std::size_t i = 0; i < memos.size(); ++i) {
        MemoWrite& m = memos[i];
        m.block = 0;
        if (m.text.empty()) continue;
        if (m.text.size() > 0xFFFFFFFFull - 8 - blockSize_) throw Error(fileNameOf(name) + ": memo too long");
        const uint32_t need = blocksFor(8 + m.text.size(), blockSize_);
        if (m.oldBlock != 0) {
            Extent e = extent(m.oldBlock, true);
            if (e.problem.empty() && need <= blocksFor(8 + uint64_t(e.length), blockSize_)) {
                // One write, so a crash leaves either the old or the new memo.
                std::string img(uint64_t(need) * blockSize_, '\0');
                putImage(img.data(), m.text);
                st_.write(uint64_t(m.oldBlock) * blockSize_, img.data(), img.size());
                m.block = m.oldBlock;
                continue;
            }
        }
        fresh.push_back(i);
        blocks += need;
    }
    if (!fresh.empty()) allocate(memos, fresh, blocks);
}

void MemoFile::reset() {
    uint32_t bs = blockSize_ ? blockSize_ : settings().memoBlockSize;
    std::string img = emptyFile(bs);
    st_.write(0, img.data(), img.size());
    st_.truncate(img.size());
    refreshHeader();
}

std::vector<std::string> MemoFile::checkHeader() {
    refreshHeader();
    std::vector<std::string> out;
    if (!headerProblem_.empty()) out.push_back(headerProblem_);
    if (blockSize_ && uint64_t(nextFree_) * blockSize_ > size_ + blockSize_)
        out.push_back("next free block " + std::to_string(nextFree_) + " lies past the end of the file (" +
                      std::to_string(size_) + " bytes)");
    return out;
}

std::string MemoFile::writeProblem() {
    refreshHeader();
    if (!headerProblem_.empty()) return headerProblem_;
    if (uint64_t(nextFree_) * blockSize_ > size_ + blockSize_)
        return "next free block " + std::to_string(nextFree_) + " lies past the end of the file (" +
               std::to_string(size_) + " bytes)";
    return {};
}

bool MemoFile::holdsPastNextFree() {
    if (blockSize_ == 0) return false;
    return fileSize(true) > uint64_t(nextFree_) * blockSize_;
}

std::string MemoFile::checkBlock(uint32_t block) {
    if (blockSize_ == 0) return headerProblem_;
    Extent e = extent(block, true);
    if (!e.problem.empty()) return e.problem;
    // A memo reaching past next free would be overwritten by the next allocation.
    uint64_t end = uint64_t(block) + blocksFor(8 + uint64_t(e.length), blockSize_);
    if (end > nextFree_ && lockFd_ >= 0) refreshHeader();
    if (end > nextFree_)
        return "the memo at block " + std::to_string(block) + " ends past the next free block " +
               std::to_string(nextFree_);
    return {};
}

void MemoFile::recover(const std::vector<uint32_t>& referenced) {
    refreshHeader();
    bool bsOk = blockSize_ != 0;
    uint32_t bs = bsOk ? blockSize_ : settings().memoBlockSize;
    uint64_t size = st_.size();
    if (size < kMemoHeaderSize) {
        std::string pad(kMemoHeaderSize - size, '\0');
        st_.write(size, pad.data(), pad.size());
        size = kMemoHeaderSize;
    }
    blockSize_ = bs;
    // A stored next free block past the end of the file is not kept: nothing lies there.
    bool nfSane = bsOk && uint64_t(nextFree_) * bs <= size + bs;
    uint64_t nf = std::max<uint64_t>(nfSane ? nextFree_ : 0, blocksFor(size, bs));
    nf = std::max<uint64_t>(nf, blocksFor(kMemoHeaderSize, bs));
    for (uint32_t p : referenced) {
        uint64_t pos = uint64_t(p) * bs;
        unsigned char h[8];
        if (p == 0 || pos < kMemoHeaderSize || pos + 8 > size || st_.read(pos, h, 8) < 8) continue;
        uint32_t type = be32(h), len = be32(h + 4);
        if (type > 2 || pos + 8 + len > size) continue;
        nf = std::max<uint64_t>(nf, uint64_t(p) + blocksFor(8 + uint64_t(len), bs));
    }
    if (nf > 0xFFFFFFFFull) nf = 0xFFFFFFFFull;
    char h[8] = {};
    putBe32(h, static_cast<uint32_t>(nf));
    h[6] = static_cast<char>((bs >> 8) & 0xFF);
    h[7] = static_cast<char>(bs & 0xFF);
    st_.write(0, h, 8);
    refreshHeader();
}

}  // namespace xb
