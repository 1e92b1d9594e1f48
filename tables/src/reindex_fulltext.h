#pragma once
// The cave table's re-index with its full-text step, for the re-index functions only.
#include <functional>

namespace xb {
class Table;
}

namespace kv::tabledefs {

using AfterPack = std::function<void(xb::Table&)>;

// Runs the tags (the pack and the index tags of CAVEMAIN, true when all succeeded; the pack
// followed by the given step) and then puts the full-text rebuild of CAVEMAIN.IA in place: built
// beside the tags from the packed table, or after them by a replacement rebuild when one is set.
// The old index stays in place until the new one is complete; it is marked stale before a pack
// that renumbers the records, so a run that breaks off anywhere leaves an index that answers as
// before or reports itself stale.
bool reindexCaveMainWithFullText(const std::function<bool(const AfterPack&)>& tags);

}  // namespace kv::tabledefs
