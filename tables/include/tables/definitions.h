#pragma once
// The one definition of every table: its fields (the creation functions) and its index tags (the
// re-index functions). Servers open these tables by file name and bind their fields by name, and the
// orders they select are the tags built here.
//
// None of these functions shows a message: they answer with a logical result and leave the reason
// of a failure in kv::lastDefinitionError() for the caller's log or box. Each switches the table
// layer's automatic opening of the structural index off for its run and restores it on every path.
#include <QString>

#include <functional>
#include <string>

// ---- creation: an empty table of the current structure at the path (folder, name and extension);
// an existing table of that name (not open anywhere) is replaced, and an index file of the same
// name beside it goes. The cave table gets its empty memo file. True when the table was created.
bool CREATECAVEMAIN(const QString& path);
bool CREATECAVEIMAG(const QString& path);
bool CREATECAVETOPO(const QString& path);
bool CREATECAVEDOCS(const QString& path);
bool CREATECOUNTRIES(const QString& path);
bool CREATEPERSPECT(const QString& path);
bool CREATETYPEENTR(const QString& path);
bool CREATECORSYS(const QString& path);
// "CAPRINT.DBF" in the table folder (the table layer's default folder); then opened exclusively once
// to erase a CAPRINT.CDX left from an earlier table. True when created and opened.
bool CREATECAPRINT();

// ---- re-index: the table of that name in the table folder is opened exclusively, packed, its index
// file erased and every tag built again in order. False when the table is missing, is open anywhere
// else (nothing is changed then), cannot be packed, when the old index file cannot be erased (no tag
// is built then) or when a tag fails (the tags before it stay). Pending events are let through once
// per tag, also after a failure.
// Also rebuilds the full-text index through a cave server of its own: false when the rebuild failed,
// true when the server cannot open the table (no index file is left then) or the rebuild broke off
// (the index is left marked stale). The new index replaces the old one only once it is complete.
bool REINDEXCAVEMAIN();
bool REINDEXCAVEIMAG();
bool REINDEXCAVETOPO();
bool REINDEXCAVEDOCS();
bool REINDEXCOUNTRIES();
bool REINDEXPERSPECT();
bool REINDEXTYPEENTR();
bool REINDEXCORSYS();

namespace kv {

// Why the last creation or re-index of this thread failed (the table layer's message); empty after
// one that succeeded.
const std::string& lastDefinitionError();

// A replacement for the full-text rebuild that REINDEXCAVEMAIN runs after its tags (for tests and
// benchmarks): it builds CAVEMAIN.IA anew from CAVEMAIN.DBF in the table folder and answers true
// when the new index is complete. None (the default): caveServerFullTextRebuild.
using FullTextRebuild = std::function<bool()>;
void setFullTextRebuild(FullTextRebuild rebuild);
// A cave server with its defaults runs its own rebuild; true without one when it cannot open the
// table, and CAVEMAIN.IA is removed then.
bool caveServerFullTextRebuild();

// The cave table's index file, when it is there and the table layer refuses to use it (damaged, or
// marked for a rebuild nobody has made): rebuilt by REINDEXCAVEMAIN, which opens the table
// exclusively (so never under another program that has it open). Empty when there was nothing to
// rebuild; otherwise one line for the user: what was wrong and whether the rebuild succeeded.
std::string rebuildRefusedCaveIndex();

// The input-history table, so that it is checked with the others: an empty "EDITSTR.DBF" in the
// table folder (true when created) ...
bool createEditStrTable();
// ... and the re-index that KELTOPAPP::EDITSTRSRVREINDEX runs between closing and reopening its
// server (kv::reindexTable with kv::editStrTags()), with its reason in lastDefinitionError(). False
// as the re-index functions above are, a missing table included.
bool reindexEditStrTable();

}  // namespace kv
