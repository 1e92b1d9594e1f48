#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "cdx_impl.h"
#include "xbase/codec.h"

namespace xb {
namespace cdx {
namespace {

// Decoded pages kept per handle; beyond this the cache starts over.
constexpr size_t kCacheBudget = size_t(64) << 20;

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

std::shared_ptr<BagImpl> BagImpl::openFile(const std::string& path, bool readOnly, CdxShare share, bool create) {
    auto b = std::make_shared<BagImpl>();
    b->path = path;
    b->readOnly = readOnly;
    b->exclusive = share == CdxShare::Exclusive;
    if (create) {
        // A new file rather than a truncated one: handles still open on the old file keep reading
        // what it held instead of a file changing under them.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) b->sysFail("cannot replace the file", errno);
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
        if (m != MAP_FAILED) b->head = static_cast<const uint8_t*>(m);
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
        encodeNode(dir, init + kHeaderSize);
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
    if (head) ::munmap(const_cast<uint8_t*>(head), kMapBytes);
    head = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
    cache_.clear();
    cacheBytes_ = 0;
    tags.clear();
    loaded = false;
}

void BagImpl::requireOpen() const {
    if (fd < 0) throw Error((path.empty() ? std::string("index") : path) + ": the index is closed");
}

void throwDamaged(const std::string& path, const std::string& what) { throw Error(path + " is damaged: " + what); }

void BagImpl::damaged(const std::string& what) const { throwDamaged(path, what); }
void BagImpl::fail(const std::string& what) const { throw Error(path + ": " + what); }
void BagImpl::sysFail(const std::string& what, int err) const { throw Error(path + ": " + what + ": " + std::strerror(err)); }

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
}

uint64_t BagImpl::statSize() const {
    struct stat st {};
    if (::fstat(fd, &st) != 0) sysFail("cannot read the file's status", errno);
    return uint64_t(st.st_size);
}

std::string BagImpl::readNodeFromDisk(uint32_t off, const Shape& shape, Node& out) {
    if (off % kPage || off < kHeaderSize) return pageName(off) + " is not a page of the file";
    if (uint64_t(off) + kPage > fileSize) {
        fileSize = statSize();
        if (uint64_t(off) + kPage > fileSize) return pageName(off) + " lies beyond the end of the file";
    }
    uint8_t page[kPage];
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

NodeP BagImpl::get(uint32_t off, const Shape& shape) {
    NodeP* slot = cacheSlot(off);
    if (slot && *slot) {
        if ((*slot)->keyLen != shape.keyLen || (*slot)->trail != shape.trail) damaged(pageName(off) + " belongs to two tags");
        return *slot;
    }
    if (!exclusive && lockDepth_ == 0 && !opLock_) {
        if (!ofdLockWait(fd, kLockByte, 1, LockKind::Shared, lockTimeoutMs)) fail("the index is locked by another user");
        opLock_ = true;
        if (checkVersionForMiss()) throw Restart();
    }
    auto node = std::make_shared<Node>();
    const std::string err = readNodeFromDisk(off, shape, *node);
    if (!err.empty()) damaged(err);
    if (cacheBytes_ > kCacheBudget) dropCache();
    cacheBytes_ += node->memoryBytes();
    if ((slot = cacheSlot(off))) *slot = node;
    return node;
}

void BagImpl::cachePut(const NodeP& n) {
    NodeP* slot = cacheSlot(n->off);
    if (!slot) return;
    if (*slot) cacheBytes_ -= std::min(cacheBytes_, (*slot)->memoryBytes());
    *slot = n;
    cacheBytes_ += n->memoryBytes();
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

uint32_t BagImpl::fileVersion() const {
    uint8_t v[4];
    if (head) {
        // Another process writes these bytes at any time: one read of each, not a cached one.
        for (int i = 0; i < 4; ++i) v[i] = __atomic_load_n(head + 8 + i, __ATOMIC_ACQUIRE);
    } else {
        readAt(v, sizeof v, 8);
    }
    return getBE32(v);
}

bool BagImpl::checkVersionForMiss() {
    if (fileVersion() == version && loaded) return false;
    dropCache();
    loaded = false;
    return true;
}

void BagImpl::syncUnlocked() {
    if (loaded && fileVersion() == version) return;
    lock(LockKind::Shared);
    unlock(true);
}

void BagImpl::lock(LockKind kind) {
    if (lockDepth_ > 0) {
        if (kind == LockKind::Exclusive && lockKind_ == LockKind::Shared) fail("cannot write while holding the read lock");
        ++lockDepth_;
        return;
    }
    if (!exclusive && !ofdLockWait(fd, kLockByte, 1, kind, lockTimeoutMs)) fail("the index is locked by another user");
    lockKind_ = kind;
    lockDepth_ = 1;
    wrote_ = false;
    try {
        if (!exclusive || !loaded) reload();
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
            uint8_t v[4];
            putBE32(v, version + 1);
            try {
                writeAt(v, sizeof v, 8);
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
    Header h;
    const std::string err = decodeHeader(hb, h, true);
    if (!err.empty()) damaged(err);
    if (uint64_t(h.root) + kPage > size) damaged("the tag directory lies beyond the end of the file");
    fileSize = size;
    const bool changed = !loaded || h.version != version;
    version = h.version;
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
                if (uint64_t(m.header) + kHeaderSize > fileSize) damaged("the header of tag " + name + " lies beyond the end of the file");
            }
            uint8_t hb[kHeaderSize];
            readAt(hb, sizeof hb, m.header);
            Header h;
            const std::string err = decodeHeader(hb, h, false);
            if (!err.empty()) damaged("tag " + name + ": " + err);
            if (uint64_t(h.root) + kPage > fileSize) damaged("the root of tag " + name + " lies beyond the end of the file");
            m.root = h.root;
            m.shape = Shape{h.keyLen, uint8_t(h.keyType == 'C' ? ' ' : 0)};
            m.info.name = name;
            m.info.keyExpr = h.keyExpr;
            m.info.forExpr = h.forExpr;
            m.info.hasFor = (h.options & kOptFor) != 0;
            m.info.keyLen = h.keyLen;
            m.info.keyType = h.keyType;
            m.info.descending = h.descending;
            out.push_back(std::move(m));
        } while (stepPath(*this, d.shape, path, 1));
    }
    std::sort(out.begin(), out.end(), [](const TagMeta& a, const TagMeta& b) { return a.header < b.header; });
    for (size_t i = 0; i < out.size(); ++i) {
        if (i && out[i].header == out[i - 1].header) damaged("tags " + out[i - 1].info.name + " and " + out[i].info.name + " share one header");
        out[i].info.order = int(i + 1);
        // The root page of every tag is read (and cached) now, so a bad one shows at open.
        NodeP root = get(out[i].root, out[i].shape);
        if (!root->root()) damaged("the root of tag " + out[i].info.name + " is not marked as a root page");
    }
    tags.swap(out);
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
        throw Error("index key of " + std::to_string(key.size()) + " bytes for a key length of " + std::to_string(keyLen_));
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

CdxBag CdxBag::create(const std::string& path, CdxShare share) { return CdxBag(BagImpl::openFile(path, false, share, true)); }

CdxBag CdxBag::open(const std::string& path, bool readOnly, CdxShare share) {
    return CdxBag(BagImpl::openFile(path, readOnly, share, false));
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

void CdxBag::createTag(std::string_view name, std::string_view keyExpr, std::string_view forExpr, int keyLen, char keyType,
                       bool descending, const CdxKeySet& keys, const std::vector<std::uint32_t>* sorted) {
    BagImpl& b = impl();
    const std::string tagName = checkedTagName(b, name);
    if (keyLen < 1 || keyLen > cdx::kMaxKeyLen) b.fail("key length " + std::to_string(keyLen) + " of tag " + tagName + " is not 1 to 240");
    keyType = char(upper1252(uint8_t(keyType)));
    if (keyType != 'C' && keyType != 'N' && keyType != 'D' && keyType != 'L') b.fail("unknown key type of tag " + tagName);
    if (keyExpr.empty()) b.fail("tag " + tagName + " has no key expression");
    if (keyExpr.size() + forExpr.size() + 2 > cdx::kPage)
        b.fail("the key and FOR expressions of tag " + tagName + " are longer than 510 characters");
    if (keyExpr.find('\0') != std::string_view::npos || forExpr.find('\0') != std::string_view::npos)
        b.fail("an expression of tag " + tagName + " holds a NUL character");
    if (keys.keyLen() != keyLen)
        b.fail("keys of length " + std::to_string(keys.keyLen()) + " for tag " + tagName + " of key length " + std::to_string(keyLen));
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
            b.fail("record " + std::to_string(keys.recno(order[i])) + " is given twice with one key for tag " + tagName);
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
    return b.write([&](cdx::Txn& t) {
        const cdx::TagMeta& m = tagOrFail(b, tag);
        return cdx::treeInsert(t, m.tree(), keyBytes(b, m, key, recno), recno);
    });
}

bool CdxBag::remove(std::string_view tag, std::string_view key, std::uint32_t recno) {
    BagImpl& b = impl();
    return b.write([&](cdx::Txn& t) {
        const cdx::TagMeta& m = tagOrFail(b, tag);
        return cdx::treeRemove(t, m.tree(), keyBytes(b, m, key, recno), recno);
    });
}

void CdxBag::clear() {
    BagImpl& b = impl();
    b.write([&](cdx::Txn& t) {
        const std::vector<cdx::TagMeta> old = b.tags;
        t.restartFile(cdx::kHeaderSize);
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
            cdx::encodeNode(empty, page);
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
    });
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
    if (!b.readOnly && ::fdatasync(b.fd) != 0) b.sysFail("cannot flush", errno);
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
