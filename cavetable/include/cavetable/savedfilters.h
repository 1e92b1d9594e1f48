#pragma once
// Favourite filters: a basic and an additional filter expression kept together under a name in
// Filter.INI in the program folder, one entry in section BasicFilters and one in ExtraFilters. The
// names of ExtraFilters alone are the favourites; BasicFilters is written first and deleted first.
// Names are INI entry names, so they compare without regard to case. No other section or entry of
// the file is read or written. Nothing here shows a box.
//
// The three lists of names, each sorted, refilled from the file:
//   cave table window's box  "..." on top   when it opens, at the filter window's Apply, at a delete
//   filter window's box      "..." on top   when it opens, at Save New, Update existing, a delete
//   the save dialog's list   nothing on top when it opens, at a delete
#include <QString>
#include <QStringList>

namespace winlib {
class IniFile;
}

namespace kv::favourites {

QString basicSection();  // "BasicFilters"
QString extraSection();  // "ExtraFilters"
// The entry on top of the two favourites boxes, standing for no favourite. The boxes recognise it
// by its first three characters.
QString noneEntry();  // "..."

// The favourites in file order of ExtraFilters, each once; a name only in BasicFilters is none.
QStringList names(const winlib::IniFile& file);
// The names sorted by text (without regard to case, then with it, so the order is always the same).
QStringList sortedNames(const winlib::IniFile& file);
// A favourites box: "..." and the sorted names.
QStringList boxEntries(const winlib::IniFile& file);
// What a refilled list shows for `wanted`: the entry equal to it trimmed without regard to case, as
// the list spells it; "..." when no entry is.
QString shownEntry(const QStringList& entries, const QString& wanted);

struct Filter {
    QString basic, extra;
};
// The two expressions of a favourite as the settings read gives them: a missing entry reads empty
// and is written back empty (so a hand-made favourite without a basic entry gets one).
Filter read(winlib::IniFile& file, const QString& name);

// A name typed for Save New, trimmed, can be a new favourite: not empty, not starting with "..."
// (the boxes would take it for no favourite), and an entry name the file can hold (no "=", no
// leading ";" or "[", no line break, every character in Windows-1252).
bool validNewName(const QString& typed);
// The expression, trimmed, is read back from the file exactly as it was: no line break, every
// character in Windows-1252, at most the 2047 characters that a read returns.
bool storable(const QString& expression);

enum class Outcome {
    Done,
    EmptyFilter,  // both expressions blank
    BadName,  // no entry name the file can hold
    Unstorable,  // an expression the file cannot give back unchanged
    NotWritten,  // the file could not be changed (read-only file or folder): it is as it was
};

// Writes the trimmed basic expression under the trimmed name in BasicFilters, then the trimmed
// additional one in ExtraFilters; an existing entry of that name, in any case, is replaced and keeps
// its spelling. An empty expression is stored as an empty value.
Outcome save(winlib::IniFile& file, const QString& name, const QString& basic, const QString& extra);
// Removes the trimmed name from BasicFilters, then from ExtraFilters.
Outcome remove(winlib::IniFile& file, const QString& name);

// The two trimmed expressions as the save dialog shows them: "Basic filter: ", CR LF, the basic
// one, CR LF, "Additional filter: ", CR LF, the additional one.
QString summary(const QString& basic, const QString& extra);

}  // namespace kv::favourites
