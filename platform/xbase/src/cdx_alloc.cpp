#include "cdx_alloc.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace xb::cdx {
namespace {

constexpr std::size_t kGrain = 64;
constexpr std::size_t kLargest = std::size_t(64) << 10;  // larger pieces come from operator new
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kHuge = std::size_t(2) << 20;
constexpr std::size_t kBlock = 8 * kHuge;

struct Free {
    Free* next;
};

struct Pool {
    std::mutex mutex;
    Free* free[kClasses + 1] = {};
    char* next = nullptr;
    char* end = nullptr;

    void* take(std::size_t cls) {
        std::lock_guard<std::mutex> g(mutex);
        if (Free* f = free[cls]) {
            free[cls] = f->next;
            return f;
        }
        const std::size_t bytes = cls * kGrain;
        if (std::size_t(end - next) < bytes) {
            // The rest of the old block is left unused: at most one piece of the largest class.
            void* m = ::mmap(nullptr, kBlock + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (m == MAP_FAILED) throw std::bad_alloc();
            // Aligned to a huge page, so that all of the block can be backed by them.
            auto* b = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(m) + kHuge - 1) & ~(kHuge - 1));
#ifdef MADV_HUGEPAGE
            ::madvise(b, kBlock, MADV_HUGEPAGE);
#endif
            next = b;
            end = b + kBlock;
        }
        void* p = next;
        next += bytes;
        return p;
    }

    void give(void* p, std::size_t cls) noexcept {
        std::lock_guard<std::mutex> g(mutex);
        auto* f = static_cast<Free*>(p);
        f->next = free[cls];
        free[cls] = f;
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
