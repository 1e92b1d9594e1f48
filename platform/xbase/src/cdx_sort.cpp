// Key order for bulk builds: most-significant-first on 8-byte slices compared as integers, each
// run of equal slices refined by the next slice, record number last. Far faster than comparing
// whole keys with memcmp.
#include <algorithm>
#include <numeric>

#include "cdx_impl.h"

namespace xb::cdx {
namespace {

// Sorts positions in the key set, not the keys themselves, and returns those positions in order. A
// stack holds the ranges still tied; each one popped gets its slices reloaded at its depth and is
// sorted within its own bounds, so ranges never disturb each other.
struct Item {
    uint64_t slice;
    uint32_t idx;
};

// The first byte lands in the highest bits, so integer order equals unsigned byte order. Bytes
// past the key's end count as zero: "AB" at depth 0 gives 0x4142000000000000.
uint64_t sliceAt(const CdxKeySet& keys, uint32_t idx, int depth) {
    const std::string_view k = keys.key(idx);
    const int n = std::min(8, int(k.size()) - depth);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | (i < n ? uint8_t(k[size_t(depth + i)]) : 0u);
    return v;
}

}  // namespace

std::vector<uint32_t> sortKeys(const CdxKeySet& keys) {
    const size_t n = keys.size();
    const int kl = keys.keyLen();
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = Item{0, uint32_t(i)};
    struct Range {
        size_t a, b;
        int depth;
    };
    std::vector<Range> todo;
    if (n > 1) todo.push_back({0, n, 0});
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        for (size_t i = r.a; i < r.b; ++i) items[i].slice = sliceAt(keys, items[i].idx, r.depth);
        const auto first = items.begin() + ptrdiff_t(r.a), last = items.begin() + ptrdiff_t(r.b);
        // Last slice: for 10-byte keys, depth 8 qualifies and depth 0 does not. A tie here means
        // equal keys, so the record number decides.
        if (r.depth + 8 >= kl) {
            std::sort(first, last, [&](const Item& x, const Item& y) {
                if (x.slice != y.slice) return x.slice < y.slice;
                return keys.recno(x.idx) < keys.recno(y.idx);
            });
            continue;
        }
        std::sort(first, last, [](const Item& x, const Item& y) { return x.slice < y.slice; });
        for (size_t i = r.a; i < r.b;) {
            size_t j = i + 1;
            while (j < r.b && items[j].slice == items[i].slice) ++j;
            // A run of one is already in its final place. Slices 5, 5, 7 from position 0 push only
            // {0, 2}, one slice deeper.
            if (j - i > 1) todo.push_back({i, j, r.depth + 8});
            i = j;
        }
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = items[i].idx;
    return order;
}

}  // namespace xb::cdx
