#include "winlib/memstats.h"

#include <malloc.h>

namespace winlib {

std::uint64_t heapBytesInUse() { return mallinfo2().uordblks; }

std::uint64_t heapFreeBlocks() { return mallinfo2().ordblks; }

}  // namespace winlib
