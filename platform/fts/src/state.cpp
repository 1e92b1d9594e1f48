#include "state.h"

#include <algorithm>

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

bool State::matches(uint32_t e, const Query& q, bool gramsExact, std::size_t skip) const {
    std::string_view t;
    bool haveText = false;
    for (std::size_t i = 0; i < q.words.size(); ++i) {
        const std::string& w = q.words[i];
        if (i == skip) continue;  // already found by the scan
        // A base posting of a three-byte word is the answer itself.
        if (gramsExact && w.size() == 3 && gramByte(w[0]) && gramByte(w[1]) && gramByte(w[2])) continue;
        if (!haveText) {
            t = text(e);
            haveText = true;
        }
        if (!contains(t, w)) return false;
    }
    return true;
}

std::vector<uint32_t> State::baseCandidates(const std::vector<uint32_t>& grams) const {
    std::vector<uint32_t> out;
    if (base_.count() == 0) return out;
    std::vector<Base::Gram> lists;
    for (uint32_t g : grams) {
        Base::Gram x;
        if (!base_.gram(g, x)) return out;
        lists.push_back(x);
    }
    std::sort(lists.begin(), lists.end(), [](const Base::Gram& a, const Base::Gram& b) { return a.count < b.count; });
    const uint32_t n = base_.count();
    const Base::Gram& first = lists[0];
    out.reserve(first.count);
    if (first.kind == kKindBitmap) {
        for (uint32_t byte = 0; byte < first.len; ++byte)
            for (unsigned bits = first.data[byte]; bits; bits &= bits - 1) {
                uint32_t e = byte * 8 + static_cast<uint32_t>(__builtin_ctz(bits)) + 1;
                if (e <= n) out.push_back(e);
            }
    } else {
        ListReader r(first.data, first.len, n);
        for (uint32_t e; r.next(e);) out.push_back(e);
    }
    for (std::size_t k = 1; k < lists.size() && !out.empty(); ++k) {
        const Base::Gram& l = lists[k];
        std::size_t kept = 0;
        if (l.kind == kKindBitmap) {
            for (uint32_t e : out)
                if (bitSet(l.data, e)) out[kept++] = e;
        } else {
            ListReader r(l.data, l.len, n);
            std::size_t i = 0;
            uint32_t v;
            while (i < out.size() && r.next(v)) {
                while (i < out.size() && out[i] < v) ++i;
                if (i < out.size() && out[i] == v) out[kept++] = out[i++];
            }
        }
        out.resize(kept);
    }
    return out;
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
    if (!indexChanges()) {
        // No room for the index: every changed entry is a candidate, and the words decide.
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

template <class Locate>
void State::scanBlob(const char* blob, std::size_t len, const Query& q, Locate locate, std::vector<uint32_t>& out) const {
    const std::string& word = q.words.front();
    std::size_t pos = 0;
    while (pos < len) {
        const char* hit = findBytes(blob + pos, len - pos, word.data(), word.size());
        if (!hit) break;
        auto off = static_cast<uint64_t>(hit - blob);
        uint64_t start = 0, size = 0;
        uint32_t e = locate(off, start, size);
        if (e == 0) {
            pos = off + 1;
            continue;
        }
        pos = start + size + 1;
        if ((!replaced_.empty() && replaced_.count(e)) || deleted(e) || off + word.size() > start + size) continue;
        if (matches(e, q, false, 0)) out.push_back(e);
    }
}

std::vector<uint32_t> State::search(const Query& q) {
    std::vector<uint32_t> out;
    if (count_ == 0 || q.words.empty()) return out;
    if (!q.grams.empty()) {
        std::vector<uint32_t> fromBase = baseCandidates(q.grams);
        std::vector<uint32_t> fromChanges = changedCandidates(q.grams);
        std::size_t i = 0, j = 0;
        while (i < fromBase.size() || j < fromChanges.size()) {
            uint32_t e;
            bool exact;
            if (j == fromChanges.size() || (i < fromBase.size() && fromBase[i] < fromChanges[j])) {
                e = fromBase[i++];
                if (!replaced_.empty() && replaced_.count(e)) continue;  // its text is among the changes
                exact = true;
            } else {
                e = fromChanges[j++];
                if (i < fromBase.size() && fromBase[i] == e) ++i;
                exact = false;  // earlier texts of a replaced entry leave stale postings here
            }
            if (!deleted(e) && matches(e, q, exact)) out.push_back(e);
        }
        return out;
    }
    // Words too short for a gram: scan the texts for the longest of them.
    if (base_.count()) {
        // Hits come in ascending order: the entry holding one is found by walking on from the
        // last, with a binary search only for a long way.
        uint32_t cursor = 1;
        scanBlob(base_.texts(), base_.h.textsLen, q,
                 [this, &cursor](uint64_t off, uint64_t& start, uint64_t& size) -> uint32_t {
                     uint32_t e = cursor;
                     for (int step = 0; e <= base_.count() && base_.textOff(e) + base_.textLen(e) < off; ++e)
                         if (++step == 8) {
                             e = base_.entryAt(off);
                             if (e == 0) return 0;
                             break;
                         }
                     if (e > base_.count() || off < base_.textOff(e)) return 0;
                     cursor = e + 1;
                     start = base_.textOff(e);
                     size = base_.textLen(e);
                     return e;
                 }, out);
    }
    scanBlob(added_.data(), added_.size(), q,
             [this](uint64_t off, uint64_t& start, uint64_t& size) -> uint32_t {
                 auto it = std::upper_bound(addedOff_.begin(), addedOff_.end(), off);
                 if (it == addedOff_.begin()) return 0;
                 std::size_t i = static_cast<std::size_t>(it - addedOff_.begin()) - 1;
                 start = addedOff_[i];
                 size = (i + 1 < addedOff_.size() ? addedOff_[i + 1] : added_.size()) - start - 1;
                 return base_.count() + static_cast<uint32_t>(i) + 1;
             }, out);
    if (replaced_.empty()) return out;
    for (const auto& [e, t] : replaced_)
        if (!deleted(e) && matches(e, q, false)) out.push_back(e);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fts::detail
