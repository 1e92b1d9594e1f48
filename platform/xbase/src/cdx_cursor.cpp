// Cursor over one tag. Positions are kept as the path of pages from the root; a step inside the
// current leaf needs no file access, any other move first checks that the file has not changed,
// and when it has (or this process wrote to it) the cursor finds its entry again by key and
// record number.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "cdx_impl.h"

namespace xb {
namespace cdx {
namespace {

using Where = CursorState::Where;

const uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
const uint8_t* currentKey(const Path& p) { return p.back().node->key(p.back().idx); }

bool inLow(const CursorState& s, const uint8_t* k) {
    return !s.low || std::memcmp(k, s.low->data(), s.low->size()) >= 0;
}
bool inHigh(const CursorState& s, const uint8_t* k) {
    return !s.high || std::memcmp(k, s.high->data(), s.high->size()) <= 0;
}

// Nothing changed the file since the cursor was placed: not this handle, not another handle of
// this process, not another process (its version step shows in the mapped header).
bool fresh(const CursorState& s) {
    return s.epoch == s.bag->epoch && s.gen == s.bag->fileGen->load() && !s.bag->versionMoved();
}

// The tag as the bag knows it now (it may have been rebuilt or dropped meanwhile).
Tree currentTree(CursorState& s) {
    BagImpl& b = *s.bag;
    TagMeta* m = b.tagByHeader(s.header);
    if (!m || m->info.name != s.info.name) m = b.tagByName(s.info.name);
    if (!m) b.fail("tag " + s.info.name + " no longer exists");
    s.header = m->header;
    s.info = m->info;
    if (s.shape.keyLen != m->shape.keyLen) {
        s.where = Where::Bof;
        s.path.clear();
    }
    s.shape = m->shape;
    return m->tree();
}

Target prefixTarget(std::string_view prefix, bool after) {
    return Target{bytesOf(prefix), int(prefix.size()), 0, false, after};
}

// In key order, the first and the last entry within the scope.
bool firstInScope(CursorState& s, const Tree& t, Path& p) {
    BagImpl& b = *s.bag;
    const bool on = s.low ? descend(b, t, prefixTarget(*s.low, false), p) : descendEdge(b, t, 1, p);
    return on && inHigh(s, currentKey(p));
}

bool lastInScope(CursorState& s, const Tree& t, Path& p) {
    BagImpl& b = *s.bag;
    bool on;
    if (s.high) {
        descend(b, t, prefixTarget(*s.high, true), p);
        on = stepPath(b, t.shape, p, -1);
    } else {
        on = descendEdge(b, t, -1, p);
    }
    return on && inLow(s, currentKey(p));
}

void settle(CursorState& s, Path& p, bool on, Where off) {
    if (on) {
        s.where = Where::On;
        const PathStep& l = p.back();
        s.rec = l.node->recs[size_t(l.idx)];
        s.path.swap(p);
    } else {
        s.where = off;
        s.path.clear();
        s.rec = 0;
    }
    s.epoch = s.bag->epoch;
    s.gen = s.bag->fileGen->load();
}

// Where a move in key order ends up when it runs out of entries.
Where offEnd(const CursorState& s, int keyDir) { return (keyDir > 0) != s.desc ? Where::Eof : Where::Bof; }

bool positionEdge(CursorState& s, bool lastInKeyOrder) {
    return s.bag->read([&] {
        const Tree t = currentTree(s);
        Path p;
        const bool on = lastInKeyOrder ? lastInScope(s, t, p) : firstInScope(s, t, p);
        settle(s, p, on, Where::Eof);
        return on;
    });
}

bool move(CursorState& s, int dir) {
    if (s.where == Where::On && fresh(s)) {
        PathStep& l = s.path.back();
        const int ni = l.idx + dir;
        if (ni >= 0 && ni < l.node->count()) {
            const uint8_t* k = l.node->key(ni);
            if (inLow(s, k) && inHigh(s, k)) {
                l.idx = ni;
                s.rec = l.node->recs[size_t(ni)];
                return true;
            }
        }
    }
    return s.bag->read([&] {
        BagImpl& b = *s.bag;
        const bool wasFresh = fresh(s);
        const Tree t = currentTree(s);
        if (s.where != Where::On) return false;
        Path p;
        bool on;
        // The leaf the cursor stands on is held by its path, so its key is still the one it was placed on.
        const uint8_t* key = currentKey(s.path);
        if (wasFresh) {
            p = s.path;
            on = stepPath(b, t.shape, p, dir);
        } else {
            // Find the entry again; when it is gone, the entry now in its place is the next one.
            const Target exact{key, s.shape.keyLen, s.rec, true, false};
            const bool found = descend(b, t, exact, p);
            if (dir > 0)
                on =
                    found && p.back().node->compare(p.back().idx, key, s.rec) == 0 ? stepPath(b, t.shape, p, 1) : found;
            else on = stepPath(b, t.shape, p, -1);
        }
        if (on) {
            const uint8_t* k = currentKey(p);
            // Scope changed since the cursor was placed: behind the scope means its start.
            if (dir > 0 && !inLow(s, k)) on = firstInScope(s, t, p);
            if (dir < 0 && !inHigh(s, k)) on = lastInScope(s, t, p);
            if (on) on = inLow(s, currentKey(p)) && inHigh(s, currentKey(p));
        }
        settle(s, p, on, offEnd(s, dir));
        return on;
    });
}

// Pages straight from the file for the leaf chain, a run of them per read while the chain keeps
// to the order of the file (a bulk-built tag lays its leaves out one after another). Null for
// anything readNodeFromDisk would refuse or fail on: the walk then leaves it to the ordered one.
class RunReader {
public:
    explicit RunReader(BagImpl& b) : b_(b) {}
    const uint8_t* page(uint32_t off) {
        if (off % kPage || off < kHeaderSize) return nullptr;
        if (uint64_t(off) + kPage > b_.fileSize) {
            b_.fileSize = b_.statSize();
            if (uint64_t(off) + kPage > b_.fileSize) return nullptr;
        }
        if (off >= start_ && uint64_t(off) + kPage <= uint64_t(start_) + len_) {
            ++hits_;
            return buf_.data() + (off - start_);
        }
        // Grow the run while it pays, shrink it when the chain jumps about.
        if (len_) run_ = hits_ * 2 >= run_ ? std::min<size_t>(run_ * 2, kMaxRun) : std::max<size_t>(run_ / 2, 1);
        const size_t want = size_t(std::min<uint64_t>(run_ * kPage, b_.fileSize - off));
        buf_.resize(want);
        size_t got = 0;
        while (got < want) {
            const ssize_t r = ::pread(b_.fd, buf_.data() + got, want - got, off_t(off + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
        start_ = off;
        len_ = got - got % kPage;
        hits_ = 1;
        return len_ ? buf_.data() : nullptr;
    }

private:
    static constexpr size_t kMaxRun = 64;
    BagImpl& b_;
    std::vector<uint8_t> buf_;
    uint32_t start_ = 0;
    size_t len_ = 0;
    size_t run_ = 8;
    size_t hits_ = 0;
};

// One leaf of the chain: a cached page, or one scanned from the file.
struct ChainLeaf {
    NodeP node;
    LeafScan scan;
    uint32_t off = 0, left = kNone, right = kNone;
    const uint32_t* recs = nullptr;
    int count = 0;
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;

    void take(NodeP n) {
        node = std::move(n);
        off = node->off;
        left = node->left;
        right = node->right;
        recs = node->recs.data();
        count = node->count();
        first = node->key(0);
        last = node->key(count - 1);
    }
    bool load(BagImpl& b, RunReader& reader, uint32_t at, const Shape& shape) {
        if (NodeP n = b.cachedPage(at)) {
            if (n->keyLen != shape.keyLen || n->trail != shape.trail || !n->leaf() || n->root() || !n->count())
                return false;
            take(std::move(n));
            return true;
        }
        const uint8_t* page = reader.page(at);
        if (!page || !scanLeaf(page, at, shape, scan).empty() || (scan.attr & kAttrRoot)) return false;
        node.reset();
        off = at;
        left = scan.left;
        right = scan.right;
        recs = scan.recs.data();
        count = int(scan.recs.size());
        first = scan.keys.data();
        last = scan.keys.data() + shape.keyLen;
        return true;
    }
};

// The leaves from the edge leaf of path along the sibling links in direction dir, their record
// numbers into out in that direction. Checked as the ordered walk checks what it relies on: each
// page a leaf below the root, read once, its links agreeing with its neighbour's, keys in order
// across leaves, each leaf the next child of the level above (walked beside it along its own
// links), both chains ending at the tree's other edge. False on any doubt.
bool leafChain(BagImpl& b, const Tree& t, const Path& path, int dir, std::vector<uint32_t>& out) {
    const Shape& shape = t.shape;
    RunReader reader(b);
    ChainLeaf a, c;
    a.take(path.back().node);
    if ((dir > 0 ? a.left : a.right) != kNone) return false;
    std::vector<bool> seen(size_t(b.fileSize / kPage) + 1);
    auto mark = [&](uint32_t off) {
        const size_t i = off / kPage;
        if (i >= seen.size()) seen.resize(i + 1);
        if (seen[i]) return false;
        seen[i] = true;
        return true;
    };
    mark(a.off);
    // The level above the leaves; none when the root is the only leaf.
    NodeP parent = path.size() > 1 ? path[path.size() - 2].node : nullptr;
    int pi = path.size() > 1 ? path[path.size() - 2].idx : 0;
    auto isNextChild = [&](const ChainLeaf& leaf) {
        if (!parent) return false;
        pi += dir;
        if (pi < 0 || pi >= parent->count()) {
            const uint32_t po = dir > 0 ? parent->right : parent->left;
            if (po == kNone || !mark(po)) return false;
            NodeP n = b.cachedPage(po);
            if (!n) {
                const uint8_t* page = reader.page(po);
                if (!page) return false;
                auto m = newNode();
                if (!decodeNode(page, po, shape, *m).empty()) return false;
                n = std::move(m);
            }
            if (n->keyLen != shape.keyLen || n->trail != shape.trail || n->attr != 0 ||
                (dir > 0 ? n->left : n->right) != parent->off)
                return false;
            parent = std::move(n);
            pi = dir > 0 ? 0 : parent->count() - 1;
        }
        return parent->kids[size_t(pi)] == leaf.off && parent->compare(pi, leaf.last, leaf.recs[leaf.count - 1]) == 0;
    };
    for (;;) {
        if (dir > 0) out.insert(out.end(), a.recs, a.recs + a.count);
        else out.insert(out.end(), std::reverse_iterator(a.recs + a.count), std::reverse_iterator(a.recs));
        const uint32_t next = dir > 0 ? a.right : a.left;
        if (next == kNone) break;
        if (!mark(next) || !c.load(b, reader, next, shape)) return false;
        if ((dir > 0 ? c.left : c.right) != a.off) return false;
        const bool ordered = dir > 0 ? compareEntry(a.last, a.recs[a.count - 1], c.first, c.recs[0], shape.keyLen) < 0
                                     : compareEntry(c.last, c.recs[c.count - 1], a.first, a.recs[0], shape.keyLen) < 0;
        if (!ordered || !isNextChild(c)) return false;
        std::swap(a, c);
    }
    if (parent && (pi != (dir > 0 ? parent->count() - 1 : 0) || (dir > 0 ? parent->right : parent->left) != kNone))
        return false;
    // Ascending, the last leaf ends with the root's last entry (the greatest of the tree); descending
    // started there.
    if (dir > 0 && path.size() > 1) {
        const Node& root = *path.front().node;
        if (root.compare(root.count() - 1, a.last, a.recs[a.count - 1]) != 0) return false;
    }
    return true;
}

}  // namespace
}  // namespace cdx

using cdx::CursorState;
using Where = CursorState::Where;

CdxCursor::CdxCursor(std::unique_ptr<cdx::CursorState> s) : s_(std::move(s)) {}
CdxCursor::CdxCursor(const CdxCursor& o) : s_(std::make_unique<CursorState>(*o.s_)) {}
CdxCursor& CdxCursor::operator=(const CdxCursor& o) {
    if (this != &o) s_ = std::make_unique<CursorState>(*o.s_);
    return *this;
}
CdxCursor::CdxCursor(CdxCursor&&) noexcept = default;
CdxCursor& CdxCursor::operator=(CdxCursor&&) noexcept = default;
CdxCursor::~CdxCursor() = default;

const CdxTagInfo& CdxCursor::tag() const { return s_->info; }

bool CdxCursor::first() { return cdx::positionEdge(*s_, s_->desc); }
bool CdxCursor::last() { return cdx::positionEdge(*s_, !s_->desc); }

bool CdxCursor::next() {
    if (s_->where == Where::Bof) return first();
    if (s_->where == Where::Eof) return false;
    return cdx::move(*s_, s_->desc ? -1 : 1);
}

bool CdxCursor::prev() {
    if (s_->where == Where::Eof) return last();
    if (s_->where == Where::Bof) return false;
    return cdx::move(*s_, s_->desc ? 1 : -1);
}

bool CdxCursor::seek(std::string_view prefix, bool soft) {
    CursorState& s = *s_;
    // The path is built aside and settled at the end: a walk that meets an uncached page starts
    // again under the lock.
    return s.bag->readCached([&] {
        cdx::BagImpl& b = *s.bag;
        const cdx::Tree t = cdx::currentTree(s);
        if (prefix.size() > size_t(s.shape.keyLen)) prefix = prefix.substr(0, size_t(s.shape.keyLen));
        cdx::Path p;
        bool on;
        if (!s.desc) {
            on = cdx::descend(b, t, cdx::prefixTarget(prefix, false), p);
            if (on && !cdx::inLow(s, cdx::currentKey(p))) on = cdx::firstInScope(s, t, p);
            if (on && !cdx::inHigh(s, cdx::currentKey(p))) on = false;
        } else {
            cdx::descend(b, t, cdx::prefixTarget(prefix, true), p);
            on = cdx::stepPath(b, t.shape, p, -1);
            if (on && !cdx::inHigh(s, cdx::currentKey(p))) on = cdx::lastInScope(s, t, p);
            if (on && !cdx::inLow(s, cdx::currentKey(p))) on = false;
        }
        const bool found = on && std::memcmp(cdx::currentKey(p), prefix.data(), prefix.size()) == 0;
        cdx::settle(s, p, found || (on && soft), Where::Eof);
        return found;
    });
}

bool CdxCursor::seekExact(std::string_view key, std::uint32_t recno) {
    CursorState& s = *s_;
    return s.bag->readCached([&] {
        cdx::BagImpl& b = *s.bag;
        const cdx::Tree t = cdx::currentTree(s);
        if (key.size() != size_t(s.shape.keyLen))
            b.fail("key of " + std::to_string(key.size()) + " bytes for tag " + s.info.name + " of key length " +
                   std::to_string(s.shape.keyLen));
        const cdx::Target exact{cdx::bytesOf(key), s.shape.keyLen, recno, true, s.desc};
        cdx::Path p;
        bool on = cdx::descend(b, t, exact, p);
        if (s.desc) {
            on = cdx::stepPath(b, t.shape, p, -1);
            if (on && !cdx::inHigh(s, cdx::currentKey(p))) on = cdx::lastInScope(s, t, p);
            if (on && !cdx::inLow(s, cdx::currentKey(p))) on = false;
        } else {
            if (on && !cdx::inLow(s, cdx::currentKey(p))) on = cdx::firstInScope(s, t, p);
            if (on && !cdx::inHigh(s, cdx::currentKey(p))) on = false;
        }
        const bool hit = on && p.back().node->compare(p.back().idx, cdx::bytesOf(key), recno) == 0;
        cdx::settle(s, p, on, Where::Eof);
        return hit;
    });
}

bool CdxCursor::onEntry() const { return s_->where == Where::On; }
bool CdxCursor::eof() const { return s_->where == Where::Eof; }
bool CdxCursor::bof() const { return s_->where == Where::Bof; }
std::string_view CdxCursor::key() const {
    if (s_->where != Where::On) return {};
    return {reinterpret_cast<const char*>(cdx::currentKey(s_->path)), size_t(s_->shape.keyLen)};
}
void CdxCursor::pinKey(CdxKeyPin& pin) const {
    if (s_->where != Where::On) {
        pin.page_.reset();
        pin.key_ = {};
        return;
    }
    const cdx::NodeP& leaf = s_->path.back().node;
    if (pin.page_.get() != leaf.get()) pin.page_ = leaf;
    pin.key_ = key();
}
std::uint32_t CdxCursor::recno() const { return s_->where == Where::On ? s_->rec : 0; }

void CdxCursor::setDescending(bool descending) { s_->desc = descending; }
bool CdxCursor::descending() const { return s_->desc; }

void CdxCursor::setScope(std::optional<std::string> low, std::optional<std::string> high) {
    const size_t kl = size_t(s_->shape.keyLen);
    if (low && low->size() > kl) low->resize(kl);
    if (high && high->size() > kl) high->resize(kl);
    s_->low = std::move(low);
    s_->high = std::move(high);
}

bool CdxCursor::recordsInOrder(std::vector<std::uint32_t>& out) const {
    CursorState& s = *s_;
    out.clear();
    if (s.low || s.high) return false;
    return s.bag->read([&] {
        cdx::BagImpl& b = *s.bag;
        const cdx::Tree t = cdx::currentTree(s);
        const int dir = s.desc ? -1 : 1;
        cdx::Path p;
        // The descent is the ordered walk's own first step, with its checks and errors.
        if (!cdx::descendEdge(b, t, dir, p)) return true;
        if (cdx::leafChain(b, t, p, dir, out)) return true;
        out.clear();
        return false;
    });
}

const std::optional<std::string>& CdxCursor::scopeLow() const { return s_->low; }
const std::optional<std::string>& CdxCursor::scopeHigh() const { return s_->high; }

std::uint64_t CdxCursor::keyCount() const {
    CursorState& s = *s_;
    return s.bag->read([&]() -> std::uint64_t {
        cdx::BagImpl& b = *s.bag;
        const cdx::Tree t = cdx::currentTree(s);
        cdx::Path p;
        if (!cdx::firstInScope(s, t, p)) return 0;
        std::uint64_t total = 0;
        for (;;) {
            cdx::PathStep& l = p.back();
            const int n = l.node->count();
            if (cdx::inHigh(s, l.node->key(n - 1))) {
                total += std::uint64_t(n - l.idx);
                l.idx = n - 1;
                if (!cdx::stepPath(b, t.shape, p, 1)) return total;
                continue;
            }
            int lo = l.idx, hi = n - 1;  // first entry beyond the high scope
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (cdx::inHigh(s, l.node->key(mid))) lo = mid + 1;
                else hi = mid;
            }
            return total + std::uint64_t(lo - l.idx);
        }
    });
}

}  // namespace xb
