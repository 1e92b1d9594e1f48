#include "cdx_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

#include "xbase/cdx.h"

namespace xb::cdx {
namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kLargest = std::size_t(64) << 10;  // larger pieces come from operator new
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kHuge = std::size_t(2) << 20;
// Aligned to its size: a piece finds its block by its address.
constexpr std::size_t kBlock = 8 * kHuge;

// A free piece, on its block's list of its class. The lists are kept per block, so that taking or
// giving a piece writes only into the piece and its block's head: with one list per class over
// all blocks (doubly linked, for a block that goes back to the system), every take and give wrote
// into a neighbouring free piece far away in memory, a cache miss the mutex's release then
// waited for.
struct Free {
    Free* next;
};
static_assert(sizeof(Free) <= kGrain);

// The first grains of each block: per class its free pieces and its place in the pool's list of
// blocks that have free pieces of the class.
struct Head {
    std::size_t live = 0;  // pieces handed out
    Free* free[kClasses + 1] = {};
    Head* nextWith[kClasses + 1] = {};
    Head* prevWith[kClasses + 1] = {};
};
constexpr std::size_t kHeadBytes = (sizeof(Head) + kGrain - 1) / kGrain * kGrain;

Head* headOf(void* p) { return reinterpret_cast<Head*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1)); }

struct Pool {
    std::mutex mutex;
    Head* with[kClasses + 1] = {};  // blocks with free pieces, by class
    char* block = nullptr;  // the block being carved
    char* next = nullptr;
    char* end = nullptr;
    std::size_t blocks = 0;

    void enlist(Head* h, std::size_t cls) noexcept {
        h->prevWith[cls] = nullptr;
        h->nextWith[cls] = with[cls];
        if (with[cls]) with[cls]->prevWith[cls] = h;
        with[cls] = h;
    }
    void delist(Head* h, std::size_t cls) noexcept {
        if (h->prevWith[cls]) h->prevWith[cls]->nextWith[cls] = h->nextWith[cls];
        else with[cls] = h->nextWith[cls];
        if (h->nextWith[cls]) h->nextWith[cls]->prevWith[cls] = h->prevWith[cls];
    }

    void newBlock() {
        void* m = ::mmap(nullptr, 2 * kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        auto* const base = static_cast<char*>(m);
        auto* const b = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(m) + kBlock - 1) & ~(kBlock - 1));
        if (b > base) ::munmap(base, std::size_t(b - base));
        if (b + kBlock < base + 2 * kBlock) ::munmap(b + kBlock, std::size_t(base + 2 * kBlock - (b + kBlock)));
#ifdef MADV_HUGEPAGE
        ::madvise(b, kBlock, MADV_HUGEPAGE);  // all of the block can be backed by huge pages
#endif
        new (b) Head;
        ++blocks;
        // The rest of the old block is left unused: at most one piece of the largest class.
        char* const old = block;
        block = b;
        next = b + kHeadBytes;
        end = b + kBlock;
        if (old && headOf(old)->live == 0) release(headOf(old));
    }

    void* take(std::size_t cls) {
        std::lock_guard<std::mutex> g(mutex);
        if (Head* h = with[cls]) {
            Free* f = h->free[cls];
            h->free[cls] = f->next;
            // Freed pieces have long left the data cache; the next take of the class finds the
            // link it reads (and the piece it hands out) on its way.
            if (f->next) __builtin_prefetch(f->next, 1);
            else delist(h, cls);
            ++h->live;
            return f;
        }
        const std::size_t bytes = cls * kGrain;
        if (std::size_t(end - next) < bytes) newBlock();
        void* p = next;
        next += bytes;
        ++headOf(p)->live;
        return p;
    }

    void give(void* p, std::size_t cls) noexcept {
        std::lock_guard<std::mutex> g(mutex);
        giveLocked(p, cls);
    }
    void giveLocked(void* p, std::size_t cls) noexcept {
        Head* h = headOf(p);
        auto* f = static_cast<Free*>(p);
        f->next = h->free[cls];
        if (!f->next) enlist(h, cls);
        h->free[cls] = f;
        if (--h->live == 0) release(h);
    }

    // Every piece of an empty block is free: the block leaves the lists, its memory goes back.
    void release(Head* h) noexcept {
        for (std::size_t cls = 1; cls <= kClasses; ++cls)
            if (h->free[cls]) delist(h, cls);
        auto* const b = reinterpret_cast<char*>(h);
        if (b == block) {
            // Carving starts again from its beginning; its memory is read again as zeros.
            ::madvise(b, kBlock, MADV_DONTNEED);
            new (b) Head;
            next = b + kHeadBytes;
            return;
        }
        ::munmap(b, kBlock);
        --blocks;
    }
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: pages may be freed during exit
    return *p;
}

std::size_t classOf(std::size_t bytes) { return (bytes + kGrain - 1) / kGrain; }

// The pieces a thread gives up go to their lists in batches: a page's memory is rarely in the
// data cache when the page goes, and the link written into each piece under the mutex was a cache
// miss the mutex's release waited for; a batch asks for all its pieces at once and takes the
// mutex once. A piece waiting here still counts as in use for its block.
constexpr int kBatch = 64;

struct Given {
    void* p;
    std::size_t cls;
};
struct GiveBuffer {
    Given items[kBatch];
    int n;
    bool gone;  // the thread is ending: pieces go to the pool one by one
};
thread_local GiveBuffer tGiven;  // zero-initialised and trivially destructible: there to the thread's end

void flushGiven(GiveBuffer& b) noexcept {
    if (!b.n) return;
    for (int i = 0; i < b.n; ++i) __builtin_prefetch(b.items[i].p, 1);
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.mutex);
    for (int i = 0; i < b.n; ++i) p.giveLocked(b.items[i].p, b.items[i].cls);
    b.n = 0;
}

struct ThreadEnd {
    bool armed = false;
    ~ThreadEnd() {
        flushGiven(tGiven);
        tGiven.gone = true;
    }
};
thread_local ThreadEnd tEnd;

// A piece given up a moment ago is still in the data cache (a page's block just copied into its
// larger one, a page just dropped): it is taken again before any from the lists.
void* takeGiven(std::size_t cls) noexcept {
    GiveBuffer& b = tGiven;
    for (int i = b.n - 1, stop = std::max(0, b.n - 16); i >= stop; --i) {
        if (b.items[i].cls != cls) continue;
        void* p = b.items[i].p;
        b.items[i] = b.items[--b.n];
        return p;
    }
    return nullptr;
}

void give(void* p, std::size_t cls) noexcept {
    GiveBuffer& b = tGiven;
    if (b.gone) return pool().give(p, cls);
    if (b.n == 0) tEnd.armed = true;  // the thread's end gives back what waits here
    b.items[b.n++] = {p, cls};
    if (b.n == kBatch) flushGiven(b);
}

// The sanitizers see each piece on its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

}  // namespace

void* pageMemory(std::size_t bytes) {
    if (!kPooled || bytes == 0) return ::operator new(bytes);
    if (bytes <= kLargest) {
        const std::size_t cls = classOf(bytes);
        if (void* p = takeGiven(cls)) return p;
        return pool().take(cls);
    }
    return ::operator new(bytes);
}

void freePageMemory(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!kPooled || bytes == 0) return ::operator delete(p);
    if (bytes <= kLargest) return give(p, classOf(bytes));
    ::operator delete(p);
}

void returnPageMemory() noexcept {
    if (kPooled) flushGiven(tGiven);
}

}  // namespace xb::cdx

namespace xb {

std::size_t decodedPageMemoryHeld() {
    cdx::returnPageMemory();
    cdx::Pool& p = cdx::pool();
    std::lock_guard<std::mutex> g(p.mutex);
    return p.blocks * cdx::kBlock;
}

}  // namespace xb
