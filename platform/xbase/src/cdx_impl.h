#pragma once
// Internals of the compound index: the open bag with its page cache and locks, write transactions,
// tree walks and updates, and the cursor state.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cdx_lock.h"
#include "cdx_page.h"
#include "xbase/cdx.h"
#include "xbase/error.h"

namespace xb::cdx {

using NodeP = std::shared_ptr<const Node>;

struct PathStep {
    NodeP node;
    int idx = 0;
};
// Root first, leaf last.
using Path = std::vector<PathStep>;

constexpr off_t kLockByte = off_t(kIndexLockOffset);

// While a pack or zap renumbers the table, the bag is kept in a form other engines refuse: bytes
// 0-3 (the tag directory's root) hold kNone, which no engine of the kind takes for a page, and the
// root itself is held in bytes 29-32 (reserved bytes other engines neither read nor keep).
constexpr int kHeldRootPos = 29;
// The buffered bag header as this engine reads it: the held root back in bytes 0-3. True when
// the header was in the refused form.
inline bool takeHeldRoot(uint8_t* header) {
    const uint32_t held = getLE32(header + kHeldRootPos);
    if (getLE32(header) != kNone || held == 0) return false;
    putLE32(header, held);
    return true;
}
// What the bag last knew of its table, written after each table write of ours: count, the table
// file's change time and bytes 4-11 as they were then, with a check word (bytes 36-59; other
// engines zero bytes 24-91 when they rewrite the header, which leaves no stamp).
constexpr int kTableStampPos = 36;
// Every shared handle holds a read lock on this byte while it has the bag open (no other engine
// locks there): with nobody else on it, the last handle has stamped the bag at its close.
constexpr uint64_t kInUseByte = 0x7FFFFE00u;
constexpr int kTableStampLen = 24;
constexpr size_t kMapBytes = 4096;  // what is mapped of a shared handle's file: the bag header
constexpr size_t kMaxMapped = size_t(0x80000000u);  // address room of the page-write mapping: the largest file

// One tree: a tag, or (header 0) the tag directory in the bag header.
struct Tree {
    uint32_t header = 0;
    uint32_t root = 0;
    Shape shape;
};

struct TagMeta {
    CdxTagInfo info;
    uint32_t header = 0;
    uint32_t root = 0;
    Shape shape;
    Tree tree() const { return Tree{header, root, shape}; }
};

// Where walks get their pages: the bag's cache, or inside a write the pages changed so far.
class Pages {
public:
    virtual ~Pages() = default;
    virtual NodeP get(uint32_t off, const Shape& shape) = 0;
    [[noreturn]] virtual void damaged(const std::string& what) const = 0;
    // A hint that one of these pages is asked for next: a descent's step waits for the cache's
    // slot, then the page, then its entries, one after the other, unless the slot is on its way.
    virtual void prefetch(const uint32_t* offs, int n) {
        (void)offs;
        (void)n;
    }
    // The page if it is in memory, else null; reads nothing and checks nothing. Valid only until
    // the next page is asked for, read or changed.
    virtual const Node* peek(uint32_t off) {
        (void)off;
        return nullptr;
    }
};

// Search target: entries compare by their first len key bytes, then (when withRec) the record
// number. after: the first entry beyond the target, else the first at or beyond it.
struct Target {
    const uint8_t* key = nullptr;
    int len = 0;
    uint32_t rec = 0;
    bool withRec = false;
    bool after = false;
    int compare(const uint8_t* k, uint32_t r) const {
        int c = std::memcmp(k, key, size_t(len));
        if (c) return c < 0 ? -1 : 1;
        if (!withRec) return 0;
        return r < rec ? -1 : (r > rec ? 1 : 0);
    }
    bool atOrAfter(const Node& n, int i) const {
        int c = compare(n.key(i), n.recs[size_t(i)]);
        return after ? c > 0 : c >= 0;
    }
    // The first entry of n at or after the target (count() when none).
    int firstIn(const Node& n) const {
        int lo = 0, hi = n.count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (atOrAfter(n, mid)) hi = mid;
            else lo = mid + 1;
        }
        return lo;
    }
};

// Tree walks (cdx_tree.cpp).
// Path to the first entry matching t; false (path on the last leaf, idx == count) when none.
bool descend(Pages& pages, const Tree& tree, const Target& t, Path& path);
// Leftmost (dir < 0: rightmost) entry; false for an empty tree.
bool descendEdge(Pages& pages, const Tree& tree, int dir, Path& path);
// One entry forward (dir > 0) or back; false at the end (path unchanged).
bool stepPath(Pages& pages, const Shape& shape, Path& path, int dir);
// Every page of the tree (for freeing it).
void collectPages(Pages& pages, const Tree& tree, std::vector<uint32_t>& out);
// Brings the pages that descents to these targets will read into the data cache, all of them a
// level at a time, so that their misses overlap (the descents of one record's keys go to as many
// trees). Looks only at pages in memory and relies on nothing it reads: the descents check.
struct Warm {
    Tree tree;
    Target target;
};
void warmDescents(Pages& pages, const Warm* warm, int n);

class BagImpl;

[[noreturn]] void throwDamaged(const std::string& path, const std::string& what);

// One write: pages are changed in memory and written in commit(), new pages before the pages
// that point to them and root pointers last, so the file never refers to a page not yet written.
class Txn : public Pages {
public:
    explicit Txn(BagImpl& bag);
    ~Txn() override;
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    NodeP get(uint32_t off, const Shape& shape) override;
    [[noreturn]] void damaged(const std::string& what) const override;
    void prefetch(const uint32_t* offs, int n) override;
    const Node* peek(uint32_t off) override;
    // For a walk outside the write (a group's reader): the page as this write has changed it so
    // far, null when it has not. A page handed out is copied before it changes again, so that
    // cursors and pinned keys keep what they were given.
    NodeP pending(uint32_t off) {
        auto it = dirty_.find(off);
        if (it == dirty_.end()) return nullptr;
        it->second.handedOut = true;
        return it->second.node;
    }

    // The page for changing; level 0 = leaves. A private copy, unless held says how many of the
    // references to n are the caller's own and nobody else but the bag's cache holds it (no
    // cursor, no pinned key): then the cached page itself, which the cache loses should the write
    // not commit.
    Node& mut(const NodeP& n, int level, long held = 0);
    Node& fresh(int level, uint16_t attr, const Shape& shape);
    void freePage(uint32_t off);
    uint32_t allocPage();
    uint32_t allocAtEnd(uint32_t bytes);
    void setRoot(uint32_t header, uint32_t root);
    // The tag's tree with the root this write gave it, if any.
    Tree treeOf(const TagMeta& m) const {
        Tree t = m.tree();
        for (const auto& r : roots_)
            if (r.first == m.header) t.root = r.second;
        return t;
    }
    void addRawPage(uint32_t off, const uint8_t* page);
    void reserveRaw(size_t pages) {
        raw_.reserve(raw_.size() + pages * kPage);
        rawOffs_.reserve(rawOffs_.size() + pages);
    }
    void addHeader(uint32_t off, const uint8_t* header);
    // Rebuild of the whole file from end on: the free list is forgotten, the file is cut after the
    // last page written.
    void restartFile(uint32_t end);
    void tagsChanged() { tagsChanged_ = true; }
    // Writes everything; after a failed write the bag reads the file afresh.
    void commit();

    BagImpl& bag;
    Path walk;  // the path of the update under way, kept for its room

    // The leaf a tag's last update of this write reached, or kNone. Pages are not used again
    // within one write, so such a leaf is in its tag's tree until it is freed.
    uint32_t leafHint(uint32_t header) const {
        for (const auto& h : hints_)
            if (h.first == header) return freedSet_.count(h.second) ? kNone : h.second;
        return kNone;
    }
    void setLeafHint(uint32_t header, uint32_t leaf) {
        if (!header) return;  // the tag directory
        for (auto& h : hints_)
            if (h.first == header) {
                h.second = leaf;
                return;
            }
        hints_.push_back({header, leaf});
    }

private:
    void writeAll();
    struct Dirty {
        std::shared_ptr<Node> node;
        int level = 0;
        bool fresh = false;
        bool inPlace = false;  // the cached page itself
        size_t bytesBefore = 0;  // its memory when taken, for the cache's count
        bool handedOut = false;  // given to a walk outside the write (pending())
    };
    bool inPlace_ = false;
    bool committed_ = false;
    std::unordered_map<uint32_t, Dirty> dirty_;
    std::vector<uint32_t> freed_;
    std::unordered_set<uint32_t> freedSet_;
    std::vector<std::shared_ptr<Node>> grave_;  // freed pages stay alive for references in hand
    std::unordered_set<uint32_t> popped_;
    std::vector<std::pair<uint32_t, uint32_t>> roots_;
    std::vector<std::pair<uint32_t, uint32_t>> hints_;  // tag header, leaf
    std::vector<uint32_t> rawOffs_;
    std::vector<uint8_t> raw_;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> headers_;
    uint32_t freeHead_;
    uint64_t fileEnd_;
    bool headChanged_ = false;
    bool truncate_ = false;
    bool tagsChanged_ = false;
};

// Tree updates (cdx_tree.cpp); the new root, if any, goes through txn.setRoot.
bool treeInsert(Txn& txn, const Tree& tree, const uint8_t* key, uint32_t rec);
bool treeRemove(Txn& txn, const Tree& tree, const uint8_t* key, uint32_t rec);
// Writes a new tree of the keys (order: indexes into keys, sorted); returns its root.
uint32_t bulkBuild(Txn& txn, const Shape& shape, const CdxKeySet& keys, const std::vector<uint32_t>& order);
// Sorted order of the keys: byte order, then record number (cdx_sort.cpp).
std::vector<uint32_t> sortKeys(const CdxKeySet& keys);

class BagImpl : public Pages {
public:
    static std::shared_ptr<BagImpl> openFile(const std::string& path, bool readOnly, CdxShare share, bool create,
                                             CdxKeyTypes types);
    ~BagImpl() override;

    // A page as the file holds it (cached), or within a group as the group has changed it.
    NodeP get(uint32_t off, const Shape& shape) override;
    NodeP stored(uint32_t off, const Shape& shape);  // the file's page, whatever a group changed
    void prefetch(const uint32_t* offs, int n) override;
    const Node* peek(uint32_t off) override {
        const size_t i = off / kPage;
        return off % kPage == 0 && i < cache_.size() ? cache_[i].get() : nullptr;
    }
    [[noreturn]] void damaged(const std::string& what) const override;
    [[noreturn]] void fail(const std::string& what) const;
    [[noreturn]] void sysFail(const std::string& what, int err) const;

    void requireOpen() const;
    void close();
    void readAt(void* buf, size_t n, uint64_t off) const;
    void writeAt(const void* buf, size_t n, uint64_t off);
    // One page of a tree change: copied into a shared writable mapping of the file where the page
    // is known to be in the file (no system call per page; readers see it as they see a write),
    // else written like writeAt.
    void writePage(const uint8_t* page, uint32_t off);
    void prefetchPage(uint32_t off) const;  // a hint ahead of writePage
    // After a run of writePage: fails when the file no longer holds every page copied (a cut
    // within the last mapped page of the file raises no fault).
    void confirmPageWrites();
    uint64_t statSize() const;
    // A page straight from the file, checked (no cache).
    std::string readNodeFromDisk(uint32_t off, const Shape& shape, Node& out);

    // Locks (re-entrant per handle).
    void lock(LockKind kind);
    void unlock(bool mayThrow);
    void reload();
    void loadTags();
    void dropCache();
    void trimCache();  // over the budget: the leaves go
    void cachePut(const NodeP& n);
    void cacheErase(uint32_t off);
    bool cacheHolds(const Node* n);
    void cacheResized(size_t before, size_t now) { cacheBytes_ = cacheBytes_ - std::min(cacheBytes_, before) + now; }
    NodeP cachedPage(uint32_t off);  // null when the page is not in the cache
    void noteWrite() { wrote_ = true; }

    template <class F>
    auto read(F&& f) -> decltype(f());
    // One write in a transaction of its own; with joinGroup, inside the open group instead (see
    // beginGroup). Any other write ends an open group first.
    template <class F>
    auto write(F&& f, bool joinGroup = false) -> decltype(f(std::declval<Txn&>()));

    // ---- write group: the key changes of several record writes in one transaction, under the
    // write lock taken at beginGroup and held until endGroup commits them (one version step).
    // Walks of this handle see the group's pages; other handles wait for the lock.
    void beginGroup();
    // Commits the group and lets the lock go; a failed write leaves the bag suspect and throws.
    void endGroup();
    // After a write that may have reached the file in part: suspect, its cache and tags read again.
    void markWriteFailed(const std::string& why) noexcept;
    std::unique_ptr<Txn> group;
    bool groupBusy = false;  // a change of the group is under way
    // read() for a walk that changes nothing before it is done (a seek): without taking the lock
    // while nobody holds it for writing, the mapped header proves its cached pages current and no
    // writer has changes pending, and every page it needs is cached; under the lock otherwise
    // (README, "Freshness").
    template <class F>
    auto readCached(F&& f) -> decltype(f());
    struct NotCached {};
    bool cacheOnly = false;  // get() throws NotCached instead of reading the file
    bool quietHeader() const;

    TagMeta* tagByName(std::string_view name);  // first-10-characters rule
    TagMeta* tagByHeader(uint32_t header);
    Tree dirTree() const { return Tree{0, dirRoot, Shape{kDirKeyLen, ' '}}; }
    void setRoot(uint32_t header, uint32_t root);

    // Bag header bytes 4-11 (free-page list head, version counter) as the file holds them now:
    // read from a shared mapping of the first page when there is one (no system call), else from
    // the file. Every writer moves them; other engines compare exactly these bytes.
    uint64_t fileStamp() const;
    uint64_t stamp() const { return (uint64_t(freeRaw) << 32) | version; }
    // Another handle or process has written since this one last looked.
    bool versionMoved() const { return head && !exclusive && fileStamp() != stamp(); }

    // ---- crash mark (bag header bytes 24-28)
    // Sets this handle's writer bit, synced, before its first change after a commit.
    void beginChanges();
    // After the table was synced: syncs the bag and clears this handle's bit (kept after a failed
    // write or damage, so the bag stays suspect).
    // table gives the stamp, taken under the lock that clears the bit.
    using TableNow = std::function<CdxTableStamp()>;
    void commitChanges(const TableNow* table = nullptr);
    // The rebuild mark, synced; cleared (with the bits of dead writers) after a rebuild. With
    // refuse the bag also takes the form other engines refuse until the rebuild clears the mark.
    void setRebuildMark(bool refuse = false);
    void clearRebuildMark();
    // fdatasync, when this handle has written or cut the file since its last one.
    void syncFile();
    void writeMark();  // bytes 24-28 as this handle has them (under the write lock)
    // The table stamp, now() taken under the write lock: no version step (no page changed),
    // unsynced (a lost one only costs a rebuild).
    void writeTableStamp(const TableNow& now);
    // Under the write lock; steps: version steps this lock's release takes.
    void putTableStamp(const CdxTableStamp& s, uint32_t steps);
    static std::optional<CdxTableStamp> parseTableStamp(const uint8_t* header);
    // The stamp as the file holds it now, when it is ours and current.
    std::optional<CdxTableStamp> fileTableStamp() const;
    // verdict(stamp) at a moment no other handle of ours writes the table unseen (see cdx.h);
    // a writable handle marks the bag for a rebuild when the verdict is not empty.
    std::string judgeTableStamp(const std::function<std::string(const CdxTableStamp&)>& verdict);
    // Another handle (this process or another) has the bag open: it stamps at its close.
    bool othersAttached() const;
    std::optional<CdxTableStamp> tableStamp;  // as last read, when it is ours and still current
    // Another engine rewrote the bag header (with zeros where our mark lies) while this handle
    // has changes not yet committed: its bit is set again, synced, before it writes more.
    void keepWriterBit();
    // Why the bag must not be used, empty when it may.
    std::string suspectReason() const;
    bool isSuspect() const { return rebuildMark || deadBits || !damage.empty() || !stale.empty(); }
    // A structural fault seen by this handle: the bag is suspect for it from now on.
    void noteDamage(const std::string& what) const;
    bool refuseSuspect = false;  // reads of a suspect bag throw (handles of a table)
    [[noreturn]] void suspectFail() const;

    uint32_t writerBits = 0;  // as last read from the file
    uint8_t rebuildMark = 0;
    bool refused = false;  // the header is in the refused form (kHeldRootPos)
    uint32_t deadBits = 0;  // bits no living writer holds
    int mySlot = -1;
    mutable bool keepMark = false;
    mutable std::string damage;
    std::string stale;  // the bag does not cover its table (see TableIndex::uncovered)

    std::string path;
    int fd = -1;
    bool unsyncedWrites = false;  // written or cut through fd since the last sync
    const uint8_t* head = nullptr;  // first page of the file, mapped read-only (shared handles)
    uint8_t* pages = nullptr;  // the file mapped for page reads and writes (guarded), or null
    uint8_t* mapPages();  // the mapping, made at its first use; null when none can be made
    int pagesSlot = -1;
    bool pagesRefused = false;  // no mapping could be made
    mutable uint64_t inFile = 0;  // bytes the file holds for sure: as last measured, written or cut
    uint64_t mappedEnd = 0;  // end of the pages copied since the last confirmPageWrites
    void unmapPages();
    bool readOnly = false;
    bool exclusive = false;
    int lockTimeoutMs = 10000;

    bool loaded = false;
    uint32_t version = 0;
    uint32_t dirRoot = 0;
    uint32_t freeHead = 0;
    uint32_t freeRaw = 0;  // bytes 4-7 as read or written, whatever the engine wrote for "none"
    CdxKeyTypes keyTypes;
    std::unordered_map<std::string, char> typeOfKey;  // answers of keyTypes by key expression
    uint64_t fileSize = 0;
    std::vector<TagMeta> tags;  // by header offset = order

    // Any change of what the cached pages say (own writes, dropped cache) moves the epoch;
    // fileGen moves with writes of every handle of this process on this file.
    uint64_t epoch = 1;
    std::shared_ptr<std::atomic<uint64_t>> fileGen;

    // The key type of a tag: from keyTypes when it can tell, else our hint in the tag header.
    char keyTypeOf(const CdxTagInfo& info, char hint);

private:
    void readMark(const uint8_t* header);
    void refreshDeadBits();

    NodeP* cacheSlot(uint32_t off);  // null when off is no page offset
    std::vector<NodeP> cache_;  // by page number
    size_t cacheBytes_ = 0;
    int lockDepth_ = 0;
    LockKind lockKind_ = LockKind::Shared;
    bool wrote_ = false;
};

// Lets go of the bag's lock at the end of a scope, unless b was cleared to keep it (or release it by hand).
struct BagUnlock {
    BagImpl* b;
    ~BagUnlock() {
        if (b) b->unlock(false);
    }
};

template <class F>
auto BagImpl::read(F&& f) -> decltype(f()) {
    requireOpen();
    if (lockDepth_ > 0 || exclusive) {
        if (!loaded) reload();
        if (refuseSuspect && isSuspect()) suspectFail();
        return f();
    }
    // Cached pages are trusted only under the shared lock, once bytes 4-11 show no write since
    // they were read (lock() compares them, through the mapping).
    lock(LockKind::Shared);
    struct Unlock {
        BagImpl* b;
        ~Unlock() { b->unlock(false); }
    } un{this};
    if (refuseSuspect && isSuspect()) suspectFail();
    return f();
}

template <class F>
auto BagImpl::readCached(F&& f) -> decltype(f()) {
    requireOpen();
    if (!exclusive && head && loaded && lockDepth_ == 0 && !isSuspect() && quietHeader()) {
        cacheOnly = true;
        try {
            auto r = f();
            cacheOnly = false;
            return r;
        } catch (const NotCached&) {
            cacheOnly = false;
        } catch (...) {
            cacheOnly = false;
            throw;
        }
    }
    return read(std::forward<F>(f));
}

// A change within the group failed part-way: the group's other changes, of records already in the
// table, cannot go in without it, so the bag is marked for a rebuild and the group dropped.
void failGroup(BagImpl& b, const std::string& why) noexcept;

template <class F>
auto BagImpl::write(F&& f, bool joinGroup) -> decltype(f(std::declval<Txn&>())) {
    requireOpen();
    if (readOnly) fail("opened read-only");
    if (group && joinGroup) {
        keepWriterBit();
        groupBusy = true;
        struct Busy {
            BagImpl* b;
            bool ok = false;
            ~Busy() {
                b->groupBusy = false;
                if (ok) ++b->epoch;  // cursors of this handle find their entries again
                else failGroup(*b, "a change of a write group failed");
            }
        } busy{this};
        if constexpr (std::is_void_v<decltype(f(*group))>) {
            f(*group);
            busy.ok = true;
            return;
        } else {
            auto r = f(*group);
            busy.ok = true;
            return r;
        }
    }
    if (group) endGroup();
    lock(LockKind::Exclusive);
    struct Unlock {
        BagImpl* b;
        bool ok = false;
        ~Unlock() {
            if (!ok) b->unlock(false);
        }
    } un{this};
    if (!loaded) reload();
    keepWriterBit();
    Txn txn(*this);
    if constexpr (std::is_void_v<decltype(f(txn))>) {
        f(txn);
        txn.commit();
        un.ok = true;
        unlock(true);
    } else {
        auto r = f(txn);
        txn.commit();
        un.ok = true;
        unlock(true);
        return r;
    }
}

struct CursorState {
    std::shared_ptr<BagImpl> bag;
    uint32_t header = 0;
    CdxTagInfo info;
    Shape shape;
    bool desc = false;
    std::optional<std::string> low, high;
    enum Where { Bof, Eof, On } where = Bof;
    uint32_t rec = 0;  // on an entry: the key is the one path's leaf holds
    Path path;
    uint64_t epoch = 0;
    uint64_t gen = 0;
};

std::string nameKey(std::string_view upperName);  // blank padded to 10

}  // namespace xb::cdx
