#pragma once
// Figures of the process's dynamic memory, for the main window's status bar.
#include <cstdint>

namespace winlib {

// Bytes of dynamic memory in use (allocated and not yet freed).
std::uint64_t heapBytesInUse();
// Free blocks the allocator holds and has not given back to the system.
std::uint64_t heapFreeBlocks();
// Gives the free memory of every allocator arena back to the system (after a run whose worker
// threads freed much more than the program keeps).
void returnFreedMemory();
// Once at start-up: the arenas of worker threads give their free memory back when it is freed.
void giveBackFreedMemoryAsItGoes();

}  // namespace winlib
