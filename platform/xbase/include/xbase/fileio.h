#pragma once
// The file layer under the table engine: one case-insensitive name resolver, byte-range locks that
// conflict between handles of one process as well as between processes (OFD locks), whole-file open
// modes (flock), an in-process registry of open files, and byte storage with a write-back cache for
// handles that have a file to themselves.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xb {

// ---- names -------------------------------------------------------------------------------------

// Resolves a path component by component: a component that exists exactly as written wins, else the
// first directory entry equal to it ignoring ASCII case. Components that match nothing are kept as
// written, so the result also names where a new file goes.
std::string resolvePath(std::string_view path);
// A name as callers give it: without a folder it goes into the default folder of the settings,
// without an extension it gets defaultExt (".DBF"); then resolved.
std::string resolveName(std::string_view name, std::string_view defaultExt);
// The file beside path with the same stem and extension ext (".FPT"), resolved. A file that does not
// exist yet gets ext in the letter case of path's own extension.
std::string companionPath(std::string_view path, std::string_view ext);
bool fileExists(const std::string& path);
// The last component of a path, for messages.
std::string fileNameOf(std::string_view path);

// ---- locks -------------------------------------------------------------------------------------

// OFD byte-range locks (F_OFD_SETLK): owned by the open file description, so two handles of one
// process conflict and closing one handle never drops the locks of another. Never waits.
bool ofdTryLock(int fd, uint64_t start, uint64_t length, bool exclusive = true);
// For the engine's own short internal locks only (append, memo allocation, index writes): retries for at most
// timeoutMs while another process holds the range. Callers' record and file locks use ofdTryLock.
bool ofdLockWait(int fd, uint64_t start, uint64_t length, int timeoutMs, bool exclusive = true);
void ofdUnlock(int fd, uint64_t start, uint64_t length);
// Whole-file open modes, as other xBase engines on Linux take them: shared = LOCK_SH, exclusive =
// LOCK_EX, never waiting.
bool flockTry(int fd, bool exclusive);
// True when the file can be opened for writing with nobody else having it open through the engine.
bool isLockPossible(const std::string& path);

// Lock offsets of a table: the structural scheme exactly when <table>.CDX existed at open, as
// other FoxPro-kind engines choose it (header byte 28 is a hint, never read for this).
struct LockScheme {
    bool structural = false;
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;

    uint64_t recordOffset(uint32_t recno) const {
        return structural ? 0x7FFFFFFEull - recno : 0x40000000ull + headerLength + uint64_t(recno - 1) * recordLength;
    }
    uint64_t appendOffset() const { return structural ? 0x7FFFFFFEull : 0x40000000ull; }
    uint64_t fileLockStart() const { return structural ? 0x77FFFFFFull : 0x40000001ull; }
    uint64_t fileLockLength() const { return structural ? 0x07FFFFFFull : 0x3FFFFFFDull; }
};
// The byte an index file is locked at while it is changed.
constexpr uint64_t kIndexLockOffset = 0x7FFFFFFE;
// Memo allocation is serialised by a lock on byte 0 of the memo file.
constexpr uint64_t kMemoLockOffset = 0;

// ---- in-process registry -----------------------------------------------------------------------

struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileKey&) const = default;
};
FileKey fileKeyOf(int fd);

// Which files this process has open through the engine, and which owner holds a file's append lock
// across calls (so a second handle fails at once instead of waiting on itself).
class Registry {
public:
    static void add(const FileKey& key, const void* owner);
    static void remove(const FileKey& key, const void* owner);
    static std::size_t count(const FileKey& key);
    static void setAppendHolder(const FileKey& key, const void* owner);  // nullptr clears
    static const void* appendHolder(const FileKey& key);
};

// ---- write points ------------------------------------------------------------------------------

// Called before every write, truncation and sync of table and memo files; tests install a hook that
// ends the process at a chosen point. Not for production use.
using WritePointHook = void (*)(const char* path, uint64_t offset, std::size_t length);
void setWritePointHook(WritePointHook hook);

// The same points with their kind, and also the index file's writes and the renames and removals of
// pack, zap and recovery. A hook may throw Error to stand for a failed write (disk full, I/O error).
enum class WritePoint { Write, Truncate, Sync, Rename, Unlink };
using WritePointKindHook = void (*)(WritePoint kind, const char* path, uint64_t offset, std::size_t length);
void setWritePointKindHook(WritePointKindHook hook);
// Tells both hooks of a point; the engine's own code calls it before the system call.
void writePoint(WritePoint kind, const char* path, uint64_t offset = 0, std::size_t length = 0);
// rename(2) and unlink(2) behind a write point; false with errno set on failure.
bool renamePath(const std::string& from, const std::string& to);
bool unlinkPath(const std::string& path);
// The system's cached pages of a file about to be replaced, given back so that the file replacing
// it is written into them; nothing on disk changes, and a missing file is no error.
void dropCachedPages(const std::string& path) noexcept;

// ---- storage -----------------------------------------------------------------------------------

// An open file descriptor with whole reads and writes; errors throw Error naming the file.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;

    // Never throws: false and *err on failure.
    bool open(const std::string& path, bool writable, bool create, std::string* err);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    std::size_t readSome(uint64_t offset, void* dst, std::size_t n) const;
    void write(uint64_t offset, const void* src, std::size_t n);
    // One write of the pieces laid end to end from offset (one write point, no joined copy).
    struct Piece {
        const void* data;
        std::size_t size;
    };
    void write(uint64_t offset, const Piece* pieces, std::size_t count);
    void truncate(uint64_t size);
    uint64_t size() const;
    // fdatasync; nothing to do when this descriptor has written nothing since its last sync.
    void sync();
    // fdatasync whoever wrote the file (the state of the whole file must be durable).
    void syncWhole();
    // Written or cut through this descriptor since its last successful sync.
    bool unsynced() const { return unsynced_; }

private:
    int fd_ = -1;
    std::string path_;
    bool unsynced_ = false;
};

// Byte storage of one open file, as the DBF and memo code see it.
class Storage {
public:
    virtual ~Storage() = default;
    // Reads up to n bytes; fewer only at the end of the file.
    virtual std::size_t read(uint64_t offset, void* dst, std::size_t n) = 0;
    virtual void write(uint64_t offset, const void* src, std::size_t n) = 0;
    virtual uint64_t size() = 0;
    virtual void truncate(uint64_t size) = 0;
    // Everything written so far reaches the file (not yet the disk).
    virtual void flush() {}
    // ... and the disk.
    virtual void sync() {}
    // Forget cached contents (another writer may have changed the file).
    virtual void invalidate() {}
    virtual const std::string& name() const = 0;
};

// Straight system calls: every read sees the file as it is now. For shared handles.
class DirectStorage : public Storage {
public:
    explicit DirectStorage(File& f) : file_(f) {}
    std::size_t read(uint64_t offset, void* dst, std::size_t n) override;
    void write(uint64_t offset, const void* src, std::size_t n) override;
    uint64_t size() override;
    void truncate(uint64_t size) override;
    void sync() override;
    const std::string& name() const override { return file_.path(); }

private:
    File& file_;
};

// A write-back page cache, for a handle that has the file to itself. Dirty pages reach the file at
// flush() in ascending order with the page holding the header last, so records land before the
// count that covers them. When the cache is full and must drop a dirty page it calls the full-flush
// callback first (the table flushes its memo file before its table file); that flush may come in
// the middle of a write to either file, so a write grows size() page by page as it goes.
// Adjacent dirty pages go out in pieces of about two pages (one system call each: large writes make
// the kernel fill large page-cache blocks, at times ten times slower), each cut where no write
// since the last flush spans the cut, so no record is ever half written; the piece that holds
// the header goes last.
class CachedStorage : public Storage {
public:
    // Page size and page count are settings().cachePageSize and cachePages at construction.
    explicit CachedStorage(File& f);
    ~CachedStorage() override;
    std::size_t read(uint64_t offset, void* dst, std::size_t n) override;
    void write(uint64_t offset, const void* src, std::size_t n) override;
    uint64_t size() override { return size_; }
    void truncate(uint64_t size) override;
    void flush() override;
    void sync() override;
    void invalidate() override;
    const std::string& name() const override { return file_.path(); }
    void setFullFlush(void (*fn)(void*), void* ctx) {
        fullFlush_ = fn;
        fullFlushCtx_ = ctx;
    }
    bool dirty() const { return dirtyCount_ > 0; }

private:
    struct Page;
    Page* page(uint64_t index);
    Page* evictOne();
    void writeBack(Page& p);
    using Span = std::pair<uint64_t, uint64_t>;
    enum class RunPart { All, AllButFirst, First };  // of its pieces
    void writeRun(Page* const* run, std::size_t count, const std::vector<Span>& groups, RunPart part);
    void noteSpan(uint64_t start, uint64_t end);

    File& file_;
    std::size_t pageSize_;
    std::size_t maxPages_;
    uint64_t size_ = 0;
    uint64_t diskSize_ = 0;
    uint64_t clock_ = 0;
    std::size_t dirtyCount_ = 0;
    std::vector<std::unique_ptr<Page>> pages_;
    Page* last_ = nullptr;
    // Every write since the last flush, [start, end): where a run may be cut.
    std::vector<Span> spans_;
    static constexpr std::size_t kSpanCompact = 1 << 16;
    static constexpr std::size_t kSpanLookBack = 4;
    // Pieces of about two pages: at 64 KB the kernel then takes no block larger than the old
    // page-by-page writes did, in half the calls.
    static constexpr uint64_t kPiecePages = 2;
    std::size_t spanLimit_ = kSpanCompact;
    void (*fullFlush_)(void*) = nullptr;
    void* fullFlushCtx_ = nullptr;
};

// A file image in memory, for checks of outside data and the fuzz targets.
class MemoryStorage : public Storage {
public:
    explicit MemoryStorage(std::string bytes, std::string name = "memory")
        : bytes_(std::move(bytes)), name_(std::move(name)) {}
    std::size_t read(uint64_t offset, void* dst, std::size_t n) override;
    void write(uint64_t offset, const void* src, std::size_t n) override;
    uint64_t size() override { return bytes_.size(); }
    void truncate(uint64_t size) override { bytes_.resize(size); }
    const std::string& name() const override { return name_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::string name_;
};

}  // namespace xb
