#include "winlib/memstats.h"

#include <malloc.h>

namespace winlib {

std::uint64_t heapBytesInUse() { return mallinfo2().uordblks; }

std::uint64_t heapFreeBlocks() { return mallinfo2().ordblks; }

void returnFreedMemory() { malloc_trim(0); }

void giveBackFreedMemoryAsItGoes() {
    // Fixed thresholds: glibc then no longer raises them after large frees, and the free top of a
    // worker thread's arena above 1 MB goes back when it is freed (malloc_trim does not trim those).
    // Blocks below 32 MB stay in the arenas, as the raised threshold would have kept them.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

}  // namespace winlib
