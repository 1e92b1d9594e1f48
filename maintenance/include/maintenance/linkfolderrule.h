#pragma once
// The replacement of part of a stored link folder, without tables or windows.
#include <QString>

namespace kv::paths {

// A typed folder text in the stored form: blanks at both ends removed, '/' written as '\'.
QString typedFolder(const QString& typed);
// Whether a typed (or stored) folder text ends in a folder separator, '\' or '/'.
bool endsInSeparator(const QString& text);
// The folder after the replacement: the stored folder trimmed and upper-cased as the tables
// upper-case, with the first occurrence of oldText (found without regard to case, anywhere in it,
// not only at folder boundaries) replaced by newText as given; later occurrences stay.
QString replacedFolder(const QString& folder, const QString& oldText, const QString& newText);
// Whether replacedFolder found oldText in the folder.
bool holdsFolderText(const QString& folder, const QString& oldText);

}  // namespace kv::paths
