#pragma once
// First run: the eight tables made when missing, the code tables filled from their templates and the
// demonstration cave imported; and the one-time move of an older version's tables into DBFFiles.
//
// Templates: the program folder's Temp/COUNTRIES.DBF or Temp/CORSYS.DBF when the user put one
// there; otherwise the shipped one of the running language under Templates/E/, F/ or S/ (countries
// and coordinate systems described in that language), looked for in the program folder first and
// in the shipped folder second.
// Templates and the shipped Demo folder are only read, never written or erased.
#include <QString>
#include <QStringList>

#include <functional>

class MYAPP;
class QWidget;

namespace kv::upkeep {

// True only when all eight DBF files of the program exist in the table folder (any letter case).
bool checkFilesPresence();
// Creates every missing table, fills a new country or coordinate-system table from its template and
// re-indexes each new table; false when one create failed (the user has been told).
bool createFiles(QWidget* owner);
// Why the tables were expected in the table folder although its cave table is missing: the
// settings say the one-time switches of an earlier start ran, or KVSave/ holds a backup generation
// (a start from here completed before). Empty when nothing says so: a first run. The presence box
// then says so, and its default answer is No (the tables may be on a drive not connected now).
QString tablesExpected(bool switchesRan, const QString& programFolder);
// The memo file of a missing table (left without its table) is renamed aside before the table is
// made, never overwritten: "<stem>_kept<n>.FPT"; createFiles says which in one box. Index files
// are made again from the tables. The new names, for the tests.
QStringList setAsideFilesOfMissingTables();
// False only when there is a template and the live table cannot be opened.
bool refillCountries();
bool refillCorsys();
// True when the demonstration files were all there and every append succeeded. The rows go only
// into a cave table without records (their keys would clash with the user's caves). A program
// folder without Demo/ gets a copy of the shipped one first; appended files of that copy are erased,
// the shipped ones never.
bool importDemoCave(QWidget* owner);

// A first run is made under a mark in the table folder, from beginFirstRun (before the tables are
// made) to endFirstRun (after the demonstration cave and the one-time switches): a run killed in
// between leaves the mark, and repairHalfMadeFirstRun at the next start erases the tables and the
// Demo copy that run made (nothing else), so the presence test fails and the first run is made
// again. The demonstration files of a copy are erased only at endFirstRun. beginFirstRun is false
// when the mark cannot be written; repairHalfMadeFirstRun true when it found a mark of ours.
bool beginFirstRun();
void endFirstRun();
bool repairHalfMadeFirstRun();

// The program folder, or its table folder (DBFFiles), when the program cannot write there: a file
// cannot be made in it, or a file the program keeps there cannot be opened for writing. Empty when
// both can be written (or do not exist yet).
QString writeProtectedFolder(const QString& programFolder);

// What the move of an older version's tables asks of the system; replaceable in tests.
struct MoveSeams {
    // None: MYAPP::CHECKFREESPACE, counted over the tables still in the program folder.
    std::function<bool()> freeSpace;
    // None: KELFILEMOVESILENT.
    std::function<bool(const QString& from, const QString& to)> move;
};
// MYAPP:CHECKMOVEDATAFILES. The cave table's files move together or not at all: when one of them
// cannot move, those that moved go back and the table layer's default folder becomes the folder
// that holds CAVEMAIN.DBF; the other tables then stay where they are too.
void checkMoveDataFiles(MYAPP& app, const MoveSeams& seams = {});

// The folder that holds what ships with the program (Demo/, Templates/), ending in '/'. Default:
// the executable's folder; tests name the build's program folder. An empty text restores it.
void setShippedFolder(const QString& folder);
QString shippedFolder();

}  // namespace kv::upkeep
