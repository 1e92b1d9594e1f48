#pragma once
// What the shell's file operation service did for the program: copy, move and delete to the recycle
// bin of one named file, with the shell's own questions and error messages (through the box service).
// Paths are native. Names are taken literally: a '*' or '?' in a name is part of the name.
#include <QString>
#include <QStringList>

namespace winlib {

struct CopyMoveRequest {
    QString source;  // a file (a move also takes a folder)
    QString target;  // an existing folder to copy into, or the new name
    bool move = false;
    bool confirmReplace = false;  // ask before an existing target is replaced
    bool quiet = false;  // no error box: a failure only returns false
    bool keepExisting = false;  // a target that exists, or appears meanwhile, is never replaced: the copy fails
};
// Copies or moves; an existing target file is replaced atomically, so a failure never leaves a
// half-written target, and the source is never touched when source and target are the same file.
// Missing target folders are created. On failure shows the shell's error box (none when quiet) and
// returns false.
bool copyOrMove(const CopyMoveRequest& request);
// Copies as on a file system that takes no unnamed files (a FAT stick, some network shares), so
// that way is tested too; returns the previous setting.
bool setNamedCopiesOnly(bool on);

// Sends the file or folder to the trash, after the shell's question when confirm is set; false (and
// nothing deleted) when it is missing, the user declines or there is no trash for it.
bool deleteToTrash(const QString& path, bool confirm);

// Windows wildcard match without regard to case: '*' any run, '?' one character, "*.*" everything;
// a pattern ending in "." only names without an extension ("*." every such name), and "name.*"
// also "name".
bool wildcardMatch(const QString& pattern, const QString& name);
bool hasWildcards(const QString& name);
// Names (not paths) of the files in the folder that match, sorted; folders only when filesOnly is off.
QStringList matchingEntries(const QString& folder, const QString& pattern, bool filesOnly = true);

}  // namespace winlib
