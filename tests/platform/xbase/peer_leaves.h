#pragma once
// Compound index files laid out the way the other engine (Harbour's DBFCDX) lays them out, from
// the documented format and nothing of the engine under test: leaf pages packed to the last byte
// under its rule (a key shares bytes with its predecessor up to its own trail, even into the
// predecessor's dropped trail bytes; field widths from the bit length of the key length), and a
// reader of leaf pages that checks every count and every free byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace peerleaves {

constexpr int kPage = 512;
constexpr int kLeafHead = 24;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kTagHeader = 1536;  // bag header 0, tag directory 1024, tag header 1536
constexpr uint32_t kFirstPage = 2560;

using Entry = std::pair<std::string, uint32_t>;  // full key, record number

struct Sizing {
    int recBits = 0, dupBits = 0, trlBits = 0, req = 0;
};

inline Sizing sizing(int keyLen, uint32_t maxRec) {
    int b = 0;
    for (int v = keyLen; v; v >>= 1) ++b;
    Sizing s{24 - 2 * b, b, b, 3};
    while (s.recBits < 32 && maxRec > ((1ull << s.recBits) - 1)) {
        s.req += 1;
        s.recBits += 8;
    }
    return s;
}

inline int trailOf(const std::string& k, char trail) {
    int t = 0;
    while (t < int(k.size()) && k[k.size() - 1 - size_t(t)] == trail) ++t;
    return t;
}

// Bytes cur shares with prev. tight: the other engine's rule; else never into prev's trail unless
// the trail is NUL (what a reader that fills trail bytes with NULs still reads right).
inline int sharedOf(const std::string& prev, const std::string& cur, char trail, bool tight) {
    const int kl = int(cur.size());
    int limit = kl - trailOf(cur, trail);
    if (!tight && trail != '\0') limit = std::min(limit, kl - trailOf(prev, trail));
    int d = 0;
    while (d < limit && prev[size_t(d)] == cur[size_t(d)]) ++d;
    return d;
}

// Bytes a leaf of these entries takes, header included.
inline int leafBytes(const std::vector<Entry>& es, int keyLen, char trail, bool tight) {
    uint32_t maxRec = 0;
    int bytes = kLeafHead;
    for (size_t i = 0; i < es.size(); ++i) {
        maxRec = std::max(maxRec, es[i].second);
        bytes += keyLen - trailOf(es[i].first, trail) - (i ? sharedOf(es[i - 1].first, es[i].first, trail, tight) : 0);
    }
    return bytes + int(es.size()) * sizing(keyLen, maxRec).req;
}

inline void put16(std::string& p, size_t at, uint32_t v) {
    p[at] = char(v & 0xFF);
    p[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(std::string& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
inline void put32be(std::string& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
}
inline uint32_t get16(const std::string& p, size_t at) { return uint8_t(p[at]) | uint32_t(uint8_t(p[at + 1])) << 8; }
inline uint32_t get32(const std::string& p, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(p[at + size_t(i)]);
    return v;
}
inline uint32_t get32be(const std::string& p, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(p[at + size_t(i)]);
    return v;
}

// One leaf page under the other engine's rule; empty when the entries do not fit. s, when given,
// overrides the field widths (a leaf of some other writer).
inline std::string packLeaf(const std::vector<Entry>& es, int keyLen, char trail, uint16_t attr, uint32_t left,
                            uint32_t right, const Sizing* given = nullptr) {
    uint32_t maxRec = 0;
    for (const Entry& e : es) maxRec = std::max(maxRec, e.second);
    const Sizing s = given ? *given : sizing(keyLen, maxRec);
    std::string p(kPage, '\0');
    put16(p, 0, attr);
    put16(p, 2, uint32_t(es.size()));
    put32(p, 4, left);
    put32(p, 8, right);
    put32(p, 14, uint32_t((1ull << s.recBits) - 1));
    p[18] = char((1 << s.dupBits) - 1);
    p[19] = char((1 << s.trlBits) - 1);
    p[20] = char(s.recBits);
    p[21] = char(s.dupBits);
    p[22] = char(s.trlBits);
    p[23] = char(s.req);
    int pos = kPage;
    const int entryEnd = kLeafHead + int(es.size()) * s.req;
    for (size_t i = 0; i < es.size(); ++i) {
        const std::string& k = es[i].first;
        const int trl = trailOf(k, trail);
        const int dup = i ? sharedOf(es[i - 1].first, k, trail, true) : 0;
        const uint64_t v =
            uint64_t(es[i].second) | uint64_t(dup) << s.recBits | uint64_t(trl) << (s.recBits + s.dupBits);
        for (int b = 0; b < s.req; ++b) p[size_t(kLeafHead + int(i) * s.req + b)] = char((v >> (8 * b)) & 0xFF);
        const int stored = keyLen - dup - trl;
        pos -= stored;
        if (pos < entryEnd) return {};
        p.replace(size_t(pos), size_t(stored), k, size_t(dup), size_t(stored));
    }
    put16(p, 12, uint32_t(pos - entryEnd));
    return p;
}

// What a reader makes of a leaf page: dropped trail bytes filled with fill. fault is empty when
// every count agrees, the entries and key bytes stay apart, the free count is right, every free
// byte is zero and the keys are in order.
struct LeafRead {
    uint16_t attr = 0;
    uint32_t left = 0, right = 0;
    int free = 0;
    std::vector<Entry> entries;
    std::string fault;
};

inline LeafRead readLeaf(const std::string& p, int keyLen, char fill) {
    LeafRead r;
    auto failed = [&r](std::string why) {
        r.fault = std::move(why);
        return r;
    };
    r.attr = uint16_t(get16(p, 0));
    r.left = get32(p, 4);
    r.right = get32(p, 8);
    const int count = int(get16(p, 2));
    const uint32_t recMask = get32(p, 14);
    const int recBits = uint8_t(p[20]), dupBits = uint8_t(p[21]), trlBits = uint8_t(p[22]), req = uint8_t(p[23]);
    if ((r.attr & 2) == 0) return failed("not a leaf");
    if (req < 1 || req > 8 || recBits > 32 || recBits + dupBits + trlBits > 8 * req ||
        uint64_t(recMask) != (1ull << recBits) - 1 || uint8_t(p[18]) != (1 << dupBits) - 1 ||
        uint8_t(p[19]) != (1 << trlBits) - 1)
        return failed("inconsistent field widths");
    const int entryEnd = kLeafHead + count * req;
    if (entryEnd > kPage) return failed("entries beyond the page");
    int pos = kPage;
    std::string prev(size_t(keyLen), fill);
    for (int i = 0; i < count; ++i) {
        uint64_t v = 0;
        for (int b = req - 1; b >= 0; --b) v = v << 8 | uint8_t(p[size_t(kLeafHead + i * req + b)]);
        const uint32_t rec = uint32_t(v & recMask);
        const int dup = int((v >> recBits) & ((1u << dupBits) - 1));
        const int trl = int((v >> (recBits + dupBits)) & ((1u << trlBits) - 1));
        if ((i == 0 && dup) || dup + trl > keyLen) return failed("bad counts at entry " + std::to_string(i));
        const int stored = keyLen - dup - trl;
        pos -= stored;
        if (pos < entryEnd) return failed("key bytes over the entries at entry " + std::to_string(i));
        std::string k =
            prev.substr(0, size_t(dup)) + p.substr(size_t(pos), size_t(stored)) + std::string(size_t(trl), fill);
        if (i && (k < r.entries.back().first || (k == r.entries.back().first && rec <= r.entries.back().second)))
            return failed("keys out of order at entry " + std::to_string(i));
        r.entries.emplace_back(k, rec);
        prev = k;
    }
    r.free = pos - entryEnd;
    if (int(get16(p, 12)) != r.free)
        return failed("free count " + std::to_string(get16(p, 12)) + ", free bytes " + std::to_string(r.free));
    for (int i = entryEnd; i < pos; ++i)
        if (p[size_t(i)] != '\0') return failed("free byte " + std::to_string(i) + " is not zero");
    return r;
}

// Random keys of one shape: up to maxUsed bytes from alphabet (which holds the trail byte too, so
// that keys share bytes inside each other's trails), the rest trail.
struct KeyShape {
    const char* name;
    int keyLen;
    char trail;
    char type;  // 'C' or 'N'
    std::string alphabet;
    int maxUsed;
    uint32_t recLow, recHigh;  // one field width for every leaf
    bool tighter;  // some leaves hold more under the other engine's rule than under ours
};

inline std::string randomKey(std::mt19937& rng, const KeyShape& ks) {
    std::string k;
    const int used = int(rng() % unsigned(ks.maxUsed + 1));
    for (int i = 0; i < used; ++i) k += ks.alphabet[rng() % ks.alphabet.size()];
    k.resize(size_t(ks.keyLen), ks.trail);
    return k;
}

// The key just after k that costs one stored byte after it: one more byte in place of the first
// trail byte, else the last byte one higher.
inline std::string bumped(std::string k, char trail) {
    const int t = trailOf(k, trail);
    if (t > 0) {
        k[k.size() - size_t(t)] = char(uint8_t(trail) + 1);
    } else {
        char& c = k.back();
        c = char(uint8_t(c) + 1);
        if (c == trail) c = char(uint8_t(c) + 1);
    }
    return k;
}

// Entries for `leaves` leaf pages in key order, each leaf's entries filling its page to the last
// byte under the other engine's rule: random keys while there is room, then keys equal to the last
// (one entry's width each) and bumped keys (one byte more) to close the gap exactly.
inline std::vector<std::vector<Entry>> packedRun(std::mt19937& rng, const KeyShape& ks, int leaves) {
    const int req = sizing(ks.keyLen, ks.recHigh).req;
    std::vector<std::string> pool(size_t(leaves) * 200);
    for (std::string& k : pool) k = randomKey(rng, ks);
    std::sort(pool.begin(), pool.end());
    size_t next = 0;
    std::vector<std::vector<std::string>> keys(static_cast<size_t>(leaves));
    std::string last;
    for (auto& page : keys) {
        int free = kPage - kLeafHead;
        auto cost = [&](const std::string& k) {
            return req + ks.keyLen - trailOf(k, ks.trail) -
                   (page.empty() ? 0 : sharedOf(page.back(), k, ks.trail, true));
        };
        for (; next < pool.size(); ++next) {
            if (pool[next] < last) continue;
            const int c = cost(pool[next]);
            if (free - c < req * (req + 1)) break;
            page.push_back(pool[next]);
            last = pool[next];
            free -= c;
        }
        while (free > 0) {
            std::string k = free % req == 0 ? last : bumped(last, ks.trail);
            free -= cost(k);
            page.push_back(k);
            last = k;
        }
    }
    // Record numbers: distinct within each run of equal keys, ascending there.
    std::vector<std::vector<Entry>> out(static_cast<size_t>(leaves));
    std::vector<std::pair<size_t, size_t>> where;
    std::vector<std::string> flat;
    for (size_t p = 0; p < keys.size(); ++p)
        for (size_t i = 0; i < keys[p].size(); ++i) {
            where.emplace_back(p, i);
            flat.push_back(keys[p][i]);
        }
    std::vector<uint32_t> recs(flat.size());
    for (size_t a = 0; a < flat.size();) {
        size_t b = a;
        while (b < flat.size() && flat[b] == flat[a]) ++b;
        std::set<uint32_t> run;
        while (run.size() < b - a) run.insert(ks.recLow + uint32_t(rng() % (ks.recHigh - ks.recLow + 1)));
        std::copy(run.begin(), run.end(), recs.begin() + std::ptrdiff_t(a));
        a = b;
    }
    for (size_t i = 0; i < flat.size(); ++i) out[where[i].first].emplace_back(flat[i], recs[i]);
    return out;
}

inline std::string header(uint32_t root, int keyLen, uint8_t options, const std::string& keyExpr) {
    std::string h(1024, '\0');
    put32(h, 0, root);
    put16(h, 12, uint32_t(keyLen));
    h[14] = char(options);
    h[15] = 1;
    put16(h, 504, uint32_t(keyExpr.size() + 1));
    put16(h, 506, 1);
    put16(h, 510, uint32_t(keyExpr.size() + 1));
    h.replace(512, keyExpr.size(), keyExpr);
    return h;
}

// A whole bag with one tag named tag over the leaves given (each packed by packLeaf, so each must
// fit), interior levels above them: the file's bytes, and the leaves' page offsets.
struct Bag {
    std::string bytes;
    std::vector<uint32_t> leafOffs;
};

inline Bag buildBag(const std::vector<std::vector<Entry>>& leaves, int keyLen, char trail, const std::string& tag,
                    const std::string& keyExpr, const Sizing* given = nullptr) {
    const size_t n = leaves.size();
    std::vector<std::string> pages;
    Bag bag;
    for (size_t i = 0; i < n; ++i) bag.leafOffs.push_back(kFirstPage + uint32_t(i) * kPage);
    for (size_t i = 0; i < n; ++i)
        pages.push_back(packLeaf(leaves[i], keyLen, trail, n == 1 ? 3 : 2, i ? bag.leafOffs[i - 1] : kNone,
                                 i + 1 < n ? bag.leafOffs[i + 1] : kNone, given));
    // Interior levels: each entry the last key and record number of its child.
    std::vector<Entry> up;
    for (const auto& l : leaves) up.push_back(l.back());
    std::vector<uint32_t> kids = bag.leafOffs;
    const size_t cap = size_t((kPage - 12) / (keyLen + 8));
    while (kids.size() > 1) {
        const size_t nodes = (kids.size() + cap - 1) / cap;
        const uint32_t base = kFirstPage + uint32_t(pages.size()) * kPage;
        std::vector<Entry> nextUp;
        std::vector<uint32_t> nextKids;
        for (size_t j = 0; j < nodes; ++j) {
            const size_t a = j * kids.size() / nodes, b = (j + 1) * kids.size() / nodes;
            std::string p(kPage, '\0');
            put16(p, 0, nodes == 1 ? 1 : 0);
            put16(p, 2, uint32_t(b - a));
            put32(p, 4, j ? base + uint32_t(j - 1) * kPage : kNone);
            put32(p, 8, j + 1 < nodes ? base + uint32_t(j + 1) * kPage : kNone);
            for (size_t i = a; i < b; ++i) {
                const size_t at = 12 + (i - a) * size_t(keyLen + 8);
                p.replace(at, size_t(keyLen), up[i].first);
                put32be(p, at + size_t(keyLen), up[i].second);
                put32be(p, at + size_t(keyLen) + 4, kids[i]);
            }
            pages.push_back(p);
            nextUp.push_back(up[b - 1]);
            nextKids.push_back(base + uint32_t(j) * kPage);
        }
        up.swap(nextUp);
        kids.swap(nextKids);
    }
    std::string dirKey = tag;
    dirKey.resize(10, ' ');
    bag.bytes = header(1024, 10, 0xE0, "") + packLeaf({{dirKey, kTagHeader}}, 10, ' ', 3, kNone, kNone) +
                header(kids[0], keyLen, 0x60, keyExpr);
    for (const std::string& p : pages) bag.bytes += p;
    return bag;
}

}  // namespace peerleaves
