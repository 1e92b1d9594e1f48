#pragma once
// The few system calls of the engine: positioned reads and writes, the writer's lock, temporary
// files and the rename that puts a new index file in place.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace fts::detail {

bool writeAll(int fd, const void* data, std::size_t n, uint64_t offset);
// Bytes read (fewer at end of file), or -1.
long long readAt(int fd, void* data, std::size_t n, uint64_t offset);

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
bool idOfPath(const std::string& path, FileId& id);
bool idOfFd(int fd, FileId& id, uint64_t* size = nullptr);

// Exclusive lock on the whole file, held by the open file description (so also against other
// descriptions in this process): 0, kErrLocked after timeoutMs, or kErrIo.
int lockFile(int fd, int timeoutMs);
void unlockFile(int fd);

// A new file beside path, opened for reading and writing and locked for as long as the descriptor
// stays open (so removeLeftovers passes it over): its descriptor or -1.
int createTemp(const std::string& path, std::string& tempName);
// Removes the temporary files beside path that nobody holds locked: what a writer that died left.
void removeLeftovers(const std::string& path);
// The file an index path names: a symbolic link resolved, so that a replacement is renamed over
// the link's target and the link stays; the path itself when it is no link or leads nowhere.
std::string throughLinks(const std::string& path);
// Puts temp in the place of path and makes the rename durable: false with errno set.
bool replaceWith(const std::string& temp, const std::string& path);

uint64_t newGeneration();

}  // namespace fts::detail
