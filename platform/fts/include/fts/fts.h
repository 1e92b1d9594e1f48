#pragma once
// The full-text index engine: numbered text entries in one index file, searched by words.
//
// Entries are numbered from 1 in the order of addition; each holds one text (upper-cased with the
// program's Windows-1252 table when it is stored) and a deleted mark. A search offers every entry
// that is not marked deleted and whose text contains each of the search words (as substrings).
//
// Results follow one rule per call (see each declaration); every failure is one of the negative
// codes below. Handles are 0 or more and never reused within a process.
//
// The file: a posting index of every run of one, two and three bytes of the texts (the runs of
// three with their places, so that a longer word is found by lining them up without reading a
// text), written in one parallel pass and read through mmap, followed by an append-only log of the
// changes made since (each record with its length and a checksum). Changes from several handles
// and processes are serialised by a lock on the file; a search sees every change committed before
// it started. The log is folded into a new index file (written beside it
// and renamed over it) when it has grown large.
#include <cstdint>

namespace fts {

enum Error : int32_t {
    kErrHandle = -1,  // no such open handle
    kErrArgument = -2,  // null text, unknown open mode, empty file name
    kErrNoFile = -3,  // the index file does not exist
    kErrBadFile = -4,  // not an index file of ours, or its checks fail
    kErrIo = -5,  // the system refused a read, write or rename
    kErrLocked = -6,  // another writer kept the file locked too long
    kErrReadOnly = -7,  // handle or file opened for reading only
    kErrNoEntry = -8,  // entry number outside 1..count
    kErrDeleted = -9,  // delete of an entry already marked deleted
    kErrNotDeleted = -10,  // undelete of an entry not marked deleted
    kErrEmpty = -11,  // search on an index without entries
    kErrNoWords = -12,  // search text without words
    kErrTooLarge = -13,  // text or index beyond the format's limits
};

// Open modes of FtsOpen.
enum OpenMode : int32_t { kOpenReadWrite = 0, kOpenReadOnly = 1 };

}  // namespace fts

extern "C" {

// Creates a new, empty index file (replacing any file of that name) and opens it: the handle.
// The additions and changes that follow are kept in memory and written in one pass at FtsClose.
// bufferSize, hashKeySize and filter are recorded in the file only; texts are always upper-cased.
int32_t FtsCreate(const char* fileName, int32_t bufferSize, int32_t hashKeySize, int32_t caseSensitive, int32_t filter);
// Opens an existing index file: the handle. bufferSize is a hint and not used.
int32_t FtsOpen(const char* fileName, int32_t bufferSize, int32_t openMode);
// 1 on success. A handle from FtsCreate writes its index here.
int32_t FtsClose(int32_t handle);
// The new entry's number (1 or more).
int32_t FtsAdd(int32_t handle, const char* text);
// 1 on success; the deleted mark stays as it is.
int32_t FtsReplace(int32_t handle, const char* text, int32_t entry);
// 1 on success; kErrDeleted when the entry is already marked.
int32_t FtsDelete(int32_t handle, int32_t entry);
// 1 on success; kErrNotDeleted when the entry is not marked.
int32_t FtsUnDelete(int32_t handle, int32_t entry);
// 1 when the entry is marked deleted, 0 when it is not.
int32_t FtsIsDelete(int32_t handle, int32_t entry);
// Starts a search for the words of text (separated by blanks): 1 on success, kErrEmpty on an index
// without entries, kErrNoWords for a null text or one of blanks only.
int32_t FtsSet(int32_t handle, const char* text);
// The next entry number of the search started by FtsSet, ascending; 0 when there is none left.
int32_t FtsNextRec(int32_t handle);
// The number of entries, deleted ones included.
int32_t FtsNumRecs(int32_t handle);
// 1 when every checksum and posting list of the file is sound.
int32_t FtsVerify(int32_t handle);
// Version of the engine and its file format: 200 for 2.00. A file of another version is refused
// (kErrBadFile) until FtsCreate replaces it.
int32_t FtsVersion(void);

// Beyond the classic calls.
// Records in the file that the index is out of step with its table: 1 on success.
int32_t FtsMarkStale(int32_t handle);
// 1 when the file carries the stale mark (only a new FtsCreate clears it), 0 when not.
int32_t FtsIsStale(int32_t handle);
// The identity of the index, new with every FtsCreate and kept when the log is folded: 1 on success.
int32_t FtsFileId(int32_t handle, uint64_t* id);
// A handle from FtsCreate: its index written now, whole, beside the file under a temporary name,
// so that FtsClose only puts it in place (the old file stays as it is until then); changes after
// it are refused with kErrReadOnly. 1 on success; kErrArgument for any other handle.
int32_t FtsWriteBuild(int32_t handle);
// Ends a handle from FtsCreate without putting its index in place: the old file stays as it is.
// 1 on success; kErrHandle for any other handle.
int32_t FtsAbandonBuild(int32_t handle);
// Threads that FtsClose of a new index uses; 0 (the default): as many as the machine has, and one
// for a small index. Returns the previous value.
int32_t FtsSetBuildThreads(int32_t threads);
// How long a change waits for another writer's lock, in milliseconds; returns the previous value.
int32_t FtsSetLockTimeout(int32_t milliseconds);
// hold 1: the handle's changes are written to the file but not synced, for a caller that syncs the
// file itself where its own recovery needs it; hold 0 (and FtsClose) syncs what is owed: 1, or
// kErrIo when that sync fails.
int32_t FtsHoldSyncs(int32_t handle, int32_t hold);
}
