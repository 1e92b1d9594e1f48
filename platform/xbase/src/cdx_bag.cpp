#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "cdx_impl.h"
#include "mapguard.h"
#include "xbase/codec.h"
#include "xbase/settings.h"

namespace xb {
namespace cdx {
namespace {

// Decoded pages kept per handle, read or written; beyond this half the leaves go (trimCache).
size_t cacheBudget() { return settings().indexCacheBytes; }

// One write counter per file for all handles of this process, so their cursors notice each other's
// writes without asking the file.
std::shared_ptr<std::atomic<uint64_t>> fileGeneration(dev_t dev, ino_t ino) {
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::atomic<uint64_t>>> files;
    std::lock_guard<std::mutex> guard(mutex);
    for (auto it = files.begin(); it != files.end();) it = it->second.expired() ? files.erase(it) : std::next(it);
    auto& slot = files[{dev, ino}];
    if (auto existing = slot.lock()) return existing;
    auto gen = std::make_shared<std::atomic<uint64_t>>(0);
    slot = gen;
    return gen;
}

// The groups open in this process, each with the thread it runs on.
struct OpenGroup {
    BagImpl* bag;
    std::thread::id thread;
};
std::mutex groupsMutex;
std::vector<OpenGroup> openGroups;

// Another handle of this process holds the file's write lock for a group on this very thread (a
// window painted while a long run pumps events): waiting for it would never end, so its group
// is committed now, between two of its record writes.
bool endSameThreadGroup(const BagImpl& self) {
    BagImpl* holder = nullptr;
    {
        std::lock_guard<std::mutex> guard(groupsMutex);
        for (const OpenGroup& g : openGroups)
            if (g.bag != &self && g.bag->fileGen == self.fileGen && g.thread == std::this_thread::get_id() &&
                !g.bag->groupBusy)
                holder = g.bag;
    }
    if (!holder) return false;
    try {
        holder->endGroup();
    } catch (const std::exception&) {
        // Its bag is suspect now, which its next use reports.
    }
    return true;
}

void forgetGroup(const BagImpl* b) {
    std::lock_guard<std::mutex> guard(groupsMutex);
    std::erase_if(openGroups, [&](const OpenGroup& g) { return g.bag == b; });
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string nameKey(std::string_view upperName) {
    std::string k(upperName);
    k.resize(kDirKeyLen, ' ');
    return k;
}

std::shared_ptr<BagImpl> BagImpl::openFile(const std::string& path, bool readOnly, CdxShare share, bool create,
                                           CdxKeyTypes types) {
    auto b = std::make_shared<BagImpl>();
    b->path = path;
    b->keyTypes = std::move(types);
    b->readOnly = readOnly;
    b->exclusive = share == CdxShare::Exclusive;
    if (create) {
        // A new file rather than a truncated one: handles still open on the old file keep reading
        // what it held instead of a file changing under them.
        if (fileExists(path) && !unlinkPath(path) && errno != ENOENT) b->sysFail("cannot replace the file", errno);
        b->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } else {
        b->fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    }
    if (b->fd < 0) b->sysFail("cannot open", errno);
    struct stat st {};
    if (::fstat(b->fd, &st) != 0) b->sysFail("cannot read the file's status", errno);
    if (!S_ISREG(st.st_mode)) b->fail("not a regular file");
    b->fileGen = fileGeneration(st.st_dev, st.st_ino);
    if (!b->exclusive) {
        // The header page stays in place for the life of the file (rebuilds never cut below
        // it, replacing makes a new file), so the mapping can always be read.
        void* m = ::mmap(nullptr, kMapBytes, PROT_READ, MAP_SHARED, b->fd, 0);
        // Guarded: a file another program cuts below the page reads zeros there, not SIGBUS.
        if (m != MAP_FAILED && detail::guardMapping(m, kMapBytes) >= 0) b->head = static_cast<const uint8_t*>(m);
        else if (m != MAP_FAILED) ::munmap(m, kMapBytes);
        // Before the header is read: a handle judging the table stamp holds the byte whole until
        // its verdict (and the rebuild mark it may set) is in the file. A file system without
        // these locks leaves it out; the others then only judge too little.
        if (!xb::ofdTryLock(b->fd, kInUseByte, 1, false) && (errno == EAGAIN || errno == EACCES) &&
            !xb::ofdLockWait(b->fd, kInUseByte, 1, b->lockTimeoutMs, false) && (errno == EAGAIN || errno == EACCES))
            b->fail("the index is locked by another user");
    }
    if (create) {
        uint8_t init[kHeaderSize + kPage];
        Header h;
        h.root = kHeaderSize;
        h.keyLen = kDirKeyLen;
        h.options = kOptCompact | kOptCompound | kOptStructural;
        encodeHeader(h, init, true);
        Node dir;
        dir.attr = kAttrRoot | kAttrLeaf;
        dir.keyLen = kDirKeyLen;
        (void)encodeNode(dir, init + kHeaderSize);  // an empty leaf always fits
        b->writeAt(init, sizeof init, 0);
    }
    if (b->exclusive) {
        b->reload();
    } else {
        b->lock(LockKind::Shared);
        b->unlock(true);
    }
    return b;
}

BagImpl::~BagImpl() { close(); }

void BagImpl::close() {
    // The group's changes are of records already in the table.
    if (group) try {
            endGroup();
        } catch (const std::exception&) {}
    unmapPages();
    if (head) {
        detail::unguardMapping(head);
        ::munmap(const_cast<uint8_t*>(head), kMapBytes);
    }
    head = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
    unsyncedWrites = false;
    cache_.clear();
    cacheBytes_ = 0;
    tags.clear();
    loaded = false;
    returnPageMemory();  // the blocks of its pages may go back to the system now
}

void BagImpl::requireOpen() const {
    if (fd < 0) throw Error((path.empty() ? std::string("index") : path) + ": the index is closed");
}

void throwDamaged(const std::string& path, const std::string& what) { throw Error(path + " is damaged: " + what); }

void BagImpl::damaged(const std::string& what) const {
    noteDamage(what);
    throwDamaged(path, what);
}

void BagImpl::noteDamage(const std::string& what) const {
    if (damage.empty()) damage = what;
    if (mySlot >= 0) keepMark = true;  // changes of this handle may be incomplete: its bit stays
}
void BagImpl::fail(const std::string& what) const { throw Error(path + ": " + what); }
void BagImpl::sysFail(const std::string& what, int err) const {
    throw Error(path + ": " + what + ": " + std::strerror(err));
}

void BagImpl::readAt(void* buf, size_t n, uint64_t off) const {
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        ssize_t r = ::pread(fd, p, n, off_t(off));
        if (r < 0) {
            if (errno == EINTR) continue;
            sysFail("cannot read", errno);
        }
        if (r == 0) damaged("the file is cut short");
        p += r;
        n -= size_t(r);
        off += uint64_t(r);
    }
}

void BagImpl::writeAt(const void* buf, size_t n, uint64_t off) {
    confirmPageWrites();  // before this write may lengthen the file again
    writePoint(WritePoint::Write, path.c_str(), off, n);
    unsyncedWrites = true;
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n) {
        ssize_t r = ::pwrite(fd, p, n, off_t(off));
        if (r < 0) {
            if (errno == EINTR) continue;
            sysFail("cannot write", errno);
        }
        p += r;
        n -= size_t(r);
        off += uint64_t(r);
    }
    fileSize = std::max(fileSize, off);
    inFile = std::max(inFile, off);
}

void BagImpl::unmapPages() {
    if (!pages) return;
    detail::unguardMapping(pagesSlot);
    ::munmap(pages, kMaxMapped);
    pages = nullptr;
    pagesSlot = -1;
}

uint8_t* BagImpl::mapPages() {
    if (!pages && !pagesRefused && inFile >= kPage) {
        // Address room for the largest file of the kind; only pages inside the file are touched.
        const int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
        void* m = ::mmap(nullptr, kMaxMapped, prot, MAP_SHARED, fd, 0);
        if (m != MAP_FAILED) {
            pagesSlot = detail::guardMapping(m, kMaxMapped, !readOnly);
            if (pagesSlot >= 0) pages = static_cast<uint8_t*>(m);
            else ::munmap(m, kMaxMapped);
        }
        pagesRefused = !pages;  // read and written through system calls from now on
    }
    return pages;
}

void BagImpl::writePage(const uint8_t* page, uint32_t off) {
    if (uint64_t(off) + kPage > std::min<uint64_t>(inFile, kMaxMapped) || !mapPages()) {
        writeAt(page, kPage, off);
        return;
    }
    writePoint(WritePoint::Write, path.c_str(), off, kPage);
    unsyncedWrites = true;
    const uint32_t cuts = detail::mappingCuts(pagesSlot);
    std::memcpy(pages + off, page, kPage);
    mappedEnd = std::max(mappedEnd, uint64_t(off) + kPage);
    if (detail::mappingCuts(pagesSlot) != cuts) {
        // The page was not in the file after all (cut by another program, or no room on the disk
        // for it): the mapping holds zero pages from there on, the write is failed.
        unmapPages();
        mappedEnd = 0;
        fail("cannot write " + pageName(off) + ": the file was cut short under the write lock or the disk is full");
    }
}

void BagImpl::prefetchPage(uint32_t off) const {
    // Only where writePage copies (a prefetch never faults, even past a cut).
    if (pages && uint64_t(off) + kPage <= std::min<uint64_t>(inFile, kMaxMapped))
        for (uint32_t b = 0; b < kPage; b += 64) __builtin_prefetch(pages + off + b, 1, 3);
}

void BagImpl::confirmPageWrites() {
    if (!mappedEnd) return;
    const uint64_t end = mappedEnd;
    mappedEnd = 0;
    if (statSize() >= end) return;
    unmapPages();
    fail("cannot write the index: the file was cut short under the write lock");
}

uint64_t BagImpl::statSize() const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) sysFail("cannot read the file's status", errno);
    inFile = uint64_t(st.st_size);
    return uint64_t(st.st_size);
}

std::string BagImpl::readNodeFromDisk(uint32_t off, const Shape& shape, Node& out) {
    if (off % kPage || off < kHeaderSize) return pageName(off) + " is not a page of the file";
    if (uint64_t(off) + kPage > fileSize) {
        fileSize = statSize();
        if (uint64_t(off) + kPage > fileSize) return pageName(off) + " lies beyond the end of the file";
    }
    uint8_t page[kPage];
    // A copy from the mapping instead of a system call (the descents of a write that misses the
    // cache read a page each), where the file held the memory page after the page's own when it
    // was measured. That byte is read after the copy: a file cut short since then faults there
    // (the guard counts it), where the part of the page's own memory page past the new end would
    // only read as zeros.
    static const uint64_t memPage = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t after = (uint64_t(off) + kPage + memPage - 1) / memPage * memPage;
    if (after < inFile && after < kMaxMapped && mapPages()) {
        const uint32_t cuts = detail::mappingCuts(pagesSlot);
        std::memcpy(page, pages + off, kPage);
        std::atomic_thread_fence(std::memory_order_acquire);
        (void)*static_cast<const volatile uint8_t*>(pages + after);
        if (detail::mappingCuts(pagesSlot) == cuts) return decodeNode(page, off, shape, out);
        unmapPages();  // cut by another program since it was measured: the read says how
    }
    readAt(page, kPage, off);
    return decodeNode(page, off, shape, out);
}

NodeP* BagImpl::cacheSlot(uint32_t off) {
    if (off % kPage) return nullptr;
    const size_t i = off / kPage;
    if (i >= cache_.size()) {
        if (uint64_t(off) + kPage > fileSize) return nullptr;
        cache_.resize(size_t(fileSize / kPage) + 1);
    }
    return &cache_[i];
}

void BagImpl::prefetch(const uint32_t* offs, int n) {
    for (int i = 0; i < n; ++i)
        if (const size_t slot = offs[i] / kPage; slot < cache_.size()) __builtin_prefetch(&cache_[slot]);
}

NodeP BagImpl::get(uint32_t off, const Shape& shape) {
    if (group)
        if (NodeP p = group->pending(off)) return p;
    return stored(off, shape);
}

NodeP BagImpl::stored(uint32_t off, const Shape& shape) {
    NodeP* slot = cacheSlot(off);
    if (slot && *slot) {
        if ((*slot)->keyLen != shape.keyLen || (*slot)->trail != shape.trail)
            damaged(pageName(off) + " belongs to two tags");
        return *slot;
    }
    if (cacheOnly) throw NotCached{};
    if (!exclusive && lockDepth_ == 0) fail("a page was to be read without the index lock");
    auto node = newNode();
    const std::string err = readNodeFromDisk(off, shape, *node);
    if (!err.empty()) damaged(err);
    if (cacheBytes_ > cacheBudget()) trimCache();
    cacheBytes_ += node->memoryBytes();
    if ((slot = cacheSlot(off))) *slot = node;
    return node;
}

void BagImpl::cachePut(const NodeP& n) {
    if (cacheBytes_ > cacheBudget()) trimCache();  // written pages fill it as reads do
    NodeP* slot = cacheSlot(n->off);
    if (!slot) return;
    if (*slot) cacheBytes_ -= std::min(cacheBytes_, (*slot)->memoryBytes());
    *slot = n;
    cacheBytes_ += n->memoryBytes();
}

bool BagImpl::cacheHolds(const Node* n) {
    NodeP* slot = cacheSlot(n->off);
    return slot && slot->get() == n;
}

NodeP BagImpl::cachedPage(uint32_t off) {
    if (group)
        if (NodeP p = group->pending(off)) return p;
    NodeP* slot = cacheSlot(off);
    return slot ? *slot : nullptr;
}

void BagImpl::cacheErase(uint32_t off) {
    NodeP* slot = cacheSlot(off);
    if (!slot || !*slot) return;
    cacheBytes_ -= std::min(cacheBytes_, (*slot)->memoryBytes());
    slot->reset();
}

void BagImpl::dropCache() {
    cache_.clear();
    cacheBytes_ = 0;
    ++epoch;
}

// The inner pages every descent passes through stay, unless they alone fill half the budget.
// Half the leaves go, chosen by page and epoch: dropping all of them at once made every key
// change read its leaf again until the cache had refilled.
void BagImpl::trimCache() {
    size_t kept = 0;
    for (size_t i = 0; i < cache_.size(); ++i) {
        NodeP& n = cache_[i];
        if (!n) continue;
        if (n->leaf() && ((i ^ epoch) & 1) == 0) n.reset();
        else kept += n->memoryBytes();
    }
    cacheBytes_ = kept;
    ++epoch;
    if (kept > cacheBudget() / 2) dropCache();
}

// Bytes 4-11 as this handle last read them under the lock, and no writer bit nor rebuild mark
// (24-28): every writer of the kind writes its pages before it moves 4-11 and lets its lock go
// only after, so the cached pages are what the last finished write left.
bool BagImpl::quietHeader() const {
    if (fileStamp() != stamp()) return false;
    for (int i = kWriterBitsPos; i <= kRebuildMarkPos; ++i)
        if (__atomic_load_n(head + i, __ATOMIC_ACQUIRE)) return false;
    // A writer holding the lock now is waited for, as other engines' readers do (one look
    // instead of a lock and an unlock).
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockByte;
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK) return false;
    return fileStamp() == stamp();
}

uint64_t BagImpl::fileStamp() const {
    uint8_t v[8];
    if (head) {
        // Another process writes these bytes at any time: one read of each, not a cached one.
        for (int i = 0; i < 8; ++i) v[i] = __atomic_load_n(head + 4 + i, __ATOMIC_ACQUIRE);
    } else {
        readAt(v, sizeof v, 4);
    }
    return (uint64_t(getLE32(v)) << 32) | getBE32(v + 4);
}

void BagImpl::lock(LockKind kind) {
    if (lockDepth_ > 0) {
        if (kind == LockKind::Exclusive && lockKind_ == LockKind::Shared)
            fail("cannot write while holding the read lock");
        ++lockDepth_;
        return;
    }
    // Every read of a shared handle comes here: one system call when nobody holds the lock.
    if (!exclusive && !ofdTryLock(fd, kLockByte, 1, kind) &&
        !(endSameThreadGroup(*this) && ofdTryLock(fd, kLockByte, 1, kind)) &&
        !ofdLockWait(fd, kLockByte, 1, kind, lockTimeoutMs))
        fail("the index is locked by another user");
    lockKind_ = kind;
    lockDepth_ = 1;
    wrote_ = false;
    try {
        // A reader whose bytes 4-11 are as it read them keeps its pages and tags; only writers
        // whose bits are set need a look at their liveness locks.
        if (exclusive) {
            if (!loaded) reload();
        } else if (kind == LockKind::Exclusive || !loaded || fileStamp() != stamp()) {
            reload();
        } else if (writerBits & ~(mySlot >= 0 ? 1u << mySlot : 0u)) {
            refreshDeadBits();
        }
    } catch (...) {
        lockDepth_ = 0;
        if (!exclusive) ofdUnlock(fd, kLockByte, 1);
        throw;
    }
}

void BagImpl::unlock(bool mayThrow) {
    if (lockDepth_ == 0 || --lockDepth_ > 0) return;
    std::string err;
    if (!exclusive) {
        if (wrote_) {
            // Free-page list head and version in one write, as other engines of the kind do.
            uint8_t v[8];
            putLE32(v, freeRaw);
            putBE32(v + 4, version + 1);
            try {
                writeAt(v, sizeof v, 4);
                ++version;
            } catch (const Error& e) {
                err = e.what();
                loaded = false;
            }
            fileGen->fetch_add(1);
        }
        ofdUnlock(fd, kLockByte, 1);
    }
    wrote_ = false;
    if (!err.empty() && mayThrow) throw Error(err);
}

void BagImpl::reload() {
    const uint64_t size = statSize();
    if (size < kHeaderSize + kPage) damaged("the file is shorter than a header and a page");
    uint8_t hb[kHeaderSize];
    readAt(hb, sizeof hb, 0);
    refused = takeHeldRoot(hb);
    Header h;
    const std::string err = decodeHeader(hb, h, true);
    if (!err.empty()) damaged(err);
    if (uint64_t(h.root) + kPage > size) damaged("the tag directory lies beyond the end of the file");
    fileSize = size;
    readMark(hb);
    // Either half of bytes 4-11 moving means another writer: other engines step the version
    // only in shared use, and write the free-list head alone otherwise.
    const bool changed = !loaded || h.version != version || h.freeList != freeRaw;
    version = h.version;
    freeRaw = h.freeList;
    dirRoot = h.root;
    freeHead = h.freeList == kNone ? 0 : h.freeList;
    if (changed) {
        loaded = false;
        dropCache();
        loadTags();
        loaded = true;
    }
}

void BagImpl::loadTags() {
    std::vector<TagMeta> out;
    const Tree d = dirTree();
    Path path;
    if (descendEdge(*this, d, 1, path)) {
        do {
            const PathStep& s = path.back();
            TagMeta m;
            m.header = s.node->recs[size_t(s.idx)];
            const std::string name(trimBlanks({reinterpret_cast<const char*>(s.node->key(s.idx)), size_t(kDirKeyLen)}));
            if (m.header % kPage || m.header < kHeaderSize) damaged("tag " + name + " has a bad header offset");
            if (uint64_t(m.header) + kHeaderSize > fileSize) {
                fileSize = statSize();
                if (uint64_t(m.header) + kHeaderSize > fileSize)
                    damaged("the header of tag " + name + " lies beyond the end of the file");
            }
            uint8_t hb[kHeaderSize];
            readAt(hb, sizeof hb, m.header);
            Header h;
            const std::string err = decodeHeader(hb, h, false);
            if (!err.empty()) damaged("tag " + name + ": " + err);
            if (uint64_t(h.root) + kPage > fileSize)
                damaged("the root of tag " + name + " lies beyond the end of the file");
            m.root = h.root;
            m.info.name = name;
            m.info.keyExpr = h.keyExpr;
            m.info.forExpr = h.forExpr;
            m.info.hasFor = (h.options & kOptFor) != 0;
            m.info.keyLen = h.keyLen;
            m.info.descending = h.descending;
            // The type decides the trail byte, so it must be known before a page of the tag is read.
            m.info.keyType = keyTypeOf(m.info, h.keyType);
            m.shape = Shape{h.keyLen, uint8_t(m.info.keyType == 'C' ? ' ' : 0)};
            out.push_back(std::move(m));
        } while (stepPath(*this, d.shape, path, 1));
    }
    std::sort(out.begin(), out.end(), [](const TagMeta& a, const TagMeta& b) { return a.header < b.header; });
    for (size_t i = 0; i < out.size(); ++i) {
        if (i && out[i].header == out[i - 1].header)
            damaged("tags " + out[i - 1].info.name + " and " + out[i].info.name + " share one header");
        out[i].info.order = int(i + 1);
        // The root page of every tag is read (and cached) now, so a bad one shows at open: it
        // makes the bag suspect (its tag definitions are sound, so it can be rebuilt).
        try {
            NodeP root = get(out[i].root, out[i].shape);
            if (!root->root()) noteDamage("the root of tag " + out[i].info.name + " is not marked as a root page");
        } catch (const Error&) {
            if (damage.empty()) throw;
        }
    }
    tags.swap(out);
}

// ---- crash mark ----------------------------------------------------------------------------------

namespace {

// Someone (another descriptor of the file) holds the writer lock of the slot. A file system
// that cannot tell counts as held: a sound bag is not thrown away on a guess.
bool slotHeld(int fd, int slot) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kSlotLockBase + uint64_t(slot));
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type != F_UNLCK;
}

}  // namespace

char BagImpl::keyTypeOf(const CdxTagInfo& info, char hint) {
    if (!keyTypes) return hint;
    auto it = typeOfKey.find(info.keyExpr);
    if (it == typeOfKey.end()) {
        char t = keyTypes(info);
        if (t != 'C' && t != 'N' && t != 'D' && t != 'L') t = 0;
        it = typeOfKey.emplace(info.keyExpr, t).first;
    }
    return it->second ? it->second : hint;
}

bool BagImpl::othersAttached() const {
    if (exclusive) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kInUseByte);
    fl.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: not judged
    return fl.l_type != F_UNLCK;
}

void BagImpl::refreshDeadBits() {
    deadBits = 0;
    for (int s = 0; s < kWriterSlots; ++s) {
        const uint32_t bit = 1u << s;
        if ((writerBits & bit) && s != mySlot && !slotHeld(fd, s)) deadBits |= bit;
    }
}

namespace {

uint32_t stampCheck(const uint8_t* p) {
    uint32_t c = 0x4B565354u;
    for (int i = 0; i < kTableStampLen - 4; i += 4) c = (c ^ getLE32(p + i)) * 0x01000193u;
    return c;
}

uint64_t getLE64(const uint8_t* p) { return uint64_t(getLE32(p)) | (uint64_t(getLE32(p + 4)) << 32); }

}  // namespace

void BagImpl::readMark(const uint8_t* hb) {
    const uint8_t before = rebuildMark;
    writerBits = getLE32(hb + kWriterBitsPos);
    rebuildMark = hb[kRebuildMarkPos];
    // Only a rebuild clears the mark: what this handle saw before is gone with the old trees.
    if (before && !rebuildMark) {
        damage.clear();
        stale.clear();
    }
    tableStamp = parseTableStamp(hb);
    refreshDeadBits();
}

std::optional<CdxTableStamp> BagImpl::parseTableStamp(const uint8_t* hb) {
    const uint8_t* st = hb + kTableStampPos;
    // Bytes 4-11 as the file holds them: a writer that keeps the index (another engine) moved
    // them since, and the table changes are its own.
    const uint64_t head4 = (uint64_t(getLE32(hb + 4)) << 32) | getBE32(hb + 8);
    if (getLE32(st + kTableStampLen - 4) != stampCheck(st) || getLE64(st + 12) != head4) return std::nullopt;
    return CdxTableStamp{getLE32(st), getLE64(st + 4)};
}

std::optional<CdxTableStamp> BagImpl::fileTableStamp() const {
    // One read of bytes 0-59: the stamp is written without a version step, so what a handle read
    // at its last reload may be old.
    uint8_t hb[kTableStampPos + kTableStampLen];
    readAt(hb, sizeof hb, 0);
    return parseTableStamp(hb);
}

std::string BagImpl::judgeTableStamp(const std::function<std::string(const CdxTableStamp&)>& verdict) {
    requireOpen();
    if (exclusive) {
        // Nobody else has the table open.
        const std::optional<CdxTableStamp> was = fileTableStamp();
        const std::string why = was ? verdict(*was) : std::string();
        if (!why.empty() && !readOnly) setRebuildMark(true);
        return why;
    }
    if (!readOnly) {
        // The in-use byte whole: no other handle of ours has the bag open, each that had stamped
        // after its last table write before it let the byte go, and none opens it until the
        // byte is shared again (opens wait for their share before they read the header).
        if (!xb::ofdTryLock(fd, kInUseByte, 1, true)) return {};
        struct Share {
            int fd;
            ~Share() { xb::ofdTryLock(fd, kInUseByte, 1, false); }  // a lock made smaller never fails
        } share{fd};
        const std::optional<CdxTableStamp> was = fileTableStamp();
        const std::string why = was ? verdict(*was) : std::string();
        // Marked before the byte is shared: a handle opening next finds the mark.
        if (!why.empty()) setRebuildMark(true);
        return why;
    }
    // A descriptor opened for reading cannot hold the byte whole. The stamp, then nobody on
    // the byte, the table, nobody on it still, and the stamp unchanged: a handle of ours that
    // wrote the table in between was on the byte at the second look, or had stamped after its
    // write and before it left, which changed the stamp.
    const std::optional<CdxTableStamp> was = fileTableStamp();
    if (!was || othersAttached()) return {};
    const std::string why = verdict(*was);
    if (why.empty() || othersAttached() || fileTableStamp() != was) return {};
    return why;
}

void BagImpl::putTableStamp(const CdxTableStamp& s, uint32_t steps) {
    uint8_t v[kTableStampLen];
    putLE32(v, s.count);
    putLE32(v + 4, uint32_t(s.changed));
    putLE32(v + 8, uint32_t(s.changed >> 32));
    // Bytes 4-11 as they will be when this lock goes (the unlock steps the version once when
    // anything else was written under it).
    const uint64_t head4 = (uint64_t(freeRaw) << 32) | uint32_t(version + (exclusive ? 0 : steps));
    putLE32(v + 12, uint32_t(head4));
    putLE32(v + 16, uint32_t(head4 >> 32));
    putLE32(v + 20, stampCheck(v));
    writeAt(v, sizeof v, kTableStampPos);
    tableStamp = s;
}

void BagImpl::writeTableStamp(const TableNow& now) {
    requireOpen();
    if (readOnly) return;
    endGroup();  // the stamp foresees the version step of its own lock
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    // Taken under the lock: of two writers stamping, the later stamp is of the later table, so
    // the last stamp covers every write stamped before it.
    putTableStamp(now(), 0);
    un.b = nullptr;
    unlock(true);
}

void BagImpl::keepWriterBit() {
    if (mySlot < 0 || (writerBits & (1u << mySlot))) return;
    writerBits |= 1u << mySlot;
    writeMark();
    syncFile();
}

void BagImpl::writeMark() {
    uint8_t v[5];
    putLE32(v, writerBits);
    v[4] = rebuildMark;
    writeAt(v, sizeof v, kWriterBitsPos);
    noteWrite();
}

void BagImpl::syncFile() {
    // Every write of this handle goes through writeAt or the cut in Txn::writeAll; other
    // handles and processes sync their own writes before they clear their bits.
    if (!unsyncedWrites) return;
    writePoint(WritePoint::Sync, path.c_str());
    if (::fdatasync(fd) != 0) sysFail("cannot flush", errno);
    unsyncedWrites = false;
}

void BagImpl::beginChanges() {
    requireOpen();
    if (readOnly) fail("opened read-only");
    if (mySlot >= 0) return;
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    int slot = -1;
    for (int s = 0; s < kWriterSlots && slot < 0; ++s)
        if (!(writerBits & (1u << s)) && xb::ofdTryLock(fd, kSlotLockBase + uint64_t(s), 1, true)) slot = s;
    if (slot < 0) fail("too many writers have index changes not yet committed");
    mySlot = slot;
    writerBits |= 1u << slot;
    try {
        writeMark();
        syncFile();
    } catch (...) {
        // Nothing of the index was changed yet: the bit goes again (or stays, held, until close).
        writerBits &= ~(1u << slot);
        try {
            writeMark();
            xb::ofdUnlock(fd, kSlotLockBase + uint64_t(slot), 1);
            mySlot = -1;
        } catch (...) {}
        throw;
    }
    un.b = nullptr;
    unlock(true);  // a failure here leaves the bit set and held: suspect, never wrong
}

void BagImpl::commitChanges(const TableNow* table) {
    requireOpen();
    if (readOnly) return;
    endGroup();
    if (mySlot < 0 || keepMark) {
        try {
            if (table) writeTableStamp(*table);
        } catch (const std::exception&) {}
        syncFile();
        return;
    }
    syncFile();
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    // With the bit's clearing under one lock: one version step, which the stamp foresees. A
    // table that cannot be looked at leaves the old stamp (a rebuild at a later open).
    std::optional<CdxTableStamp> now;
    try {
        if (table) now = (*table)();
    } catch (const std::exception&) {}
    if (now) putTableStamp(*now, 1);
    writerBits &= ~(1u << mySlot);
    writeMark();
    un.b = nullptr;
    unlock(true);  // the version step (a failure here leaves the bit set: suspect, never wrong)
    xb::ofdUnlock(fd, kSlotLockBase + uint64_t(mySlot), 1);
    mySlot = -1;
}

void BagImpl::beginGroup() {
    requireOpen();
    if (readOnly) fail("opened read-only");
    if (group) return;
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    if (!loaded) reload();
    keepWriterBit();
    {
        std::lock_guard<std::mutex> guard(groupsMutex);
        openGroups.reserve(openGroups.size() + 1);
    }
    group = std::make_unique<Txn>(*this);
    std::lock_guard<std::mutex> guard(groupsMutex);
    openGroups.push_back({this, std::this_thread::get_id()});
    un.b = nullptr;
}

void BagImpl::endGroup() {
    if (!group) return;
    forgetGroup(this);
    std::unique_ptr<Txn> t = std::move(group);
    BagUnlock un{this};
    t->commit();  // a failed write leaves the bag suspect (Txn::commit)
    t.reset();
    un.b = nullptr;
    unlock(true);
}

void BagImpl::markWriteFailed(const std::string& why) noexcept {
    // Some pages may be written: other handles must look again, and the bag stays suspect (this
    // handle's writer bit is never cleared; the rebuild mark where it can be written).
    noteWrite();
    keepMark = true;
    noteDamage(why);
    const uint8_t had = rebuildMark;
    try {
        rebuildMark = 1;
        writeMark();
    } catch (...) {
        rebuildMark = had;
    }
    loaded = false;
    dropCache();
}

void failGroup(BagImpl& b, const std::string& why) noexcept {
    forgetGroup(&b);
    std::unique_ptr<Txn> t = std::move(b.group);
    t.reset();
    b.markWriteFailed(why);
    b.unlock(false);
}

void BagImpl::setRebuildMark(bool refuse) {
    requireOpen();
    if (readOnly) fail("opened read-only");
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    if (rebuildMark && (refused || !refuse)) return;
    rebuildMark = 1;
    writeMark();
    if (refuse && !refused) {
        // The held root first: a kill between the writes leaves a marked bag others still read right.
        uint8_t v[4];
        putLE32(v, dirRoot);
        writeAt(v, 4, kHeldRootPos);
        putLE32(v, kNone);
        writeAt(v, 4, 0);
        refused = true;
    }
    syncFile();
    un.b = nullptr;
    unlock(true);
}

void BagImpl::clearRebuildMark() {
    requireOpen();
    lock(LockKind::Exclusive);
    BagUnlock un{this};
    if (!rebuildMark && !deadBits && !refused) return;
    if (refused) {
        // The rebuilt bag is synced: other engines may read it again, we go by the mark below.
        uint8_t v[4];
        putLE32(v, dirRoot);
        writeAt(v, 4, 0);
        putLE32(v, 0);
        writeAt(v, 4, kHeldRootPos);
        refused = false;
    }
    rebuildMark = 0;
    writerBits &= ~deadBits;
    deadBits = 0;
    damage.clear();
    stale.clear();
    keepMark = false;
    writeMark();
    un.b = nullptr;
    unlock(true);
}

std::string BagImpl::suspectReason() const {
    if (!damage.empty()) return "it is damaged: " + damage;
    if (!stale.empty()) return "it does not cover the table: " + stale;
    if (rebuildMark) return "it is marked for a rebuild (an interrupted write, pack or zap)";
    if (deadBits) return "a writer stopped before it committed its index changes";
    return {};
}

void BagImpl::suspectFail() const {
    throw Error(path + ": the index is not used until it is rebuilt: " + suspectReason());
}

TagMeta* BagImpl::tagByName(std::string_view name) {
    name = trimBlanks(name);
    if (name.size() > size_t(kDirKeyLen)) name = name.substr(0, size_t(kDirKeyLen));
    if (name.empty()) return nullptr;
    for (TagMeta& t : tags)
        if (iequals(t.info.name, name)) return &t;
    return nullptr;
}

TagMeta* BagImpl::tagByHeader(uint32_t header) {
    for (TagMeta& t : tags)
        if (t.header == header) return &t;
    return nullptr;
}

void BagImpl::setRoot(uint32_t header, uint32_t root) {
    if (TagMeta* t = tagByHeader(header)) t->root = root;
}

}  // namespace cdx

using cdx::BagImpl;

void CdxKeySet::reserve(std::size_t n) {
    bytes_.reserve(n * std::size_t(keyLen_));
    recnos_.reserve(n);
}

void CdxKeySet::add(std::string_view key, std::uint32_t recno) {
    if (key.size() != std::size_t(keyLen_))
        throw Error("index key of " + std::to_string(key.size()) + " bytes for a key length of " +
                    std::to_string(keyLen_));
    if (recno == 0) throw Error("index entry for record number 0");
    bytes_.append(key);
    recnos_.push_back(recno);
}

std::vector<std::uint32_t> CdxKeySet::sortedOrder() const { return cdx::sortKeys(*this); }

CdxBag::CdxBag() = default;
CdxBag::~CdxBag() = default;
CdxBag::CdxBag(CdxBag&&) noexcept = default;
CdxBag& CdxBag::operator=(CdxBag&&) noexcept = default;
CdxBag::CdxBag(std::shared_ptr<BagImpl> impl) : impl_(std::move(impl)) {}

CdxBag CdxBag::create(const std::string& path, CdxShare share, CdxKeyTypes types) {
    return CdxBag(BagImpl::openFile(path, false, share, true, std::move(types)));
}

CdxBag CdxBag::open(const std::string& path, bool readOnly, CdxShare share, CdxKeyTypes types) {
    return CdxBag(BagImpl::openFile(path, readOnly, share, false, std::move(types)));
}

BagImpl& CdxBag::impl() const {
    if (!impl_) throw Error("index: no file open");
    impl_->requireOpen();
    return *impl_;
}

bool CdxBag::isOpen() const { return impl_ && impl_->fd >= 0; }

void CdxBag::close() {
    if (impl_) impl_->close();
    impl_.reset();
}

const std::string& CdxBag::path() const {
    static const std::string none;
    return impl_ ? impl_->path : none;
}

bool CdxBag::readOnly() const { return impl_ && impl_->readOnly; }

std::vector<CdxTagInfo> CdxBag::tags() const {
    BagImpl& b = impl();
    return b.read([&] {
        std::vector<CdxTagInfo> out;
        for (const auto& t : b.tags) out.push_back(t.info);
        return out;
    });
}

std::optional<CdxTagInfo> CdxBag::findTag(std::string_view name) const {
    BagImpl& b = impl();
    return b.read([&]() -> std::optional<CdxTagInfo> {
        if (const cdx::TagMeta* t = b.tagByName(name)) return t->info;
        return std::nullopt;
    });
}

namespace {

std::string checkedTagName(const BagImpl& b, std::string_view name) {
    std::string_view t = name;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.empty() || t.size() > size_t(cdx::kDirKeyLen))
        b.fail("tag name \"" + std::string(name) + "\" must have 1 to 10 characters");
    for (char c : t) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) b.fail("tag name \"" + std::string(name) + "\" may hold only letters, digits and '_'");
    }
    return upper(t);
}

cdx::TagMeta& tagOrFail(BagImpl& b, std::string_view tag) {
    cdx::TagMeta* m = b.tagByName(tag);
    if (!m) b.fail("there is no tag " + std::string(tag));
    return *m;
}

const uint8_t* keyBytes(const BagImpl& b, const cdx::TagMeta& m, std::string_view key, std::uint32_t recno) {
    if (key.size() != size_t(m.shape.keyLen))
        b.fail("key of " + std::to_string(key.size()) + " bytes for tag " + m.info.name + " of key length " +
               std::to_string(m.shape.keyLen));
    if (recno == 0) b.fail("index entry for record number 0");
    return reinterpret_cast<const uint8_t*>(key.data());
}

}  // namespace

void CdxBag::createTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen,
                       char keyType, bool descending, const CdxKeySet& keys, const std::vector<std::uint32_t>* sorted) {
    BagImpl& b = impl();
    const std::string tagName = checkedTagName(b, name);
    if (keyLen < 1 || keyLen > cdx::kMaxKeyLen)
        b.fail("key length " + std::to_string(keyLen) + " of tag " + tagName + " is not 1 to 240");
    keyType = char(upper1252(uint8_t(keyType)));
    if (keyType != 'C' && keyType != 'N' && keyType != 'D' && keyType != 'L')
        b.fail("unknown key type of tag " + tagName);
    if (keyExpr.empty()) b.fail("tag " + tagName + " has no key expression");
    if (keyExpr.size() + forExpr.size() + 2 > cdx::kPage)
        b.fail("the key and FOR expressions of tag " + tagName + " are longer than 510 characters");
    if (keyExpr.find('\0') != std::string_view::npos || forExpr.find('\0') != std::string_view::npos)
        b.fail("an expression of tag " + tagName + " holds a NUL character");
    if (keys.keyLen() != keyLen)
        b.fail("keys of length " + std::to_string(keys.keyLen()) + " for tag " + tagName + " of key length " +
               std::to_string(keyLen));
    if (keys.size() > 0x7FFFFFFFu) b.fail("too many keys for tag " + tagName);
    std::vector<uint32_t> own;
    if (!sorted) own = cdx::sortKeys(keys);
    const std::vector<uint32_t>& order = sorted ? *sorted : own;
    if (order.size() != keys.size()) b.fail("the sorted order of tag " + tagName + " does not cover its keys");
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= keys.size()) b.fail("the sorted order of tag " + tagName + " names a key that is not there");
        if (i == 0) continue;
        // Strictly rising (key, record number): so a given order is a permutation, sorted.
        const int c = keys.key(order[i - 1]).compare(keys.key(order[i]));
        if (c > 0 || (c == 0 && keys.recno(order[i - 1]) > keys.recno(order[i])))
            b.fail("the keys of tag " + tagName + " are not in order");
        if (c == 0 && keys.recno(order[i - 1]) == keys.recno(order[i]))
            b.fail("record " + std::to_string(keys.recno(order[i])) + " is given twice with one key for tag " +
                   tagName);
    }
    const cdx::Shape shape{keyLen, uint8_t(keyType == 'C' ? ' ' : 0)};
    b.write([&](cdx::Txn& t) {
        cdx::TagMeta* old = b.tagByName(tagName);
        cdx::Header h;
        h.keyLen = keyLen;
        h.options = uint8_t(cdx::kOptCompact | cdx::kOptCompound | (forExpr.empty() ? 0 : cdx::kOptFor));
        h.keyType = keyType;
        h.descending = descending;
        h.keyExpr = std::string(keyExpr);
        h.forExpr = std::string(forExpr);
        uint32_t headerOff;
        std::vector<uint32_t> oldPages;
        if (old) {
            headerOff = old->header;
            try {
                cdx::collectPages(t, old->tree(), oldPages);
            } catch (const Error&) {
                oldPages.clear();  // a damaged old tree is left behind unused rather than freed wrongly
            }
        } else {
            headerOff = t.allocAtEnd(cdx::kHeaderSize);
        }
        h.root = cdx::bulkBuild(t, shape, keys, order);
        uint8_t hb[cdx::kHeaderSize];
        cdx::encodeHeader(h, hb, false);
        t.addHeader(headerOff, hb);
        for (uint32_t p : oldPages) t.freePage(p);
        if (!old) {
            const std::string k = cdx::nameKey(tagName);
            cdx::treeInsert(t, b.dirTree(), reinterpret_cast<const uint8_t*>(k.data()), headerOff);
        }
    });
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on the new tree now, while the next tag is built: the sync of a build waits
    // for less.
    if (b.fd >= 0) ::sync_file_range(b.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool CdxBag::dropTag(std::string_view name) {
    BagImpl& b = impl();
    return b.write([&](cdx::Txn& t) {
        cdx::TagMeta* m = b.tagByName(name);
        if (!m) return false;
        const cdx::TagMeta tag = *m;
        std::vector<uint32_t> pages;
        try {
            cdx::collectPages(t, tag.tree(), pages);
        } catch (const Error&) {
            pages.clear();
        }
        const std::string k = cdx::nameKey(tag.info.name);
        if (!cdx::treeRemove(t, b.dirTree(), reinterpret_cast<const uint8_t*>(k.data()), tag.header))
            b.damaged("tag " + tag.info.name + " is missing from the tag directory");
        for (uint32_t p : pages) t.freePage(p);
        t.freePage(tag.header);
        t.freePage(tag.header + cdx::kPage);
        t.tagsChanged();
        return true;
    });
}

bool CdxBag::insert(std::string_view tag, std::string_view key, std::uint32_t recno) {
    BagImpl& b = impl();
    return b.write(
        [&](cdx::Txn& t) {
            const cdx::TagMeta& m = tagOrFail(b, tag);
            return cdx::treeInsert(t, m.tree(), keyBytes(b, m, key, recno), recno);
        },
        true);
}

bool CdxBag::remove(std::string_view tag, std::string_view key, std::uint32_t recno) {
    BagImpl& b = impl();
    return b.write(
        [&](cdx::Txn& t) {
            const cdx::TagMeta& m = tagOrFail(b, tag);
            return cdx::treeRemove(t, m.tree(), keyBytes(b, m, key, recno), recno);
        },
        true);
}

void CdxBag::change(const std::vector<Change>& changes) {
    BagImpl& b = impl();
    b.write(
        [&](cdx::Txn& t) {
            size_t next = 0;  // changes come in tag order: the tag after the last one is looked at first
            auto tagOf = [&](const Change& c) -> const cdx::TagMeta& {
                const cdx::TagMeta* hint = next < b.tags.size() ? &b.tags[next] : nullptr;
                if (!hint || c.tag.size() != hint->info.name.size() || !iequals(c.tag, hint->info.name)) hint = nullptr;
                const cdx::TagMeta& m = hint ? *hint : tagOrFail(b, c.tag);
                next = size_t(&m - b.tags.data()) + (c.insert ? 1 : 0);
                return m;
            };
            std::vector<cdx::Warm> warm;
            warm.reserve(changes.size());
            for (const Change& c : changes) {
                const cdx::TagMeta& m = tagOf(c);
                if (c.key.size() == size_t(m.shape.keyLen))
                    warm.push_back(
                        {t.treeOf(m),
                         {reinterpret_cast<const uint8_t*>(c.key.data()), m.shape.keyLen, c.recno, true, false}});
            }
            cdx::warmDescents(t, warm.data(), int(warm.size()));
            next = 0;
            for (const Change& c : changes) {
                const cdx::TagMeta& m = tagOf(c);
                const cdx::Tree tree = t.treeOf(m);  // an earlier change may have moved its root
                const uint8_t* key = keyBytes(b, m, c.key, c.recno);
                if (c.insert) cdx::treeInsert(t, tree, key, c.recno);
                else cdx::treeRemove(t, tree, key, c.recno);
            }
        },
        true);
}

void CdxBag::clear() {
    BagImpl& b = impl();
    // The tag definitions must stay readable at every moment (a crash mid-rebuild is repaired
    // from them): the empty tags go first past everything the old layout uses, the bag header
    // switches to them, and only then are they written again from the start of the file.
    auto layout = [&](cdx::Txn& t, uint32_t start) {
        const std::vector<cdx::TagMeta> old = b.tags;
        t.restartFile(start);
        CdxKeySet dir(cdx::kDirKeyLen);
        uint8_t page[cdx::kPage];
        uint8_t hb[cdx::kHeaderSize];
        for (const cdx::TagMeta& m : old) {
            const uint32_t headerOff = t.allocAtEnd(cdx::kHeaderSize);
            cdx::Node empty;
            empty.off = t.allocAtEnd(cdx::kPage);
            empty.attr = cdx::kAttrRoot | cdx::kAttrLeaf;
            empty.keyLen = m.shape.keyLen;
            empty.trail = m.shape.trail;
            (void)cdx::encodeNode(empty, page);  // an empty leaf always fits
            t.addRawPage(empty.off, page);
            cdx::Header h;
            h.root = empty.off;
            h.keyLen = m.info.keyLen;
            h.options = uint8_t(cdx::kOptCompact | cdx::kOptCompound | (m.info.hasFor ? cdx::kOptFor : 0));
            h.keyType = m.info.keyType;
            h.descending = m.info.descending;
            h.keyExpr = m.info.keyExpr;
            h.forExpr = m.info.forExpr;
            cdx::encodeHeader(h, hb, false);
            t.addHeader(headerOff, hb);
            dir.add(cdx::nameKey(m.info.name), headerOff);
        }
        t.setRoot(0, cdx::bulkBuild(t, cdx::Shape{cdx::kDirKeyLen, ' '}, dir, cdx::sortKeys(dir)));
    };
    b.write([&](cdx::Txn& t) {
        // Room for the final layout: every tag's header and root, and the directory's pages.
        const uint64_t n = b.tags.size();
        const uint64_t room = cdx::kHeaderSize + n * (cdx::kHeaderSize + cdx::kPage) + (n / 8 + 4) * cdx::kPage;
        const uint64_t start = (std::max<uint64_t>(b.fileSize, room) + cdx::kPage - 1) / cdx::kPage * cdx::kPage;
        if (start + room > 0x7FFFFE00u) b.fail("the index file would grow beyond 2 GB");
        layout(t, uint32_t(start));
    });
    b.write([&](cdx::Txn& t) { layout(t, cdx::kHeaderSize); });
}

CdxCursor CdxBag::cursor(std::string_view tag) const {
    BagImpl& b = impl();
    auto s = std::make_unique<cdx::CursorState>();
    b.read([&] {
        const cdx::TagMeta& m = tagOrFail(b, tag);
        s->header = m.header;
        s->info = m.info;
        s->shape = m.shape;
    });
    s->bag = impl_;
    s->desc = s->info.descending;
    return CdxCursor(std::move(s));
}

void CdxBag::flush() {
    BagImpl& b = impl();
    if (b.readOnly) return;
    b.endGroup();
    b.syncFile();
}

void CdxBag::beginGroup() { impl().beginGroup(); }
void CdxBag::endGroup() {
    if (impl_) impl_->endGroup();
}
bool CdxBag::inGroup() const { return impl_ && impl_->group != nullptr; }

void CdxBag::beginChanges() { impl().beginChanges(); }
void CdxBag::commitChanges(const std::function<CdxTableStamp()>* table) { impl().commitChanges(table); }
void CdxBag::markForRebuild(bool refuseOthers) { impl().setRebuildMark(refuseOthers); }
void CdxBag::clearRebuildMark() { impl().clearRebuildMark(); }
bool CdxBag::markedForRebuild() const { return impl().rebuildMark != 0; }
std::string CdxBag::knownSuspectReason() const { return impl().suspectReason(); }
bool CdxBag::changing() const { return impl_ && impl_->mySlot >= 0; }
void CdxBag::refuseWhenSuspect(bool on) { impl().refuseSuspect = on; }
void CdxBag::noteFault(const std::string& what) { impl().noteDamage(what); }
void CdxBag::stampTable(const std::function<CdxTableStamp()>& now) { impl().writeTableStamp(now); }
std::string CdxBag::judgeTableStamp(const std::function<std::string(const CdxTableStamp&)>& verdict) {
    return impl().judgeTableStamp(verdict);
}
std::optional<CdxTableStamp> CdxBag::tableStamp() const { return impl().tableStamp; }
void CdxBag::noteStale(const std::string& why) { impl().stale = why; }
bool CdxBag::onlyStale() const {
    const BagImpl& b = impl();
    return !b.stale.empty() && !b.rebuildMark && !b.deadBits && b.damage.empty();
}

std::string CdxBag::suspectReason() const {
    BagImpl& b = impl();
    if (!b.exclusive) {
        b.lock(cdx::LockKind::Shared);
        struct Unlock {
            BagImpl& b;
            ~Unlock() { b.unlock(false); }
        } un{b};
        b.reload();  // the mark and the writers' liveness as they are now
    }
    return b.suspectReason();
}

bool markCdxFileSuspect(const std::string& path, std::string* err) {
    // Only the bag header must be sound: a bag with damaged trees is marked all the same.
    auto fault = [&](const std::string& what) {
        if (err) *err = path + ": " + what;
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return fault(std::string("cannot open: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    uint8_t hb[cdx::kHeaderSize];
    if (::pread(fd, hb, sizeof hb, 0) != ssize_t(sizeof hb)) return fault("not an index file (too short)");
    cdx::takeHeldRoot(hb);
    cdx::Header h;
    if (!cdx::decodeHeader(hb, h, true).empty()) return fault("not an index file");
    if (!ofdLockWait(fd, kIndexLockOffset, 1, 10000, true)) return fault("the index is locked by another user");
    struct Unlock {
        int fd;
        ~Unlock() { ofdUnlock(fd, kIndexLockOffset, 1); }
    } unlock{fd};
    if (::pread(fd, hb, sizeof hb, 0) != ssize_t(sizeof hb)) return fault("not an index file (too short)");
    // Marked, and in the form other engines refuse (cdx_impl.h), in one write of bytes 0-32.
    const bool wasRefused = cdx::takeHeldRoot(hb);
    uint8_t v[cdx::kHeldRootPos + 4];
    std::memcpy(v, hb, sizeof v);
    if (!wasRefused) cdx::putLE32(v + cdx::kHeldRootPos, cdx::getLE32(hb));
    cdx::putLE32(v, cdx::kNone);
    cdx::putBE32(v + 8, cdx::getBE32(hb + 8) + 1);  // readers of the bag look again
    v[cdx::kRebuildMarkPos] = 1;
    try {
        writePoint(WritePoint::Write, path.c_str(), 0, sizeof v);
        if (::pwrite(fd, v, sizeof v, 0) != ssize_t(sizeof v))
            return fault(std::string("cannot write: ") + std::strerror(errno));
        writePoint(WritePoint::Sync, path.c_str());
        if (::fdatasync(fd) != 0) return fault(std::string("cannot flush: ") + std::strerror(errno));
    } catch (const std::exception& e) {
        if (err) *err = e.what();
        return false;
    }
    return true;
}

CdxBag::Lock::Lock(Lock&& o) noexcept : b_(std::move(o.b_)) {}

CdxBag::Lock::~Lock() {
    if (b_) b_->unlock(false);
}

void CdxBag::Lock::release() {
    if (!b_) return;
    auto b = std::move(b_);
    b->unlock(true);
}

CdxBag::Lock CdxBag::lockForWrite() {
    BagImpl& b = impl();
    if (b.readOnly) b.fail("opened read-only");
    b.lock(cdx::LockKind::Exclusive);
    return Lock(impl_);
}

CdxBag::Lock CdxBag::lockForRead() {
    impl().lock(cdx::LockKind::Shared);
    return Lock(impl_);
}

void CdxBag::setLockTimeout(int milliseconds) { impl().lockTimeoutMs = std::max(0, milliseconds); }

std::uint32_t CdxBag::version() const { return impl().version; }

}  // namespace xb
