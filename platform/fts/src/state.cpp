#include "state.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "xbase/codec.h"

namespace fts::detail {

void gramsOf(std::string_view s, std::vector<uint32_t>& out) {
    out.clear();
    uint32_t g = 0;
    int run = 0;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (!gramByte(c)) {
            run = 0;
            continue;
        }
        g = ((g << 8) | c) & (kGramSpace - 1);
        if (++run >= 3) out.push_back(g);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool makeQuery(std::string_view text, Query& q) {
    q = {};
    std::string up = xb::upper(text);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < up.size()) {
        std::size_t j = up.find(' ', i);
        if (j == std::string::npos) j = up.size();
        if (j > i) words.push_back(up.substr(i, j - i));
        i = j + 1;
    }
    if (words.empty()) return false;
    // A word inside another word is found wherever that one is: LA in SALA.
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (const std::string& w : words) {
        bool inside = false;
        for (const std::string& k : q.words) inside = inside || contains(k, w);
        if (!inside) q.words.push_back(w);
    }
    std::vector<uint32_t> g;
    for (const std::string& w : q.words) {
        gramsOf(w, g);
        q.grams.insert(q.grams.end(), g.begin(), g.end());
    }
    std::sort(q.grams.begin(), q.grams.end());
    q.grams.erase(std::unique(q.grams.begin(), q.grams.end()), q.grams.end());
    return true;
}

State::State(const Base& base) : base_(base), count_(base.count()) {
    stale_ = base.h.flags & kFlagStale;
    deleted_.assign(std::size_t(count_) + 1, 0);
    for (uint32_t e = 1; e <= count_; ++e) deleted_[e] = base_.deleted(e) ? 1 : 0;
}

std::string_view State::text(uint32_t e) const {
    if (!replaced_.empty()) {
        auto it = replaced_.find(e);
        if (it != replaced_.end()) return it->second;
    }
    if (e <= base_.count()) return base_.text(e);
    std::size_t i = e - base_.count() - 1;
    uint64_t off = addedOff_[i];
    uint64_t end = i + 1 < addedOff_.size() ? addedOff_[i + 1] : added_.size();
    return {added_.data() + off, std::size_t(end - off - 1)};
}

std::size_t State::textBytes() const {
    std::size_t n = added_.size();
    if (base_.count()) n += base_.h.textsLen;
    for (const auto& [e, t] : replaced_) n += t.size() + 1;
    return n;
}

void State::add(std::string_view text, bool deleted) {
    addedOff_.push_back(added_.size());
    added_.append(text);
    xb::upperInPlace(added_.data() + addedOff_.back(), text.size());
    added_.push_back('\0');
    deleted_.push_back(deleted ? 1 : 0);
    ++count_;
    changed_.push_back(count_);
}

void State::replace(uint32_t e, std::string_view text) {
    std::string& t = replaced_[e];
    t.assign(text);
    xb::upperInPlace(t.data(), t.size());
    changed_.push_back(e);
}

bool State::matches(uint32_t e, const Query& q) const {
    const std::string_view t = text(e);
    for (const std::string& w : q.words)
        if (!contains(t, w)) return false;
    return true;
}

namespace {

// What decides between reading more of the postings and looking at the texts: a byte of a list
// costs about as much to read as this share of one look at a text.
constexpr uint64_t kLookBytes = 48;

// The entries of a list of singles or pairs, only those in `within` when it is given.
void listEntries(const Base::Gram& g, uint32_t n, const std::vector<uint32_t>* within, std::vector<uint32_t>& out) {
    out.clear();
    if (g.kind == kKindBitmap) {
        if (within) {
            for (uint32_t e : *within)
                if (bitSet(g.data, e)) out.push_back(e);
            return;
        }
        out.reserve(g.count);
        for (uint32_t byte = 0; byte < g.len; ++byte)
            for (unsigned bits = g.data[byte]; bits; bits &= bits - 1) {
                uint32_t e = byte * 8 + static_cast<uint32_t>(__builtin_ctz(bits)) + 1;
                if (e <= n) out.push_back(e);
            }
    } else if (g.kind == kKindList) {
        ListReader r(g.data, g.len, n);
        std::size_t i = 0;
        for (uint32_t e; r.next(e);) {
            if (within) {
                while (i < within->size() && (*within)[i] < e) ++i;
                if (i == within->size()) break;
                if ((*within)[i] != e) continue;
            }
            out.push_back(e);
        }
    }
}

// Entries and, for each, the places where the word may start, as the triples read so far allow.
struct Starts {
    std::vector<uint32_t> entries, from, places;  // from[i]..from[i + 1]: the places of entries[i]
    void clear() {
        entries.clear();
        from.clear();
        places.clear();
    }
};

}  // namespace

bool State::plainWord(const std::string& w) {
    for (char c : w)
        if (!gramByte(static_cast<unsigned char>(c))) return false;
    return true;
}

uint32_t State::estimate(const std::string& w) const {
    if (!plainWord(w)) return 0xFFFFFFFFu;
    Base::Gram g;
    if (w.size() < 3) return base_.gram(keyOf(w.data(), w.size()), g) ? g.count : 0;
    uint32_t least = 0xFFFFFFFFu;
    for (std::size_t o = 0; o + 3 <= w.size(); ++o)
        least = std::min(least, base_.gram(keyOf(w.data() + o, 3), g) ? g.count : 0);
    return least;
}

void State::baseEntries(const std::string& w, const std::vector<uint32_t>* within, std::vector<uint32_t>& out) const {
    out.clear();
    const uint32_t n = base_.count();
    if (w.size() < 3) {
        Base::Gram g;
        if (base_.gram(keyOf(w.data(), w.size()), g)) listEntries(g, n, within, out);
        return;
    }
    // The triples that cover the word, each at its offset in it: the word is at p exactly when each
    // of them is at p + its offset.
    struct Cover {
        uint32_t offset;
        Base::Gram g;
    };
    std::vector<Cover> cover;
    for (std::size_t o = 0;; o = std::min(o + 3, w.size() - 3)) {
        Cover c{uint32_t(o), {}};
        if (!base_.gram(keyOf(w.data() + o, 3), c.g) || c.g.kind != kKindPlaces) return;
        cover.push_back(c);
        if (o == w.size() - 3) break;
    }
    std::sort(cover.begin(), cover.end(), [](const Cover& a, const Cover& b) { return a.g.len < b.g.len; });
    if (cover.size() == 1) {
        // A word of three bytes is its triple: the entries of its list, places passed over.
        PlaceReader r(cover[0].g.data, cover[0].g.len, n);
        std::size_t wi = 0;
        for (uint32_t e; r.nextEntry(e);) {
            if (within) {
                while (wi < within->size() && (*within)[wi] < e) ++wi;
                if (wi == within->size()) break;
                if ((*within)[wi] != e) continue;
            }
            out.push_back(e);
        }
        return;
    }
    const uint64_t candidates = within ? std::min<uint64_t>(within->size(), cover[0].g.count) : cover[0].g.count;
    if (cover.size() == 2 && uint64_t(cover[1].g.len) <= candidates * kLookBytes) {
        // Two triples (words of four to six bytes): both lists read side by side, nothing kept but
        // the entries where a place of one lines up with a place of the other.
        const Cover &ca = cover[0], &cb = cover[1];
        PlaceReader a(ca.g.data, ca.g.len, n), b(cb.g.data, cb.g.len, n);
        uint32_t ea = 0, eb = 0;
        bool ha = a.nextEntry(ea), hb = b.nextEntry(eb);
        std::size_t wi = 0;
        while (ha && hb) {
            if (ea < eb) {
                ha = a.nextEntry(ea);
                continue;
            }
            if (eb < ea) {
                hb = b.nextEntry(eb);
                continue;
            }
            bool wanted = true;
            if (within) {
                while (wi < within->size() && (*within)[wi] < ea) ++wi;
                if (wi == within->size()) break;
                wanted = (*within)[wi] == ea;
            }
            if (wanted) {
                uint32_t pa = 0, pb = 0;
                bool oa = a.place(pa), ob = b.place(pb);
                while (oa && ob) {
                    // Where the word would start, by each.
                    const int64_t sa = int64_t(pa) - ca.offset, sb = int64_t(pb) - cb.offset;
                    if (sa < sb) {
                        oa = a.place(pa);
                    } else if (sb < sa) {
                        ob = b.place(pb);
                    } else {
                        out.push_back(ea);
                        break;
                    }
                }
            }
            ha = a.nextEntry(ea);
            hb = b.nextEntry(eb);
        }
        return;
    }
    Starts cur, next;
    {
        const Cover& c = cover[0];
        PlaceReader r(c.g.data, c.g.len, n);
        std::size_t i = 0;
        for (uint32_t e; r.nextEntry(e);) {
            if (within) {
                while (i < within->size() && (*within)[i] < e) ++i;
                if (i == within->size()) break;
                if ((*within)[i] != e) continue;
            }
            const std::size_t before = cur.places.size();
            for (uint32_t pos; r.place(pos);)
                if (pos >= c.offset) cur.places.push_back(pos - c.offset);
            if (cur.places.size() == before) continue;
            cur.entries.push_back(e);
            cur.from.push_back(uint32_t(before));
        }
        cur.from.push_back(uint32_t(cur.places.size()));
    }
    std::vector<uint32_t> at;
    for (std::size_t k = 1; k < cover.size() && !cur.entries.empty(); ++k) {
        const Cover& c = cover[k];
        if (uint64_t(c.g.len) > uint64_t(cur.places.size()) * kLookBytes) {
            // Fewer places left than the lists would cost to read: each is looked at in the text.
            for (std::size_t i = 0; i < cur.entries.size(); ++i) {
                const std::string_view t = base_.text(cur.entries[i]);
                for (uint32_t x = cur.from[i]; x < cur.from[i + 1]; ++x)
                    if (t.size() >= w.size() && cur.places[x] <= t.size() - w.size() &&
                        std::memcmp(t.data() + cur.places[x], w.data(), w.size()) == 0) {
                        out.push_back(cur.entries[i]);
                        break;
                    }
            }
            return;
        }
        PlaceReader r(c.g.data, c.g.len, n);
        next.clear();
        std::size_t i = 0;
        for (uint32_t e; i < cur.entries.size() && r.nextEntry(e);) {
            while (i < cur.entries.size() && cur.entries[i] < e) ++i;
            if (i == cur.entries.size() || cur.entries[i] != e) continue;
            at.clear();
            for (uint32_t pos; r.place(pos);) at.push_back(pos);
            // Starts p of this entry kept when p + offset is one of its places here.
            const std::size_t before = next.places.size();
            std::size_t j = 0;
            for (uint32_t x = cur.from[i]; x < cur.from[i + 1]; ++x) {
                const uint64_t want = uint64_t(cur.places[x]) + c.offset;
                while (j < at.size() && at[j] < want) ++j;
                if (j < at.size() && at[j] == want) next.places.push_back(cur.places[x]);
            }
            if (next.places.size() > before) {
                next.entries.push_back(e);
                next.from.push_back(uint32_t(before));
            }
            ++i;
        }
        next.from.push_back(uint32_t(next.places.size()));
        std::swap(cur, next);
    }
    out = std::move(cur.entries);
}

// Base entries that hold every word, not deleted, not replaced since (the changes answer for those).
std::vector<uint32_t> State::baseHits(const Query& q) const {
    // The rarest word first; each further one is looked for among the entries left.
    std::vector<std::pair<uint32_t, const std::string*>> order;
    for (const std::string& w : q.words) order.emplace_back(estimate(w), &w);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> cand, one;
    std::vector<const std::string*> odd;  // words with a byte in no gram: the texts decide
    bool any = false;
    for (const auto& [cost, w] : order) {
        if (!plainWord(*w)) {
            odd.push_back(w);
            continue;
        }
        baseEntries(*w, any ? &cand : nullptr, one);
        cand.swap(one);
        any = true;
        if (cand.empty()) return cand;
    }
    if (!any) {
        cand.resize(base_.count());
        for (uint32_t e = 1; e <= base_.count(); ++e) cand[e - 1] = e;
    }
    std::size_t k = 0;
    for (uint32_t e : cand) {
        if (deleted(e) || (!replaced_.empty() && replaced_.count(e))) continue;
        bool all = true;
        for (std::size_t i = 0; i < odd.size() && all; ++i) all = contains(base_.text(e), *odd[i]);
        if (all) cand[k++] = e;
    }
    cand.resize(k);
    return cand;
}

bool State::indexChanges() {
    if (indexed_ == changed_.size()) return true;
    if (!changedIndex_.reserve()) return false;
    // Each entry once, ascending, so the lists mostly grow at their ends.
    std::vector<uint32_t> todo(changed_.begin() + std::ptrdiff_t(indexed_), changed_.end());
    indexed_ = changed_.size();
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
    GramWalker walker;
    std::vector<uint32_t> unsorted;
    for (uint32_t e : todo) {
        std::string_view t = text(e);
        for (uint32_t g : walker.grams(t.data(), t.size())) {
            uint32_t& id = changedIndex_[g];
            if (id == 0) {
                changedLists_.emplace_back();
                id = static_cast<uint32_t>(changedLists_.size());
            }
            std::vector<uint32_t>& list = changedLists_[id - 1];
            if (!list.empty() && list.back() >= e) {
                if (list.back() == e) continue;
                unsorted.push_back(id);  // e came back with a new text
            }
            list.push_back(e);
        }
    }
    std::sort(unsorted.begin(), unsorted.end());
    unsorted.erase(std::unique(unsorted.begin(), unsorted.end()), unsorted.end());
    for (uint32_t id : unsorted) {
        std::vector<uint32_t>& list = changedLists_[id - 1];
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return true;
}

std::vector<uint32_t> State::changedCandidates(const std::vector<uint32_t>& grams) {
    std::vector<uint32_t> out;
    if (changed_.empty()) return out;
    if (grams.empty() || !indexChanges()) {
        // Words too short for a triple, or no room for the index: every changed entry is a
        // candidate, and the words decide.
        out = changed_;
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    std::vector<const std::vector<uint32_t>*> lists;
    for (uint32_t g : grams) {
        uint32_t id = changedIndex_[g];
        if (id == 0) return out;
        lists.push_back(&changedLists_[id - 1]);
    }
    std::sort(lists.begin(), lists.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    out = *lists[0];
    for (std::size_t k = 1; k < lists.size() && !out.empty(); ++k) {
        std::vector<uint32_t> next;
        std::set_intersection(out.begin(), out.end(), lists[k]->begin(), lists[k]->end(), std::back_inserter(next));
        out.swap(next);
    }
    return out;
}

std::vector<uint32_t> State::search(const Query& q) {
    if (count_ == 0 || q.words.empty()) return {};
    std::vector<uint32_t> fromBase = base_.count() ? baseHits(q) : std::vector<uint32_t>();
    if (changed_.empty()) return fromBase;
    // Added and replaced entries: their candidates are checked against their texts.
    std::vector<uint32_t> fromChanges;
    for (uint32_t e : changedCandidates(q.grams))
        if (!deleted(e) && matches(e, q)) fromChanges.push_back(e);
    std::vector<uint32_t> out;
    out.reserve(fromBase.size() + fromChanges.size());
    std::merge(fromBase.begin(), fromBase.end(), fromChanges.begin(), fromChanges.end(), std::back_inserter(out));
    return out;
}

}  // namespace fts::detail
