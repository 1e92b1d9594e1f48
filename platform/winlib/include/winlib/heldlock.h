#pragma once
// An exclusive whole-file lock (the lock the table layer takes for an exclusive open) held for as
// long as the object lives, and the sync of a folder's entries after renames.
#include <QString>

namespace winlib {

class HeldLock {
public:
    HeldLock() = default;
    // Opens the file for writing (never creating it, never following a final symlink) and locks it
    // without waiting; held() tells whether that succeeded.
    explicit HeldLock(const QString& path);
    ~HeldLock();
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

// Makes the renames and removals in the folder durable; false when the system refused.
bool syncFolder(const QString& folder);

}  // namespace winlib
