// Index bags of a table handle: attaching, building tags over the table, keeping them in step with
// the handle's record writes, and the full check of tags against the table.
#include "table_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "xbase/codec.h"

namespace xb {
namespace detail {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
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
    return std::make_pair(std::make_pair(st.st_dev, st.st_ino),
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
CompiledTag compileTag(const RecordLayout& layout, const std::string& name, std::string_view keyText, std::string_view forText) {
    CompiledTag c;
    c.key = Expr::compile(keyText, layout);
    if (c.key.type() == 'C' && (c.key.length() < 1 || c.key.length() > 240))
        throw ExprError("the key of tag " + name + " is " + std::to_string(c.key.length()) +
                            " characters long; a key has 1 to 240",
                        0);
    if (!forText.empty()) {
        c.cond = Expr::compile(forText, layout);
        if (c.cond.type() != 'L') throw ExprError("the condition of tag " + name + " is not a logical expression", 0);
    }
    return c;
}

}  // namespace

TableIndex::~TableIndex() {
    for (Table* p : parents)
        if (p->ix_) std::erase_if(p->ix_->children, [&](const Relation& r) { return r.child == &t_; });
    for (Relation& r : children)
        if (r.child->ix_) std::erase(r.child->ix_->parents, &t_);
}

bool TableIndex::attach(const std::string& path, std::string& error) {
    for (const IndexBag& b : bags_)
        if (sameFile(b.path, path)) return true;
    const std::string who = fileNameOf(path);
    if (!fileExists(path)) {
        error = who + ": the index file does not exist";
        return false;
    }
    IndexBag nb;
    nb.path = path;
    try {
        nb.bag = CdxBag::open(path, t_.readOnly_, t_.exclusive_ ? CdxShare::Exclusive : CdxShare::Shared);
        if (!knownSound(nb)) {
            std::vector<std::string> faults = nb.bag.check();
            if (!faults.empty()) {
                error = who + ": the index file is damaged: " + faults.front();
                return false;
            }
            noteSound(nb);
        }
        for (const CdxTagInfo& info : nb.bag.tags()) {
            CompiledTag c = compileTag(t_.layout(), info.name, info.keyExpr, info.hasFor ? info.forExpr : std::string());
            if (c.key.type() != info.keyType || int(c.key.length()) != info.keyLen)
                throw Error("tag " + info.name + " stores keys of type " + info.keyType + " and length " +
                            std::to_string(info.keyLen) + ", its key expression gives " + c.key.type() + " and " +
                            std::to_string(c.key.length()));
        }
    } catch (const std::exception& e) {
        error = who + ": the index file cannot be used: " + e.what();
        return false;
    }
    bags_.push_back(std::move(nb));
    loadTags();
    return true;
}

void TableIndex::detachAll() {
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
        for (const CdxTagInfo& info : bags_[bi].bag.tags()) {
            IndexTag t;
            t.bag = bi;
            t.info = info;
            CompiledTag c = compileTag(t_.layout(), info.name, info.keyExpr, info.hasFor ? info.forExpr : std::string());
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

void TableIndex::writeTags(std::size_t bi, const std::vector<TagSpec>& specs, std::vector<CompiledTag>& compiled) {
    const RecordLayout& layout = t_.layout();
    const uint32_t count = t_.count_;
    const std::size_t n = specs.size();
    std::vector<CdxKeySet> sets;
    sets.reserve(n);
    for (const CompiledTag& c : compiled) sets.emplace_back(int(c.key.length()));
    std::vector<char> notDeleted(n);
    for (std::size_t i = 0; i < n; ++i) notDeleted[i] = isNotDeleted(specs[i].forExpr);
    scratch_.resize(layout.recordLength());
    auto image = [&](uint32_t r) { return t_.peekImage(r, scratch_.data()); };
    // With the whole table mapped, workers evaluate and sort the keys: one tag each, and when
    // there are fewer tags than workers, runs of records of each tag.
    const char* base = count ? t_.mappedImage(count) : nullptr;
    if (base) base -= std::size_t(count - 1) * layout.recordLength();
    const unsigned cores = std::max(1u, std::min(64u, std::thread::hardware_concurrency()));
    const bool parallel = base && cores > 1 && n > 0 && uint64_t(count) * n >= 20000;
    std::vector<char> redo(n, 1);
    std::vector<std::vector<uint32_t>> orders(n);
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
    CdxBag& bag = bags_[bi].bag;
    bags_[bi].unsynced = true;
    for (std::size_t i = 0; i < n; ++i) {
        bag.createTag(specs[i].name, specs[i].keyExpr, specs[i].forExpr, int(compiled[i].key.length()), compiled[i].key.type(),
                      specs[i].descending, sets[i], redo[i] ? nullptr : &orders[i]);
        sets[i] = CdxKeySet(1);  // give the memory back early
        orders[i] = {};
    }
}

void TableIndex::build(const std::string& path, const std::vector<TagSpec>& specs) {
    std::vector<CompiledTag> compiled;
    for (const TagSpec& s : specs) compiled.push_back(compileTag(t_.layout(), upper(s.name), s.keyExpr, s.forExpr));
    const CdxShare share = t_.exclusive_ ? CdxShare::Exclusive : CdxShare::Shared;
    std::size_t bi = bags_.size();
    for (std::size_t i = 0; i < bags_.size(); ++i)
        if (sameFile(bags_[i].path, path)) bi = i;
    if (bi < bags_.size() && bags_[bi].bag.readOnly()) {
        // Attached from a read-only table; building needs the file writable.
        bags_[bi].bag = CdxBag::open(path, false, share);
    } else if (bi == bags_.size()) {
        IndexBag nb;
        nb.path = path;
        if (fileExists(path)) {
            try {
                nb.bag = CdxBag::open(path, false, share);
            } catch (const Error& e) {
                throw Error(fileNameOf(path) + ": the index file cannot be used (erase it to build anew): " + e.what());
            }
        } else {
            nb.bag = CdxBag::create(path, share);
        }
        bags_.push_back(std::move(nb));
    }
    struct Reload {
        TableIndex* ix;
        ~Reload() {
            try {
                ix->loadTags();
            } catch (...) {
            }
        }
    } reload{this};
    const bool wasSound = knownSound(bags_[bi]) || bags_[bi].bag.tags().empty();
    writeTags(bi, specs, compiled);
    if (wasSound) noteSound(bags_[bi]);
    loadTags();
    if (!specs.empty()) {
        for (std::size_t i = 0; i < tags_.size(); ++i)
            if (tags_[i].bag == bi && tags_[i].info.name == upper(specs.back().name)) order_ = int(i + 1);
    }
}

std::vector<std::string> TableIndex::check() {
    std::vector<std::string> out;
    const RecordLayout& layout = t_.layout();
    scratch_.resize(layout.recordLength());
    t_.refreshCount();
    const uint32_t count = t_.count_;
    for (const IndexBag& b : bags_) {
        const std::string who = fileNameOf(b.path);
        for (const std::string& f : b.bag.check()) out.push_back(who + ": " + f);
    }
    for (IndexTag& t : tags_) {
        const std::string who = fileNameOf(bags_[t.bag].path) + " tag " + t.info.name + ": ";
        std::vector<std::pair<std::string, uint32_t>> want, have;
        std::string key;
        for (uint32_t r = 1; r <= count; ++r) {
            RecordView v{&layout, t_.peekImage(r, scratch_.data()), r, t_.memoReader_.get()};
            if (!t.passesFor(v)) continue;
            t.key.evalKey(v, key);
            want.emplace_back(key, r);
        }
        std::sort(want.begin(), want.end());
        CdxCursor c = bags_[t.bag].bag.cursor(t.info.name);
        c.setDescending(false);
        for (bool on = c.first(); on; on = c.next()) have.emplace_back(std::string(c.key()), c.recno());
        for (std::size_t i = 1; i < have.size(); ++i)
            if (have[i] <= have[i - 1]) {
                out.push_back(who + "entry " + std::to_string(i + 1) + " (record " + std::to_string(have[i].second) +
                              ") is out of order");
                break;
            }
        std::vector<std::pair<std::string, uint32_t>> missing, extra;
        std::sort(have.begin(), have.end());
        std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
        std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
        constexpr std::size_t kShown = 5;
        for (std::size_t i = 0; i < missing.size() && i < kShown; ++i)
            out.push_back(who + "record " + std::to_string(missing[i].second) + " has no entry with its key");
        if (missing.size() > kShown) out.push_back(who + std::to_string(missing.size() - kShown) + " more records without their key");
        for (std::size_t i = 0; i < extra.size() && i < kShown; ++i)
            out.push_back(who + "an entry for record " + std::to_string(extra[i].second) +
                          (extra[i].second > count ? " (no such record)" : " has a key the record does not give"));
        if (extra.size() > kShown) out.push_back(who + std::to_string(extra.size() - kShown) + " more entries that do not belong");
    }
    return out;
}

// ---- maintenance -------------------------------------------------------------------------------

void TableIndex::recordWritten(Table& table, uint32_t recno, const char* oldImage, const char* newImage) {
    const RecordView ov{&table.layout(), oldImage, recno, table.memoReader_.get()};
    const RecordView nv{&table.layout(), newImage, recno, table.memoReader_.get()};
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        std::optional<CdxBag::Lock> lock;
        bool wasSound = false;
        CdxBag& bag = bags_[bi].bag;
        for (IndexTag& t : tags_) {
            if (t.bag != bi) continue;
            const bool oin = oldImage && t.passesFor(ov);
            const bool nin = t.passesFor(nv);
            if (oin) t.key.evalKey(ov, oldKey_);
            if (nin) t.key.evalKey(nv, newKey_);
            if (oin == nin && (!oin || oldKey_ == newKey_)) continue;
            // One lock (one version step) for every tag of the bag.
            if (!lock) {
                lock.emplace(bag.lockForWrite());
                wasSound = knownSound(bags_[bi]);  // the file as it is under the lock
            }
            if (oin) bag.remove(t.info.name, oldKey_, recno);
            if (nin) bag.insert(t.info.name, newKey_, recno);
            bags_[bi].unsynced = true;
        }
        if (lock) {
            lock->release();
            if (wasSound) noteSound(bags_[bi]);
        }
    }
}

void TableIndex::tableRebuilt(Table& table) {
    posValid_ = false;
    if (table.count_ == 0) {
        for (IndexBag& b : bags_) {
            const bool wasSound = knownSound(b);
            b.bag.clear();
            b.unsynced = true;
            if (wasSound) noteSound(b);
        }
        return;
    }
    // Pack renumbered the records: every tag again, from its stored texts.
    for (std::size_t bi = 0; bi < bags_.size(); ++bi) {
        std::vector<TagSpec> specs;
        std::vector<CompiledTag> compiled;
        for (const IndexTag& t : tags_) {
            if (t.bag != bi) continue;
            specs.push_back({t.info.name, t.info.keyExpr, t.info.hasFor ? t.info.forExpr : std::string(), t.info.descending});
            compiled.push_back(CompiledTag{t.key, t.cond});
        }
        const bool wasSound = knownSound(bags_[bi]);
        writeTags(bi, specs, compiled);
        if (wasSound) noteSound(bags_[bi]);
    }
    loadTags();
}

void TableIndex::committed(Table&) {
    for (IndexBag& b : bags_) {
        if (!b.unsynced) continue;
        b.bag.flush();
        b.unsynced = false;
    }
}

}  // namespace detail
}  // namespace xb
