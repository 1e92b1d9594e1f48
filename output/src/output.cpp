/*
 * One call registers the openers of both output window families.
 */
#include "output/output.h"

#include "openers.h"

namespace kv::output {

void registerOpeners() {
    registerExportOpener();
    registerPrintOpeners();
}

}  // namespace kv::output
