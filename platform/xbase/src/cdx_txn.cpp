#include <unistd.h>

#include <algorithm>
#include <memory>

#include "cdx_impl.h"

namespace xb::cdx {
namespace {

// Offsets stay below the lock bytes at 0x7FFFFFFE, as in every engine of this family.
constexpr uint64_t kMaxFileSize = 0x7FFFFE00u;

uint64_t roundUpToPage(uint64_t v) { return (v + kPage - 1) / kPage * kPage; }

}  // namespace

Txn::Txn(BagImpl& b) : bag(b), freeHead_(b.freeHead), fileEnd_(roundUpToPage(b.fileSize)) {}

Txn::~Txn() {
    // Cached pages changed by a write that did not reach the file: read again from the file.
    walk.clear();
    if (inPlace_ && !committed_) bag.dropCache();
}

NodeP Txn::get(uint32_t off, const Shape& shape) {
    auto it = dirty_.find(off);
    if (it != dirty_.end()) return it->second.node;
    if (!freedSet_.empty() && freedSet_.count(off)) damaged(pageName(off) + " is used twice");
    return bag.stored(off, shape);
}

void Txn::prefetch(const uint32_t* offs, int n) { bag.prefetch(offs, n); }

const Node* Txn::peek(uint32_t off) {
    auto it = dirty_.find(off);
    return it != dirty_.end() ? it->second.node.get() : bag.peek(off);
}

void Txn::damaged(const std::string& what) const { throwDamaged(bag.path, what); }

Node& Txn::mut(const NodeP& n, int level, long held) {
    auto it = dirty_.find(n->off);
    if (it != dirty_.end()) {
        Dirty& d = it->second;
        if (d.handedOut) {
            // A reader of the group holds it as it was: the change goes into a copy.
            d.node = newNode(*d.node);
            d.handedOut = false;
            d.inPlace = false;  // the cache holds the old one: the copy replaces it at commit
        }
        return *d.node;
    }
    if (held > 0 && n.use_count() == held + (bag.cacheHolds(n.get()) ? 1 : 0)) {
        // Nobody else holds the page: changed where it is instead of copied (every cached page
        // was made changeable, its constness is the cache's promise to other holders).
        auto own = std::const_pointer_cast<Node>(n);
        dirty_.emplace(n->off, Dirty{own, level, false, true, n->memoryBytes()});
        inPlace_ = true;
        return *own;
    }
    auto copy = newNode(*n);
    dirty_.emplace(n->off, Dirty{copy, level, false});
    return *copy;
}

Node& Txn::fresh(int level, uint16_t attr, const Shape& shape) {
    auto node = newNode();
    node->off = allocPage();
    node->attr = attr;
    node->keyLen = shape.keyLen;
    node->trail = shape.trail;
    dirty_.emplace(node->off, Dirty{node, level, true});
    return *node;
}

void Txn::freePage(uint32_t off) {
    auto it = dirty_.find(off);
    if (it != dirty_.end()) {
        grave_.push_back(it->second.node);
        dirty_.erase(it);
    }
    if (freedSet_.insert(off).second) freed_.push_back(off);
}

uint32_t Txn::allocPage() {
    if (freeHead_ == 0) return allocAtEnd(kPage);
    const uint32_t off = freeHead_;
    if (off % kPage || off < kHeaderSize || uint64_t(off) + kPage > fileEnd_)
        damaged("the free-page list points to " + pageName(off) + ", outside the file");
    if (!popped_.insert(off).second) damaged("the free-page list runs in a circle");
    uint8_t page[kPage];
    bag.readAt(page, kPage, off);
    for (size_t i = 4; i < kPage; ++i)
        if (page[i]) damaged("the free-page list points to " + pageName(off) + ", which is in use");
    uint32_t next = getLE32(page);
    freeHead_ = next == kNone ? 0 : next;
    headChanged_ = true;
    return off;
}

uint32_t Txn::allocAtEnd(uint32_t bytes) {
    if (fileEnd_ + bytes > kMaxFileSize) bag.fail("the index file would grow beyond 2 GB");
    const uint32_t off = uint32_t(fileEnd_);
    fileEnd_ += bytes;
    return off;
}

void Txn::setRoot(uint32_t header, uint32_t root) {
    // Within a group the tag's new root is the bag's at once, for the walks of this handle (a
    // group that does not commit reads the tags again).
    if (header && bag.group.get() == this) bag.setRoot(header, root);
    for (auto& r : roots_) {
        if (r.first == header) {
            r.second = root;
            return;
        }
    }
    roots_.push_back({header, root});
}

void Txn::addRawPage(uint32_t off, const uint8_t* page) {
    rawOffs_.push_back(off);
    raw_.insert(raw_.end(), page, page + kPage);
}

void Txn::addHeader(uint32_t off, const uint8_t* header) {
    headers_.push_back({off, std::vector<uint8_t>(header, header + kHeaderSize)});
}

void Txn::restartFile(uint32_t end) {
    hints_.clear();
    freeHead_ = 0;
    headChanged_ = true;
    fileEnd_ = end;
    truncate_ = true;
    tagsChanged_ = true;
}

void Txn::commit() {
    try {
        writeAll();
        committed_ = true;
    } catch (const std::exception& e) {
        bag.markWriteFailed(std::string("a write of the index failed: ") + e.what());
        throw;
    }
}

void Txn::writeAll() {
    const bool any = !raw_.empty() || !headers_.empty() || !dirty_.empty() || !roots_.empty() || !freed_.empty() ||
                     headChanged_ || truncate_;
    if (!any) return;
    // New pages first (nothing in the file links to them yet), by offset, so that those at the end
    // of the file go in runs of one write each; then the changed pages from the leaves up. Sorted
    // by one number each, not through the nodes.
    std::vector<std::pair<uint64_t, const Dirty*>> sorted;
    sorted.reserve(dirty_.size());
    for (const auto& d : dirty_) {
        const Dirty& x = d.second;
        const uint64_t level = x.fresh ? 0 : uint64_t(std::clamp(x.level, 0, 0x7FFF)) + 1;
        sorted.push_back({(level << 32) | x.node->off, &x});
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Dirty*> order(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) order[i] = sorted[i].second;
    // Every changed page is encoded before anything is written: a page that does not fit fails the
    // write with nothing of it in the file. The pages they go to are fetched first, all at once
    // (the first touch of each is most of a copy's cost).
    for (const Dirty* d : order) bag.prefetchPage(d->node->off);
    std::unique_ptr<uint8_t[]> encoded(new uint8_t[order.size() * kPage]);
    for (size_t i = 0; i < order.size(); ++i)
        if (!encodeNode(*order[i]->node, encoded.get() + i * kPage))
            damaged("the entries of " + pageName(order[i]->node->off) + " do not fit in one page");
    // New trees, in runs of adjacent pages.
    for (size_t i = 0; i < rawOffs_.size();) {
        size_t j = i + 1;
        while (j < rawOffs_.size() && rawOffs_[j] == rawOffs_[j - 1] + kPage) ++j;
        bag.writeAt(raw_.data() + i * kPage, (j - i) * kPage, rawOffs_[i]);
        i = j;
    }
    for (const auto& h : headers_) bag.writeAt(h.second.data(), h.second.size(), h.first);
    for (size_t i = 0; i < order.size();) {
        const uint32_t off = order[i]->node->off;
        size_t j = i + 1;
        if (order[i]->fresh && uint64_t(off) + kPage > bag.inFile) {
            while (j < order.size() && order[j]->fresh && order[j]->node->off == order[j - 1]->node->off + kPage) ++j;
            bag.writeAt(encoded.get() + i * kPage, (j - i) * kPage, off);
        } else {
            bag.writePage(encoded.get() + i * kPage, off);
        }
        i = j;
    }
    bag.confirmPageWrites();
    uint8_t page[kPage];
    uint32_t dirRoot = bag.dirRoot;
    for (const auto& r : roots_) {
        if (r.first == 0) {
            dirRoot = r.second;
            continue;
        }
        uint8_t v[4];
        putLE32(v, r.second);
        bag.writeAt(v, 4, r.first);
    }
    // Pages no longer referred to join the free list.
    for (uint32_t off : freed_) {
        std::memset(page, 0, kPage);
        putLE32(page, freeHead_);
        bag.writeAt(page, kPage, off);
        freeHead_ = off;
        headChanged_ = true;
    }
    if (headChanged_ || dirRoot != bag.dirRoot) {
        uint8_t v[8];
        putLE32(v, dirRoot);
        if (bag.refused) {
            // Still refused to other engines: the new root goes where only we read it.
            bag.writeAt(v, 4, kHeldRootPos);
            putLE32(v, kNone);
        }
        putLE32(v + 4, freeHead_);
        bag.writeAt(v, 8, 0);
        bag.freeRaw = freeHead_;
    }
    if (truncate_) {
        writePoint(WritePoint::Truncate, bag.path.c_str(), fileEnd_, 0);
        bag.unsyncedWrites = true;
        bag.inFile = std::min(bag.inFile, fileEnd_);
        if (::ftruncate(bag.fd, off_t(fileEnd_)) != 0) bag.sysFail("cannot cut the file short", errno);
    }

    // The bag's view follows.
    bag.noteWrite();
    if (truncate_ || !headers_.empty()) {
        bag.dropCache();
    } else {
        for (const auto& d : dirty_) {
            if (d.second.inPlace && bag.cacheHolds(d.second.node.get()))
                bag.cacheResized(d.second.bytesBefore, d.second.node->memoryBytes());
            else bag.cachePut(d.second.node);
        }
        for (uint32_t off : freed_) bag.cacheErase(off);
        bag.epoch++;
    }
    bag.dirRoot = dirRoot;
    bag.freeHead = freeHead_;
    bag.fileSize = truncate_ ? fileEnd_ : std::max(bag.fileSize, fileEnd_);
    for (const auto& r : roots_)
        if (r.first) bag.setRoot(r.first, r.second);
    if (!headers_.empty() || tagsChanged_) bag.loadTags();
}

}  // namespace xb::cdx
