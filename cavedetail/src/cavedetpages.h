#pragma once
// The fields of detail pages 2 and 3, from the tables those pages are built from.
#include <vector>

#include "cavedetail/cavebindings.h"

namespace kv::cavedetail {

std::vector<Binding> page2Bindings();
std::vector<Binding> page3Bindings();

}  // namespace kv::cavedetail
