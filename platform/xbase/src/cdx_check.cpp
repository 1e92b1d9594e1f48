// Full structural check of a bag, read from the file rather than the cache: every tree level by
// level (kinds, root marks, parent entries, sibling chains, key order), the tag headers, the free
// list, and that every page belongs to exactly one of them.
#include <unordered_map>
#include <unordered_set>

#include "cdx_impl.h"

namespace xb {
namespace cdx {
namespace {

class Checker {
public:
    explicit Checker(BagImpl& b) : b_(b) {}

    std::vector<std::string> run() {
        claim(0, "the bag header");
        claim(kPage, "the bag header");
        checkTree("the tag directory", b_.dirTree());
        std::unordered_set<std::string> names;
        for (const TagMeta& t : b_.tags) {
            const std::string who = "tag " + t.info.name;
            if (!names.insert(t.info.name).second) fault(who + " is listed twice in the tag directory");
            claim(t.header, who + " (header)");
            claim(t.header + kPage, who + " (header)");
            checkTree(who, t.tree());
        }
        checkFreeList();
        const uint64_t size = b_.statSize();
        if (size % kPage) fault("the file size " + std::to_string(size) + " is not a whole number of pages");
        for (uint64_t off = kHeaderSize; off + kPage <= size; off += kPage)
            if (!owner_.count(uint32_t(off))) fault(pageName(uint32_t(off)) + " is neither in use nor in the free list");
        return faults_;
    }

private:
    struct Expect {
        uint32_t off;
        const Node* parent;
        int idx;
    };

    void fault(const std::string& what) { faults_.push_back(what); }

    bool claim(uint32_t off, const std::string& who) {
        auto [it, fresh] = owner_.emplace(off, who);
        if (!fresh) fault(who + ": " + pageName(off) + " is also used by " + it->second);
        return fresh;
    }

    void checkTree(const std::string& who, const Tree& tree) {
        std::vector<Expect> level{{tree.root, nullptr, 0}};
        std::vector<std::shared_ptr<Node>> above;  // keeps the parents of `level` alive
        for (int depth = 1; !level.empty(); ++depth) {
            if (depth > kMaxDepth) return fault(who + ": the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
            std::vector<std::shared_ptr<Node>> nodes;
            for (const Expect& e : level) {
                if (!claim(e.off, who)) return;
                auto n = std::make_shared<Node>();
                const std::string err = b_.readNodeFromDisk(e.off, tree.shape, *n);
                if (!err.empty()) return fault(who + ": " + err);
                if (n->root() != (depth == 1))
                    fault(who + ": " + pageName(e.off) + (depth == 1 ? " is the root but not marked as one" : " is marked as a root below the root"));
                if (e.parent) {
                    const int last = n->count() - 1;
                    if (last < 0 || n->compare(last, e.parent->key(e.idx), e.parent->recs[size_t(e.idx)]) != 0)
                        fault(who + ": " + pageName(e.off) + " does not end with its entry in " + pageName(e.parent->off));
                }
                nodes.push_back(std::move(n));
            }
            for (size_t i = 0; i < nodes.size(); ++i) {
                const Node& n = *nodes[i];
                if (n.leaf() != nodes[0]->leaf()) return fault(who + ": leaves and interior pages on one level");
                const uint32_t wantLeft = i ? nodes[i - 1]->off : kNone;
                const uint32_t wantRight = i + 1 < nodes.size() ? nodes[i + 1]->off : kNone;
                if (n.left != wantLeft || n.right != wantRight)
                    fault(who + ": the sibling links of " + pageName(n.off) + " do not follow the tree");
                if (i && nodes[i - 1]->count() && n.count()) {
                    const Node& a = *nodes[i - 1];
                    if (a.compare(a.count() - 1, n.key(0), n.recs[0]) >= 0)
                        fault(who + ": keys out of order between " + pageName(a.off) + " and " + pageName(n.off));
                }
            }
            std::vector<Expect> below;
            if (!nodes[0]->leaf())
                for (const auto& n : nodes)
                    for (int i = 0; i < n->count(); ++i) below.push_back({n->kids[size_t(i)], n.get(), i});
            above.swap(nodes);
            level.swap(below);
        }
    }

    void checkFreeList() {
        std::unordered_set<uint32_t> seen;
        for (uint32_t off = b_.freeHead; off != 0 && off != kNone;) {
            if (!seen.insert(off).second) return fault("the free-page list runs in a circle");
            if (off % kPage || off < kHeaderSize || uint64_t(off) + kPage > b_.statSize())
                return fault("the free-page list points to " + pageName(off) + ", outside the file");
            if (!claim(off, "the free-page list")) return;
            uint8_t page[kPage];
            b_.readAt(page, kPage, off);
            for (size_t i = 4; i < kPage; ++i)
                if (page[i]) return fault("the free-page list holds " + pageName(off) + ", which is not empty");
            off = getLE32(page);
        }
    }

    BagImpl& b_;
    std::vector<std::string> faults_;
    std::unordered_map<uint32_t, std::string> owner_;
};

}  // namespace
}  // namespace cdx

std::vector<std::string> CdxBag::check() const {
    cdx::BagImpl& b = impl();
    b.lock(cdx::LockKind::Shared);
    struct Unlock {
        cdx::BagImpl& b;
        ~Unlock() { b.unlock(false); }
    } un{b};
    return cdx::Checker(b).run();
}

}  // namespace xb
