// Stand-in until the print and mail windows are built: the cave table's own box answers.
#include "openers.h"

namespace kv::output {

void registerPrintOpeners() {}

}  // namespace kv::output
