#pragma once
// One registration per output window family, each in the file of its windows.

namespace kv::output {

void registerExportOpener();
void registerPrintOpeners();

}  // namespace kv::output
