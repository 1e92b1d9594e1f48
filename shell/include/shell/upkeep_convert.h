#pragma once
// The one-time conversions and the structure upgrade of older tables.
//
// The conversions rewrite fields of existing records in place; the upgrade rebuilds a table of an
// older structure into the current one and re-indexes it. Both let the pending events through
// after every record, with the owner window disabled meanwhile.
#include <QString>

#include <functional>

class QWidget;

namespace kv::upkeep {

// HOOFDSHELLWIN:CONVERTLINKS: asks first (false on No, nothing opened); then the folders of the
// image, document and survey-data links become relative to the program folder, web links kept.
// The tables are opened exclusively. The result is that of the survey-data link table.
bool convertLinks(QWidget* owner);
// HOOFDSHELLWIN:CORRECTUPPERCASES: the code fields of the cave table and the codes of three code
// tables in upper case. False when a table could not be opened or the user pressed Abort on the
// cave table's progress window (the code tables are converted all the same).
bool correctUppercases(QWidget* owner);
// HOOFDSHELLWIN:CONVERTLANGUAGEINPARMFILES: the code-table descriptions by the language letter.
bool convertLanguageInParmFiles(QWidget* owner);

// HOOFDSHELLWIN:CONVERTDBF; silent: no message box at all (the wait window still shows). True when
// every table that needed the upgrade was upgraded (also when none needed it). A table is only
// ever replaced whole: the new files are written beside the live ones, synced and renamed over
// them, and any failure before that leaves the live table as it was.
bool convertDbf(QWidget* owner, bool silent);

// Whether one of the five upgraded tables is in an older structure now (one that cannot be opened
// counts as not). Start-up asks it so that no re-index runs on an old structure before the upgrade:
// the tags name fields that only the current structure has.
bool structureUpgradeNeeded();

// For tests: called before each step that puts the new files of an upgraded table in place
// ("copy table", "copy memo", "rename memo", "rename table"); false makes that step fail. None by
// default.
using UpgradeFault = std::function<bool(const QString& step)>;
void setUpgradeFault(UpgradeFault fault);

}  // namespace kv::upkeep
