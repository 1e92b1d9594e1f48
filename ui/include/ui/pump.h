#pragma once
// Letting the pending window messages through, for the window library: the one pump of the
// program (winlib::pumpEvents), counted so tests can see how often a run gave way.
#include <cstdint>

#include "winlib/pump.h"

namespace ui {

inline void pump() { winlib::pumpEvents(); }
inline std::uint64_t pumpCount() { return winlib::pumpCount(); }

}  // namespace ui
