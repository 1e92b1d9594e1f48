#pragma once
// The cave table's re-index with its full-text step, for the re-index functions only.
#include <functional>

namespace kv::tabledefs {

// Runs the tags (the pack and the index tags of CAVEMAIN, true when all succeeded) and then the
// full-text rebuild of CAVEMAIN.IA. The old index stays in place until the new one is complete; it
// is marked stale before a pack that renumbers the records, so a run that breaks off anywhere
// leaves an index that answers as before or reports itself stale.
bool reindexCaveMainWithFullText(const std::function<bool()>& tags);

}  // namespace kv::tabledefs
