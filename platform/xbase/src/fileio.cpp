/*
 * Finds files whatever the case of their names, locks them, and carries their reads and writes
 * from a storage object down to system calls. A storage passes each request straight to a File, or
 * keeps pages in memory and writes changed ones back on flush, or works on a byte vector alone.
 * File reports each change to the write-point hooks before making it, and remembers whether it has
 * something to sync. The page cache orders its write-back so that the start of the file goes last,
 * and sync() flushes before it syncs. A process-wide registry, guarded by one mutex, records which
 * owners have a file open.
 */
#include "xbase/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "xbase/codec.h"
#include "xbase/error.h"
#include "xbase/settings.h"

namespace xb {

// ---- names -------------------------------------------------------------------------------------

namespace {

// Directories and other kinds count too, which resolvePath needs for the components on the way.
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// An empty dir adds nothing, so a relative path stays relative without a "./" in front.
std::string joinPath(const std::string& dir, std::string_view comp) {
    if (dir.empty()) return std::string(comp);
    if (dir.back() == '/') return dir + std::string(comp);
    return dir + "/" + std::string(comp);
}

// The entry of dir equal to comp ignoring ASCII case, or empty.
std::string findIgnoringCase(const std::string& dir, std::string_view comp) {
    // An empty dir means the current directory here, matching joinPath.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (iequals(e->d_name, comp)) {
            // Copied before closedir, since the entry belongs to the open directory. If several
            // names differ only in case, the first one readdir returns wins.
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Index where the last component starts; 0 when there is no slash.
std::size_t lastSlash(std::string_view p) {
    std::size_t s = p.rfind('/');
    return s == std::string_view::npos ? 0 : s + 1;
}

}  // namespace

// Gives the path as spelled on disk. An exact match is returned unchanged; otherwise the path is
// rebuilt component by component, taking the directory's own spelling where only the case differs.
// "Data/Cust.DBF" becomes "data/CUST.dbf" if that is what is there. A name found nowhere keeps the
// caller's spelling, so the result also serves for creating a file.
std::string resolvePath(std::string_view path) {
    std::string whole(path);
    if (whole.empty() || exists(whole)) return whole;
    std::string out;
    std::size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    bool dirKnown = true;  // out names an existing directory, so its entries can be searched
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view comp = path.substr(i, j - i);
        // At the last component j is path.size(), so i passes the end and the loop stops.
        i = j + 1;
        // Doubled and trailing slashes drop out here.
        if (comp.empty()) continue;
        std::string next = joinPath(out, comp);
        if (dirKnown && !exists(next) && comp != "." && comp != "..") {
            std::string match = findIgnoringCase(out, comp);
            if (!match.empty()) next = joinPath(out, match);
            else dirKnown = false;
        }
        out = std::move(next);
    }
    return out;
}

// The default folder applies only to a name without a slash, and the extension only when the last
// component has no dot. With folder "/data", "cust" and ".dbf" give "/data/cust.dbf", which then
// goes through the search for case.
std::string resolveName(std::string_view name, std::string_view defaultExt) {
    std::string p(name);
    if (p.find('/') == std::string::npos) {
        const std::string& folder = settings().defaultFolder;
        if (!folder.empty()) p = joinPath(folder, p);
    }
    std::string_view last = std::string_view(p).substr(lastSlash(p));
    // last is a view into p, so it must not be used after p grows here.
    if (last.find('.') == std::string_view::npos) p += defaultExt;
    return resolvePath(p);
}

// Swaps the extension of path for ext, which brings its own dot. An all-lower-case extension makes
// the new one lower-case: "cust.dbf" with ".FPT" gives "cust.fpt", while "CUST.DBF" gives
// "CUST.FPT".
std::string companionPath(std::string_view path, std::string_view ext) {
    std::size_t base = lastSlash(path);
    std::size_t dot = path.rfind('.');
    // A dot before the base belongs to a directory, as in "data.d/cust", and does not start an
    // extension.
    std::string stem(path.substr(0, dot != std::string_view::npos && dot >= base ? dot : path.size()));
    std::string e(ext);
    if (dot != std::string_view::npos && dot >= base) {
        std::string_view own = path.substr(dot + 1);
        bool lowerCase = !own.empty() &&
                         std::all_of(own.begin(), own.end(), [](char c) { return !(c >= 'A' && c <= 'Z'); }) &&
                         std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (lowerCase) e = lower(e);
    }
    return resolvePath(stem + e);
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string fileNameOf(std::string_view path) { return std::string(path.substr(lastSlash(path))); }

// ---- locks -------------------------------------------------------------------------------------

namespace {
// These locks belong to the open file description, not to the process, so two separately opened
// handles in one process do exclude each other. A length of 0 reaches to the end of the file
// however far it grows, and l_pid has to be 0 for these commands.
int ofdCall(int fd, int cmd, short type, uint64_t start, uint64_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;
    int r;
    do {
        r = ::fcntl(fd, cmd, &fl);
    } while (r < 0 && errno == EINTR);
    return r;
}
}  // namespace

bool ofdTryLock(int fd, uint64_t start, uint64_t length, bool exclusive) {
    return ofdCall(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, start, length) == 0;
}

// Tries at least once, even with a timeout of 0, then polls with pauses that double from 20
// microseconds to a ceiling of 2 milliseconds: 20, 40, 80 and so on to 1280, then 2000.
bool ofdLockWait(int fd, uint64_t start, uint64_t length, int timeoutMs, bool exclusive) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (ofdTryLock(fd, start, length, exclusive)) return true;
        // These two codes mean that someone else holds the range. Other errors would not pass by
        // waiting, so they end the loop at once.
        if (errno != EAGAIN && errno != EACCES) return false;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

void ofdUnlock(int fd, uint64_t start, uint64_t length) { ofdCall(fd, F_OFD_SETLK, F_UNLCK, start, length); }

// Takes a lock on the whole file without waiting; false means it is held elsewhere or the call
// failed.
bool flockTry(int fd, bool exclusive) {
    int r;
    do {
        r = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

// The answer holds only for the moment of the call, as closing the descriptor gives the lock up
// again. A file that cannot be opened for writing counts as not lockable.
bool isLockPossible(const std::string& path) {
    std::string p = resolvePath(path);
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = flockTry(fd, true);
    ::close(fd);
    return ok;
}

// ---- registry ----------------------------------------------------------------------------------

FileKey fileKeyOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return {};
    // Device and inode identify the file itself, so two paths that lead to one file share a key.
    return {st.st_dev, st.st_ino};
}

namespace {
// One entry per open file. owners may hold the same pointer more than once, and an entry lives
// only while that list is not empty.
struct RegEntry {
    FileKey key;
    std::vector<const void*> owners;
    const void* appendHolder = nullptr;
};
std::mutex& regMutex() {
    static std::mutex m;
    return m;
}
std::vector<RegEntry>& regEntries() {
    static std::vector<RegEntry> v;
    return v;
}
// The caller must hold regMutex() and use the pointer only under it: adding or erasing an entry
// can move the others.
RegEntry* regFind(const FileKey& key) {
    for (RegEntry& e : regEntries())
        if (e.key == key) return &e;
    return nullptr;
}
}  // namespace

void Registry::add(const FileKey& key, const void* owner) {
    std::lock_guard lock(regMutex());
    RegEntry* e = regFind(key);
    if (!e) {
        regEntries().push_back({key, {}, nullptr});
        e = &regEntries().back();
    }
    // Duplicates are kept, so count() counts calls of add, not distinct owners.
    e->owners.push_back(owner);
}

void Registry::remove(const FileKey& key, const void* owner) {
    std::lock_guard lock(regMutex());
    auto& v = regEntries();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!(it->key == key)) continue;
        // Removes all occurrences of owner, however often it was added.
        std::erase(it->owners, owner);
        // An owner that leaves must not stay recorded as the append holder.
        if (it->appendHolder == owner) it->appendHolder = nullptr;
        // This invalidates the iterator, hence the return right after it.
        if (it->owners.empty()) v.erase(it);
        return;
    }
}

std::size_t Registry::count(const FileKey& key) {
    std::lock_guard lock(regMutex());
    RegEntry* e = regFind(key);
    return e ? e->owners.size() : 0;
}

void Registry::setAppendHolder(const FileKey& key, const void* owner) {
    std::lock_guard lock(regMutex());
    // Without an entry for key the call does nothing. A null owner clears the holder.
    if (RegEntry* e = regFind(key)) e->appendHolder = owner;
}

const void* Registry::appendHolder(const FileKey& key) {
    std::lock_guard lock(regMutex());
    RegEntry* e = regFind(key);
    return e ? e->appendHolder : nullptr;
}

// ---- write points ------------------------------------------------------------------------------

namespace {
WritePointHook g_hook = nullptr;
WritePointKindHook g_kindHook = nullptr;
}  // namespace
void setWritePointHook(WritePointHook hook) { g_hook = hook; }
void setWritePointKindHook(WritePointKindHook hook) { g_kindHook = hook; }

// Called before the change itself, so a hook sees the file as it was. The plain hook is not told
// of renames and unlinks, as it gets no kind to tell them apart by; the kind hook gets every
// event.
void writePoint(WritePoint kind, const char* path, uint64_t offset, std::size_t length) {
    if (g_hook && kind != WritePoint::Rename && kind != WritePoint::Unlink) g_hook(path, offset, length);
    if (g_kindHook) g_kindHook(kind, path, offset, length);
}

bool renamePath(const std::string& from, const std::string& to) {
    writePoint(WritePoint::Rename, from.c_str());
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool unlinkPath(const std::string& path) {
    writePoint(WritePoint::Unlink, path.c_str());
    return ::unlink(path.c_str()) == 0;
}

// Best effort: a failure is ignored. The open flags refuse a symbolic link as the last component
// and keep a pipe from blocking the call.
void dropCachedPages(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
#ifdef POSIX_FADV_DONTNEED
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#endif
    ::close(fd);
}

// ---- File --------------------------------------------------------------------------------------

File::~File() { close(); }
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), unsynced_(o.unsynced_) {
    // The source gives up its descriptor, so that its destructor does not close the one now held
    // here.
    o.fd_ = -1;
    o.unsynced_ = false;
}
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        unsynced_ = o.unsynced_;
        o.fd_ = -1;
        o.unsynced_ = false;
    }
    return *this;
}

// Closes what was open before, so a failed open leaves the object closed. Creating does not
// truncate: an existing file keeps its contents. The message goes to err only if the caller passed
// one.
bool File::open(const std::string& path, bool writable, bool create, std::string* err) {
    close();
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (err) *err = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (err) *err = "not a regular file";
        ::close(fd);
        return false;
    }
    // Members are set only once all checks have passed.
    fd_ = fd;
    path_ = path;
    unsynced_ = false;
    return true;
}

// Does not sync. Forgetting unsynced_ means that writes not yet synced are left to the system.
void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unsynced_ = false;
}

// Returns fewer than n bytes only at the end of the file; interrupted and short reads go on, and
// other errors throw. It reads at a given position, so the descriptor's file offset plays no part.
std::size_t File::readSome(uint64_t offset, void* dst, std::size_t n) const {
    std::size_t done = 0;
    auto* p = static_cast<char*>(dst);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(fileNameOf(path_) + ": read failed: " + std::strerror(errno));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void File::write(uint64_t offset, const void* src, std::size_t n) {
    writePoint(WritePoint::Write, path_.c_str(), offset, n);
    unsynced_ = true;  // before the call: a write that fails half done may still have changed the file
    std::size_t done = 0;
    auto* p = static_cast<const char*>(src);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(fileNameOf(path_) + ": write failed: " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(r);
    }
}

// Writes the pieces one after another from offset, as if they were a single buffer, without
// copying them together.
void File::write(uint64_t offset, const Piece* pieces, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) n += pieces[i].size;
    writePoint(WritePoint::Write, path_.c_str(), offset, n);
    unsynced_ = true;
    std::vector<iovec> iov;
    iov.reserve(count);
    // Empty pieces are left out: one at the end would leave nothing to write while first still
    // stood before the end, and the loop would not finish.
    for (std::size_t i = 0; i < count; ++i)
        if (pieces[i].size) iov.push_back({const_cast<void*>(pieces[i].data), pieces[i].size});
    std::size_t first = 0, done = 0;
    while (first < iov.size()) {
        // One call takes at most IOV_MAX pieces; the rest go in the next round.
        const int k = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        ssize_t r = ::pwritev(fd_, iov.data() + first, k, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Error(fileNameOf(path_) + ": write failed: " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(r);
        // A short write goes on from the first byte not written.
        for (auto got = static_cast<std::size_t>(r); got > 0 && first < iov.size();) {
            // With pieces of 100 and 50 bytes and 120 written, the first is used up and the second
            // goes on 20 bytes in, with 30 left.
            const std::size_t take = std::min(got, iov[first].iov_len);
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
            iov[first].iov_len -= take;
            got -= take;
            if (iov[first].iov_len == 0) ++first;
        }
    }
}

void File::truncate(uint64_t size) {
    // For a truncation the hook's offset carries the new length.
    writePoint(WritePoint::Truncate, path_.c_str(), size, 0);
    unsynced_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        throw Error(fileNameOf(path_) + ": cannot change the file length: " + std::strerror(errno));
}

uint64_t File::size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw Error(fileNameOf(path_) + ": " + std::strerror(errno));
    return static_cast<uint64_t>(st.st_size);
}

void File::sync() {
    // Every write of the table and memo files goes through write() and truncate() of their own
    // File (the mappings are read-only): a descriptor that wrote nothing has nothing to make
    // durable. Another handle's writes are that handle's to sync at its commit.
    if (unsynced_) syncWhole();
}

void File::syncWhole() {
    writePoint(WritePoint::Sync, path_.c_str());
    // EINVAL is what a file system without support for syncing this file returns, so it does not
    // count as a failure. After a real failure unsynced_ stays true and the next sync() tries
    // again.
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        throw Error(fileNameOf(path_) + ": sync failed: " + std::strerror(errno));
    unsynced_ = false;
}

// ---- storages ----------------------------------------------------------------------------------

std::size_t DirectStorage::read(uint64_t offset, void* dst, std::size_t n) { return file_.readSome(offset, dst, n); }
// Nothing is buffered in this class, so sizes and errors are those of the file at the time of the
// call.
void DirectStorage::write(uint64_t offset, const void* src, std::size_t n) { file_.write(offset, src, n); }
uint64_t DirectStorage::size() { return file_.size(); }
void DirectStorage::truncate(uint64_t size) { file_.truncate(size); }
void DirectStorage::sync() { file_.sync(); }

namespace {
// Sorted, and spans that overlap made one (spans that only touch stay apart).
void mergeSpans(std::vector<std::pair<uint64_t, uint64_t>>& spans) {
    // Mostly in order already (records appended one after another; the header's count last).
    auto byStart = [](const std::pair<uint64_t, uint64_t>& a, const std::pair<uint64_t, uint64_t>& b) {
        return a.first < b.first;
    };
    auto mid = std::is_sorted_until(spans.begin(), spans.end(), byStart);
    // Only the part from the first out-of-order span on needs sorting; it is then merged into the
    // front.
    if (mid != spans.end()) {
        std::sort(mid, spans.end(), byStart);
        std::inplace_merge(spans.begin(), mid, spans.end(), byStart);
    }
    // Compacts in place, out never passing i. [0,10), [5,20), [20,30) become [0,20), [20,30): the
    // strict comparison keeps touching spans apart.
    std::size_t out = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[i].first < spans[out - 1].second)
            spans[out - 1].second = std::max(spans[out - 1].second, spans[i].second);
        else spans[out++] = spans[i];
    }
    spans.resize(out);
}
}  // namespace

// One page of the file in memory. kNone marks a page without valid contents, and stamp is the
// clock_ value of its last use, the smallest being evicted first.
struct CachedStorage::Page {
    static constexpr uint64_t kNone = ~uint64_t(0);
    uint64_t index = kNone;
    uint64_t stamp = 0;
    bool dirty = false;
    std::vector<char> data;
};

CachedStorage::CachedStorage(File& f)
    : file_(f),
      pageSize_(std::max<std::size_t>(settings().cachePageSize, 1)),
      maxPages_(std::max<std::size_t>(settings().cachePages, 2)) {
    // size_ is the length callers see, including bytes not written yet; diskSize_ is how far the
    // file itself is known to reach.
    size_ = diskSize_ = file_.size();
}

// Writes nothing: pages still dirty are lost unless flush() ran before. It is defined here because
// destroying pages_ needs the complete Page type.
CachedStorage::~CachedStorage() = default;

// Picks the page used longest ago and returns it clean, for page() to refill. Called only when the
// cache is full, so there is a victim. The callback comes first, so that whoever registered it can
// do a wider flush in its own order.
CachedStorage::Page* CachedStorage::evictOne() {
    Page* victim = nullptr;
    for (auto& p : pages_)
        if (!victim || p->stamp < victim->stamp) victim = p.get();
    if (victim->dirty && fullFlush_) fullFlush_(fullFlushCtx_);
    // Whatever the callback did, a dirty page is never dropped unwritten.
    if (victim->dirty) flush();
    return victim;
}

CachedStorage::Page* CachedStorage::page(uint64_t index) {
    // Runs of small accesses mostly stay on one page, so the last one is tried before the search.
    if (last_ && last_->index == index) {
        last_->stamp = ++clock_;
        return last_;
    }
    for (auto& p : pages_)
        if (p->index == index) {
            p->stamp = ++clock_;
            return last_ = p.get();
        }
    Page* p;
    if (pages_.size() < maxPages_) {
        pages_.push_back(std::make_unique<Page>());
        p = pages_.back().get();
        p->data.resize(pageSize_);
    } else {
        p = evictOne();
    }
    // The page holds nothing until it is read whole: a failed read leaves no half-filled page.
    p->index = Page::kNone;
    // Should the read below throw, stamp 0 makes this page the first to be reused.
    p->stamp = 0;
    if (last_ == p) last_ = nullptr;
    const uint64_t start = index * pageSize_;
    std::size_t got = 0;
    // A page beyond the file's end is not read at all but starts as zeros; one that straddles the
    // end is read up to it and zero-filled after.
    if (start < diskSize_)
        got = file_.readSome(start, p->data.data(), std::min<uint64_t>(pageSize_, diskSize_ - start));
    std::fill(p->data.begin() + static_cast<std::ptrdiff_t>(got), p->data.end(), 0);
    p->index = index;
    p->stamp = ++clock_;
    return last_ = p;
}

// Stops at size_, so bytes written but not flushed are seen and the zero filling past the end is
// not.
std::size_t CachedStorage::read(uint64_t offset, void* dst, std::size_t n) {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<uint64_t>(n, size_ - offset));
    auto* out = static_cast<char*>(dst);
    std::size_t done = 0;
    while (done < n) {
        uint64_t pos = offset + done;
        // The pointer is good only until the next call of page(), which may refill this page, so
        // the copy is done at once.
        Page* p = page(pos / pageSize_);
        std::size_t in = static_cast<std::size_t>(pos % pageSize_);
        std::size_t k = std::min(n - done, pageSize_ - in);
        std::memcpy(out + done, p->data.data() + in, k);
        done += k;
    }
    return n;
}

// Changes pages in memory and leaves the file to a later flush(), except for a write spanning more
// pages than the cache holds, which goes straight to the file.
void CachedStorage::write(uint64_t offset, const void* src, std::size_t n) {
    auto* in = static_cast<const char*>(src);
    // With n = 0 the last page index below would be computed from offset - 1.
    if (n == 0) return;
    const uint64_t first = offset / pageSize_, last = (offset + n - 1) / pageSize_;
    if (last > first) {
        if (last - first < maxPages_) {
            // Every page of the write in the cache before a byte is copied: making room later
            // could write one part of a record without the rest.
            for (uint64_t i = first; i <= last; ++i) page(i);
        } else {
            // More than the cache holds: what is cached goes first (memo file before table), then
            // these bytes in one write.
            if (fullFlush_) fullFlush_(fullFlushCtx_);
            flush();
            std::erase_if(pages_,
                          [&](const std::unique_ptr<Page>& p) { return p->index >= first && p->index <= last; });
            // The page it pointed to may just have been erased.
            last_ = nullptr;
            file_.write(offset, src, n);
            size_ = std::max(size_, offset + n);
            diskSize_ = std::max(diskSize_, offset + n);
            return;
        }
    }
    std::size_t done = 0;
    while (done < n) {
        uint64_t pos = offset + done;
        Page* p = page(pos / pageSize_);
        std::size_t at = static_cast<std::size_t>(pos % pageSize_);
        std::size_t k = std::min(n - done, pageSize_ - at);
        std::memcpy(p->data.data() + at, in + done, k);
        if (!p->dirty) {
            p->dirty = true;
            ++dirtyCount_;
        }
        done += k;
        // Before the next page is fetched: making room for it may write this page back, and
        // the write-back goes up to the size.
        size_ = std::max(size_, pos + k);
    }
    // After the pages are in: making room for them may flush, which forgets the spans.
    noteSpan(offset, offset + n);
    if (spans_.size() >= spanLimit_) {
        // Many writes over the same bytes between flushes: keep what they cover, not each one.
        mergeSpans(spans_);
        // Waiting until the list has at least doubled keeps merging from running on every write
        // when little can be merged.
        spanLimit_ = std::max(kSpanCompact, 2 * spans_.size());
    }
}

// Writes one page, but not past size_, so the zero filling of the last page does not lengthen the
// file. The dirty mark goes only after the write: if that throws, the page is still due.
void CachedStorage::writeBack(Page& p) {
    const uint64_t start = p.index * pageSize_;
    if (start < size_) {
        std::size_t len = static_cast<std::size_t>(std::min<uint64_t>(pageSize_, size_ - start));
        file_.write(start, p.data.data(), len);
        diskSize_ = std::max(diskSize_, start + len);
    }
    p.dirty = false;
    --dirtyCount_;
}

void CachedStorage::noteSpan(uint64_t start, uint64_t end) {
    // A recent write's bytes this one covers are this one's now: that write keeps only the rest,
    // so an append (record and end mark, the next record over that mark) does not chain every
    // record into one span. Older spans are left whole, which only means fewer cuts.
    for (std::size_t back = 0; back < kSpanLookBack && back < spans_.size(); ++back) {
        Span& s = spans_[spans_.size() - 1 - back];
        if (start <= s.first && end >= s.second) {
            spans_.erase(spans_.end() - 1 - static_cast<std::ptrdiff_t>(back));
            // Keeps back at the same distance from the end after the erase. At 0 the unsigned
            // value wraps, and the loop's increment brings it back to 0.
            --back;
        } else if (start <= s.first && end > s.first) {
            s.first = end;
        } else if (start < s.second && end >= s.second) {
            // A record with end mark at [100,151) followed by one at [150,201) is cut to
            // [100,150), so the two only touch and mergeSpans keeps them apart.
            s.second = start;
        }
    }
    spans_.push_back({start, end});
}

// Writes consecutive dirty pages as a few large pieces. run must be in ascending order without
// gaps, and groups sorted and free of overlap, as mergeSpans leaves them. The header run comes
// here twice, AllButFirst and then First; both calls find the same cuts because run, size_ and
// groups do not change in between.
void CachedStorage::writeRun(Page* const* run, std::size_t count, const std::vector<Span>& groups, RunPart part) {
    if (count == 1) {
        if (part != RunPart::AllButFirst) writeBack(*run[0]);
        return;
    }
    const uint64_t start = run[0]->index * pageSize_;
    const uint64_t end = std::min<uint64_t>(size_, (run[count - 1]->index + 1) * pageSize_);
    if (end > start) {
        // Neighbouring entries bound a piece, so n pieces have n + 1 cuts.
        std::vector<uint64_t> cuts{start};
        for (std::size_t k = 1; k < count; ++k) {
            if (run[k]->index % kPiecePages != 0) continue;
            uint64_t cut = run[k]->index * pageSize_;
            if (cut >= end) break;
            auto g = std::upper_bound(groups.begin(), groups.end(), cut,
                                      [](uint64_t at, const Span& g) { return at < g.first; });
            // A boundary inside a group moves back to the group's start. With a boundary at 65536
            // and a write covering [65000,66000), the cut is made at 65000, so that write is not
            // split between two pieces.
            if (g != groups.begin() && (g - 1)->first < cut && (g - 1)->second > cut) cut = (g - 1)->first;
            // A cut that moved back to an earlier one, or before the run, is dropped and the
            // pieces stay joined.
            if (cut > cuts.back()) cuts.push_back(cut);
        }
        cuts.push_back(end);
        std::vector<File::Piece> pieces;
        auto writePiece = [&](std::size_t c) {
            pieces.clear();
            const uint64_t from = cuts[c], to = cuts[c + 1];
            for (uint64_t at = from; at < to;) {
                // Works because the run has no gaps: the distance from start gives the position in
                // run.
                Page* p = run[(at - start) / pageSize_];
                const std::size_t in = static_cast<std::size_t>(at % pageSize_);
                const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(pageSize_ - in, to - at));
                pieces.push_back({p->data.data() + in, k});
                at += k;
            }
            file_.write(from, pieces.data(), pieces.size());
        };
        if (part == RunPart::All) writePiece(0);
        if (part != RunPart::First)
            for (std::size_t c = 1; c + 1 < cuts.size(); ++c) writePiece(c);
        if (part == RunPart::First) writePiece(0);
        // With a single piece AllButFirst has written nothing, so the file has not grown.
        if (part != RunPart::AllButFirst || cuts.size() > 2) diskSize_ = std::max(diskSize_, end);
    }
    // The pages stay dirty until the First call has written the remaining piece.
    if (part == RunPart::AllButFirst) return;
    for (std::size_t k = 0; k < count; ++k) {
        run[k]->dirty = false;
        --dirtyCount_;
    }
}

// Writes all dirty pages in ascending order, apart from the piece at the start of the file, and
// then forgets the spans. If a write throws, the pages of that run stay dirty and the spans are
// kept, so a later flush can repeat it.
void CachedStorage::flush() {
    if (dirtyCount_ == 0) {
        spans_.clear();
        spanLimit_ = kSpanCompact;
        return;
    }
    std::vector<Page*> dirty;
    for (auto& p : pages_)
        if (p->dirty) dirty.push_back(p.get());
    std::sort(dirty.begin(), dirty.end(), [](Page* a, Page* b) { return a->index < b->index; });
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i + 1;
        while (j < dirty.size() && dirty[j]->index == dirty[j - 1]->index + 1) ++j;
        // Half-open positions in dirty: pages 0, 1, 2, 7 give the runs {0,3} and {3,4}.
        runs.push_back({i, j});
        i = j;
    }
    // Writes that overlap stay in one piece: a run is cut only between such groups.
    if (runs.size() < dirty.size()) mergeSpans(spans_);
    // The header lives in page 0: the first piece of its run goes last, after the data it counts
    // (the rest of that run first, so the writes stay in ascending order).
    const bool header = dirty.front()->index == 0;
    // Being first in the sorted list, page 0 is always at the front of the first run. A run of
    // only that page writes nothing here and waits for the First call.
    if (header) writeRun(dirty.data(), runs.front().second, spans_, RunPart::AllButFirst);
    for (const auto& [i, j] : runs)
        if (dirty[i]->index != 0) writeRun(dirty.data() + i, j - i, spans_, RunPart::All);
    if (header) writeRun(dirty.data(), runs.front().second, spans_, RunPart::First);
    spans_.clear();
    spanLimit_ = kSpanCompact;
}

void CachedStorage::truncate(uint64_t size) {
    // Pages wholly past the new end are dropped unwritten, the rest reach the file up to the new
    // end (when growing, up to the old one: the file fills the gap with zeros).
    std::erase_if(pages_, [&](const std::unique_ptr<Page>& p) {
        // With pages of 4096 bytes and a new size of 5000, page 2 (from 8192) is dropped and page
        // 1 (from 4096) is kept and written up to 5000.
        if (p->index * pageSize_ < size) return false;
        if (p->dirty) --dirtyCount_;
        return true;
    });
    last_ = nullptr;
    // Must come before flush(), which writes up to size_ and would otherwise put back bytes past
    // the new end.
    size_ = std::min(size_, size);
    flush();
    file_.truncate(size);
    size_ = diskSize_ = size;
    pages_.clear();
}

void CachedStorage::sync() {
    flush();
    file_.sync();
}

// Makes later reads see what others have written to the file. Changes made here are flushed first,
// since clearing the pages would lose them.
void CachedStorage::invalidate() {
    flush();
    pages_.clear();
    last_ = nullptr;
    size_ = diskSize_ = file_.size();
}

std::size_t MemoryStorage::read(uint64_t offset, void* dst, std::size_t n) {
    if (offset >= bytes_.size()) return 0;
    n = static_cast<std::size_t>(std::min<uint64_t>(n, bytes_.size() - offset));
    std::memcpy(dst, bytes_.data() + offset, n);
    return n;
}

void MemoryStorage::write(uint64_t offset, const void* src, std::size_t n) {
    // A write past the end fills the gap with zeros, as a file does.
    if (offset + n > bytes_.size()) bytes_.resize(static_cast<std::size_t>(offset + n));
    std::memcpy(bytes_.data() + offset, src, n);
}

}  // namespace xb
