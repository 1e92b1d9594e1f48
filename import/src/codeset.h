#pragma once
// A set of short byte strings looked up far more often than it grows: the codes an import run has
// settled, asked for every cave between the table writes that push them out of the caches. A
// lookup reads one slot of a flat table (its hash and where the string is), not a bucket and a
// node, and the string only when the hash matches.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::import {

class CodeSet {
public:
    bool contains(std::string_view code) const {
        if (codes_.empty()) return false;
        const std::size_t h = std::hash<std::string_view>{}(code);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t e = slots_[i];
            if (e == 0) return false;
            if (tag(e) == tagOf(h) && codes_[index(e)] == code) return true;
        }
    }
    void insert(std::string code) {
        if (contains(code)) return;
        if (2 * (codes_.size() + 1) > slots_.size()) grow();
        codes_.push_back(std::move(code));
        place(codes_.size() - 1);
    }
    std::size_t size() const { return codes_.size(); }

private:
    // A slot: the hash's upper half, then the string's index plus one (0 is an empty slot).
    static uint32_t tagOf(std::size_t h) { return uint32_t(uint64_t(h) >> 32); }
    static uint32_t tag(uint64_t e) { return uint32_t(e >> 32); }
    static std::size_t index(uint64_t e) { return std::size_t(uint32_t(e)) - 1; }
    void place(std::size_t i) {
        const std::size_t h = std::hash<std::string_view>{}(codes_[i]);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = h & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = uint64_t(tagOf(h)) << 32 | uint64_t(i + 1);
    }
    // At most half full: a miss meets an empty slot within a step or two.
    void grow() {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        for (std::size_t i = 0; i < codes_.size(); ++i) place(i);
    }
    std::vector<std::string> codes_;
    std::vector<uint64_t> slots_;
};

}  // namespace kv::import
