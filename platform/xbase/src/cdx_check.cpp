// Full structural check of a bag, read from the file rather than the cache in one sequential read:
// every tree level by level (kinds, root marks, parent entries, sibling chains, key order), the tag
// headers, the free list, and that every page belongs to exactly one of them. Each page is decoded
// once; the leaves' entries can be handed to the caller for the check against the table.
#include <unistd.h>

#include <unordered_set>

#include "cdx_impl.h"

namespace xb {
namespace cdx {
namespace {

// Reads the whole file into memory and gives each page at most one owner, so that double use and
// unused pages both come to light. run() claims the header pages first, then walks the directory
// tree, each tag's header and tree, and the free list, and only then looks for pages without an
// owner. All walks share owner_ and names_: a claim stores an index into names_, which lets a
// clash name both users. Faults are collected rather than thrown, so one broken tree does not keep
// the others from being checked.
class Checker {
public:
    Checker(BagImpl& b, std::vector<CdxTagEntries>* entries) : b_(b), entries_(entries) {}

    std::vector<std::string> run(std::vector<std::string>* leaks) {
        size_ = b_.statSize();
        file_.resize(size_t(size_));
        // An empty file skips the read; the two header claims below then report their pages as
        // beyond the end.
        if (size_) b_.readAt(file_.data(), file_.size(), 0);
        owner_.assign(size_t(size_ / kPage) + 1, 0);
        // Takes up index 0, because 0 in owner_ means that nobody has claimed the page.
        names_.push_back("");
        const int head = name("the bag header");
        claim(0, head);
        claim(kPage, head);
        checkTree(name("the tag directory"), b_.dirTree(), nullptr);
        std::unordered_set<std::string> seen;
        for (const TagMeta& t : b_.tags) {
            const std::string who = "tag " + t.info.name;
            if (!seen.insert(t.info.name).second) fault(who + " is listed twice in the tag directory");
            const int h = name(who + " (header)");
            claim(t.header, h);
            claim(t.header + kPage, h);
            CdxKeySet* keys = nullptr;
            if (entries_) {
                entries_->push_back(CdxTagEntries{t.info.name, CdxKeySet(t.shape.keyLen)});
                // Points into the vector just grown, so it holds only until the next push_back;
                // each turn of the loop fetches it anew.
                keys = &entries_->back().keys;
            }
            checkTree(name(who), t.tree(), keys);
        }
        checkFreeList();
        if (size_ % kPage) fault("the file size " + std::to_string(size_) + " is not a whole number of pages");
        // Must come after all claims. A walk that stopped early at a fault leaves the pages it
        // never reached unclaimed, so they turn up here too.
        for (uint64_t off = kHeaderSize; off + kPage <= size_; off += kPage) {
            if (owner_[size_t(off / kPage)]) continue;
            const std::string what = pageName(uint32_t(off)) + " is neither in use nor in the free list";
            if (leaks) leaks->push_back(what);
        }
        return faults_;
    }

private:
    // A page still to be visited, with the parent entry that led to it; parent is null for the
    // root.
    struct Expect {
        uint32_t off;
        const Node* parent;
        int idx;
    };

    void fault(const std::string& what) { faults_.push_back(what); }

    int name(const std::string& who) {
        names_.push_back(who);
        return int(names_.size() - 1);
    }

    // A page offset inside the file, page-aligned; false (and a fault) otherwise.
    bool inFile(uint32_t off, const std::string& who) {
        // The sum is taken in 64 bits, so an offset near the top of the 32-bit range cannot wrap
        // round and pass.
        if (off % kPage || uint64_t(off) + kPage > size_) {
            fault(who + ": " + pageName(off) +
                  (off % kPage ? " is not a page of the file" : " lies beyond the end of the file"));
            return false;
        }
        return true;
    }

    // The first claimant keeps the page; a later one gets a fault and false. The walks stop on
    // false, so a link back to a page already visited cannot make them loop.
    bool claim(uint32_t off, int who) {
        if (!inFile(off, names_[size_t(who)])) return false;
        uint32_t& o = owner_[off / kPage];
        if (o) {
            fault(names_[size_t(who)] + ": " + pageName(off) + " is also used by " + names_[o]);
            return false;
        }
        o = uint32_t(who);
        return true;
    }

    // Goes breadth first, holding one level at a time. A fault that makes the structure below
    // unreliable ends the walk; wrong root marks, parent entries, sibling links or key order are
    // noted and the walk goes on.
    void checkTree(int whoId, const Tree& tree, CdxKeySet* keys) {
        // A reference into names_, so name() must not be called during the walk: growing the
        // vector could leave it dangling.
        const std::string& who = names_[size_t(whoId)];
        std::vector<Expect> level{{tree.root, nullptr, 0}};
        std::vector<std::unique_ptr<Node>> above;  // keeps the parents of `level` alive
        for (int depth = 1; !level.empty(); ++depth) {
            if (depth > kMaxDepth)
                return fault(who + ": the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
            std::vector<std::unique_ptr<Node>> nodes;
            nodes.reserve(level.size());
            for (const Expect& e : level) {
                if (e.off < kHeaderSize) return fault(who + ": " + pageName(e.off) + " is not a page of the file");
                if (!claim(e.off, whoId)) return;
                auto n = std::make_unique<Node>();
                const std::string err = decodeNode(file_.data() + e.off, e.off, tree.shape, *n);
                if (!err.empty()) return fault(who + ": " + err);
                if (n->root() != (depth == 1))
                    fault(who + ": " + pageName(e.off) +
                          (depth == 1 ? " is the root but not marked as one" : " is marked as a root below the root"));
                if (e.parent) {
                    const int last = n->count() - 1;
                    // An interior entry repeats the last key and record number of its child, so
                    // both must match; a child without entries fails as well.
                    if (last < 0 || n->compare(last, e.parent->key(e.idx), e.parent->recs[size_t(e.idx)]) != 0)
                        fault(who + ": " + pageName(e.off) + " does not end with its entry in " +
                              pageName(e.parent->off));
                }
                nodes.push_back(std::move(n));
            }
            for (size_t i = 0; i < nodes.size(); ++i) {
                const Node& n = *nodes[i];
                if (n.leaf() != nodes[0]->leaf()) return fault(who + ": leaves and interior pages on one level");
                // The outermost pages of a level must have kNone on their outer side; a root alone
                // on its level needs it on both.
                const uint32_t wantLeft = i ? nodes[i - 1]->off : kNone;
                const uint32_t wantRight = i + 1 < nodes.size() ? nodes[i + 1]->off : kNone;
                if (n.left != wantLeft || n.right != wantRight)
                    fault(who + ": the sibling links of " + pageName(n.off) + " do not follow the tree");
                if (i && nodes[i - 1]->count() && n.count()) {
                    const Node& a = *nodes[i - 1];
                    // Equal counts as out of order too: the same key may recur only with a higher
                    // record number.
                    if (a.compare(a.count() - 1, n.key(0), n.recs[0]) >= 0)
                        fault(who + ": keys out of order between " + pageName(a.off) + " and " + pageName(n.off));
                }
            }
            std::vector<Expect> below;
            if (!nodes[0]->leaf()) {
                for (const auto& n : nodes)
                    for (int i = 0; i < n->count(); ++i) below.push_back({n->kids[size_t(i)], n.get(), i});
            } else if (keys) {
                size_t total = 0;
                for (const auto& n : nodes) total += size_t(n->count());
                keys->reserve(total);
                for (const auto& n : nodes)
                    for (int i = 0; i < n->count(); ++i)
                        keys->add({reinterpret_cast<const char*>(n->key(i)), size_t(n->keyLen)}, n->recs[size_t(i)]);
            }
            // Swapping moves the pointers, not the nodes, so the parent pointers stored in below
            // stay valid for the next round.
            above.swap(nodes);
            level.swap(below);
        }
    }

    void checkFreeList() {
        std::unordered_set<uint32_t> seen;
        const int who = name("the free-page list");
        for (uint32_t off = b_.freeHead; off != 0 && off != kNone;) {
            // Tested before claim(), which would otherwise report the list as clashing with
            // itself.
            if (!seen.insert(off).second) return fault("the free-page list runs in a circle");
            if (off % kPage || off < kHeaderSize || uint64_t(off) + kPage > size_)
                return fault("the free-page list points to " + pageName(off) + ", outside the file");
            if (!claim(off, who)) return;
            const uint8_t* page = file_.data() + off;
            // The first four bytes hold the offset of the next free page; the rest must be zero.
            for (size_t i = 4; i < kPage; ++i)
                if (page[i]) return fault("the free-page list holds " + pageName(off) + ", which is not empty");
            off = getLE32(page);
        }
    }

    BagImpl& b_;
    std::vector<CdxTagEntries>* entries_;
    uint64_t size_ = 0;
    std::vector<uint8_t> file_;
    std::vector<uint32_t> owner_;  // by page number: index into names_, 0 = nobody
    std::vector<std::string> names_;
    std::vector<std::string> faults_;
};

}  // namespace
}  // namespace cdx

std::vector<std::string> CdxBag::check(std::vector<std::string>* leaks, std::vector<CdxTagEntries>* entries) const {
    cdx::BagImpl& b = impl();
    b.lock(cdx::LockKind::Shared);
    // Declared after the lock is taken, so it releases only a lock that was obtained, also when
    // the check throws.
    struct Unlock {
        cdx::BagImpl& b;
        ~Unlock() { b.unlock(false); }
    } un{b};
    if (entries) entries->clear();
    return cdx::Checker(b, entries).run(leaks);
}

// Here unclaimed pages count as faults, listed after the others.
std::vector<std::string> CdxBag::check() const {
    std::vector<std::string> leaks;
    std::vector<std::string> out = check(&leaks, nullptr);
    out.insert(out.end(), leaks.begin(), leaks.end());
    return out;
}

}  // namespace xb
