#pragma once
// The integrity test and repair of the tables, the re-index run and the backup generations.
//
// Each run shows the wait window and lets the pending events through while it works; the owner
// window is disabled meanwhile, so no command of it starts in the middle of a run.
#include <QString>

class LOGWINDOW;
class QWidget;

namespace kv::upkeep {

enum class TestResult {
    NotTested,  // missing, locked, not a valid table, or its safety copy failed: nothing changed
    Sound,  // tested, no damage (a missing end mark alone is put right and is no damage)
    Repaired,  // damage found and repaired; the safety copy in the temporary folder has the old table
};

// HOOFDSHELLWIN:TESTCORRUPTION with its full result. The table is held exclusively from the lock
// test through the repair.
TestResult testTable(QWidget* owner, const QString& dbfPath);
// HOOFDSHELLWIN:TESTCORRUPTION: true when damage was found (and repaired).
bool testCorruption(QWidget* owner, const QString& dbfPath);
// HOOFDSHELLWIN:TESTALLFILESCORRUPTION: true when any of the eight tables was damaged. *allSound
// (when given) tells whether every one of them was tested and found sound, the only case in which
// a caller may say that no corruption was found.
bool testAllFilesCorruption(QWidget* owner, bool* allSound = nullptr);

// HOOFDSHELLWIN:CALLREINDEX and ONCALLREINDEX.
void callReindex(QWidget* owner);
void onCallReindex(QWidget* owner);

// HOOFDSHELLWIN:CREATEKVFILEBACKUP and CREATEBACKUPONEXIT.
bool createKvFileBackup(QWidget* owner);
void createBackupOnExit(QWidget* owner);

// The next number after a stored one: "" and anything but one or two digits give 1, and so does
// a number of `wrapAt` or more (or 0). Two digits with a leading zero.
QString nextSequenceNumber(const QString& stored, int wrapAt);

// The log window of the last test that found more unreadable memos than it shows boxes for (none
// before); it stays open after the run until the user closes it.
LOGWINDOW* lastMemoLog();

}  // namespace kv::upkeep
