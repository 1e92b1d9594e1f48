// Cursor over one tag. Positions are kept as the path of pages from the root; a step inside the
// current leaf needs no file access, any other move first checks that the file has not changed,
// and when it has (or this process wrote to it) the cursor finds its entry again by key and
// record number.
#include <algorithm>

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
