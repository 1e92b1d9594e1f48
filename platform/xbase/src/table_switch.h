#pragma once
// How pack and zap replace a table's files: the new files are written beside the old ones (beside
// the targets of symbolic links) under names nobody else uses, an intent file names every file by
// device, inode and size, then renames put the new files in. An open that finds the intent of an
// interrupted switch puts it right when it can lock the table whole, and otherwise reads the pair
// that belongs together or refuses. Nothing the intent does not name exactly is touched.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "xbase/fileio.h"

namespace xb::detail {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t size = 0;
    bool sameFile(const FileId& o) const { return dev == o.dev && ino == o.ino; }
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileIdOf(const std::string& path);  // follows links; nullopt when missing
FileId fileIdOf(int fd);

// The path with every symbolic link resolved; the path itself when it cannot be resolved.
std::string realPathOf(const std::string& path);
// fsync of the folder holding path, behind a write point.
void syncFolderOf(const std::string& path);

// The intent file of a table: beside the real table file.
std::string switchIntentPath(const std::string& realDbf);

// One pack or zap. Each step throws Error; when the switch has not gone through, the destructor
// puts back what it can (the next open does the rest, guided by the intent).
class FileSwitch {
public:
    // The table as opened (links allowed) and its memo file (empty: none), with their descriptors.
    // Refuses (Error) hard-linked files before anything is changed.
    FileSwitch(const std::string& dbf, int dbfFd, const std::string& memo, int memoFd);
    ~FileSwitch();
    FileSwitch(const FileSwitch&) = delete;
    FileSwitch& operator=(const FileSwitch&) = delete;

    // Creates the new files under names nothing has, empty, with the old files' mode and owner,
    // and the intent naming them, synced with their folders.
    void begin(File& newDbf, File& newMemo);
    // The new files are complete: synced, their sizes into the intent, then the renames (memo file
    // first). Afterwards newDbf and newMemo are the table's files.
    void finish(File& newDbf, File& newMemo);

private:
    void undo() noexcept;

    std::string dbf_, memo_;  // real paths
    std::string dbfNew_, memoNew_, memoOld_, intent_;
    FileId dbfId_, memoId_, dbfNewId_, memoNewId_;
    bool begun_ = false, memoMoved_ = false, switched_ = false;
};

// What an open does about an interrupted switch of the table whose file it holds (fd, under its
// flock; exclusive tells which kind). A writable open repairs, converting its lock to exclusive for
// that while it is shared; when another handle shares the table it refuses. A read-only open gets
// the memo file that belongs to the table file it holds. Returns that memo path when it is not the
// usual one, else empty. Throws Error when the open must refuse.
std::string settleInterruptedSwitch(const std::string& dbf, int fd, bool exclusive, bool readOnly);

}  // namespace xb::detail
