// The engine's calls: handles, the files they stand on, the change log and its fold into a new file.
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build.h"
#include "bytes.h"
#include "fileio.h"
#include "format.h"
#include "fts/fts.h"
#include "state.h"
#include "xbase/codec.h"

namespace fts::detail {
namespace {

// The log is folded into a new file when it holds at least this much and an eighth of the index.
constexpr uint64_t kFoldMinLog = 64 * 1024;
constexpr uint64_t kFoldShare = 8;

// One index file as this process sees it: the mapped index part and every log record applied.
struct File {
    std::string path;
    int fd = -1;
    bool writable = false;
    pid_t pid = 0;  // a child after fork shares the descriptor, and with it the lock: never reuse
    FileId id;
    void* map = nullptr;
    std::size_t mapLen = 0;
    State state;
    uint64_t logEnd = 0;  // end of the last record applied
    unsigned char lastCrc[4] = {};  // its checksum, to see a rewrite in place
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (map) munmap(map, mapLen);
        if (fd >= 0) close(fd);
    }
};

struct Handle {
    std::string path;
    std::shared_ptr<File> file;
    pid_t pid = 0;
    // After FtsCreate: changes stay in memory until FtsClose writes the new file and renames it over
    // the old one, which stays in place (and locked against writers) while the build runs.
    bool building = false;
    std::string buildTemp;  // the build's own file beside the path, removed at close
    // FtsWriteBuild: the finished index under its temporary name (and its descriptor, whose lock
    // keeps it from being taken for a leftover), which FtsClose renames over the path.
    std::string written;
    int writtenFd = -1;
    bool writtenStale = false;
    int oldFd = -1;  // holds the lock of the file at the path, when there was one
    bool readOnly = false;
    bool wrote = false;
    // FtsHoldSyncs: changes are written but not synced; the file last written waits for its sync.
    bool holdSyncs = false;
    std::shared_ptr<File> owed;
    std::vector<uint32_t> hits;
    std::size_t next = 0;
};

std::mutex gMutex;
std::map<int32_t, Handle> gHandles;
int64_t gNextHandle = 1;
std::map<std::pair<dev_t, ino_t>, std::weak_ptr<File>> gFiles;
std::shared_ptr<File> gRecent;  // keeps the mapping between the open and close of each operation
std::set<std::pair<dev_t, ino_t>> gBuilding;  // files at a path whose lock a building handle of ours holds
int gLockTimeoutMs = 10000;

// The process's id, kept fresh across fork (asking the system at every call costs more than a search
// hit).
pid_t ownPid() {
    static pid_t pid = [] {
        pthread_atfork(nullptr, nullptr, [] { pid = getpid(); });
        return getpid();
    }();
    return pid;
}

std::pair<dev_t, ino_t> key(const FileId& id) { return {id.dev, id.ino}; }

int errnoToError() { return errno == ENOENT || errno == ENOTDIR ? kErrNoFile : kErrIo; }

// A change written: synced now, or owed while the handle holds its syncs.
bool syncedOrOwed(Handle& h, File& f) {
    if (!h.holdSyncs) return fdatasync(f.fd) == 0;
    h.owed = h.file;
    return true;
}

int syncOwed(Handle& h) {
    if (!h.owed) return 1;
    const int r = fdatasync(h.owed->fd) == 0 ? 1 : kErrIo;
    h.owed.reset();
    return r;
}

// --- change log ---------------------------------------------------------------------------------

struct Record {
    uint8_t type;
    uint32_t entry;
    std::string_view text;
    std::size_t size;
};
enum class Parsed { Complete, Torn, Damaged };

bool allZero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// A record cut short, or a last record whose checksum fails, is an append that did not finish;
// anything else that fails is damage.
Parsed parseRecord(const unsigned char* p, std::size_t avail, Record& r) {
    unsigned char magic[4];
    put32(magic, kLogMagic);
    if (avail < kLogHeader) {
        std::size_t k = avail < 4 ? avail : 4;
        return std::memcmp(p, magic, k) == 0 || allZero(p, avail) ? Parsed::Torn : Parsed::Damaged;
    }
    if (get32(p) != kLogMagic) return allZero(p, avail) ? Parsed::Torn : Parsed::Damaged;
    r.type = p[4];
    r.entry = get32(p + 8);
    uint32_t len = get32(p + 12);
    if (r.type < kLogAdd || r.type > kLogStale || p[5] || p[6] || p[7] || len > kMaxText) return Parsed::Damaged;
    if ((r.type != kLogAdd && r.type != kLogReplace) && len != 0) return Parsed::Damaged;
    r.size = kLogHeader + std::size_t(len) + kLogTrailer;
    if (r.size > avail) return Parsed::Torn;
    if (get32(p + kLogHeader + len) != crc32c(p, kLogHeader + len))
        return r.size == avail ? Parsed::Torn : Parsed::Damaged;
    r.text = {reinterpret_cast<const char*>(p + kLogHeader), len};
    return Parsed::Complete;
}

// 0, or the error the change would meet on this state.
int checkChange(const State& s, uint8_t type, uint32_t entry) {
    switch (type) {
        case kLogAdd: return s.count() < uint32_t(kMaxEntries) ? 0 : kErrTooLarge;
        case kLogStale: return 0;
        default: break;
    }
    if (entry < 1 || entry > s.count()) return kErrNoEntry;
    if (type == kLogDelete && s.deleted(entry)) return kErrDeleted;
    if (type == kLogUndelete && !s.deleted(entry)) return kErrNotDeleted;
    return 0;
}

void applyChange(State& s, uint8_t type, uint32_t entry, std::string_view text) {
    switch (type) {
        case kLogAdd: s.add(text); break;
        case kLogReplace: s.replace(entry, text); break;
        case kLogDelete: s.setDeleted(entry, true); break;
        case kLogUndelete: s.setDeleted(entry, false); break;
        case kLogStale: s.setStale(); break;
    }
}

// Only appends and renames change an index file; another program that wrote over it in place
// (a restored copy) makes whatever was read from it void.
constexpr int kRewritten = 1;

// Applies the records appended since the last look.
int refresh(File& f) {
    FileId id;
    uint64_t size;
    if (!idOfFd(f.fd, id, &size)) return kErrIo;
    unsigned char head[kHeaderSize], crc[4];
    if (size < f.logEnd || readAt(f.fd, head, kHeaderSize, 0) != kHeaderSize ||
        std::memcmp(head, f.map, kHeaderSize) != 0)
        return kRewritten;
    if (f.logEnd > f.mapLen && (readAt(f.fd, crc, 4, f.logEnd - 4) != 4 || std::memcmp(crc, f.lastCrc, 4) != 0))
        return kRewritten;
    if (size == f.logEnd) return 0;
    std::vector<unsigned char> buf(size - f.logEnd);
    long long got = readAt(f.fd, buf.data(), buf.size(), f.logEnd);
    if (got < 0) return kErrIo;
    std::size_t avail = static_cast<std::size_t>(got), pos = 0;
    while (pos < avail) {
        Record r;
        Parsed p = parseRecord(buf.data() + pos, avail - pos, r);
        if (p == Parsed::Torn) break;
        if (p == Parsed::Damaged) return kErrBadFile;
        if (checkChange(f.state, r.type, r.entry) != 0) return kErrBadFile;
        if (r.type == kLogAdd && r.entry != f.state.count() + 1) return kErrBadFile;
        applyChange(f.state, r.type, r.entry, r.text);
        pos += r.size;
        std::memcpy(f.lastCrc, buf.data() + pos - 4, 4);
    }
    f.logEnd += pos;
    return 0;
}

// --- files --------------------------------------------------------------------------------------

// Maps the index part of an open descriptor and applies its log; takes fd over in every case.
int attach(int fd, bool writable, const std::string& path, std::shared_ptr<File>& out) {
    auto f = std::make_shared<File>();
    f->fd = fd;
    f->writable = writable;
    f->path = path;
    f->pid = ownPid();
    uint64_t size;
    if (!idOfFd(fd, f->id, &size)) return kErrIo;
    if (size < kHeaderSize) return kErrBadFile;
    unsigned char head[kHeaderSize];
    if (readAt(fd, head, kHeaderSize, 0) != kHeaderSize) return kErrIo;
    HeaderInfo h;
    if (!decodeHeader(head, h) || h.end > size) return kErrBadFile;
    void* map = mmap(nullptr, h.end, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return kErrIo;
    f->map = map;
    f->mapLen = h.end;
    if (std::memcmp(map, head, kHeaderSize) != 0) return kErrBadFile;
    Base base;
    if (validateBase(static_cast<const unsigned char*>(map), h, base) != 0) return kErrBadFile;
    f->state = State(base);
    f->logEnd = h.end;
    if (int r = refresh(*f)) return r == kRewritten ? kErrBadFile : r;
    out = std::move(f);
    return 0;
}

int openFile(const std::string& path, std::shared_ptr<File>& out) {
    FileId id;
    if (!idOfPath(path, id)) return errnoToError();
    auto it = gFiles.find(key(id));
    if (it != gFiles.end()) {
        if (auto f = it->second.lock(); f && f->pid == ownPid()) {
            int r = refresh(*f);
            if (r != kRewritten) {
                if (r == 0) out = f;
                return r;
            }
        }
        gFiles.erase(it);
    }
    bool writable = true;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return errnoToError();
    std::shared_ptr<File> f;
    if (int r = attach(fd, writable, path, f)) return r;
    for (auto i = gFiles.begin(); i != gFiles.end();) i = i->second.expired() ? gFiles.erase(i) : std::next(i);
    gFiles[key(f->id)] = f;
    out = std::move(f);
    return 0;
}

// The handle's file is the one now at its path, with every committed change applied.
int current(Handle& h) {
    if (h.building) return 0;
    FileId id;
    if (!idOfPath(h.path, id)) return errnoToError();
    if (id == h.file->id) {
        int r = refresh(*h.file);
        if (r != kRewritten) return r;
    }
    std::shared_ptr<File> f;
    if (int r = openFile(h.path, f)) return r;
    h.file = std::move(f);
    return 0;
}

std::vector<unsigned char> encodeRecord(uint8_t type, uint32_t entry, std::string_view text) {
    std::vector<unsigned char> rec(kLogHeader + text.size() + kLogTrailer);
    put32(rec.data(), kLogMagic);
    rec[4] = type;
    put32(rec.data() + 8, entry);
    put32(rec.data() + 12, static_cast<uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(rec.data() + kLogHeader, text.data(), text.size());
    put32(rec.data() + kLogHeader + text.size(), crc32c(rec.data(), kLogHeader + text.size()));
    return rec;
}

void staleBuildsOf(const FileId& old) {
    for (auto& [id, h] : gHandles) {
        FileId held;
        if (h.building && h.oldFd >= 0 && idOfFd(h.oldFd, held) && held == old) h.file->state.setStale();
    }
}

// Appends one change under the file's lock: the new entry's number for an addition, 1 otherwise.
int change(Handle& h, uint8_t type, uint32_t entry, std::string_view text) {
    if (h.building && h.writtenFd >= 0) return kErrReadOnly;  // written already
    if (h.building) {
        if (int r = checkChange(h.file->state, type, entry)) return r;
        applyChange(h.file->state, type, entry, text);
        return type == kLogAdd ? int(h.file->state.count()) : 1;
    }
    if (h.readOnly) return kErrReadOnly;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (int r = current(h)) return r;
        File& f = *h.file;
        if (!f.writable) return kErrReadOnly;
        if (gBuilding.count(key(f.id))) {
            // The build under way here holds the file and may not hold this change: what it
            // writes must not pass for being in step.
            staleBuildsOf(f.id);
            return kErrLocked;
        }
        if (int r = lockFile(f.fd, gLockTimeoutMs)) return r;
        FileId now;
        if (!idOfPath(h.path, now) || !(now == f.id)) {  // replaced while we waited
            unlockFile(f.fd);
            continue;
        }
        int result = refresh(f);
        if (result == kRewritten) {
            unlockFile(f.fd);
            std::shared_ptr<File> fresh;
            if (int r = openFile(h.path, fresh)) return r;
            h.file = std::move(fresh);
            continue;
        }
        if (result == 0) result = checkChange(f.state, type, entry);
        if (result == 0 && type == kLogReplace && f.state.text(entry) == text) {
            // The entry holds this text already (a commit that left the key fields as they
            // were): nothing to append, nothing to sync.
            unlockFile(f.fd);
            return 1;
        }
        if (result == 0) {
            if (type == kLogAdd) entry = f.state.count() + 1;
            std::vector<unsigned char> rec = encodeRecord(type, entry, text);
            uint64_t size = 0;
            FileId ignored;
            // What lies past the last record is an append that never finished: it goes.
            if (!idOfFd(f.fd, ignored, &size) || (size > f.logEnd && ftruncate(f.fd, off_t(f.logEnd)) != 0) ||
                !writeAll(f.fd, rec.data(), rec.size(), f.logEnd) || !syncedOrOwed(h, f)) {
                if (ftruncate(f.fd, off_t(f.logEnd)) != 0) { /* the next writer cuts it */
                }
                result = kErrIo;
            } else {
                applyChange(f.state, type, entry, text);
                f.logEnd += rec.size();
                std::memcpy(f.lastCrc, rec.data() + rec.size() - 4, 4);
                h.wrote = true;
                result = type == kLogAdd ? int(entry) : 1;
            }
        }
        unlockFile(f.fd);
        return result;
    }
    return kErrLocked;
}

// Writes s as a new file and puts it at path; the caller holds the lock of the file now there.
// The index written whole under a temporary name beside path; fd stays open (and locked) on it.
int writeTempFor(const std::string& path, const State& s, uint64_t generation, const CreateParams& params,
                 std::string& temp, int& fd) {
    fd = createTemp(path, temp);
    if (fd < 0) return errnoToError();
    const int r = writeIndex(fd, s, generation, s.stale() ? kFlagStale : 0, params);
    if (r != 0) {
        unlink(temp.c_str());
        close(fd);
        fd = -1;
    }
    return r;
}

int writeFileAt(const std::string& path, const State& s, uint64_t generation, const CreateParams& params) {
    std::string temp;
    int fd = -1;
    int r = writeTempFor(path, s, generation, params, temp, fd);
    if (r != 0) return r;
    if (!replaceWith(temp, path)) {
        r = kErrIo;
        unlink(temp.c_str());
    }
    close(fd);
    return r;
}

void foldLog(File& f) {
    const HeaderInfo& hd = f.state.base().h;
    auto due = [&] {
        uint64_t log = f.logEnd - hd.end;
        return log >= kFoldMinLog && log * kFoldShare >= hd.end;
    };
    if (!f.writable || !due() || gBuilding.count(key(f.id))) return;
    if (lockFile(f.fd, 0) != 0) return;  // a busy writer folds it another time
    FileId now;
    if (idOfPath(f.path, now) && now == f.id && refresh(f) == 0 && due())
        writeFileAt(f.path, f.state, hd.generation, hd.params);  // a failure leaves the log as it is
    unlockFile(f.fd);
}

// Locks the file at path before it is replaced, so no fold or other creation is half done; fd is -1
// when there is no file there (or none this process may lock).
int lockCurrent(const std::string& path, int& fd) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return 0;
        FileId id;
        if (!idOfFd(fd, id)) break;
        if (gBuilding.count(key(id))) break;  // our own build holds it; the later close wins
        if (int r = lockFile(fd, gLockTimeoutMs)) {
            close(fd);
            fd = -1;
            return r;
        }
        FileId now;
        if (idOfPath(path, now) && now == id) return 0;
        close(fd);
        fd = -1;
    }
    if (fd >= 0) close(fd);
    fd = -1;
    return 0;
}

// The last handle found: a search reads its hits one call at a time.
int32_t gLastId = 0;
Handle* gLast = nullptr;

Handle* find(int32_t handle) {
    if (gLast && handle == gLastId) return gLast->pid == ownPid() ? gLast : nullptr;
    auto it = gHandles.find(handle);
    if (it == gHandles.end() || it->second.pid != ownPid()) return nullptr;
    gLastId = handle;
    gLast = &it->second;
    return gLast;
}

int32_t newHandle(Handle h) {
    if (gNextHandle > 0x7FFFFFFF) return kErrTooLarge;
    auto id = static_cast<int32_t>(gNextHandle++);
    h.pid = ownPid();
    gHandles.emplace(id, std::move(h));
    return id;
}

// The old file stays where it is until the build is complete: a build that dies leaves it as it
// was, and its own file beside it, which the next open or create removes.
int32_t create(const char* fileName, const CreateParams& params) {
    if (!fileName || !*fileName) return kErrArgument;
    std::string path = throughLinks(fileName);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kErrIo;  // nothing a rename could replace
    removeLeftovers(path);
    State empty;
    std::string temp;
    int fd = createTemp(path, temp);
    if (fd < 0) return errnoToError();
    const uint64_t generation = newGeneration();
    int r = writeIndex(fd, empty, generation, 0, params);
    int oldFd = -1;
    if (r == 0) r = lockCurrent(path, oldFd);
    std::shared_ptr<File> f;
    if (r == 0) {
        r = attach(fd, true, temp, f);
        fd = -1;
    }
    FileId oldId;
    if (r == 0 && oldFd >= 0 && !idOfFd(oldFd, oldId)) r = kErrIo;
    if (r != 0) {
        unlink(temp.c_str());
        if (fd >= 0) close(fd);
        if (oldFd >= 0) close(oldFd);
        return r;
    }
    Handle h;
    h.path = path;
    h.file = f;
    h.building = true;
    h.buildTemp = temp;
    h.oldFd = oldFd;
    int32_t id = newHandle(std::move(h));
    if (id < 0) {
        unlink(temp.c_str());
        if (oldFd >= 0) close(oldFd);
        return id;
    }
    if (oldFd >= 0) gBuilding.insert(key(oldId));
    return id;
}

// Marks the file now at path stale, with the lock as every change takes it.
void markStaleAt(const std::string& path) {
    Handle h;
    h.path = path;
    if (openFile(path, h.file) == 0) change(h, kLogStale, 0, {});
}

int32_t closeBuilding(Handle& h) {
    File& f = *h.file;
    const HeaderInfo& hd = f.state.base().h;
    int r = 0;
    if (h.writtenFd >= 0 && h.writtenStale != f.state.stale()) {
        // Marked stale since it was written: the file must say so.
        unlink(h.written.c_str());
        close(h.writtenFd);
        h.writtenFd = -1;
    }
    if (h.writtenFd >= 0) {
        if (!replaceWith(h.written, h.path)) {
            r = kErrIo;
            unlink(h.written.c_str());
        }
        close(h.writtenFd);
        h.writtenFd = -1;
    } else {
        r = writeFileAt(h.path, f.state, hd.generation, hd.params);
    }
    unlink(h.buildTemp.c_str());
    if (h.oldFd >= 0) {
        FileId oldId;
        if (idOfFd(h.oldFd, oldId)) gBuilding.erase(key(oldId));
        close(h.oldFd);  // closing the description releases its lock
        h.oldFd = -1;
    }
    // The old file stays; its stale mark keeps searches from taking it for the index asked for.
    if (r != 0) markStaleAt(h.path);
    return r != 0 ? r : 1;
}

template <class F>
int32_t withHandle(int32_t handle, F&& f) {
    std::lock_guard<std::mutex> lock(gMutex);
    Handle* h = find(handle);
    if (!h) return kErrHandle;
    return f(*h);
}

int32_t entryCall(int32_t handle, uint8_t type, int32_t entry) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (entry < 1) return kErrNoEntry;
        return change(h, type, uint32_t(entry), {});
    });
}

}  // namespace
}  // namespace fts::detail

using namespace fts;
using namespace fts::detail;

extern "C" {

int32_t FtsCreate(const char* fileName, int32_t bufferSize, int32_t hashKeySize, int32_t caseSensitive,
                  int32_t filter) {
    std::lock_guard<std::mutex> lock(gMutex);
    return create(fileName, {uint32_t(bufferSize), uint32_t(hashKeySize), uint32_t(caseSensitive), uint32_t(filter)});
}

int32_t FtsOpen(const char* fileName, int32_t /*bufferSize*/, int32_t openMode) {
    if (!fileName || !*fileName || (openMode != kOpenReadWrite && openMode != kOpenReadOnly)) return kErrArgument;
    std::lock_guard<std::mutex> lock(gMutex);
    Handle h;
    h.path = throughLinks(fileName);  // a fold renames its new file over the link's target
    h.readOnly = openMode == kOpenReadOnly;
    removeLeftovers(h.path);
    if (int r = openFile(h.path, h.file)) return r;
    gRecent = h.file;
    return newHandle(std::move(h));
}

int32_t FtsClose(int32_t handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end() || it->second.pid != ownPid()) return kErrHandle;
    Handle h = std::move(it->second);
    gHandles.erase(it);
    if (gLastId == handle) gLast = nullptr;
    if (h.building) return closeBuilding(h);
    const int synced = syncOwed(h);
    if (h.wrote) foldLog(*h.file);
    return synced;
}

int32_t FtsAbandonBuild(int32_t handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end() || it->second.pid != ownPid() || !it->second.building) return kErrHandle;
    Handle h = std::move(it->second);
    gHandles.erase(it);
    if (gLastId == handle) gLast = nullptr;
    if (h.writtenFd >= 0) {
        unlink(h.written.c_str());
        close(h.writtenFd);
    }
    unlink(h.buildTemp.c_str());
    if (h.oldFd >= 0) {
        FileId oldId;
        if (idOfFd(h.oldFd, oldId)) gBuilding.erase(key(oldId));
        close(h.oldFd);
    }
    return 1;
}

int32_t FtsWriteBuild(int32_t handle) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (!h.building || h.writtenFd >= 0) return kErrArgument;
        const HeaderInfo& hd = h.file->state.base().h;
        h.writtenStale = h.file->state.stale();
        const int r = writeTempFor(h.path, h.file->state, hd.generation, hd.params, h.written, h.writtenFd);
        return r != 0 ? r : 1;
    });
}

int32_t FtsHoldSyncs(int32_t handle, int32_t hold) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        h.holdSyncs = hold != 0;
        return h.holdSyncs ? 1 : syncOwed(h);
    });
}

int32_t FtsAdd(int32_t handle, const char* text) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (!text) return kErrArgument;
        std::size_t n = std::strlen(text);
        if (n > kMaxText) return kErrTooLarge;
        if (h.building) return change(h, kLogAdd, 0, {text, n});  // upper-cased where it is kept
        return change(h, kLogAdd, 0, xb::upper({text, n}));
    });
}

int32_t FtsReplace(int32_t handle, const char* text, int32_t entry) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (!text) return kErrArgument;
        if (entry < 1) return kErrNoEntry;
        std::size_t n = std::strlen(text);
        if (n > kMaxText) return kErrTooLarge;
        return change(h, kLogReplace, uint32_t(entry), xb::upper({text, n}));
    });
}

int32_t FtsDelete(int32_t handle, int32_t entry) { return entryCall(handle, kLogDelete, entry); }
int32_t FtsUnDelete(int32_t handle, int32_t entry) { return entryCall(handle, kLogUndelete, entry); }

int32_t FtsIsDelete(int32_t handle, int32_t entry) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (int r = current(h)) return r;
        if (entry < 1 || uint32_t(entry) > h.file->state.count()) return kErrNoEntry;
        return h.file->state.deleted(uint32_t(entry)) ? 1 : 0;
    });
}

int32_t FtsSet(int32_t handle, const char* text) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        h.hits.clear();
        h.next = 0;
        if (int r = current(h)) return r;
        State& s = h.file->state;
        if (s.count() == 0) return kErrEmpty;
        Query q;
        if (!text || !makeQuery(text, q)) return kErrNoWords;
        h.hits = s.search(q);
        return 1;
    });
}

int32_t FtsNextRec(int32_t handle) {
    return withHandle(handle,
                      [&](Handle& h) -> int32_t { return h.next < h.hits.size() ? int32_t(h.hits[h.next++]) : 0; });
}

int32_t FtsNumRecs(int32_t handle) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (int r = current(h)) return r;
        return int32_t(h.file->state.count());
    });
}

int32_t FtsVerify(int32_t handle) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (int r = current(h)) return r;
        return verifyBaseData(h.file->state.base()) ? 1 : kErrBadFile;
    });
}

int32_t FtsVersion(void) { return 100 * int32_t(kFormatVersion); }

int32_t FtsMarkStale(int32_t handle) {
    return withHandle(handle, [&](Handle& h) -> int32_t { return change(h, kLogStale, 0, {}); });
}

int32_t FtsIsStale(int32_t handle) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (int r = current(h)) return r;
        return h.file->state.stale() ? 1 : 0;
    });
}

int32_t FtsFileId(int32_t handle, uint64_t* id) {
    return withHandle(handle, [&](Handle& h) -> int32_t {
        if (!id) return kErrArgument;
        if (int r = current(h)) return r;
        *id = h.file->state.base().h.generation;
        return 1;
    });
}

int32_t FtsSetBuildThreads(int32_t threads) { return gBuildThreads.exchange(threads < 0 ? 0 : threads); }

int32_t FtsSetLockTimeout(int32_t milliseconds) {
    std::lock_guard<std::mutex> lock(gMutex);
    int32_t old = gLockTimeoutMs;
    gLockTimeoutMs = milliseconds < 0 ? 0 : milliseconds;
    return old;
}

}  // extern "C"
