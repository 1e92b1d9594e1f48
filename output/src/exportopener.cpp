// The export window opens through the cave table's output-window factory.
#include "cavetable/cavecommands.h"
#include "openers.h"
#include "output/exportwindow.h"

namespace kv::output {

void registerExportOpener() {
    kv::cave::OutputWindows::setOpener(QStringLiteral("TEXTEXPORTWIN"),
                                       [](const kv::cave::OutputRequest& request) { openExportWindow(request.owner); });
}

}  // namespace kv::output
