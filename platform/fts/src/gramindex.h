#pragma once
// A number for each of the 2^24 grams, 0 until set, in one array mapped lazily: only the pages of
// the grams that occur are ever touched, and a lookup is a single load.
#include <cstddef>
#include <cstdint>
#include <utility>

#include <sys/mman.h>

#include "bytes.h"

namespace fts::detail {

class GramIndex {
public:
    GramIndex() = default;
    GramIndex(const GramIndex&) = delete;
    GramIndex& operator=(const GramIndex&) = delete;
    GramIndex(GramIndex&& o) noexcept : words_(std::exchange(o.words_, nullptr)) {}
    GramIndex& operator=(GramIndex&& o) noexcept {
        std::swap(words_, o.words_);
        return *this;
    }
    ~GramIndex() {
        if (words_) munmap(words_, kBytes);
    }
    // False when the system has no address space to give.
    bool reserve() {
        if (words_) return true;
        void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        words_ = p == MAP_FAILED ? nullptr : static_cast<uint32_t*>(p);
        return words_ != nullptr;
    }
    bool reserved() const { return words_ != nullptr; }
    uint32_t& operator[](uint32_t gram) { return words_[gram]; }
    uint32_t operator[](uint32_t gram) const { return words_[gram]; }
    void prefetch(uint32_t gram) const { __builtin_prefetch(&words_[gram]); }

private:
    static constexpr std::size_t kBytes = std::size_t(kGramSpace) * sizeof(uint32_t);
    uint32_t* words_ = nullptr;
};

// The grams of a text, in order, repeats included; the view stays valid until the next call.
class GramWalker {
public:
    struct Span {
        const uint32_t* data;
        std::size_t size;
        const uint32_t* begin() const { return data; }
        const uint32_t* end() const { return data + size; }
    };
    Span grams(const char* p, std::size_t n) {
        if (out_.size() < n) out_.resize(n);
        uint32_t g = 0, run = 0;
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
            run = gramByte(c) ? run + 1 : 0;
            g = ((g << 8) | c) & (kGramSpace - 1);
            out_[k] = g;  // kept only when it is a gram: no branch to mispredict
            k += run >= 3;
        }
        return {out_.data(), k};
    }

private:
    std::vector<uint32_t> out_;
};

}  // namespace fts::detail
