/*
 * Owns a descriptor whose exclusive flock lasts until release, destruction or a move hands it on;
 * a separate helper syncs a folder.
 */
#include "winlib/heldlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace winlib {

HeldLock::HeldLock(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking: a FIFO of that name must not hang the open.
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    // A lock held through another open fails at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

HeldLock::~HeldLock() { release(); }

HeldLock::HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    // Without this test a self-move would release its own lock.
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void HeldLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Syncing the folder itself makes new and renamed entries in it durable.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace winlib
