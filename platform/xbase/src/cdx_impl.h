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
constexpr size_t kMapBytes = 4096;  // what is mapped of a shared handle's file: the bag header

// Thrown by a page read outside any lock that finds the file changed since the pages in hand were
// read; the operation starts again under the shared lock.
struct Restart {};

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

class BagImpl;

[[noreturn]] void throwDamaged(const std::string& path, const std::string& what);

// One write: pages are changed in memory and written in commit(), new pages before the pages
// that point to them and root pointers last, so the file never refers to a page not yet written.
class Txn : public Pages {
public:
    explicit Txn(BagImpl& bag);
    NodeP get(uint32_t off, const Shape& shape) override;
    [[noreturn]] void damaged(const std::string& what) const override;

    // A private copy of the page for changing; level 0 = leaves.
    Node& mut(const NodeP& n, int level);
    Node& fresh(int level, uint16_t attr, const Shape& shape);
    void freePage(uint32_t off);
    uint32_t allocPage();
    uint32_t allocAtEnd(uint32_t bytes);
    void setRoot(uint32_t header, uint32_t root);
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

private:
    void writeAll();
    struct Dirty {
        std::shared_ptr<Node> node;
        int level = 0;
        bool fresh = false;
    };
    std::unordered_map<uint32_t, Dirty> dirty_;
    std::vector<uint32_t> freed_;
    std::unordered_set<uint32_t> freedSet_;
    std::vector<std::shared_ptr<Node>> grave_;  // freed pages stay alive for references in hand
    std::unordered_set<uint32_t> popped_;
    std::vector<std::pair<uint32_t, uint32_t>> roots_;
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
    static std::shared_ptr<BagImpl> openFile(const std::string& path, bool readOnly, CdxShare share, bool create);
    ~BagImpl() override;

    NodeP get(uint32_t off, const Shape& shape) override;
    [[noreturn]] void damaged(const std::string& what) const override;
    [[noreturn]] void fail(const std::string& what) const;
    [[noreturn]] void sysFail(const std::string& what, int err) const;

    void requireOpen() const;
    void close();
    void readAt(void* buf, size_t n, uint64_t off) const;
    void writeAt(const void* buf, size_t n, uint64_t off);
    uint64_t statSize() const;
    // A page straight from the file, checked (no cache).
    std::string readNodeFromDisk(uint32_t off, const Shape& shape, Node& out);

    // Locks (re-entrant per handle).
    void lock(LockKind kind);
    void unlock(bool mayThrow);
    void reload();
    void loadTags();
    void dropCache();
    void cachePut(const NodeP& n);
    void cacheErase(uint32_t off);
    void noteWrite() { wrote_ = true; }

    template <class F>
    auto read(F&& f) -> decltype(f());
    template <class F>
    auto write(F&& f) -> decltype(f(std::declval<Txn&>()));

    TagMeta* tagByName(std::string_view name);  // first-10-characters rule
    TagMeta* tagByHeader(uint32_t header);
    Tree dirTree() const { return Tree{0, dirRoot, Shape{kDirKeyLen, ' '}}; }
    void setRoot(uint32_t header, uint32_t root);

    // The version counter as the file holds it now: read from a shared mapping of the first page
    // when there is one (no system call), else from the file.
    uint32_t fileVersion() const;
    // Another handle or process has written since this one last looked.
    bool versionMoved() const { return head && !exclusive && fileVersion() != version; }

    std::string path;
    int fd = -1;
    const uint8_t* head = nullptr;  // first page of the file, mapped read-only (shared handles)
    bool readOnly = false;
    bool exclusive = false;
    int lockTimeoutMs = 10000;

    bool loaded = false;
    uint32_t version = 0;
    uint32_t dirRoot = 0;
    uint32_t freeHead = 0;
    uint64_t fileSize = 0;
    std::vector<TagMeta> tags;  // by header offset = order

    // Any change of what the cached pages say (own writes, dropped cache) moves the epoch;
    // fileGen moves with writes of every handle of this process on this file.
    uint64_t epoch = 1;
    std::shared_ptr<std::atomic<uint64_t>> fileGen;

private:
    void syncUnlocked();
    bool checkVersionForMiss();

    NodeP* cacheSlot(uint32_t off);  // null when off is no page offset
    std::vector<NodeP> cache_;         // by page number
    size_t cacheBytes_ = 0;
    int lockDepth_ = 0;
    LockKind lockKind_ = LockKind::Shared;
    bool wrote_ = false;
    bool opLock_ = false;  // shared lock taken by a cache miss of the current read
};

template <class F>
auto BagImpl::read(F&& f) -> decltype(f()) {
    requireOpen();
    if (!loaded && (exclusive || lockDepth_ > 0)) reload();
    if (lockDepth_ > 0 || exclusive) return f();
    syncUnlocked();
    struct Release {
        BagImpl* b;
        ~Release() {
            if (b->opLock_) {
                b->opLock_ = false;
                ofdUnlock(b->fd, kLockByte, 1);
            }
        }
    };
    {
        Release rel{this};
        try {
            return f();
        } catch (const Restart&) {
        }
    }
    // The file changed while pages were being read: again, holding the lock throughout.
    lock(LockKind::Shared);
    struct Unlock {
        BagImpl* b;
        ~Unlock() { b->unlock(false); }
    } un{this};
    return f();
}

template <class F>
auto BagImpl::write(F&& f) -> decltype(f(std::declval<Txn&>())) {
    requireOpen();
    if (readOnly) fail("opened read-only");
    lock(LockKind::Exclusive);
    struct Unlock {
        BagImpl* b;
        bool ok = false;
        ~Unlock() {
            if (!ok) b->unlock(false);
        }
    } un{this};
    if (!loaded) reload();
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
    std::string key;
    uint32_t rec = 0;
    Path path;
    uint64_t epoch = 0;
    uint64_t gen = 0;
};

std::string nameKey(std::string_view upperName);  // blank padded to 10

}  // namespace xb::cdx
