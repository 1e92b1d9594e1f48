#pragma once
// Byte-range locks on open file descriptions (F_OFD_SETLK): they conflict between two descriptors of
// one process as well as between processes, and closing another descriptor of the file keeps them.
#include <fcntl.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <chrono>

namespace xb::cdx {

enum class LockKind { Shared, Exclusive };

inline bool ofdTryLock(int fd, off_t start, off_t len, LockKind kind) {
    struct flock fl {};
    fl.l_type = kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

inline void ofdUnlock(int fd, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    while (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

// Retries until the lock is had or timeoutMs has passed; the lock holders keep it for one index
// operation only, so short naps are enough.
inline bool ofdLockWait(int fd, off_t start, off_t len, LockKind kind, int timeoutMs) {
    if (ofdTryLock(fd, start, len, kind)) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    long napUs = 100;
    while (std::chrono::steady_clock::now() < end) {
        timespec ts{0, napUs * 1000};
        nanosleep(&ts, nullptr);
        if (ofdTryLock(fd, start, len, kind)) return true;
        if (napUs < 20000) napUs *= 2;
    }
    return false;
}

}  // namespace xb::cdx
