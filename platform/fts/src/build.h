#pragma once
#include <atomic>
#include <cstdint>

#include "format.h"
#include "state.h"

namespace fts::detail {

// Threads of a build: 0 for as many as the machine has (one for a small index).
extern std::atomic<int> gBuildThreads;

// Writes the entries of s as a complete index file (no change log) into fd and syncs it: 0 or a
// negative error code.
int writeIndex(int fd, const State& s, uint64_t generation, uint32_t flags, const CreateParams& params);

}  // namespace fts::detail
