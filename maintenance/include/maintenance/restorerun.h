#pragma once
// The restore of a backup generation, without the window: the checks of every copy, the lock test,
// the staged copies, the safety generation, the switch, the structure upgrade and the re-index.
// Nothing live changes before the switch, and the switch is all or nothing.
#include <QString>

#include <functional>

namespace kv {

// What the restore asks of the main window and of its wait window.
struct RestoreServices {
    std::function<bool()> backup;  // a backup generation of the live tables (the safety generation)
    std::function<void()> upgrade;  // the silent structure upgrade
    std::function<void(const QString&)> message;  // the wait window's message; may be empty
};

// A generation's cave-table copy: two digits and "cavemain.dbf", in any case.
bool isGenerationName(const QString& fileName);
// ... and a regular file of that name in the folder (not a link, never opened to find out).
bool isGenerationFile(const QString& folder, const QString& fileName);

enum class RestoreResult {
    Stopped,  // a check failed or the switch could not be made: the live tables are as they were
    Failed,  // the generation is in place, but the upgrade check or a re-index failed
    Restored,
};

// Restores the generation whose cave-table copy in backupFolder is fileName into tableFolder (both
// ending in '/'). Every failure has shown its box (the validity test's, 4184, 1246, 1250) before it
// returns; a successful run shows none.
RestoreResult restoreGeneration(const QString& backupFolder, const QString& tableFolder, const QString& fileName,
                                const RestoreServices& services);

// For tests: called before each staged copy with the live file's name; false makes that copy fail.
using RestoreFault = std::function<bool(const QString& file)>;
void setRestoreFault(RestoreFault fault);

}  // namespace kv
