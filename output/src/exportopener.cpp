// Stand-in until the export window is built: the cave table's own box answers.
#include "openers.h"

namespace kv::output {

void registerExportOpener() {}

}  // namespace kv::output
