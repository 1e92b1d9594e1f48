#pragma once
// Path, file, folder and drive functions.
//
// Paths come in two forms. Folders and files of this installation are native ('/' on Linux): the
// folder values of the application object end in '/', and code joins names to them directly.
// Paths kept in tables and settings keep the stored form of the Windows program (backslashes,
// "..\" for the program folder), so tables move between installations; kv::nativePath turns a
// stored path into a native one (resolving names without regard to case where the path does not
// exist as written) and kv::storedPath turns it back. Every function below that touches the file
// system accepts either form. The name functions treat '\', '/' and ':' as the end of a folder part.
//
// A stored path that names no place here resolves to nothing (an empty native path, which every
// function below treats as a file that is not found): a drive letter or a network name ("C:\…",
// "\\server\…"), and a path in the program folder's form ("..\") with a further ".." part, which
// would lead out of the program folder, for reads as for writes.
#include <QIcon>
#include <QString>

namespace kv {

// The program folder, ending in '/': $KORVELLA_HOME when set, else the executable's folder.
QString programFolder();
// A file that ships with the program: in the program folder, else beside the executable.
QString shippedFile(const QString& name);

// A leading "..\" stands for the program folder.
QString nativePath(const QString& path);
QString storedPath(const QString& path);

// The Windows wildcard match, with one guard: a table, memo or index file (.DBF, .FPT, .CDX) matches
// only a pattern whose own extension names its extension literally ("*SAV.DBF", not "*.*").
bool patternMatches(const QString& pattern, const QString& name);
// Sends every file in the folder of the pattern whose name matches it to the trash (patterns are
// made by the program, never taken from table data). False when none matched or one failed.
bool deleteMatchingToTrash(const QString& pattern, bool confirm);

}  // namespace kv

// Without blanks around it, ending in a separator ('\' for a stored path or a drive, '/' otherwise);
// an empty or blank path gives "".
QString KELADDSLASH(const QString& path);
QString KELEXTRACTFILENAME(const QString& path);  // after the last separator
QString KELFILENAMEOFPATH(const QString& path);  // KELBASENAMEOFPATH + KELEXTRACTFILEEXT
QString KELEXTRACTFILEPATH(const QString& path);  // up to and including the last separator
QString KELFOLDEROFPATH(const QString& path);
QString KELBASENAMEOFPATH(const QString& path);  // the file name without its last "." and what follows
QString KELEXTRACTFILEEXT(const QString& path);  // ".EXT", "." or ""
// The trimmed name with the extension of its file name replaced, or "." + extension appended.
QString KELREPLACEEXT(const QString& fileName, const QString& extension);
// Stored form of a link folder: upper-cased, the base folder at its start replaced by "..\".
QString KELABS2RELPATH(const QString& baseFolder, const QString& path);
// A leading "..\" replaced by the base folder (the rest in the base's separators); else unchanged.
// Nothing ("") when the rest holds a ".." part: it would lead out of the base folder.
QString KELREL2ABSPATH(const QString& baseFolder, const QString& path);
bool KELISPATHRELTOCURDIR(const QString& path);
bool KELISDIR(const QString& folder);
bool KELFILEEXISTS(const QString& fileName);
bool KELISLOCKPOSSIBLE(const QString& fileName);
bool KELISVALIDFOXPRODBF(const QString& fileName);  // shows why in an error box when false
bool KELHASMEMOFILE(const QString& fileName);
bool KELISDRIVEREMOVABLE(const QString& root);
QString KELGETTIMESTAMP(const QString& fileName);  // "YYYYMMDD_hh:mm:ss", or "" unless exactly one file matches
QString KELGETSHORTPATHNAME(const QString& path);  // the native path, or "ERROR" when it does not exist
bool KELFILEOPERATION(const QString& source, const QString& target, bool confirm, bool silent, bool filesOnly,
                      bool move);
// The silent forms show nothing at all, not even an error: false says it failed.
bool KELFILECOPYSILENT(const QString& source, const QString& target);
bool KELFILEMOVESILENT(const QString& source, const QString& target);
bool KELFILECOPYSILENTWITHCONFIRM(const QString& source, const QString& target);
// The one named file (taken literally) to the trash.
bool KELFWINDELETE(const QString& fileName, bool confirm);
// A missing table is no failure; a table or memo file that is there but cannot be read or copied
// is, with the file and its cause in why.
bool KELCREATEBACKUP(const QString& tableFile, const QString& targetFolder, const QString& prefix,
                     QString* why = nullptr);
// A null icon when the system has none.
QIcon KELGETASSOCIATEDICON(const QString& nameOrPattern, bool large);
