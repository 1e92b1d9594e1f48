// Index bags of a table handle: attaching, building tags over the table, keeping them in step with
// the handle's record writes, and the full check of tags against the table.
#include "table_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "cdx_impl.h"
#include "xbase/codec.h"

namespace xb {
namespace detail {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Index files that passed the full check in this process, with the state they had then (or after
// a write of this process that started from that state): an unchanged file is not walked again
// at the next attach. Another process's write changes the version counter, so its file is
// checked again.
struct FileState {
    uint32_t version = 0;
    int64_t size = 0, mtimeNs = 0;
    bool operator==(const FileState&) const = default;
};
std::mutex soundMutex;
std::map<std::pair<dev_t, ino_t>, FileState> soundFiles;

std::optional<std::pair<std::pair<dev_t, ino_t>, FileState>> stateOf(const IndexBag& b) {
    struct stat st {};
    if (::stat(b.path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(
        std::make_pair(st.st_dev, st.st_ino),
        FileState{b.bag.version(), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
}

bool knownSound(const IndexBag& b) {
    auto s = stateOf(b);
    if (!s) return false;
    std::lock_guard<std::mutex> g(soundMutex);
    auto it = soundFiles.find(s->first);
    return it != soundFiles.end() && it->second == s->second;
}

void noteSound(const IndexBag& b) {
    if (auto s = stateOf(b)) {
        std::lock_guard<std::mutex> g(soundMutex);
        soundFiles[s->first] = s->second;
    }
}

// A FOR text that only keeps deleted records out: "!DELETED()", ".NOT. Deleted()" and the like.
bool isNotDeleted(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t') t += char(upper1252(static_cast<unsigned char>(c)));
    return t == "!DELETED()" || t == ".NOT.DELETED()";
}

// Key and condition of a tag compiled against the table; a key of another type or length than the
// tag stores, or one that cannot be a key, throws ExprError.
CompiledTag compileTag(const RecordLayout& layout, const std::string& name, std::string_view keyText,
                       std::string_view forText) {
    CompiledTag c;
    c.key = Expr::compile(keyText, layout);
    if (c.key.type() == 'C' && (c.key.length() < 1 || c.key.length() > 240))
        throw ExprError(
            "the key of tag " + name + " is " + std::to_string(c.key.length()) + " characters long; a key has 1 to 240",
            0);
    if (!forText.empty()) {
        c.cond = Expr::compile(forText, layout);
        if (c.cond.type() != 'L') throw ExprError("the condition of tag " + name + " is not a logical expression", 0);
    }
    return c;
}

// Whether the index file holds tags (its tag directory's root has an entry); nothing when it
// cannot be read as an index file.
std::optional<bool> holdsTags(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    uint8_t hb[cdx::kHeaderSize], page[cdx::kPage];
    cdx::Header h;
    const bool ok = ::pread(fd, hb, sizeof hb, 0) == ssize_t(sizeof hb) &&
                    (cdx::takeHeldRoot(hb), cdx::decodeHeader(hb, h, true).empty()) &&
                    ::pread(fd, page, sizeof page, off_t(h.root)) == ssize_t(sizeof page);
    ::close(fd);
    if (!ok) return std::nullopt;
    return cdx::getLE16(page + 2) > 0;
}

}  // namespace

bool TableIndex::isStructuralBag(const std::string& path) const {
    const std::string own = companionPath(t_.path_, ".CDX");
    if (sameFile(path, own)) return true;
    const std::size_t a = path.rfind('/'), b = own.rfind('/');
    return path.substr(0, a + 1) == own.substr(0, b + 1) && iequals(path.substr(a + 1), own.substr(b + 1));
}

// The type of each tag's keys as its key expression gives it on this table, as other engines
// decide it (they leave our hint byte 0); handed to every bag before any of its pages is read.
CdxKeyTypes TableIndex::keyTypes() const {
    return [layout = t_.layout()](const CdxTagInfo& info) -> char {
        try {
            return Expr::compile(info.keyExpr, layout).type();
        } catch (const Error&) {
            return 0;  // the tag is refused when the table compiles it
        }
    };
}

TableIndex::~TableIndex() {
    for (Table* p : parents)
        if (p->ix_) std::erase_if(p->ix_->children, [&](const Relation& r) { return r.child == &t_; });
    for (Relation& r : children)
        if (r.child->ix_) std::erase(r.child->ix_->parents, &t_);
}

std::string TableIndex::suspectMessage(const IndexBag& b, const std::string& why) const {
    return fileNameOf(b.path) +
           ": the index is not used until a writer that can lock the whole table rebuilds it: " + why;
}

bool TableIndex::attach(const std::string& path, std::string& error) {
    for (std::size_t i = 0; i < bags_.size(); ++i) {
        if (!sameFile(bags_[i].path, path)) continue;
        if (!bags_[i].suspect) return true;
        // Held aside: rebuilt meanwhile by someone, or now by this handle.
        try {
            if (bags_[i].bag.suspectReason().empty()) {
                bags_[i].suspect = false;
                loadTags();
                return true;
            }
        } catch (const std::exception& e) {
            error = fileNameOf(path) + ": the index file cannot be used: " + e.what();
            return false;
        }
        return rebuildIfPossible(i, error);
    }
    const std::string who = fileNameOf(path);
    if (!fileExists(path)) {
        error = who + ": the index file does not exist";
        return false;
    }
    IndexBag nb;
    nb.path = path;
    try {
        // Only the headers and each tag's root are read here; every other page is checked when
        // it is first read.
        nb.bag = CdxBag::open(path, t_.readOnly_, t_.exclusive_ ? CdxShare::Exclusive : CdxShare::Shared, keyTypes());
        for (const CdxTagInfo& info : nb.bag.tags()) {
            CompiledTag c =
                compileTag(t_.layout(), info.name, info.keyExpr, info.hasFor ? info.forExpr : std::string());
            if (c.key.type() != info.keyType || int(c.key.length()) != info.keyLen)
                throw Error("tag " + info.name + " stores keys of type " + info.keyType + " and length " +
                            std::to_string(info.keyLen) + ", its key expression gives " + c.key.type() + " and " +
                            std::to_string(c.key.length()));
        }
        nb.bag.refuseWhenSuspect(true);
        nb.suspect = !nb.bag.knownSuspectReason().empty();
        if (!nb.suspect) {
            // A writable handle marks the file too, so no handle trusts the bag before the
            // rebuild, and other engines refuse it until the rebuild is done.
            const std::string why = nb.bag.judgeTableStamp([this](const CdxTableStamp& was) { return uncovered(was); });
            if (!why.empty()) {
                nb.bag.noteStale(why);
                nb.suspect = true;
            }
        }
    } catch (const std::exception& e) {
        error = who + ": the index file cannot be used: " + e.what();
        return false;
    }
    bags_.push_back(std::move(nb));
    if (bags_.back().suspect) return rebuildIfPossible(bags_.size() - 1, error);
    loadTags();
    if (bags_.back().suspect) {  // its reads found it suspect meanwhile
        error = t_.error_;
        return false;
    }
    return true;
}

CdxTableStamp TableIndex::tableNow() {
    t_.refreshCount();
    struct stat st {};
    if (::fstat(t_.dbf_.fd(), &st) != 0) throw Error(fileNameOf(t_.path_) + ": cannot read the file's change time");
    return {t_.count_, uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec)};
}

// Our handles stamp the bag after their last table write (at the commit that moves keys, else at
// their close), so with no other handle on the bag a stamp that differs from the table means a
// writer that keeps no index.
std::string TableIndex::uncovered(const CdxTableStamp& was) {
    const CdxTableStamp now = tableNow();
    if (now.count > was.count)
        return "the table has " + std::to_string(now.count - was.count) +
               (now.count - was.count == 1 ? " record" : " records") + " past the " + std::to_string(was.count) +
               " it knows, added by a program that keeps no index";
    if (now != was) return "the table was changed since the index was last written, by a program that keeps no index";
    return {};
}

void keepCdxStamp(Table& t, const std::function<void()>& write) {
    std::optional<CdxBag> bag;
    std::optional<CdxTableStamp> was;
    auto now = [&]() -> std::optional<CdxTableStamp> {
        struct stat st {};
        if (::fstat(t.dbf_.fd(), &st) != 0) return std::nullopt;
        return CdxTableStamp{t.count_, uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec)};
    };
    // Writes of the handle still in its cache go first: they move the change time, and only a
    // stamp that covered them stays good.
    t.flushStorage();
    try {
        const std::string cdx = companionPath(t.path_, ".CDX");
        if (t.exclusive_ && !t.readOnly_ && fileExists(cdx)) {
            bag = CdxBag::open(cdx, false, CdxShare::Exclusive);
            was = bag->tableStamp();
            if (was != now()) bag.reset();
        }
    } catch (const std::exception&) {
        bag.reset();
    }
    write();
    try {
        if (bag && now()) bag->stampTable([&] { return *now(); });
    } catch (const std::exception&) {}
}

void TableIndex::stampBags() {
    tableWritten_ = false;
    for (IndexBag& b : bags_) {
        if (b.bag.readOnly() || b.suspect) continue;
        // A stamp that cannot be written costs a rebuild at a later open, never a wrong record.
        try {
            b.bag.stampTable([this] { return tableNow(); });
        } catch (const std::exception&) {}
    }
}

bool TableIndex::rebuildIfPossible(std::size_t bi, std::string& error) {
    IndexBag& b = bags_[bi];
    b.suspect = true;
    const std::string why = b.bag.knownSuspectReason();
    bool took = false;
    if (!lockWhole(took)) {
        error = suspectMessage(b, why);
        loadTags();
        return false;
    }
    struct Release {
        TableIndex* ix;
        bool took;
        ~Release() {
            if (took) ix->unlockWhole();
        }
    } release{this, took};
    try {
        rebuildBag(bi);
    } catch (const std::exception& e) {
        error = fileNameOf(b.path) + ": the index could not be rebuilt (" + why + "): " + e.what();
        loadTags();
        return false;
    }
    return true;
}

bool TableIndex::lockWhole(bool& tookLock) {
    tookLock = false;
    if (t_.readOnly_) return false;
    if (t_.exclusive_ || t_.fileLocked_) return true;
    // Its own record locks would merge with the file lock and go with it.
    if (!t_.locks_.empty() || t_.appendLocked_) return false;
    if (!ofdTryLock(t_.dbf_.fd(), t_.scheme_.fileLockStart(), t_.scheme_.fileLockLength())) return false;
    tookLock = true;
    return true;
}

void TableIndex::unlockWhole() { ofdUnlock(t_.dbf_.fd(), t_.scheme_.fileLockStart(), t_.scheme_.fileLockLength()); }

void TableIndex::rebuildBag(std::size_t bi) {
    IndexBag& b = bags_[bi];
    CdxBag& bag = b.bag;
    bag.refuseWhenSuspect(false);
    struct Refuse {
        CdxBag& bag;
        ~Refuse() {
            try {
                bag.refuseWhenSuspect(true);
            } catch (...) {}
        }
    } refuse{bag};
    // The definitions as the tag headers hold them; a bag whose headers cannot be read throws here
    // and is never rebuilt blindly.
    std::vector<TagSpec> specs;
    std::vector<CompiledTag> compiled;
    for (const CdxTagInfo& info : bag.tags()) {
        specs.push_back({info.name, info.keyExpr, info.hasFor ? info.forExpr : std::string(), info.descending});
        compiled.push_back(compileTag(t_.layout(), info.name, info.keyExpr, specs.back().forExpr));
    }
    t_.refreshCount();
    bag.markForRebuild();
    bag.beginChanges();  // until the table is synced as this handle sees it
    b.unsynced = true;
    bag.clear();
    b.keysDue = 0;  // a waiting appended record is in the table the tags are built from
    writeTags(bi, specs, compiled, {});
    bag.flush();
    bag.clearRebuildMark();
    b.suspect = false;
    stampBags();
    // Nothing of the table waits to be written: the bag matches the files now.
    if (!t_.unsynced_ && !t_.dirty_) {
        bag.commitChanges();
        b.unsynced = false;
    }
    loadTags();
}

bool TableIndex::setAsideSuspect() {
    bool any = false;
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        if (bags_[bi].suspect) continue;
        std::string why;
        try {
            why = bags_[bi].bag.knownSuspectReason();
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (why.empty()) continue;
        setAside(bi, why);
        any = true;
    }
    return any;
}

void TableIndex::setAside(std::size_t bi, const std::string& why) {
    IndexBag& b = bags_[bi];
    b.suspect = true;
    // The file says so too, for every other handle (a read-only one cannot write it).
    if (!t_.readOnly_) {
        try {
            b.bag.markForRebuild();
        } catch (...) {}
    }
    t_.error_ = suspectMessage(b, why);
    loadTags();
}

void TableIndex::tableLocked() {
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        if (!bags_[bi].suspect) {
            try {
                if (bags_[bi].bag.suspectReason().empty()) continue;  // the file as it is now
            } catch (const std::exception& e) {
                t_.error_ = e.what();
                continue;
            }
        }
        std::string err;
        if (!rebuildIfPossible(bi, err)) t_.error_ = err;
    }
}

bool TableIndex::attachForSwitch(const std::string& path) {
    std::string err;
    const std::size_t before = bags_.size();
    if (attach(path, err)) return true;
    // Attached but suspect still counts: the switch rebuilds it.
    return bags_.size() > before;
}

void TableIndex::detachLast() {
    if (bags_.empty()) return;
    const std::size_t bi = bags_.size() - 1;
    IndexBag& b = bags_[bi];
    // Rebuilt against the synced new files: nothing of it waits for a commit.
    if (!b.bag.readOnly() && b.bag.changing()) b.bag.commitChanges();
    if (order_ > 0 && tags_[std::size_t(order_ - 1)].bag == bi) order_ = 0;
    std::erase_if(tags_, [&](const IndexTag& t) { return t.bag == bi; });
    bags_.pop_back();
    loadTags();
}

void TableIndex::detachAll() {
    closing();
    bool changing = false;
    for (const IndexBag& b : bags_) changing = changing || b.bag.changing();
    // Commit first, so the bags are left unmarked.
    if (changing && !t_.readOnly_) {
        try {
            t_.commit();
        } catch (...) {}
    }
    tags_.clear();
    bags_.clear();
    order_ = 0;
    posValid_ = false;
}

std::vector<std::string> TableIndex::bagPaths() const {
    std::vector<std::string> out;
    for (const IndexBag& b : bags_) out.push_back(b.path);
    return out;
}

// Tags in order: bags in attach order, each bag's tags in creation order. Directions and scopes
// of tags already known stay; so does the controlling order.
void TableIndex::loadTags() {
    std::map<std::pair<std::string, std::string>, IndexTag> old;
    std::pair<std::string, std::string> cur;
    if (order_ > 0) cur = {bags_[tags_[std::size_t(order_ - 1)].bag].path, tags_[std::size_t(order_ - 1)].info.name};
    for (IndexTag& t : tags_) old.emplace(std::make_pair(bags_[t.bag].path, t.info.name), std::move(t));
    tags_.clear();
    order_ = 0;
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        if (bags_[bi].suspect) continue;
        std::vector<CdxTagInfo> infos;
        try {
            infos = bags_[bi].bag.tags();
        } catch (const Error&) {
            const std::string why = bags_[bi].bag.knownSuspectReason();
            if (why.empty()) throw;
            bags_[bi].suspect = true;
            t_.error_ = suspectMessage(bags_[bi], why);
            continue;
        }
        for (const CdxTagInfo& info : infos) {
            IndexTag t;
            t.bag = bi;
            t.info = info;
            CompiledTag c =
                compileTag(t_.layout(), info.name, info.keyExpr, info.hasFor ? info.forExpr : std::string());
            t.key = std::move(c.key);
            t.cond = std::move(c.cond);
            t.notDeleted = info.hasFor && isNotDeleted(info.forExpr);
            t.desc = info.descending;
            auto it = old.find({bags_[bi].path, info.name});
            if (it != old.end() && it->second.info.keyLen == info.keyLen && it->second.info.keyType == info.keyType) {
                t.desc = it->second.desc;
                t.top = it->second.top;
                t.bottom = it->second.bottom;
            }
            t.cursor.emplace(bags_[bi].bag.cursor(info.name));
            applyScopes(t);
            tags_.push_back(std::move(t));
            if (cur == std::make_pair(bags_[bi].path, info.name)) order_ = int(tags_.size());
        }
    }
    posValid_ = false;
}

namespace {

// The keys of one tag over records first..last of the table. Without a memo reader (a worker
// thread) an expression that needs a memo throws, and the caller evaluates that tag again itself.
void collectKeys(const RecordLayout& layout, const char* base, uint32_t first, uint32_t last, const MemoReader* memo,
                 const std::function<const char*(uint32_t)>& image, CompiledTag& c, bool notDeleted, CdxKeySet& set) {
    const std::size_t rl = layout.recordLength();
    std::string key;
    for (uint32_t r = first; r <= last && r != 0; ++r) {
        RecordView v{&layout, base ? base + std::size_t(r - 1) * rl : image(r), r, memo};
        if (notDeleted ? v.deleted() : (!c.cond.empty() && !c.cond.evalBool(v))) continue;
        c.key.evalKey(v, key);
        set.add(key, r);
    }
}

// The keys of one tag evaluated and sorted by a worker: the whole table, or one run of records.
struct KeyPart {
    CdxKeySet keys{1};
    std::vector<uint32_t> order;
    bool ok = false;
};

// The parts of one tag (runs of records in ascending order) as one key set and its sorted order.
void joinParts(std::vector<KeyPart>& parts, CdxKeySet& all, std::vector<uint32_t>& order) {
    std::size_t total = 0;
    for (const KeyPart& p : parts) total += p.keys.size();
    all.reserve(total);
    std::vector<std::vector<uint32_t>> runs;
    for (KeyPart& p : parts) {
        const uint32_t base = uint32_t(all.size());
        for (std::size_t j = 0; j < p.keys.size(); ++j) all.add(p.keys.key(j), p.keys.recno(j));
        for (uint32_t& i : p.order) i += base;
        runs.push_back(std::move(p.order));
        p.keys = CdxKeySet(1);
    }
    auto less = [&](uint32_t x, uint32_t y) {
        const int c = all.key(x).compare(all.key(y));
        return c < 0 || (c == 0 && all.recno(x) < all.recno(y));
    };
    while (runs.size() > 1) {
        std::vector<std::vector<uint32_t>> next;
        for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
            std::vector<uint32_t> m(runs[i].size() + runs[i + 1].size());
            std::merge(runs[i].begin(), runs[i].end(), runs[i + 1].begin(), runs[i + 1].end(), m.begin(), less);
            next.push_back(std::move(m));
        }
        if (runs.size() % 2) next.push_back(std::move(runs.back()));
        runs.swap(next);
    }
    order = runs.empty() ? std::vector<uint32_t>{} : std::move(runs.front());
}

}  // namespace

void TableIndex::evaluateKeys(std::vector<CompiledTag>& compiled, const std::vector<char>& notDeleted,
                              std::vector<CdxKeySet>& sets, std::vector<std::vector<uint32_t>>& orders,
                              std::vector<char>& redo) {
    const RecordLayout& layout = t_.layout();
    const uint32_t count = t_.count_;
    const std::size_t n = compiled.size();
    sets.clear();
    sets.reserve(n);
    for (const CompiledTag& c : compiled) sets.emplace_back(int(c.key.length()));
    scratch_.resize(layout.recordLength());
    auto image = [&](uint32_t r) { return t_.peekImage(r, scratch_.data()); };
    // With the whole table mapped, workers evaluate and sort the keys: one tag each, and when
    // there are fewer tags than workers, runs of records of each tag.
    const char* base = count ? t_.mappedImage(count) : nullptr;
    if (base) base -= std::size_t(count - 1) * layout.recordLength();
    const unsigned cores = std::max(1u, std::min(64u, std::thread::hardware_concurrency()));
    const bool parallel = base && cores > 1 && n > 0 && uint64_t(count) * n >= 20000;
    redo.assign(n, 1);
    orders.assign(n, {});
    if (parallel) {
        const uint32_t runs = uint32_t(std::max<std::size_t>(1, cores / n));
        const uint32_t per = (count + runs - 1) / runs;
        std::vector<std::vector<KeyPart>> parts(n, std::vector<KeyPart>(runs));
        std::atomic<std::size_t> next{0};
        const std::size_t items = n * runs;
        auto work = [&] {
            for (std::size_t w; (w = next.fetch_add(1)) < items;) {
                const std::size_t i = w / runs;
                const uint32_t run = uint32_t(w % runs);
                KeyPart& part = parts[i][run];
                part.keys = CdxKeySet(int(compiled[i].key.length()));
                const uint32_t first = run * per + 1, last = std::min(count, (run + 1) * per);
                CompiledTag c{compiled[i].key, compiled[i].cond};  // own scratch per thread
                try {
                    if (first <= last) {
                        part.keys.reserve(last - first + 1);
                        collectKeys(layout, base, first, last, nullptr, image, c, notDeleted[i], part.keys);
                        part.order = part.keys.sortedOrder();  // the sort, too, on this thread
                    }
                    part.ok = true;
                } catch (const std::exception&) {
                    part.keys = CdxKeySet(1);
                }
            }
        };
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < std::min<std::size_t>(cores, items); ++w) pool.emplace_back(work);
        for (std::thread& th : pool) th.join();
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::all_of(parts[i].begin(), parts[i].end(), [](const KeyPart& p) { return p.ok; })) continue;
            if (runs == 1) {
                sets[i] = std::move(parts[i][0].keys);
                orders[i] = std::move(parts[i][0].order);
            } else {
                joinParts(parts[i], sets[i], orders[i]);
            }
            redo[i] = 0;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!redo[i]) continue;
        sets[i] = CdxKeySet(int(compiled[i].key.length()));
        sets[i].reserve(count);
        collectKeys(layout, nullptr, 1, count, t_.memoReader_.get(), image, compiled[i], notDeleted[i], sets[i]);
    }
}

void TableIndex::writeTags(std::size_t bi, const std::vector<TagSpec>& specs, std::vector<CompiledTag>& compiled,
                           const std::function<void()>& tagWritten) {
    const std::size_t n = specs.size();
    std::vector<char> notDeleted(n);
    for (std::size_t i = 0; i < n; ++i) notDeleted[i] = isNotDeleted(specs[i].forExpr);
    std::vector<CdxKeySet> sets;
    std::vector<std::vector<uint32_t>> orders;
    std::vector<char> redo;
    evaluateKeys(compiled, notDeleted, sets, orders, redo);
    CdxBag& bag = bags_[bi].bag;
    bags_[bi].unsynced = true;
    for (std::size_t i = 0; i < n; ++i) {
        bag.createTag(specs[i].name, specs[i].keyExpr, specs[i].forExpr, int(compiled[i].key.length()),
                      compiled[i].key.type(), specs[i].descending, sets[i], redo[i] ? nullptr : &orders[i]);
        sets[i] = CdxKeySet(1);  // give the memory back early
        orders[i] = {};
        if (tagWritten) tagWritten();
    }
}

void TableIndex::build(const std::string& path, const std::vector<TagSpec>& specs,
                       const std::function<void()>& tagWritten) {
    std::vector<CompiledTag> compiled;
    for (const TagSpec& s : specs) compiled.push_back(compileTag(t_.layout(), upper(s.name), s.keyExpr, s.forExpr));
    const CdxShare share = t_.exclusive_ ? CdxShare::Exclusive : CdxShare::Shared;
    const std::string who = fileNameOf(path);
    // Other engines choose their lock offsets by whether <table>.CDX exists when they open the
    // table: handles opened before it came would lock elsewhere than those opened after.
    const bool structural = isStructuralBag(path);
    if (structural && !t_.exclusive_ && !fileExists(path))
        throw Error(who + ": the table's own index file is created only while the table is opened exclusively");
    std::size_t bi = bags_.size();
    for (std::size_t i = 0; i < bags_.size(); ++i)
        if (sameFile(bags_[i].path, path)) bi = i;
    bool existed = true;
    if (bi < bags_.size() && bags_[bi].bag.readOnly()) {
        // Attached from a read-only table; building needs the file writable.
        bags_[bi].bag = CdxBag::open(path, false, share, keyTypes());
        bags_[bi].bag.refuseWhenSuspect(true);
    } else if (bi == bags_.size()) {
        IndexBag nb;
        nb.path = path;
        if (fileExists(path)) {
            try {
                nb.bag = CdxBag::open(path, false, share, keyTypes());
            } catch (const Error& e) {
                throw Error(who + ": the index file cannot be used (erase it to build anew): " + e.what());
            }
        } else {
            nb.bag = CdxBag::create(path, share, keyTypes());
            existed = false;
        }
        nb.bag.refuseWhenSuspect(true);
        bags_.push_back(std::move(nb));
    }
    struct Reload {
        TableIndex* ix;
        ~Reload() {
            try {
                ix->loadTags();
            } catch (...) {}
        }
    } reload{this};
    if (existed) {
        // A marked bag is rebuilt first (when this handle can), a damaged one is refused: new tags
        // beside wrong ones would look sound. A page nobody uses does not stop a build.
        IndexBag& b = bags_[bi];
        const std::string why = b.bag.suspectReason();
        if (!why.empty()) {
            std::string err;
            if (!rebuildIfPossible(bi, err)) throw Error(err);
        } else if (!knownSound(b)) {
            b.bag.refuseWhenSuspect(false);
            const bool empty = b.bag.tags().empty();
            b.bag.refuseWhenSuspect(true);
            if (!empty) {
                std::vector<std::string> faults = b.bag.check(nullptr);
                if (!faults.empty())
                    throw Error(who + ": the index file is damaged (erase it to build anew): " + faults.front());
            }
            noteSound(b);
        }
    }
    const bool wasSound = knownSound(bags_[bi]) || !existed;
    bags_[bi].bag.beginChanges();
    writeTags(bi, specs, compiled, tagWritten);
    stampBags();
    if (wasSound) noteSound(bags_[bi]);
    if (structural && t_.exclusive_ && !specs.empty()) {
        t_.scheme_.structural = true;  // no locks are held by an exclusive handle
        if (!t_.structuralFlag()) t_.setStructuralFlag(true);
    }
    loadTags();
    if (!specs.empty()) {
        for (std::size_t i = 0; i < tags_.size(); ++i)
            if (tags_[i].bag == bi && tags_[i].info.name == upper(specs.back().name)) order_ = int(i + 1);
    }
}

std::vector<std::string> TableIndex::check() {
    std::vector<std::string> out;
    t_.refreshCount();
    const uint32_t count = t_.count_;
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        const IndexBag& b = bags_[bi];
        const std::string who = fileNameOf(b.path);
        if (b.suspect) {
            out.push_back(suspectMessage(b, b.bag.knownSuspectReason()));
            if (!b.bag.onlyStale()) continue;
        }
        // A bag held aside only for not covering the table is walked all the same: the check
        // says which records it misses.
        struct Lift {
            TableIndex& ix;
            std::size_t bi;
            std::string why;
            explicit Lift(TableIndex& i, std::size_t b) : ix(i), bi(b) {
                IndexBag& bag = ix.bags_[bi];
                if (!bag.suspect) return;
                why = bag.bag.knownSuspectReason();
                bag.bag.noteStale({});
                bag.suspect = false;
                ix.loadTags();
            }
            ~Lift() {
                if (why.empty()) return;
                ix.bags_[bi].bag.noteStale(why.substr(why.find(": ") + 2));
                ix.bags_[bi].suspect = true;
                try {
                    ix.loadTags();
                } catch (...) {}
            }
        } lift(*this, bi);
        std::vector<std::string> leaks;
        std::vector<CdxTagEntries> entries;
        for (const std::string& f : b.bag.check(&leaks, &entries)) out.push_back(who + ": " + f);
        for (const std::string& f : leaks) out.push_back(who + ": " + f);
        // The keys every record gives, evaluated and sorted as a build does, against the entries.
        std::vector<CompiledTag> compiled;
        std::vector<char> notDeleted;
        std::vector<const CdxKeySet*> have;
        std::vector<const IndexTag*> tags;
        for (const IndexTag& t : tags_) {
            if (t.bag != bi) continue;
            const CdxKeySet* h = nullptr;
            for (const CdxTagEntries& e : entries)
                if (e.tag == t.info.name) h = &e.keys;
            if (!h) continue;  // its tree could not be read: a fault above says why
            compiled.push_back(CompiledTag{t.key, t.cond});
            notDeleted.push_back(t.notDeleted || (t.info.hasFor && isNotDeleted(t.info.forExpr)));
            have.push_back(h);
            tags.push_back(&t);
        }
        std::vector<CdxKeySet> want;
        std::vector<std::vector<uint32_t>> orders;
        std::vector<char> redo;
        evaluateKeys(compiled, notDeleted, want, orders, redo);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (orders[i].size() != want[i].size()) orders[i] = want[i].sortedOrder();
            compareEntries(who + " tag " + tags[i]->info.name + ": ", *have[i], want[i], orders[i], count, out);
        }
    }
    return out;
}

void TableIndex::compareEntries(const std::string& who, const CdxKeySet& have, const CdxKeySet& want,
                                const std::vector<uint32_t>& order, uint32_t count, std::vector<std::string>& out) {
    auto cmp = [](std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
        const int c = ka.compare(kb);
        if (c) return c < 0 ? -1 : 1;
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    };
    for (std::size_t i = 1; i < have.size(); ++i)
        if (cmp(have.key(i), have.recno(i), have.key(i - 1), have.recno(i - 1)) <= 0) {
            out.push_back(who + "entry " + std::to_string(i + 1) + " (record " + std::to_string(have.recno(i)) +
                          ") is out of order");
            break;
        }
    std::vector<uint32_t> missing, extra;
    std::size_t i = 0, j = 0;
    while (i < have.size() || j < order.size()) {
        int c;
        if (i == have.size()) c = 1;
        else if (j == order.size()) c = -1;
        else c = cmp(have.key(i), have.recno(i), want.key(order[j]), want.recno(order[j]));
        if (c < 0) extra.push_back(have.recno(i++));
        else if (c > 0) missing.push_back(want.recno(order[j++]));
        else ++i, ++j;
    }
    std::sort(missing.begin(), missing.end());
    std::sort(extra.begin(), extra.end());
    constexpr std::size_t kShown = 5;
    for (std::size_t k = 0; k < missing.size() && k < kShown; ++k)
        out.push_back(who + "record " + std::to_string(missing[k]) + " has no entry with its key");
    if (missing.size() > kShown)
        out.push_back(who + std::to_string(missing.size() - kShown) + " more records without their key");
    for (std::size_t k = 0; k < extra.size() && k < kShown; ++k)
        out.push_back(who + "an entry for record " + std::to_string(extra[k]) +
                      (extra[k] > count ? " (no such record)" : " has a key the record does not give"));
    if (extra.size() > kShown)
        out.push_back(who + std::to_string(extra.size() - kShown) + " more entries that do not belong");
}

// ---- maintenance -------------------------------------------------------------------------------

bool TableIndex::keysChange(Table& table, std::size_t bi, uint32_t recno, const char* oldImage, const char* newImage) {
    const RecordView ov{&table.layout(), oldImage, recno, table.memoReader_.get()};
    const RecordView nv{&table.layout(), newImage, recno, table.memoReader_.get()};
    try {
        for (IndexTag& t : tags_) {
            if (t.bag != bi) continue;
            const bool oin = oldImage && t.passesFor(ov);
            const bool nin = t.passesFor(nv);
            if (oin != nin) return true;
            if (!oin) continue;
            t.key.evalKey(ov, oldKey_);
            t.key.evalKey(nv, newKey_);
            if (oldKey_ != newKey_) return true;
        }
    } catch (const Error&) {
        return true;
    }
    return false;
}

void TableIndex::recordWriting(Table& table, uint32_t recno, const char* oldImage, const char* newImage) {
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        IndexBag& b = bags_[bi];
        if (b.bag.readOnly()) continue;
        // A bag set aside stays marked whatever someone else did meanwhile: this record reaches
        // the table without its keys, so only a rebuild after it may clear the mark.
        if (b.suspect) b.bag.markForRebuild();
        // A write that moves no key of the bag (a memo, a field no tag reads) leaves it alone:
        // no mark, no syncs at commit.
        else if (!newImage || keysChange(table, bi, recno, b.keysDue == recno ? nullptr : oldImage, newImage))
            b.bag.beginChanges();
    }
}

void TableIndex::recordWritten(Table& table, uint32_t recno, const char* oldImage, const char* newImage) {
    if (!oldImage) {
        // Appended blank: the keys go in once the record has its values (its next write or a
        // flush). The bag's crash mark, set before the record reached the table, covers the wait.
        for (IndexBag& b : bags_)
            if (!b.suspect) b.keysDue = recno;
        tableWritten_ = true;
        return;
    }
    writeKeys(table, recno, oldImage, newImage, false);
}

void TableIndex::insertDueKeys(Table& table, uint32_t recno, const char* image) {
    writeKeys(table, recno, nullptr, image, true);
}

void TableIndex::writeKeys(Table& table, uint32_t recno, const char* oldImage, const char* newImage, bool dueOnly) {
    const RecordView ov{&table.layout(), oldImage, recno, table.memoReader_.get()};
    const RecordView nv{&table.layout(), newImage, recno, table.memoReader_.get()};
    std::optional<std::size_t> failed;
    std::string failure;
    bool wroteGroup = false;
    for (std::size_t bi = 0; bi < bags_.size() && !failed; ++bi) {
        const bool due = bags_[bi].keysDue == recno;
        if (due) bags_[bi].keysDue = 0;
        if (bags_[bi].suspect || (dueOnly && !due)) continue;
        const bool hasOld = oldImage && !due;  // a record whose keys wait has none in the bag yet
        CdxBag& bag = bags_[bi].bag;
        try {
            // Every change of the bag's tags in one write under one lock (one version step).
            std::size_t n = 0;
            for (IndexTag& t : tags_) {
                if (t.bag != bi) continue;
                const bool oin = hasOld && t.passesFor(ov);
                const bool nin = t.passesFor(nv);
                if (oin) t.key.evalKey(ov, oldKey_);
                if (nin) t.key.evalKey(nv, newKey_);
                if (oin == nin && (!oin || oldKey_ == newKey_)) continue;
                if (keyPool_.size() < n + 2) keyPool_.resize(n + 2);
                if (oin) keyPool_[n++].swap(oldKey_);
                if (nin) keyPool_[n++].swap(newKey_);
                changeTags_.resize(n);
                if (oin) changeTags_[n - 1 - (nin ? 1 : 0)] = {&t, false};
                if (nin) changeTags_[n - 1] = {&t, true};
            }
            if (!n) continue;
            changes_.clear();
            for (std::size_t k = 0; k < n; ++k)
                changes_.push_back({changeTags_[k].first->info.name, keyPool_[k], recno, changeTags_[k].second});
            bag.beginChanges();  // already done before the record was written; at once when it was not
            if (groupMax_) {
                if (!bag.inGroup()) {
                    bag.beginGroup();
                    bags_[bi].groupSound = knownSound(bags_[bi]);  // the file as it is under the lock
                }
                bag.change(changes_);
                bags_[bi].unsynced = true;
                wroteGroup = true;
                continue;
            }
            CdxBag::Lock lock = bag.lockForWrite();
            const bool wasSound = knownSound(bags_[bi]);  // the file as it is under the lock
            bag.change(changes_);
            bags_[bi].unsynced = true;
            lock.release();
            if (wasSound) noteSound(bags_[bi]);
        } catch (const Error& e) {
            if (bag.knownSuspectReason().empty()) {
                if (due) bags_[bi].keysDue = recno;  // nothing of them went in: the next flush tries again
                throw;
            }
            failed = bi;
            failure = e.what();
        }
    }
    tableWritten_ = true;
    if (failed) {
        // The record is in the table, its keys perhaps only in part: the bag stays marked.
        const std::string why = bags_[*failed].bag.knownSuspectReason();
        setAside(*failed, why.empty() ? failure : why);
        throw Error(failure);
    }
    // A record boundary: the group is written once it holds its records, or once it has held the
    // locks long enough for other writers and readers to notice (slow record writes).
    if (wroteGroup) {
        const auto now = std::chrono::steady_clock::now();
        if (groupRecords_++ == 0) groupSince_ = now;
        if (groupRecords_ >= groupMax_ || now - groupSince_ > kGroupHold) flushGroup();
    }
}

void TableIndex::flushGroup() {
    groupRecords_ = 0;
    std::optional<std::size_t> failed;
    std::string failure;
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        IndexBag& b = bags_[bi];
        if (!b.bag.inGroup()) continue;
        try {
            b.bag.endGroup();
            if (b.groupSound) noteSound(b);
        } catch (const Error& e) {
            if (!failed) {
                failed = bi;
                failure = e.what();
            }
        }
        b.groupSound = false;
    }
    t_.releaseGroupAppend();
    if (failed) {
        const std::string why = bags_[*failed].bag.knownSuspectReason();
        setAside(*failed, why.empty() ? failure : why);
        throw Error(failure);
    }
}

void TableIndex::rebuildStarting(Table&) {
    for (IndexBag& b : bags_) b.bag.markForRebuild(true);
}

void TableIndex::tableRebuilt(Table&) {
    posValid_ = false;
    // Zap and pack renumbered everything: every tag again from its stored definition.
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) rebuildBag(bi);
    loadTags();
}

void TableIndex::committed(Table& table) {
    if (table.commitWrote_) tableWritten_ = true;
    // The table is synced: the group's keys follow it into the bags.
    // Also when its records moved no key: the append lock goes with it.
    if (groupHoldsLock() || t_.groupAppend_) flushGroup();
    // Within a batch the bags stay marked and unsynced: the batch's end commits them.
    if (table.inBatch()) return;
    // The table is synced: bags synced now take the stamp along; the others get it at the close
    // (a commit that moves no key writes no bag).
    bool all = true;
    const std::function<CdxTableStamp()> now = [this] { return tableNow(); };
    for (IndexBag& b : bags_) {
        if (b.bag.readOnly() || b.suspect) continue;
        if (!b.unsynced && !b.bag.changing()) {
            all = false;
            continue;
        }
        b.bag.commitChanges(tableWritten_ ? &now : nullptr);
        b.unsynced = false;
    }
    for (IndexBag& b : bags_) {
        if (!b.suspect || b.bag.readOnly() || (!b.unsynced && !b.bag.changing())) continue;
        b.bag.commitChanges();
        b.unsynced = false;
    }
    if (all) tableWritten_ = false;
}

void TableIndex::closing() {
    if (!tableWritten_ || t_.readOnly_) return;
    // The table's last writes must be in the file before its change time is taken.
    if (t_.exclusive_) t_.flushStorage();
    stampBags();
}

}  // namespace detail

// Header byte 28 tells other engines in their strict mode whether <table>.CDX holds the table's
// tags; they rewrite it at every header write, we only at a writable exclusive open and when
// tags go into that file. It never chooses our lock offsets.
void Table::noteStructuralHint() {
    if (!exclusive_ || readOnly_) return;
    try {
        const std::string cdx = companionPath(path_, ".CDX");
        const std::optional<bool> tags = fileExists(cdx) ? detail::holdsTags(cdx) : std::optional<bool>(false);
        if (tags && *tags != structuralFlag()) setStructuralFlag(*tags);
    } catch (const Error&) {
        // A hint that cannot be written is no reason to refuse the table.
    }
}

}  // namespace xb
