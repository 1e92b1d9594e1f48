#include "winlib/memstats.h"

#include <malloc.h>

namespace winlib {

std::uint64_t heapBytesInUse() { return mallinfo2().uordblks; }

std::uint64_t heapFreeBlocks() { return mallinfo2().ordblks; }

void returnFreedMemory() { malloc_trim(0); }

}  // namespace winlib
