#pragma once
// Files put in place of others without a half-written state: a copy is written under its target
// name only once it is complete and synced, and a rename puts it over the old file in one step.
#include <QString>

namespace kv {

// A copy of from at to, written beside it and renamed onto it once complete and synced. False
// (with the reason in *why when given) leaves no file at to that was not there before; an old
// file at to stays as it was.
bool copySynced(const QString& from, const QString& to, QString* why = nullptr);
// rename(2) of from onto to (the table layer's write point first, so that tests can stop there).
bool renameOver(const QString& from, const QString& to);

}  // namespace kv
