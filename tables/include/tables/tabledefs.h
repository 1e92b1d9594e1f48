#pragma once
// What the creation and the re-index functions share: the error of the last call and the path
// conversion. Not for other callers.
#include <QString>

#include <string>

namespace kv::tabledefs {

void setError(std::string message);
void clearError();
// A native path as the table layer takes it (bytes of the file system's encoding).
std::string fsPath(const QString& path);
// Erases the index file (same folder and stem, extension .CDX, any letter case) beside a table file.
// False, with the reason kept, when one is still there afterwards.
bool eraseIndexBeside(const std::string& tablePath);

}  // namespace kv::tabledefs
