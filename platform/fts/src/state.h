#pragma once
// The entries of one index as a reader sees them: the mapped index part plus the changes made since
// (from the change log, or kept in memory by a handle that is building a new file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format.h"
#include "gramindex.h"

namespace fts::detail {

struct Query {
    std::vector<std::string> words;  // upper-cased, distinct, none inside another
    std::vector<uint32_t> grams;  // distinct grams of the words
};
// False when the text holds no word.
bool makeQuery(std::string_view text, Query& q);
void gramsOf(std::string_view s, std::vector<uint32_t>& out);  // distinct, ascending

class State {
public:
    State() = default;
    explicit State(const Base& base);

    uint32_t count() const { return count_; }
    std::string_view text(uint32_t e) const;
    bool deleted(uint32_t e) const { return deleted_[e] != 0; }
    bool stale() const { return stale_; }
    const Base& base() const { return base_; }

    // Texts are kept upper-cased. Entry numbers are checked by the caller.
    void add(std::string_view text, bool deleted = false);
    void replace(uint32_t e, std::string_view text);
    void setDeleted(uint32_t e, bool on) { deleted_[e] = on ? 1 : 0; }
    void setStale() { stale_ = true; }

    // Entries not marked deleted whose text holds every word, ascending.
    std::vector<uint32_t> search(const Query& q);

    // For writing a new index part: every text in entry order, each followed by a NUL.
    bool textsAreOneBlob() const { return base_.count() == 0 && replaced_.empty(); }
    const std::string& addedBlob() const { return added_; }
    const std::vector<uint64_t>& addedOffsets() const { return addedOff_; }
    std::size_t textBytes() const;

private:
    // Whether entry e's text holds every word of q.
    bool matches(uint32_t e, const Query& q) const;
    // Whether every byte of the word is a gram byte (the postings can answer for it).
    static bool plainWord(const std::string& word);
    // About how many base entries a plain word's rarest run is in.
    uint32_t estimate(const std::string& word) const;
    // The base entries whose indexed text holds the plain word, ascending (deleted and replaced
    // ones included), only those in `within` when it is given.
    void baseEntries(const std::string& word, const std::vector<uint32_t>* within, std::vector<uint32_t>& out) const;
    std::vector<uint32_t> baseHits(const Query& q) const;
    std::vector<uint32_t> changedCandidates(const std::vector<uint32_t>& grams);
    bool indexChanges();

    Base base_;
    uint32_t count_ = 0;
    bool stale_ = false;
    std::vector<uint8_t> deleted_{0};  // by entry number; [0] unused
    std::string added_;  // texts of the entries after the index part
    std::vector<uint64_t> addedOff_;
    std::unordered_map<uint32_t, std::string> replaced_;
    // Grams of the added and replaced texts, built when a search needs them: gram -> list number
    // (1 up) -> ascending entries.
    std::vector<uint32_t> changed_;
    std::size_t indexed_ = 0;
    GramIndex changedIndex_;
    std::vector<std::vector<uint32_t>> changedLists_;
};

}  // namespace fts::detail
