#pragma once
// The FPT memo file: a 512-byte header (next free block and block size, big-endian), then memos of
// an 8-byte block header (type, length, big-endian) and their bytes, each starting on a block.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/fileio.h"

namespace xb {

constexpr uint32_t kMemoHeaderSize = 512;
constexpr uint32_t kMemoTypeText = 1;

// One memo of a record to store: its old block (0: none) and text; block receives where it went.
struct MemoWrite {
    uint32_t oldBlock = 0;
    std::string_view text;
    uint32_t block = 0;
};

class MemoFile {
public:
    // lockFd >= 0: shared use; allocation takes the lock on byte 0 of that descriptor and the header
    // is read again before it is trusted. lockFd < 0: the caller has the file to itself.
    MemoFile(Storage& storage, int lockFd);
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // The bytes of a new, empty memo file: header and the padding up to the first free block.
    static std::string emptyFile(uint32_t blockSize);

    // Reads the header. A damaged header does not throw: reads then raise MemoError and check()
    // reports it, so a damaged table can still be opened and recovered.
    void load();
    bool headerSound() const { return headerProblem_.empty(); }
    uint32_t blockSize() const { return blockSize_; }
    uint32_t nextFree();  // current value (read again in shared use)

    // The memo stored at block; throws MemoError naming the file and the fault.
    std::string read(uint32_t block);
    // Stores text and returns its block (0, the blank pointer, for empty text). The old memo's blocks
    // are reused when the text fits them, otherwise new blocks are taken at the end.
    uint32_t write(uint32_t oldBlock, std::string_view text);
    // The memos of one record, each stored as write() stores it; those that need new blocks get
    // them one after another under one allocation lock, in one write, then one header write.
    void write(std::span<MemoWrite> memos);
    // Back to an empty memo file.
    void reset();

    // Integrity: problems of the header, then of one referenced block ("" when sound).
    std::vector<std::string> checkHeader();
    std::string checkBlock(uint32_t block);
    // Why a writer must not use this file as its header stands ("" when it may): the faults of the
    // header, and a next free block past the end of the file.
    std::string writeProblem();
    // The file reaches past next free: what a write cut short leaves, or a header that lies about
    // where the memos end (which only the memo pointers of the table can tell).
    bool holdsPastNextFree();
    // Sets next free past the file end and past every readable referenced memo, rewriting the header
    // (with the default block size when the stored one is unusable).
    void recover(const std::vector<uint32_t>& referenced);

private:
    struct Extent {
        uint32_t type = 0;
        uint32_t length = 0;
        std::string problem;
    };
    Extent extent(uint32_t block, bool againstNextFree);
    // New blocks for memos[i] of each i in fresh (blocks in all), laid out in that order.
    void allocate(std::span<MemoWrite> memos, const std::vector<std::size_t>& fresh, uint64_t blocks);
    void writeHeader(uint32_t nextFree);
    void putImage(char* at, std::string_view text) const;  // block header and text; the rest stays zero
    uint64_t fileSize(bool refresh);
    void refreshHeader();
    bool readMapped(uint64_t pos, std::string& text);
    bool mapTo(uint64_t end);
    void unmap() noexcept;

    Storage& st_;
    int lockFd_;
    uint32_t blockSize_ = 0;
    uint32_t nextFree_ = 0;
    uint64_t size_ = 0;
    std::string headerProblem_;
    // In shared use the file mapped for reading (MAP_SHARED: other writers' memos show at once), so
    // that a memo costs no system call; guarded against a file shortened meanwhile (mapguard.h).
    const char* map_ = nullptr;
    std::size_t mapLen_ = 0;
    int mapSlot_ = -1;
};

}  // namespace xb
