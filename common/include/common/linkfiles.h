#pragma once
// What the link pages and the cave delete do with the files and addresses of links: the file a
// link names, the one rule for what may go to the trash, the viewers a link opens in, the web
// address a link may hand over, and the desktop's opener with its messages.
#include <QIcon>
#include <QString>

namespace kv {

// The link's file as a native absolute path: the trimmed folder followed by the trimmed name, a
// leading "..\" for the program folder, names resolved without regard to case; a name still
// relative is taken from the table folder. Empty for an empty name or a path that names no place
// here.
QString linkFile(const QString& programFolder, const QString& path, const QString& name);
// The link is valid: its file exists (a folder, a dangling link or a link loop is none).
bool linkFileExists(const QString& programFolder, const QString& path, const QString& name);

// The file a delete may send to the trash, as a native path: as linkFile, but empty for a path
// still relative after "..\" is resolved (it would be taken from wherever the process stands), a
// folder or a link to one.
QString trashableLinkFile(const QString& programFolder, const QString& path, const QString& name);

// A viewer as configured, as the program to start: an absolute path, or a bare name found in the
// table folder first and then on PATH; it must be an executable file. Empty when there is none.
QString findViewer(const QString& configured);

// The address of a web link as handed to the opener, fully encoded: "www." gets "http://"; only
// http, https and ftp with a host, and mailto, pass. Empty for anything else (file:, javascript:,
// smb:, no scheme).
QString webLinkUrl(const QString& stored);

// A file the desktop would run rather than show: an executable file or a ".desktop" launcher.
bool startsProgram(const QString& nativeFile);
// The question asked before such a file is opened (fixed English).
QString startsProgramQuestion(const QString& nativeFile);

// Hands the target to the desktop's opener; when it ends with "nothing to open it with" the error
// box of text 4062, on any other failure (or when it did not start) the one of text 4052. Returns
// at once.
void openOutside(const QString& target);

// KELGETASSOCIATEDICON for "*" + the extension (large), asked once per extension in any case.
QIcon linkTypeIcon(const QString& extension);

}  // namespace kv
