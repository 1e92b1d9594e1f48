#pragma once
// Memory of decoded index pages. A descent through a few dozen tags of long keys touches pages
// spread over hundreds of megabytes; on small memory pages nearly every step missed the address
// cache as well as the data cache. Pages therefore live in large blocks the kernel may back with
// huge pages, in size classes of 64 bytes (each piece starts a cache line). Freed pieces are kept
// for the next page of their class; a block none of whose pieces is in use goes back to the system
// (closed handles and dropped caches would otherwise keep hundreds of megabytes).
#include <cstddef>

namespace xb::cdx {

void* pageMemory(std::size_t bytes);
void freePageMemory(void* p, std::size_t bytes) noexcept;
// The pieces this thread gave up and that still wait for their lists, back to the pool now.
void returnPageMemory() noexcept;

template <class T>
struct PageAlloc {
    using value_type = T;
    PageAlloc() = default;
    template <class U>
    PageAlloc(const PageAlloc<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(pageMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freePageMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PageAlloc<U>&) const noexcept {
        return true;
    }
};

}  // namespace xb::cdx
