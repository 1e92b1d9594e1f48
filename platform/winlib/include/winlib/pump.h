#pragma once
// Letting the pending window messages through: the one place that does it, so long runs stay
// answerable (Abort, Close) and tests can count how often a run gave way.
#include <cstdint>

namespace winlib {

// Dispatches the pending events and returns (nothing without an application object).
void pumpEvents();
// How many times pumpEvents ran in this process.
std::uint64_t pumpCount();

}  // namespace winlib
