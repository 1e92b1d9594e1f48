// Writing a whole index part. The keys are cut into ranges of about equal work, one per worker, so
// that what a worker touches stays small; its lists then form one stretch of the postings, which it
// writes itself. The texts are read once, in rounds of a few MB: readers share out a round's
// entries, each hands every worker the keys of its range that its entries hold, in entry order;
// then the workers take in what the round brought them. What waits between the two stays the size
// of one round.
#include "build.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstring>
#include <exception>
#include <latch>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "bytes.h"
#include "fileio.h"
#include "fts/fts.h"

namespace fts::detail {

std::atomic<int> gBuildThreads{0};

namespace {

constexpr uint32_t kPairKeys = 0x10000;
constexpr uint32_t kParallelFrom = 4096;  // fewer entries are gathered by one thread
constexpr std::size_t kWritePiece = 8u << 20;
constexpr uint64_t kRoundBytes = 2u << 20;  // of text read per round
// Work is shared out by bins: one per single or pair key, then one per first two bytes of a triple.
constexpr uint32_t kBins = 2 * kPairKeys;

unsigned threadCount(uint32_t entries) {
    const int forced = gBuildThreads.load();
    if (forced > 0) return unsigned(forced);
    if (entries < kParallelFrom) return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 16u);
}

// Runs job(0) .. job(tasks - 1) on up to `threads` threads; false when a job threw (out of memory).
template <class Job>
bool parallel(unsigned threads, std::size_t tasks, Job job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto run = [&] {
        try {
            for (std::size_t t; !failed && (t = next++) < tasks;) job(t);
        } catch (...) {
            failed = true;
        }
    };
    const std::size_t n = std::min<std::size_t>(threads, tasks);
    std::vector<std::thread> pool;
    try {
        for (std::size_t i = 1; i < n; ++i) pool.emplace_back(run);
    } catch (...) {
        // fewer threads than asked for: the ones there are do the work
    }
    run();
    for (std::thread& t : pool) t.join();
    return !failed;
}

// One cache line per triple: the latest tokens wait in it and go to the bytes a score at a time.
struct alignas(64) Triple {
    uint32_t key = 0;
    uint32_t last = 0, lastPlace = 0, count = 0;
    std::vector<unsigned char> bytes;
    uint8_t waiting = 0;
    unsigned char wait[23];
    void put(uint32_t v) {
        if (waiting + 5u > sizeof wait) flush();
        waiting = static_cast<uint8_t>(waiting + putVarint(wait + waiting, v));
    }
    void flush() {
        bytes.insert(bytes.end(), wait, wait + waiting);
        waiting = 0;
    }
};

// A number for each key of a range, 0 until set, mapped lazily: only the pages of keys that occur
// are ever touched.
class RangeIndex {
public:
    RangeIndex() = default;
    RangeIndex(const RangeIndex&) = delete;
    RangeIndex& operator=(const RangeIndex&) = delete;
    ~RangeIndex() {
        if (words_) munmap(words_, bytes_);
    }
    bool reserve(uint32_t lo, uint32_t hi) {
        lo_ = lo;
        bytes_ = std::size_t(hi - lo) * sizeof(uint32_t);
        if (!bytes_) return true;
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        words_ = p == MAP_FAILED ? nullptr : static_cast<uint32_t*>(p);
        return words_ != nullptr;
    }
    uint32_t& operator[](uint32_t key) { return words_[key - lo_]; }
    void prefetch(uint32_t key) const { __builtin_prefetch(&words_[key - lo_]); }

private:
    uint32_t* words_ = nullptr;
    uint32_t lo_ = 0;
    std::size_t bytes_ = 0;
};

// The tags of what a reader hands a worker; a triple's place is below both.
constexpr uint64_t kEntryMark = 1ull << 63, kSmallMark = 1ull << 62;

struct DirRecord {
    uint32_t key, count;
    uint64_t off;  // in the worker's stretch, then in the postings
    uint32_t len, kind;
};

struct Texts {
    const std::string* blob;
    const std::vector<uint64_t>* off;
    uint32_t n;
    const char* text(uint32_t e, std::size_t& len) const {
        uint64_t start = (*off)[e - 1];
        uint64_t end = e < n ? (*off)[e] : blob->size();
        len = std::size_t(end - start - 1);
        return blob->data() + start;
    }
};

class Worker {
public:
    uint32_t lo = 0, hi = 0;  // bins lo..hi-1
    std::vector<DirRecord> dir;
    std::vector<unsigned char> small;  // the lists of the singles and pairs, laid out
    std::vector<Triple> triples;  // by key once gathered
    uint64_t bytes = 0;  // of the whole stretch
    uint32_t crc = 0;  // of the whole stretch
    uint64_t at = 0;  // where the stretch starts in the postings

    void begin() {
        if (lo < kPairKeys) lists_.resize(kPairKeys);
        const uint32_t tripleLo = lo > kPairKeys ? (lo - kPairKeys) << 8 : 0;
        const uint32_t tripleHi = hi > kPairKeys ? (hi - kPairKeys) << 8 : 0;
        if (!index_.reserve(tripleLo, std::max(tripleLo, tripleHi))) throw std::bad_alloc();
    }

    // What one reader found for this worker's keys, entry by entry (see Reader).
    void take(const std::vector<uint64_t>& tokens) {
        uint32_t e = 0;
        const std::size_t n = tokens.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The lookups of the rarer triples miss the caches; asking for them some places ahead
            // overlaps the misses: first the index word, later the triple itself.
            if (i + 8 < n && tokens[i + 8] < kSmallMark) index_.prefetch(uint32_t(tokens[i + 8] >> 24));
            if (i + 4 < n && tokens[i + 4] < kSmallMark)
                if (const uint32_t slot = index_[uint32_t(tokens[i + 4] >> 24)]) __builtin_prefetch(&triples[slot - 1]);
            const uint64_t t = tokens[i];
            if (t >= kEntryMark) e = uint32_t(t);
            else if (t >= kSmallMark) lists_[uint32_t(t) & 0xFFFF].push_back(e);
            else place(uint32_t(t >> 24), e, uint32_t(t & 0xFFFFFF));
        }
    }

    void finish(uint32_t n) {
        for (Triple& x : triples) x.flush();
        // Singles and pairs: whichever form is smaller, a list of deltas or one bit per entry.
        const uint64_t bitmapLen = (uint64_t(n) + 7) / 8;
        for (uint32_t key = lo; key < std::min(hi, kPairKeys); ++key) {
            const std::vector<uint32_t>& l = lists_[key];
            if (l.empty()) continue;
            uint64_t listLen = 0;
            if (l.size() < bitmapLen)
                for (uint32_t i = 0, prev = 0; i < l.size(); prev = l[i++]) listLen += varintLen(l[i] - prev);
            const bool bitmap = l.size() >= bitmapLen || listLen >= bitmapLen;
            DirRecord d{key, uint32_t(l.size()), small.size(), uint32_t(bitmap ? bitmapLen : listLen),
                        bitmap ? kKindBitmap : kKindList};
            small.resize(small.size() + d.len);
            unsigned char* out = small.data() + d.off;
            if (bitmap) {
                std::memset(out, 0, d.len);
                for (uint32_t e : l) out[(e - 1) >> 3] |= static_cast<unsigned char>(1u << ((e - 1) & 7));
            } else {
                for (uint32_t i = 0, prev = 0; i < l.size(); prev = l[i++]) out += putVarint(out, l[i] - prev);
            }
            dir.push_back(d);
            std::vector<uint32_t>().swap(lists_[key]);
        }
        std::vector<std::vector<uint32_t>>().swap(lists_);
        bytes = small.size();
        crc = crc32c(small.data(), small.size());
        std::sort(triples.begin(), triples.end(), [](const Triple& a, const Triple& b) { return a.key < b.key; });
        for (const Triple& x : triples) {
            dir.push_back({x.key, x.count, bytes, uint32_t(x.bytes.size()), kKindPlaces});
            bytes += x.bytes.size();
            crc = crc32c(x.bytes.data(), x.bytes.size(), crc);
        }
    }

    // Writes the stretch at offset `at` of the file, its pieces gathered into large writes.
    bool write(int fd, uint64_t at) const {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[kWritePiece]);
        std::size_t used = 0;
        uint64_t pos = at;
        auto add = [&](const unsigned char* p, std::size_t len) {
            while (len) {
                const std::size_t take = std::min(len, kWritePiece - used);
                std::memcpy(buf.get() + used, p, take);
                used += take;
                p += take;
                len -= take;
                if (used == kWritePiece) {
                    if (!writeAll(fd, buf.get(), used, pos)) return false;
                    pos += used;
                    used = 0;
                }
            }
            return true;
        };
        if (!add(small.data(), small.size())) return false;
        for (const Triple& x : triples)
            if (!add(x.bytes.data(), x.bytes.size())) return false;
        return used == 0 || writeAll(fd, buf.get(), used, pos);
    }

private:
    void place(uint32_t key, uint32_t e, uint32_t pos) {
        uint32_t& slot = index_[key];
        if (slot == 0) {
            triples.emplace_back().key = key;
            slot = static_cast<uint32_t>(triples.size());
        }
        Triple& x = triples[slot - 1];
        if (x.last != e) {
            x.put(pos << 1 | 1);
            x.put(e - x.last);
            x.last = e;
            ++x.count;
        } else {
            x.put((pos - x.lastPlace) << 1);
        }
        x.lastPlace = pos;
    }
    RangeIndex index_;
    std::vector<std::vector<uint32_t>> lists_;  // of the singles and pairs, by key
};

// Reads entries first..last-1 once and hands each worker, in entry order, an entry mark (the entry
// number with kEntryMark) before the first key of that entry it gets, then the entry's singles and
// pairs of its range, each once (with kSmallMark), and the places of its triples in text order
// (key << 24 | place).
class Reader {
public:
    void read(const Texts& texts, uint32_t first, uint32_t last, const std::vector<uint16_t>& ownerOfBin,
              std::vector<std::vector<uint64_t>>& out) {
        for (auto& o : out) o.clear();
        lastEntry_.assign(out.size(), 0);
        auto to = [&](uint32_t owner, uint32_t e) -> std::vector<uint64_t>& {
            std::vector<uint64_t>& o = out[owner];
            if (lastEntry_[owner] != e) {
                lastEntry_[owner] = e;
                o.push_back(kEntryMark | e);
            }
            return o;
        };
        for (uint32_t e = first; e < last; ++e) {
            std::size_t len;
            const auto* t = reinterpret_cast<const unsigned char*>(texts.text(e, len));
            // The singles and pairs that the entry holds, marked in a set of bits without a branch per
            // byte and handed out once the entry is read.
            uint32_t g = 0, run = 0;
            for (std::size_t i = 0; i < len; ++i) {
                const unsigned char c = t[i];
                const uint32_t isGram = gramByte(c);
                run = (run + 1) & (0u - isGram);
                g = ((g << 8) | c) & 0xFFFF;
                marks_[c >> 6] |= uint64_t(isGram) << (c & 63);
                marks_[g >> 6] |= uint64_t(run >= 2) << (g & 63);
            }
            for (uint32_t word = 0; word < kPairKeys / 64; ++word) {
                for (uint64_t bits = marks_[word]; bits; bits &= bits - 1) {
                    const uint32_t key = word << 6 | uint32_t(__builtin_ctzll(bits));
                    to(ownerOfBin[key], e).push_back(kSmallMark | key);
                }
                marks_[word] = 0;
            }
            g = 0;
            run = 0;
            for (std::size_t i = 0; i < len; ++i) {
                const unsigned char c = t[i];
                run = gramByte(c) ? run + 1 : 0;
                g = ((g << 8) | c) & (kGramSpace - 1);
                if (run >= 3)
                    to(ownerOfBin[kPairKeys + (g >> 8)], e).push_back(uint64_t(g) << 24 | ((i - 2) & 0xFFFFFF));
            }
        }
    }

private:
    uint64_t marks_[kPairKeys / 64] = {};
    std::vector<uint32_t> lastEntry_;
};

// Bins of about equal work for `parts` workers, from a sample of the texts: the first bin of each.
std::vector<uint32_t> cutBins(const Texts& texts, std::size_t parts) {
    std::vector<uint64_t> work(kBins, 0);
    const uint32_t step = std::max<uint32_t>(1, texts.n / 4096);
    for (uint32_t e = 1; e <= texts.n; e += step) {
        std::size_t len;
        const auto* t = reinterpret_cast<const unsigned char*>(texts.text(e, len));
        uint32_t g = 0, run = 0;
        for (std::size_t i = 0; i < len; ++i) {
            if (!gramByte(t[i])) {
                run = 0;
                continue;
            }
            ++run;
            g = ((g << 8) | t[i]) & (kGramSpace - 1);
            ++work[t[i]];
            if (run >= 2) ++work[g & 0xFFFF];
            if (run >= 3) work[kPairKeys + (g >> 8)] += 2;  // a place costs more than a mark
        }
    }
    uint64_t total = 0;
    for (uint64_t w : work) total += w;
    std::vector<uint32_t> firsts{0};
    uint64_t sum = 0;
    for (uint32_t b = 0; b < kBins && firsts.size() < parts; ++b) {
        sum += work[b];
        if (double(sum) >= double(total) * double(firsts.size()) / double(parts)) firsts.push_back(b + 1);
    }
    while (firsts.size() < parts) firsts.push_back(kBins);
    firsts.push_back(kBins);
    return firsts;
}

// Every worker's postings from one read of the texts, round by round; false when a thread ran out
// of memory. Each thread keeps its readers and workers for the whole run, so that what they grow
// stays in its own allocator arena.
bool gatherInRounds(const Texts& texts, const std::vector<uint32_t>& firsts, std::vector<Worker>& workers,
                    unsigned threads) {
    std::vector<uint16_t> ownerOfBin(kBins);
    for (std::size_t w = 0; w < workers.size(); ++w)
        for (uint32_t b = firsts[w]; b < firsts[w + 1]; ++b) ownerOfBin[b] = uint16_t(w);
    const std::size_t readers = threads;
    // The rounds: entries from a round's first until about kRoundBytes of text, shared out among
    // the readers by bytes; cuts holds each round's readers+1 bounds.
    std::vector<uint32_t> cuts;
    for (uint32_t first = 1; first <= texts.n;) {
        const uint64_t from = (*texts.off)[first - 1];
        uint32_t last = first;
        while (last <= texts.n && (last == first || (*texts.off)[last - 1] - from < kRoundBytes)) ++last;
        const uint64_t to = last <= texts.n ? (*texts.off)[last - 1] : texts.blob->size();
        uint32_t e = first;
        cuts.push_back(first);
        for (std::size_t r = 1; r < readers; ++r) {
            const uint64_t at = from + (to - from) * r / readers;
            while (e < last && (*texts.off)[e - 1] < at) ++e;
            cuts.push_back(e);
        }
        cuts.push_back(last);
        first = last;
    }
    const std::size_t rounds = cuts.size() / (readers + 1);
    std::vector<Reader> reader(readers);
    // out[r][w]: what reader r found for worker w in the current round.
    std::vector<std::vector<std::vector<uint64_t>>> out(readers, std::vector<std::vector<uint64_t>>(workers.size()));

    std::atomic<bool> failed{false};
    std::optional<std::barrier<>> sync;
    std::latch start(1);
    unsigned participants = 1;
    auto run = [&](unsigned id) {
        start.wait();
        auto guarded = [&](auto&& job) {
            if (failed) return;
            try {
                job();
            } catch (...) {
                failed = true;
            }
        };
        for (std::size_t w = id; w < workers.size(); w += participants) guarded([&] { workers[w].begin(); });
        sync->arrive_and_wait();
        for (std::size_t k = 0; k < rounds; ++k) {
            const uint32_t* cut = cuts.data() + k * (readers + 1);
            for (std::size_t r = id; r < readers; r += participants)
                guarded([&] { reader[r].read(texts, cut[r], cut[r + 1], ownerOfBin, out[r]); });
            sync->arrive_and_wait();
            for (std::size_t w = id; w < workers.size(); w += participants)
                guarded([&] {
                    for (std::size_t r = 0; r < readers; ++r) workers[w].take(out[r][w]);
                });
            sync->arrive_and_wait();
        }
        for (std::size_t w = id; w < workers.size(); w += participants) guarded([&] { workers[w].finish(texts.n); });
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);  // a thread started is never lost to a failed growth of the list
    for (unsigned i = 1; i < threads; ++i) {
        try {
            pool.emplace_back(run, i);
        } catch (...) {
            break;  // fewer threads than asked for: the ones there are share the work
        }
        ++participants;
    }
    sync.emplace(std::ptrdiff_t(participants));
    start.count_down();
    run(0);
    for (std::thread& t : pool) t.join();
    return !failed;
}

}  // namespace

int writeIndex(int fd, const State& s, uint64_t generation, uint32_t flags, const CreateParams& params) {
    const uint32_t n = s.count();
    // Texts in entry order, each followed by a NUL: the added texts already are, when there is
    // nothing else.
    std::string own;
    std::vector<uint64_t> ownOff;
    const std::string* blob = &s.addedBlob();
    const std::vector<uint64_t>* off = &s.addedOffsets();
    if (!s.textsAreOneBlob()) {
        own.reserve(s.textBytes());
        ownOff.reserve(n);
        for (uint32_t e = 1; e <= n; ++e) {
            ownOff.push_back(own.size());
            own.append(s.text(e));
            own.push_back('\0');
        }
        blob = &own;
        off = &ownOff;
    }
    const Texts texts{blob, off, n};
    const unsigned threads = threadCount(n);

    const std::vector<uint32_t> firsts = cutBins(texts, threads);
    std::vector<Worker> workers(threads);
    for (std::size_t w = 0; w < workers.size(); ++w) {
        workers[w].lo = firsts[w];
        workers[w].hi = firsts[w + 1];
    }
    if (!gatherInRounds(texts, firsts, workers, threads)) return kErrTooLarge;

    uint64_t postingsLen = 0;
    std::size_t grams = 0;
    for (Worker& w : workers) {
        w.at = postingsLen;
        postingsLen += w.bytes;
        grams += w.dir.size();
    }
    std::vector<unsigned char> dir(grams * kDirSize);
    {
        std::size_t i = 0;
        for (const Worker& w : workers)
            for (const DirRecord& d : w.dir) {
                if (d.len == 0xFFFFFFFFu) return kErrTooLarge;
                unsigned char* p = dir.data() + i++ * kDirSize;
                put32(p, d.key);
                put32(p + 4, d.count);
                put64(p + 8, w.at + d.off);
                put32(p + 16, d.len);
                put32(p + 20, d.kind);
            }
    }
    for (const Worker& w : workers)
        for (const Triple& x : w.triples)
            if (x.bytes.size() > 0xFFFFFFFFu) return kErrTooLarge;

    std::vector<unsigned char> entries(std::size_t(n) * kEntrySize);
    for (uint32_t e = 1; e <= n; ++e) {
        std::size_t len;
        const char* t = texts.text(e, len);
        unsigned char* p = entries.data() + std::size_t(e - 1) * kEntrySize;
        put64(p, static_cast<uint64_t>(t - blob->data()));
        put32(p + 8, static_cast<uint32_t>(len));
        put32(p + 12, s.deleted(e) ? kEntryDeleted : 0);
    }

    HeaderInfo h;
    h.generation = generation;
    h.count = n;
    h.grams = static_cast<uint32_t>(grams);
    h.flags = flags;
    h.params = params;
    h.entriesOff = kHeaderSize;
    h.dirOff = h.entriesOff + entries.size();
    h.textsOff = h.dirOff + dir.size();
    h.textsLen = blob->size();
    h.postingsOff = h.textsOff + h.textsLen;
    h.postingsLen = postingsLen;
    h.end = h.postingsOff + h.postingsLen;
    h.structCrc = crc32c(dir.data(), dir.size(), crc32c(entries.data(), entries.size()));

    // The texts in pieces, each written and summed on its own; then each worker's stretch.
    const auto* textBytes = reinterpret_cast<const unsigned char*>(blob->data());
    const std::size_t textPieces = std::size_t((h.textsLen + kWritePiece - 1) / kWritePiece);
    std::vector<uint32_t> textCrc(textPieces, 0);
    std::atomic<bool> ioFailed{false};
    // More writers than a few only queue for the file.
    const bool written = parallel(std::min(threads, 4u), textPieces + workers.size() + 1, [&](std::size_t t) {
        if (t < textPieces) {
            const uint64_t at = uint64_t(t) * kWritePiece;
            const std::size_t len = std::size_t(std::min<uint64_t>(kWritePiece, h.textsLen - at));
            textCrc[t] = crc32c(textBytes + at, len);
            if (!writeAll(fd, textBytes + at, len, h.textsOff + at)) ioFailed = true;
        } else if (t < textPieces + workers.size()) {
            const Worker& w = workers[t - textPieces];
            if (!w.write(fd, h.postingsOff + w.at)) ioFailed = true;
        } else if (!writeAll(fd, entries.data(), entries.size(), h.entriesOff) ||
                   !writeAll(fd, dir.data(), dir.size(), h.dirOff)) {
            ioFailed = true;
        }
    });
    if (!written) return kErrTooLarge;
    if (ioFailed) return kErrIo;
    uint32_t crc = 0;
    for (std::size_t t = 0; t < textPieces; ++t)
        crc = crc32cCombine(crc, textCrc[t], std::min<uint64_t>(kWritePiece, h.textsLen - uint64_t(t) * kWritePiece));
    for (const Worker& w : workers) crc = crc32cCombine(crc, w.crc, w.bytes);
    h.dataCrc = crc;
    unsigned char head[kHeaderSize];
    encodeHeader(h, head);
    if (!writeAll(fd, head, kHeaderSize, 0)) return kErrIo;
    if (ftruncate(fd, static_cast<off_t>(h.end)) != 0 || fdatasync(fd) != 0) return kErrIo;
    return 0;
}

}  // namespace fts::detail
