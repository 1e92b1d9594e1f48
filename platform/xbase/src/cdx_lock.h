#pragma once
// The compound index's locks are the file layer's OFD byte-range locks (fileio.h): they conflict
// between two descriptors of one process as well as between processes, and closing another
// descriptor of the file keeps them.
#include <sys/types.h>

#include "xbase/fileio.h"

namespace xb::cdx {

enum class LockKind { Shared, Exclusive };

inline bool ofdTryLock(int fd, off_t start, off_t len, LockKind kind) {
    return xb::ofdTryLock(fd, uint64_t(start), uint64_t(len), kind == LockKind::Exclusive);
}

inline void ofdUnlock(int fd, off_t start, off_t len) { xb::ofdUnlock(fd, uint64_t(start), uint64_t(len)); }

// Retries until the lock is had or timeoutMs has passed; the lock holders keep it for one index
// operation only, so short naps are enough.
inline bool ofdLockWait(int fd, off_t start, off_t len, LockKind kind, int timeoutMs) {
    return xb::ofdLockWait(fd, uint64_t(start), uint64_t(len), timeoutMs, kind == LockKind::Exclusive);
}

}  // namespace xb::cdx
