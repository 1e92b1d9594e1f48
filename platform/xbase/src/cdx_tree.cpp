// B-tree walks and updates of one tree. Interior entries carry the greatest key and record number
// of their child; every walk checks what it relies on (child bounds, sibling links, key order), so
// a damaged file gives an error instead of a wrong answer or an endless loop.
#include <algorithm>

#include "cdx_impl.h"

namespace xb::cdx {
namespace {

// The lines of c a descent reads next, all asked for at once instead of one probe after the
// other: an interior page of long keys whole (a few hundred bytes), of a leaf the last entry
// (checked against the parent) and the first probes of its search.
void prefetchEntries(const Node& c) {
    const int cnt = c.count();
    if (cnt <= 0) return;
    const size_t keyBytes = size_t(cnt) * c.keyLen;
    if (!c.leaf() && keyBytes <= 1024) {
        __builtin_prefetch(c.recs.data());
        __builtin_prefetch(c.recs.data() + cnt - 1);
        if (!c.kids.empty()) __builtin_prefetch(c.kids.data() + c.kids.size() - 1);
        const uint8_t* k = c.key(0);
        for (size_t b = 0; b < keyBytes; b += 64) __builtin_prefetch(k + b);
        __builtin_prefetch(k + keyBytes - 1);
        return;
    }
    const int last = cnt - 1;
    __builtin_prefetch(c.recs.data() + last);
    for (int i : {last, last / 2, last / 4, last - last / 4}) {
        __builtin_prefetch(c.key(i));
        __builtin_prefetch(c.key(i) + c.keyLen - 1);
    }
}

// Child i of the last node of path, checked against its entry in the parent.
NodeP childOf(Pages& pages, const Shape& shape, const Path& path, int i) {
    const Node& p = *path.back().node;
    const uint32_t off = p.kids[size_t(i)];
    if (path.size() >= size_t(kMaxDepth))
        pages.damaged("a tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    for (const PathStep& s : path)
        if (s.node->off == off) pages.damaged(pageName(p.off) + " points back to " + pageName(off));
    NodeP c = pages.get(off, shape);
    const int last = c->count() - 1;
    prefetchEntries(*c);
    if (c->root()) pages.damaged(pageName(off) + " is a root below " + pageName(p.off));
    if (last < 0 || c->compare(last, p.key(i), p.recs[size_t(i)]) != 0)
        pages.damaged(pageName(off) + " does not end with its entry in " + pageName(p.off));
    return c;
}

NodeP rootOf(Pages& pages, const Tree& tree) {
    NodeP n = pages.get(tree.root, tree.shape);
    if (!n->root() || n->left != kNone || n->right != kNone) pages.damaged(pageName(tree.root) + " is not a root page");
    return n;
}

void checkNeighbours(Pages& pages, const Node& a, const Node& b) {  // a directly before b
    if (a.right != b.off || b.left != a.off)
        pages.damaged("the sibling links of " + pageName(a.off) + " and " + pageName(b.off) +
                      " disagree with the tree");
    if (a.count() && b.count() && a.compare(a.count() - 1, b.key(0), b.recs[0]) >= 0)
        pages.damaged("keys out of order between " + pageName(a.off) + " and " + pageName(b.off));
}

const uint8_t* lastKey(const Node& n) { return n.key(n.count() - 1); }
uint32_t lastRec(const Node& n) { return n.recs[size_t(n.count() - 1)]; }

void copyEntries(const Node& from, int a, int b, Node& to) {
    for (int i = a; i < b; ++i)
        to.insertAt(to.count(), from.key(i), from.recs[size_t(i)], from.leaf() ? 0 : from.kids[size_t(i)]);
}

// Ranges [a, b) of a full node's entries, each fitting one page.
std::vector<std::pair<int, int>> splitRanges(const Node& n, bool append) {
    const int cnt = n.count();
    std::vector<std::pair<int, int>> ranges;
    if (!n.leaf()) {
        const int cap = interiorCapacity(n.keyLen);
        if (cnt == cap + 1) {
            int s = append ? cnt - 1 : cnt / 2;
            return {{0, s}, {s, cnt}};
        }
        const int pieces = (cnt + cap - 1) / cap;
        int a = 0;
        for (int p = 0; p < pieces; ++p) {
            int b = a + (cnt - a) / (pieces - p);
            ranges.push_back({a, b});
            a = b;
        }
        return ranges;
    }
    const LeafPlan plan(n);
    const int prefer = append ? cnt - 1 : cnt / 2;
    for (int d = 0; d < cnt; ++d) {
        for (int s : {prefer - d, prefer + d}) {
            if (s >= 1 && s <= cnt - 1 && plan.bytes(0, s) <= kPage && plan.bytes(s, cnt) <= kPage)
                return {{0, s}, {s, cnt}};
        }
    }
    int a = 0;
    while (a < cnt) {
        int b = a + 1;
        while (b < cnt && plan.bytes(a, b + 1) <= kPage) ++b;
        ranges.push_back({a, b});
        a = b;
    }
    return ranges;
}

bool overfull(const Node& n) { return n.leaf() ? !leafFits(n) : n.count() > interiorCapacity(n.keyLen); }

// Splits n (already changed in txn) when it no longer fits: the first piece stays in n's page, the
// others go to new pages linked in after it.
std::vector<Node*> splitIfNeeded(Txn& txn, Node& n, int level, bool append) {
    if (!overfull(n)) return {&n};
    const auto ranges = splitRanges(n, append);
    std::vector<Node*> pieces{&n};
    const Shape shape{n.keyLen, n.trail};
    for (size_t r = 1; r < ranges.size(); ++r) {
        Node& m = txn.fresh(level, uint16_t(n.attr & ~kAttrRoot), shape);
        copyEntries(n, ranges[r].first, ranges[r].second, m);
        pieces.push_back(&m);
    }
    const uint32_t oldRight = n.right;
    n.truncate(ranges[0].second);
    for (size_t i = 1; i < pieces.size(); ++i) {
        pieces[i - 1]->right = pieces[i]->off;
        pieces[i]->left = pieces[i - 1]->off;
    }
    pieces.back()->right = oldRight;
    if (oldRight != kNone) {
        NodeP rn = txn.get(oldRight, shape);
        if (rn->left != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " and " + pageName(oldRight) + " disagree");
        txn.mut(rn, level).left = pieces.back()->off;
    }
    return pieces;
}

void unlinkNode(Txn& txn, const Node& n, int level) {
    const Shape shape{n.keyLen, n.trail};
    if (n.left != kNone) {
        NodeP l = txn.get(n.left, shape);
        if (l->right != n.off)
            txn.damaged("the sibling links of " + pageName(n.left) + " and " + pageName(n.off) + " disagree");
        txn.mut(l, level).right = n.right;
    }
    if (n.right != kNone) {
        NodeP r = txn.get(n.right, shape);
        if (r->left != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " and " + pageName(n.right) + " disagree");
        txn.mut(r, level).left = n.left;
    }
}

bool fitsTogether(const Node& a, const Node& b) {
    if (!a.leaf()) return a.count() + b.count() <= interiorCapacity(a.keyLen);
    Node both = a;
    copyEntries(b, 0, b.count(), both);
    return leafFits(both);
}

// Moves all of `from` into `into` (its left neighbour) and frees from's page.
void absorb(Txn& txn, Node& into, const Node& from, int level) {
    copyEntries(from, 0, from.count(), into);
    into.right = from.right;
    if (from.right != kNone) {
        NodeP r = txn.get(from.right, Shape{from.keyLen, from.trail});
        if (r->left != from.off)
            txn.damaged("the sibling links of " + pageName(from.off) + " and " + pageName(from.right) + " disagree");
        txn.mut(r, level).left = into.off;
    }
    txn.freePage(from.off);
}

// n is child pi of parent; merges it with a neighbour under the same parent when both fit in one
// page. Returns whether it did (the parent is then changed).
bool tryMerge(Txn& txn, const NodeP& parent, int pi, Node& n, int level) {
    const Shape shape{n.keyLen, n.trail};
    if (pi + 1 < parent->count()) {
        NodeP s = txn.get(parent->kids[size_t(pi + 1)], shape);
        if (s->off != n.right || s->left != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " disagree with the tree");
        if (s->leaf() == n.leaf() && fitsTogether(n, *s)) {
            absorb(txn, n, *s, level);
            Node& p = txn.mut(parent, level + 1);
            p.setEntry(pi, lastKey(n), lastRec(n));
            p.eraseAt(pi + 1);
            return true;
        }
    }
    if (pi > 0) {
        NodeP s = txn.get(parent->kids[size_t(pi - 1)], shape);
        if (s->off != n.left || s->right != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " disagree with the tree");
        if (s->leaf() == n.leaf() && fitsTogether(*s, n)) {
            Node& sm = txn.mut(s, level);
            absorb(txn, sm, n, level);
            Node& p = txn.mut(parent, level + 1);
            p.setEntry(pi - 1, lastKey(sm), lastRec(sm));
            p.eraseAt(pi);
            return true;
        }
    }
    return false;
}

void collectFrom(Pages& pages, const Shape& shape, Path& path, std::vector<uint32_t>& out) {
    const NodeP n = path.back().node;
    out.push_back(n->off);
    if (n->leaf()) return;
    for (int i = 0; i < n->count(); ++i) {
        NodeP c = childOf(pages, shape, path, i);
        path.push_back({c, 0});
        collectFrom(pages, shape, path, out);
        path.pop_back();
    }
}

}  // namespace

bool descend(Pages& pages, const Tree& tree, const Target& t, Path& path) {
    path.clear();
    path.reserve(8);
    NodeP n = rootOf(pages, tree);
    bool found = true;
    for (;;) {
        const int cnt = n->count();
        // The child offsets and the cache's slots of the children lie apart from the keys: their
        // loads overlap the search.
        if (!n->leaf()) pages.prefetch(n->kids.data(), int(n->kids.size()));
        int lo = t.firstIn(*n);
        if (n->leaf()) {
            path.push_back({std::move(n), lo});
            return found && lo < cnt;
        }
        if (lo == cnt) {
            found = false;
            lo = cnt - 1;
        }
        path.push_back({std::move(n), lo});
        n = childOf(pages, tree.shape, path, lo);
    }
}

bool descendEdge(Pages& pages, const Tree& tree, int dir, Path& path) {
    path.clear();
    NodeP n = rootOf(pages, tree);
    for (;;) {
        const int idx = dir > 0 ? 0 : n->count() - 1;
        if (n->leaf()) {
            path.push_back({n, std::max(idx, 0)});
            return n->count() > 0;
        }
        path.push_back({n, idx});
        n = childOf(pages, tree.shape, path, idx);
    }
}

bool stepPath(Pages& pages, const Shape& shape, Path& path, int dir) {
    PathStep& leaf = path.back();
    const int ni = leaf.idx + dir;
    if (ni >= 0 && ni < leaf.node->count()) {
        leaf.idx = ni;
        return true;
    }
    int lvl = int(path.size()) - 2;
    while (lvl >= 0) {
        const int j = path[size_t(lvl)].idx + dir;
        if (j >= 0 && j < path[size_t(lvl)].node->count()) break;
        --lvl;
    }
    if (lvl < 0) return false;
    Path np(path.begin(), path.begin() + lvl + 1);
    np.back().idx += dir;
    for (;;) {
        NodeP c = childOf(pages, shape, np, np.back().idx);
        const bool isLeaf = c->leaf();
        const int idx = dir > 0 ? 0 : c->count() - 1;
        np.push_back({std::move(c), idx});
        if (isLeaf) break;
    }
    if (dir > 0) checkNeighbours(pages, *path.back().node, *np.back().node);
    else checkNeighbours(pages, *np.back().node, *path.back().node);
    path.swap(np);
    return true;
}

void warmDescents(Pages& pages, const Warm* warm, int n) {
    constexpr int kMax = 64;
    const Node* at[kMax];
    uint32_t next[kMax];
    n = std::min(n, kMax);
    for (int i = 0; i < n; ++i) next[i] = warm[i].tree.root;
    pages.prefetch(next, n);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        // Each pass asks for one thing of every walk: the pages, their entries, the next slots.
        bool any = false;
        for (int i = 0; i < n; ++i) {
            at[i] = next[i] ? pages.peek(next[i]) : nullptr;
            if (at[i]) __builtin_prefetch(at[i]);
        }
        for (int i = 0; i < n; ++i)
            if (const Node* p = at[i]; p && p->count() > 0) {
                // The first probes of each search only: many walks at once, the memory's queue is short.
                const int last = p->count() - 1;
                __builtin_prefetch(p->kids.data());
                for (int k : {last / 2, last / 4, last - last / 4}) {
                    __builtin_prefetch(p->key(k));
                    __builtin_prefetch(p->key(k) + p->keyLen - 1);
                }
            }
        for (int i = 0; i < n; ++i) {
            next[i] = 0;
            const Node* p = at[i];
            const Target& t = warm[i].target;
            if (!p || p->leaf() || p->count() == 0 || p->keyLen != t.len || p->kids.size() != size_t(p->count()))
                continue;
            next[i] = p->kids[size_t(std::min(t.firstIn(*p), p->count() - 1))];
            any = true;
        }
        if (!any) return;
        pages.prefetch(next, n);
    }
}

void collectPages(Pages& pages, const Tree& tree, std::vector<uint32_t>& out) {
    Path path{{rootOf(pages, tree), 0}};
    collectFrom(pages, tree.shape, path, out);
}

namespace {

// An interior page of a long key holds only two entries, so its split leaves a page of one; where
// the inserts keep coming at one place of the key order (a run of equal keys followed by others),
// those pages stack into a chain that grows a level with every split. A neighbour under the same
// parent with room takes the extra entry instead, which keeps the pages full and the tree shallow.
// False when no neighbour could.
bool shiftToNeighbour(Txn& txn, const NodeP& parent, int pi, Node& n, int level) {
    const int cap = interiorCapacity(n.keyLen);
    if (n.leaf() || cap > 2 || n.count() != cap + 1) return false;
    const Shape shape{n.keyLen, n.trail};
    if (pi > 0) {
        NodeP s = txn.get(parent->kids[size_t(pi - 1)], shape);
        if (s->off != n.left || s->right != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " disagree with the tree");
        if (!s->leaf() && s->count() < cap) {
            Node& sm = txn.mut(s, level);
            sm.insertAt(sm.count(), n.key(0), n.recs[0], n.kids[0]);
            n.eraseAt(0);
            txn.mut(parent, level + 1).setEntry(pi - 1, lastKey(sm), lastRec(sm));
            return true;
        }
    }
    if (pi + 1 < parent->count()) {
        NodeP s = txn.get(parent->kids[size_t(pi + 1)], shape);
        if (s->off != n.right || s->left != n.off)
            txn.damaged("the sibling links of " + pageName(n.off) + " disagree with the tree");
        if (!s->leaf() && s->count() < cap) {
            const int last = n.count() - 1;
            txn.mut(s, level).insertAt(0, n.key(last), n.recs[size_t(last)], n.kids[size_t(last)]);
            n.eraseAt(last);  // the caller gives n's new last entry to the parent
            return true;
        }
    }
    return false;
}

// After the leaf of path changed: from it up, every node that no longer fits is split and each
// parent takes the last entries of its changed children, up to a new root where the old one split.
void settleUpwards(Txn& txn, const Tree& tree, const Path& path, bool append) {
    const int h = int(path.size());
    for (int i = h - 1; i >= 0; --i) {
        const int level = h - 1 - i;
        Node& n = txn.mut(path[size_t(i)].node, level);
        if (i > 0 && !n.leaf())
            shiftToNeighbour(txn, txn.get(path[size_t(i - 1)].node->off, tree.shape), path[size_t(i - 1)].idx, n,
                             level);
        std::vector<Node*> pieces = splitIfNeeded(txn, n, level, append);
        if (i == 0) {
            int lv = level;
            while (pieces.size() > 1) {
                Node& r = txn.fresh(lv + 1, kAttrRoot, tree.shape);
                for (Node* p : pieces) {
                    p->attr = uint16_t(p->attr & ~kAttrRoot);
                    r.insertAt(r.count(), lastKey(*p), lastRec(*p), p->off);
                }
                txn.setRoot(tree.header, r.off);
                ++lv;
                pieces = splitIfNeeded(txn, r, lv, append);
            }
            return;
        }
        const NodeP parent = txn.get(path[size_t(i - 1)].node->off, tree.shape);
        const int pi = path[size_t(i - 1)].idx;
        const Node& first = *pieces[0];
        if (pieces.size() == 1 && parent->compare(pi, lastKey(first), lastRec(first)) == 0) return;
        Node& p = txn.mut(parent, level + 1, 2);  // held here and by the path
        p.setEntry(pi, lastKey(first), lastRec(first));
        for (size_t k = 1; k < pieces.size(); ++k)
            p.insertAt(pi + int(k), lastKey(*pieces[k]), lastRec(*pieces[k]), pieces[k]->off);
    }
}

}  // namespace

namespace {

// The transaction's path for one update, let go of at its end (pages it holds are not taken in place).
struct Walk {
    Path& path;
    explicit Walk(Txn& txn) : path(txn.walk) {}
    ~Walk() { path.clear(); }
};

}  // namespace

bool treeInsert(Txn& txn, const Tree& tree, const uint8_t* key, uint32_t rec) {
    const Target t{key, tree.shape.keyLen, rec, true, false};
    Walk walk(txn);
    Path& path = walk.path;
    const bool found = descend(txn, tree, t, path);
    if (found && path.back().node->compare(path.back().idx, key, rec) == 0) return false;
    Node& leaf = txn.mut(path.back().node, 0, 1);  // held by the path alone
    const int pos = path.back().idx;
    leaf.insertAt(pos, key, rec);
    // Appending beyond the last key (new records under an ascending key) fills pages completely.
    const bool append = pos == leaf.count() - 1 && leaf.right == kNone;
    txn.setLeafHint(tree.header, leaf.off);  // a split keeps the first piece in this page
    settleUpwards(txn, tree, path, append);
    return true;
}

// Leaves holding fewer bytes than this after a removal are joined with a neighbour where both fit.
constexpr size_t kMergeBelow = kPage / 4;

namespace {

// The removal of an entry of the leaf the tag's last update in this write reached, where nothing
// above the leaf changes: not its last entry, and the leaf neither too empty nor too full after it.
// A record's old key is removed right after its new key went in beside it (a replaced record).
// False, with the leaf as it was, when the entry is elsewhere or the tree must be walked.
bool removeFromHintedLeaf(Txn& txn, const Tree& tree, const Target& t) {
    const uint32_t off = txn.leafHint(tree.header);
    if (off == kNone) return false;
    NodeP n = txn.get(off, tree.shape);
    if (!n->leaf() || n->keyLen != tree.shape.keyLen || n->trail != tree.shape.trail) return false;
    const int cnt = n->count();
    const int lo = t.firstIn(*n);
    if (lo >= cnt - 1 || n->compare(lo, t.key, t.rec) != 0) return false;
    Node& leaf = txn.mut(n, 0, 1);  // held here alone
    leaf.eraseAt(lo);
    const size_t bytes = leafBytes(leaf);
    if (bytes >= kMergeBelow && bytes <= kPage) return true;
    leaf.insertAt(lo, t.key, t.rec);
    return false;
}

}  // namespace

bool treeRemove(Txn& txn, const Tree& tree, const uint8_t* key, uint32_t rec) {
    const Target t{key, tree.shape.keyLen, rec, true, false};
    if (removeFromHintedLeaf(txn, tree, t)) return true;
    Walk walk(txn);
    Path& path = walk.path;
    if (!descend(txn, tree, t, path)) return false;
    if (path.back().node->compare(path.back().idx, key, rec) != 0) return false;
    txn.setLeafHint(tree.header, path.back().node->off);
    const int h = int(path.size());
    Node& leaf = txn.mut(path.back().node, 0, 1);  // held by the path alone
    leaf.eraseAt(path.back().idx);
    const size_t bytes = leaf.count() ? leafBytes(leaf) : 0;
    // A leaf another engine packed tighter than we pack may need more room without the entry
    // (the key after it can share fewer bytes with the one before): it is split like a full one.
    if (bytes > kPage) {
        settleUpwards(txn, tree, path, false);
        return true;
    }
    bool shrank = true;  // n lost an entry (else only its last entry changed)
    for (int i = h - 1; i >= 0; --i) {
        const int level = h - 1 - i;
        Node& n = txn.mut(path[size_t(i)].node, level);
        if (i == 0) {
            if (!n.leaf() && n.count() == 0) {
                n.attr = kAttrRoot | kAttrLeaf;
                n.truncate(0);
                return true;
            }
            Node* r = &n;
            int lv = level;
            while (!r->leaf() && r->count() == 1) {
                NodeP c = txn.get(r->kids[0], tree.shape);
                Node& cm = txn.mut(c, lv - 1);
                cm.attr |= kAttrRoot;
                cm.left = cm.right = kNone;
                txn.freePage(r->off);
                txn.setRoot(tree.header, cm.off);
                r = &cm;
                --lv;
            }
            return true;
        }
        const NodeP parent = txn.get(path[size_t(i - 1)].node->off, tree.shape);
        const int pi = path[size_t(i - 1)].idx;
        if (n.count() == 0) {
            unlinkNode(txn, n, level);
            txn.freePage(n.off);
            txn.mut(parent, level + 1).eraseAt(pi);
            continue;
        }
        // A node is joined with a neighbour only when it lost an entry, a leaf only once it is
        // mostly empty: the look at both neighbours costs more than the removal itself, and a leaf
        // joined when half full splits again at the next inserts.
        if (shrank && (!n.leaf() || bytes < kMergeBelow) && tryMerge(txn, parent, pi, n, level)) continue;
        if (parent->compare(pi, lastKey(n), lastRec(n)) == 0) return true;
        txn.mut(parent, level + 1, 2).setEntry(pi, lastKey(n), lastRec(n));  // held here and by the path
        shrank = false;
    }
    return true;
}

uint32_t bulkBuild(Txn& txn, const Shape& shape, const CdxKeySet& keys, const std::vector<uint32_t>& order) {
    const int kl = shape.keyLen;
    const size_t n = order.size();
    // Trail counts in input order first: the tails are read sequentially, not in key order.
    std::vector<int> inputTrl(n);
    for (size_t i = 0; i < n; ++i)
        inputTrl[i] = trailCount(reinterpret_cast<const uint8_t*>(keys.key(i).data()), kl, shape.trail);
    std::vector<const uint8_t*> keyp(n);
    std::vector<uint32_t> recs(n);
    std::vector<int> trl(n), dup(n);
    for (size_t i = 0; i < n; ++i) {
        keyp[i] = reinterpret_cast<const uint8_t*>(keys.key(order[i]).data());
        recs[i] = keys.recno(order[i]);
        trl[i] = inputTrl[order[i]];
        dup[i] = i ? dupCount(keyp[i - 1], trl[i - 1], keyp[i], trl[i], kl, shape.trail) : 0;
    }

    // Leaves, filled completely; a leaf's first key shares nothing.
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t start = 0, keyBytes = 0;
    uint32_t maxRec = 0;
    int req = leafSizing(kl, 0).req;
    for (size_t i = 0; i < n; ++i) {
        size_t stored = size_t(kl - trl[i] - (i == start ? 0 : dup[i]));
        uint32_t m = std::max(maxRec, recs[i]);
        int r = m == maxRec ? req : leafSizing(kl, m).req;
        if (i > start && kLeafHead + (i - start + 1) * size_t(r) + keyBytes + stored > kPage) {
            ranges.push_back({start, i});
            start = i;
            dup[i] = 0;
            stored = size_t(kl - trl[i]);
            m = recs[i];
            r = leafSizing(kl, m).req;
            keyBytes = 0;
        }
        keyBytes += stored;
        maxRec = m;
        req = r;
    }
    ranges.push_back({start, n});

    const size_t cap = size_t(interiorCapacity(kl));
    txn.reserveRaw(ranges.size() + ranges.size() / (cap - 1) + 1);
    std::vector<uint32_t> offs(ranges.size());
    for (uint32_t& o : offs) o = txn.allocPage();
    std::vector<uint8_t> upKeys;
    std::vector<uint32_t> upRecs, upKids;
    uint8_t page[kPage];
    for (size_t j = 0; j < ranges.size(); ++j) {
        const auto [a, b] = ranges[j];
        const uint16_t attr = uint16_t(ranges.size() == 1 ? (kAttrRoot | kAttrLeaf) : kAttrLeaf);
        if (!encodeLeaf(page, attr, j ? offs[j - 1] : kNone, j + 1 < offs.size() ? offs[j + 1] : kNone, kl, int(b - a),
                        keyp.data() + a, recs.data() + a, dup.data() + a, trl.data() + a))
            txn.damaged("a new leaf at " + pageName(offs[j]) + " does not fit in one page");
        txn.addRawPage(offs[j], page);
        if (b > a) {
            upKeys.insert(upKeys.end(), keyp[b - 1], keyp[b - 1] + kl);
            upRecs.push_back(recs[b - 1]);
            upKids.push_back(offs[j]);
        }
    }
    if (offs.size() == 1) return offs[0];

    // Interior levels up to a single root.
    Node nd;
    nd.keyLen = kl;
    nd.trail = shape.trail;
    while (upRecs.size() > 1) {
        const size_t m = upRecs.size();
        const size_t nodes = (m + cap - 1) / cap;
        std::vector<uint32_t> lvOffs(nodes);
        for (uint32_t& o : lvOffs) o = txn.allocPage();
        std::vector<uint8_t> nk;
        std::vector<uint32_t> nr, nkid;
        for (size_t j = 0; j < nodes; ++j) {
            nd.attr = nodes == 1 ? kAttrRoot : 0;
            nd.left = j ? lvOffs[j - 1] : kNone;
            nd.right = j + 1 < nodes ? lvOffs[j + 1] : kNone;
            const size_t a = j * cap, b = std::min(m, a + cap);
            nd.assign(upKeys.data() + a * size_t(kl), upRecs.data() + a, upKids.data() + a, int(b - a));
            if (!encodeNode(nd, page)) txn.damaged("a new interior page at " + pageName(lvOffs[j]) + " does not fit");
            txn.addRawPage(lvOffs[j], page);
            nk.insert(nk.end(), nd.key(nd.count() - 1), nd.key(nd.count() - 1) + kl);
            nr.push_back(nd.recs.back());
            nkid.push_back(lvOffs[j]);
        }
        upKeys.swap(nk);
        upRecs.swap(nr);
        upKids.swap(nkid);
    }
    return upKids[0];
}

}  // namespace xb::cdx
