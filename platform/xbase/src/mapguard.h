#pragma once
// Read-only shared mappings of files that another program may shorten. Reading a mapped page that
// lies wholly past the file's end raises SIGBUS; while a mapping is guarded, such a read finds zero
// pages instead (mapped over the mapping from the faulting page to its end) and the mapping's cut
// count rises, so its reader can tell that what it read is not the file's and drop the mapping.
// Faults outside guarded mappings go on to the handler that was installed before.
#include <cstddef>
#include <cstdint>

namespace xb::detail {

// Guards [addr, addr + len) of a mapping just made; returns its slot, or -1 when every slot is in
// use (the caller must then not read the mapping). A writable mapping gets writable zero pages: the
// write that faulted goes on into them instead of faulting again (its writer looks at the count).
int guardMapping(const void* addr, std::size_t len, bool writable = false) noexcept;
// Before the mapping is unmapped.
void unguardMapping(int slot) noexcept;
void unguardMapping(const void* addr) noexcept;
// How many faults the guard turned into zero pages since the slot was guarded.
uint32_t mappingCuts(int slot) noexcept;

}  // namespace xb::detail
