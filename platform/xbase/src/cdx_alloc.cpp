#include "cdx_alloc.h"

#include <sys/mman.h>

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

// A free piece, on the doubly linked list of its class: a block whose pages are all gone takes
// its pieces off the lists one by one and goes back to the system.
struct Free {
    Free* next;
    Free* prev;
    std::size_t cls;
};
static_assert(sizeof(Free) <= kGrain);

// The first grain of each block.
struct Head {
    std::size_t live = 0;  // pieces handed out
    char* end = nullptr;  // where carving stopped, once the block is no longer carved
};
static_assert(sizeof(Head) <= kGrain);

Head* headOf(void* p) { return reinterpret_cast<Head*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlock - 1)); }

struct Pool {
    std::mutex mutex;
    Free* free[kClasses + 1] = {};
    char* block = nullptr;  // the block being carved
    char* next = nullptr;
    char* end = nullptr;
    std::size_t blocks = 0;

    void push(Free* f, std::size_t cls) noexcept {
        f->cls = cls;
        f->prev = nullptr;
        f->next = free[cls];
        if (f->next) f->next->prev = f;
        free[cls] = f;
    }
    void unlink(Free* f) noexcept {
        if (f->prev) f->prev->next = f->next;
        else free[f->cls] = f->next;
        if (f->next) f->next->prev = f->prev;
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
        if (old) headOf(old)->end = next;
        block = b;
        next = b + kGrain;
        end = b + kBlock;
        if (old && headOf(old)->live == 0) release(headOf(old));
    }

    void* take(std::size_t cls) {
        std::lock_guard<std::mutex> g(mutex);
        if (Free* f = free[cls]) {
            unlink(f);
            ++headOf(f)->live;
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
        push(static_cast<Free*>(p), cls);
        Head* h = headOf(p);
        if (--h->live == 0) release(h);
    }

    // Every piece of an empty block is free: its pieces leave the lists, its memory goes back.
    void release(Head* h) noexcept {
        auto* const b = reinterpret_cast<char*>(h);
        char* const stop = b == block ? next : h->end;
        for (char* q = b + kGrain; q < stop;) {
            auto* f = reinterpret_cast<Free*>(q);
            unlink(f);
            q += f->cls * kGrain;
        }
        if (b == block) {
            // Carving starts again from its beginning; its memory is read again as zeros.
            ::madvise(b, kBlock, MADV_DONTNEED);
            new (b) Head;
            next = b + kGrain;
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

// The sanitizers see each piece on its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

}  // namespace

void* pageMemory(std::size_t bytes) {
    if (!kPooled || bytes == 0) return ::operator new(bytes);
    if (bytes <= kLargest) return pool().take(classOf(bytes));
    return ::operator new(bytes);
}

void freePageMemory(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!kPooled || bytes == 0) return ::operator delete(p);
    if (bytes <= kLargest) return pool().give(p, classOf(bytes));
    ::operator delete(p);
}

}  // namespace xb::cdx

namespace xb {

std::size_t decodedPageMemoryHeld() {
    cdx::Pool& p = cdx::pool();
    std::lock_guard<std::mutex> g(p.mutex);
    return p.blocks * cdx::kBlock;
}

}  // namespace xb
