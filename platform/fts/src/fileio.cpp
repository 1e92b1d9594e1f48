/*
 * Wraps the file system calls behind safe replacement of an index file and exclusion between
 * writers. A temporary file is created and locked beside its target, filled, and then renamed over
 * it by replaceWith. The same lock tells removeLeftovers which temporary files are still in use.
 * Because a name can change hands between opening and locking, both sides compare device and inode
 * again once they hold the lock.
 */
#include "fileio.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fts/fts.h"

namespace fts::detail {

// Continues after short writes and interruptions. On false, part of the data may already be in the
// file.
bool writeAll(int fd, const void* data, std::size_t n, uint64_t offset) {
    auto p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this a write that makes no progress would loop forever; errno is set because
        // pwrite reported no error itself.
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}

// Keeps reading until n bytes or end of file, so a count below n means the file ended there, not
// that a read was short.
long long readAt(int fd, void* data, std::size_t n, uint64_t offset) {
    auto p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

bool idOfPath(const std::string& path, FileId& id) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool idOfFd(int fd, FileId& id, uint64_t* size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

namespace {
// 1 locked, 0 held by someone else, -1 error.
int tryLock(int fd) {
#ifdef F_OFD_SETLK
    // The zeroed start and length cover the file to its end however far it grows, and OFD locks
    // require the zero l_pid.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    if (errno == EAGAIN || errno == EACCES) return 0;
    if (errno != EINVAL) return -1;  // EINVAL: a kernel without OFD locks
#endif
    // flock also belongs to the open file description, so the fallback keeps the same ownership
    // rule.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}
}  // namespace

int lockFile(int fd, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int r = tryLock(fd);
        if (r == 1) return 0;
        if (r < 0) return kErrIo;
        // Checked after the attempt, so a timeout of 0 still tries once. The pauses grow 1, 2, 4,
        // 8, 16 ms and are not cut to the deadline, so the wait can run slightly past it.
        if (Clock::now() >= deadline) return kErrLocked;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(16)) pause *= 2;
    }
}

void unlockFile(int fd) {
#ifdef F_OFD_SETLK
    struct flock fl = {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    // A kernel that refused the OFD lock refuses this call too, which leads on to releasing the
    // flock taken instead.
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return;
#endif
    flock(fd, LOCK_UN);
}

namespace {
constexpr char kTempMark[] = ".~";

// False once the name is gone or leads to another file, although fd itself stays usable.
bool stillNamed(const std::string& name, int fd) {
    FileId atName, held;
    return idOfPath(name, atName) && idOfFd(fd, held) && atName == held;
}
}  // namespace

int createTemp(const std::string& path, std::string& tempName) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For path "idx" in process 1234 the first name is "idx.~1234-0". writerGone reads the
        // process id back out of this form, so the two must change together.
        tempName = path + kTempMark + std::to_string(getpid()) + "-" + std::to_string(serial++);
        int fd = open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name already taken is worth another attempt; other errors would come back
            // under the next name.
            if (errno != EEXIST) return -1;
            continue;
        }
        // Someone clearing leftovers may have come between the create and the lock: then take
        // another name. A file system without locks has no clearing either.
        const int locked = tryLock(fd);
        if (locked == 0 || (locked == 1 && !stillNamed(tempName, fd))) {
            close(fd);
            continue;
        }
        struct stat st;  // a replacement keeps the permissions of the file it replaces
        // Set explicitly because the mode given to open is cut by the umask. With no file at path
        // the new one keeps that default.
        if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
        return fd;
    }
    return -1;
}

namespace {
// Whether the process named in a temporary file's name (its id before the "-") is no more.
bool writerGone(const std::string& suffix) {
    const auto dash = suffix.find('-');
    // At most nine digits are accepted, so the number built below fits a 32-bit pid_t.
    if (dash == 0 || dash == std::string::npos || dash > 9) return false;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (suffix[i] < '0' || suffix[i] > '9') return false;
        pid = pid * 10 + (suffix[i] - '0');
    }
    // Signal 0 only probes. ESRCH alone counts as gone: a refusal for lack of permission means the
    // process exists.
    return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}
}  // namespace

void removeLeftovers(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // The directory of "a/b" is "a", of "/b" is "/", and of a bare "b" is the current one.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTempMark;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (const dirent* e = readdir(d))
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) found.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& n : found) {
        const std::string name = dir + "/" + n;
        // A symbolic link with a matching name is refused, and opening a special file does not
        // block; the regular-file check comes after.
        int fd = open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        // Only a file whose writer is gone: a live one holds its lock until it renames or removes it.
        // A writer with threads that was killed lets go of its lock a moment after it is gone.
        int locked = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? tryLock(fd) : -1;
        // The wait is at most 400 pauses of 5 ms, about two seconds a file, and is spent only when
        // the named process no longer exists.
        if (locked == 0 && writerGone(n.substr(prefix.size())))
            for (int wait = 0; wait < 400 && locked == 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                locked = tryLock(fd);
            }
        // The lock alone is not enough: its writer may have renamed the file before letting go,
        // and the name could by now belong to another file.
        if (locked == 1 && stillNamed(name, fd)) unlink(name.c_str());
        close(fd);
    }
}

std::string throughLinks(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and never report one.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out(real);
    free(real);
    return out;
}

// The rename is atomic, so whoever opens path gets either the old file or the new one. Only the
// directory is synced here; the contents of temp must be synced before the call.
bool replaceWith(const std::string& temp, const std::string& path) {
    if (rename(temp.c_str(), path.c_str()) != 0) return false;
    std::string dir = ".";
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

uint64_t newGeneration() {
    const auto seed = [] {
        std::random_device rd;
        return (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               uint64_t(getpid());
    };
    static std::mt19937_64 rng(seed());
    // A child after fork would repeat its parent's numbers: it seeds its own.
    static pid_t seededFor = getpid();
    if (seededFor != getpid()) {
        rng.seed(seed());
        seededFor = getpid();
    }
    uint64_t g;
    // Zero is drawn again, so callers never receive it as a generation.
    do g = rng();
    while (g == 0);
    return g;
}

}  // namespace fts::detail
