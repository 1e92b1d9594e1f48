// The file switch of pack and zap, and what an open does with an interrupted one.
//
// Steps and syncs (power loss included): the new files and the intent ("build": which files are
// ours) are created and their folders synced; the new files are written and synced; the intent
// gets a "ready" record with every size and the name the old memo file moves to, synced; then
// memo file -> old name, new memo file -> memo name, new table -> table name, each rename followed
// by a sync of its folder; last the old memo file and the intent go. No link(): FAT has none.
#include "table_switch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xbase/error.h"

namespace xb::detail {

namespace {

constexpr char kIntentExt[] = ".packing";
constexpr std::size_t kMaxIntent = 64 * 1024;

std::string folderOf(const std::string& path) {
    std::size_t s = path.rfind('/');
    return s == std::string::npos ? "." : (s == 0 ? "/" : path.substr(0, s));
}

bool occupied(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 || errno != ENOENT;
}

// base, else base2 ... base9: a name nothing has, so a stray file of that name is never overwritten.
std::string freeName(const std::string& base, const std::string& who) {
    if (!occupied(base)) return base;
    for (int i = 2; i <= 9; ++i)
        if (!occupied(base + std::to_string(i))) return base + std::to_string(i);
    throw Error(who + ": " + fileNameOf(base) + " and its variants 2 to 9 are in the way; move them elsewhere");
}

uint64_t fnv(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string idLine(const char* name, const FileId& id, const std::string& path) {
    return std::string(name) + " " + std::to_string(uint64_t(id.dev)) + " " + std::to_string(uint64_t(id.ino)) + " " +
           std::to_string(id.size) + " " + path + "\n";
}

std::string sealed(std::string body) {
    char h[17];
    std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(fnv(body)));
    return body + "end " + h + "\n";
}

struct Entry {
    FileId id;
    std::string path;
    bool present = false;
};

struct Intent {
    bool ready = false;  // the renames may have begun
    Entry dbf, dbfNew, memo, memoNew, memoOld;
};

bool parseId(std::string_view line, Entry& e) {
    // "<dev> <ino> <size> <path>"
    unsigned long long v[3];
    std::size_t pos = 0;
    for (unsigned long long& x : v) {
        std::size_t sp = line.find(' ', pos);
        if (sp == std::string_view::npos || sp == pos) return false;
        std::string num(line.substr(pos, sp - pos));
        char* end = nullptr;
        errno = 0;
        x = std::strtoull(num.c_str(), &end, 10);
        if (errno || !end || *end) return false;
        pos = sp + 1;
    }
    e.id = FileId{dev_t(v[0]), ino_t(v[1]), v[2]};
    e.path = std::string(line.substr(pos));
    e.present = !e.path.empty();
    return e.present;
}

// The intent as far as its sealed records go; nullopt when the file is not one of ours.
std::optional<Intent> readIntent(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes(kMaxIntent + 1, '\0');
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (n <= 0 || std::size_t(n) > kMaxIntent) return std::nullopt;
    bytes.resize(std::size_t(n));
    std::optional<Intent> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t endLine = bytes.find("\nend ", at);
        if (endLine == std::string::npos) break;
        std::size_t stop = bytes.find('\n', endLine + 1);
        if (stop == std::string::npos) break;
        std::string body = bytes.substr(at, endLine + 1 - at);
        std::string sum = bytes.substr(endLine + 5, stop - endLine - 5);
        char h[17];
        std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(fnv(body)));
        if (sum != h) break;
        Intent in;
        std::size_t p = 0;
        bool ok = true, first = true;
        while (p < body.size()) {
            std::size_t e = body.find('\n', p);
            std::string_view line(body.data() + p, e - p);
            p = e + 1;
            if (first) {
                first = false;
                if (line == "xbase switch build") in.ready = false;
                else if (line == "xbase switch ready") in.ready = true;
                else ok = false;
                continue;
            }
            std::size_t sp = line.find(' ');
            std::string_view key = line.substr(0, sp), rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
            Entry* t = key == "dbf"        ? &in.dbf
                       : key == "dbf.new"  ? &in.dbfNew
                       : key == "memo"     ? &in.memo
                       : key == "memo.new" ? &in.memoNew
                       : key == "memo.old" ? &in.memoOld
                                           : nullptr;
            if (!t || !parseId(rest, *t)) ok = false;
        }
        if (!ok || !in.dbf.present || !in.dbfNew.present || in.memo.present != in.memoNew.present ||
            (in.ready && in.memo.present && !in.memoOld.present))
            break;
        out = in;
        at = stop + 1;
    }
    return out;
}

// The file at path is the one the intent describes as `as`.
bool isFile(const std::string& path, const FileId& as, bool withSize) {
    auto id = fileIdOf(path);
    return id && id->sameFile(as) && (!withSize || id->size == as.size);
}

bool matches(const Entry& e, bool withSize) { return e.present && isFile(e.path, e.id, withSize); }

// The old memo file under the name it was moved to.
bool oldMemoMoved(const Intent& in) {
    return in.ready && in.memoOld.present && isFile(in.memoOld.path, in.memo.id, true);
}

void removeIfOurs(const Entry& e, bool withSize) {
    if (matches(e, withSize) && !unlinkPath(e.path) && errno != ENOENT)
        throw Error(fileNameOf(e.path) + ": cannot remove it: " + std::strerror(errno));
}

// Creates path (it must not exist) with the mode and owner of the file `like`.
void createLike(const std::string& path, const struct stat& like, File& f) {
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(fileNameOf(path) + ": cannot create it: " + std::strerror(errno));
    // The owner only root may give; the group and mode are kept where the system lets us.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), like.st_gid);
    (void)!::fchmod(fd, like.st_mode & 07777);
    ::close(fd);
    std::string err;
    if (!f.open(path, true, false, &err)) throw Error(fileNameOf(path) + ": cannot open it: " + err);
}

}  // namespace

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino, uint64_t(st.st_size)};
}

FileId fileIdOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Error(std::string("fstat: ") + std::strerror(errno));
    return FileId{st.st_dev, st.st_ino, uint64_t(st.st_size)};
}

std::string realPathOf(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return path;
    std::string out(r);
    std::free(r);
    return out;
}

void syncFolderOf(const std::string& path) {
    std::string dir = folderOf(path);
    writePoint(WritePoint::Sync, dir.c_str());
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems cannot sync a folder; the renames are still in order there
    ::close(fd);
}

std::string switchIntentPath(const std::string& realDbf) { return realDbf + kIntentExt; }

// ---- the switch --------------------------------------------------------------------------------

FileSwitch::FileSwitch(const std::string& dbf, int dbfFd, const std::string& memo, int memoFd)
    : dbf_(realPathOf(dbf)), memo_(memo.empty() ? std::string() : realPathOf(memo)) {
    dbfId_ = fileIdOf(dbfFd);
    if (!memo_.empty()) memoId_ = fileIdOf(memoFd);
    const std::string who = fileNameOf(dbf_);
    auto named = fileIdOf(dbf_);
    if (!named || !named->sameFile(dbfId_)) throw Error(who + ": the file was replaced while the table was open");
    // A new file renamed in would leave the other names with the old records: two tables then.
    auto refuseLinks = [](const std::string& path, const char* what) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) throw Error(fileNameOf(path) + ": " + std::strerror(errno));
        if (st.st_nlink > 1)
            throw Error(fileNameOf(path) + ": the " + what + " has " + std::to_string(st.st_nlink) +
                        " names (hard links); copy it to a file of its own before packing or zapping");
    };
    refuseLinks(dbf_, "table file");
    if (!memo_.empty()) refuseLinks(memo_, "memo file");
}

FileSwitch::~FileSwitch() {
    if (begun_ && !switched_) undo();
}

void FileSwitch::begin(File& newDbf, File& newMemo) {
    const std::string who = fileNameOf(dbf_);
    struct stat ds {
    }, ms{};
    if (::stat(dbf_.c_str(), &ds) != 0) throw Error(who + ": " + std::strerror(errno));
    if (!memo_.empty() && ::stat(memo_.c_str(), &ms) != 0) throw Error(fileNameOf(memo_) + ": " + std::strerror(errno));
    // An intent of ours would have been settled at open; another file of that name is not ours.
    intent_ = freeName(switchIntentPath(dbf_), who);
    dbfNew_ = freeName(dbf_ + ".pack", who);
    if (!memo_.empty()) memoNew_ = freeName(memo_ + ".pack", who);

    // From here the destructor cleans up.
    int ifd = ::open(intent_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (ifd < 0) throw Error(fileNameOf(intent_) + ": cannot create it: " + std::strerror(errno));
    ::close(ifd);
    begun_ = true;
    createLike(dbfNew_, ds, newDbf);
    dbfNewId_ = fileIdOf(newDbf.fd());
    if (!memo_.empty()) {
        createLike(memoNew_, ms, newMemo);
        memoNewId_ = fileIdOf(newMemo.fd());
    }
    std::string body = "xbase switch build\n" + idLine("dbf", dbfId_, dbf_) + idLine("dbf.new", dbfNewId_, dbfNew_);
    if (!memo_.empty()) body += idLine("memo", memoId_, memo_) + idLine("memo.new", memoNewId_, memoNew_);
    File in;
    std::string err;
    if (!in.open(intent_, true, false, &err)) throw Error(fileNameOf(intent_) + ": " + err);
    std::string rec = sealed(body);
    in.write(0, rec.data(), rec.size());
    in.sync();
    syncFolderOf(dbf_);
    if (!memo_.empty() && folderOf(memo_) != folderOf(dbf_)) syncFolderOf(memo_);
}

void FileSwitch::finish(File& newDbf, File& newMemo) {
    newDbf.sync();
    if (!memo_.empty()) newMemo.sync();
    dbfNewId_ = fileIdOf(newDbf.fd());
    std::string body = "xbase switch ready\n" + idLine("dbf", dbfId_, dbf_) + idLine("dbf.new", dbfNewId_, dbfNew_);
    if (!memo_.empty()) {
        memoNewId_ = fileIdOf(newMemo.fd());
        memoOld_ = freeName(memo_ + ".old", fileNameOf(dbf_));
        body += idLine("memo", memoId_, memo_) + idLine("memo.new", memoNewId_, memoNew_) +
                idLine("memo.old", FileId{}, memoOld_);
    }
    {
        File in;
        std::string err;
        if (!in.open(intent_, true, false, &err)) throw Error(fileNameOf(intent_) + ": " + err);
        std::string rec = sealed(body);
        in.write(in.size(), rec.data(), rec.size());
        in.sync();
    }
    auto fail = [](const std::string& what) { return Error(what + ": " + std::strerror(errno)); };
    if (!memo_.empty()) {
        if (occupied(memoOld_)) throw Error(fileNameOf(memoOld_) + " appeared during the pack; nothing was changed");
        if (!renamePath(memo_, memoOld_)) throw fail(fileNameOf(memo_) + ": cannot rename it");
        memoMoved_ = true;
        syncFolderOf(memo_);
        if (!renamePath(memoNew_, memo_)) throw fail(fileNameOf(memoNew_) + ": cannot rename it");
        syncFolderOf(memo_);
    }
    if (!renamePath(dbfNew_, dbf_)) throw fail(fileNameOf(dbfNew_) + ": cannot rename it");
    switched_ = true;
    // The switch holds; what is left over the next open removes, guided by the intent.
    try {
        syncFolderOf(dbf_);
        if (!memo_.empty()) {
            unlinkPath(memoOld_);
            syncFolderOf(memo_);
        }
        unlinkPath(intent_);
        syncFolderOf(dbf_);
    } catch (const Error&) {}
}

void FileSwitch::undo() noexcept {
    try {
        // The old memo file back under its name first; without it the intent must stay.
        if (memoMoved_) {
            if (!renamePath(memoOld_, memo_)) return;
            syncFolderOf(memo_);
        }
        unlinkPath(dbfNew_);
        if (!memoNew_.empty()) unlinkPath(memoNew_);
        syncFolderOf(dbf_);
        unlinkPath(intent_);
        syncFolderOf(dbf_);
    } catch (...) {}
}

// ---- at open -----------------------------------------------------------------------------------

namespace {

std::string settleOne(const std::string& dbf, const std::string& real, const std::string& intentPath, int fd,
                      bool exclusive, bool readOnly) {
    const std::string who = fileNameOf(dbf);
    std::optional<Intent> in = readIntent(intentPath);
    if (!in) return {};  // not ours: left alone
    const FileId held = fileIdOf(fd);
    const bool isOld = held.sameFile(in->dbf.id), isNew = held.sameFile(in->dbfNew.id) && in->ready;
    if (!isOld && !isNew) return {};  // names files that are not there any more: left alone
    const bool withMemo = in->memo.present;

    if (readOnly) {
        if (!withMemo) return {};
        const Entry& want = isNew ? in->memoNew : in->memo;
        auto atName = fileIdOf(in->memo.path);
        if (atName && atName->sameFile(want.id)) return {};
        if (isOld && oldMemoMoved(*in)) return in->memoOld.path;
        throw Error(who + ": a pack or zap was cut short and the memo file that belongs to the table is not there");
    }

    bool converted = false;
    if (!exclusive) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A failed conversion gives the shared lock up; take it again.
            if (::flock(fd, LOCK_SH | LOCK_NB) != 0) throw Error(who + ": the table is opened exclusively elsewhere");
            throw Error(who +
                        ": a pack or zap was cut short; the next writer that has the table to itself puts it "
                        "right (close the other handles first)");
        }
        converted = true;
    }
    struct Back {
        int fd;
        bool on;
        ~Back() {
            if (on) ::flock(fd, LOCK_SH | LOCK_NB);
        }
    } back{fd, converted};

    if (isNew) {
        // All renames done: only the old memo file and the intent are left.
        if (withMemo) {
            if (oldMemoMoved(*in) && !unlinkPath(in->memoOld.path) && errno != ENOENT)
                throw Error(fileNameOf(in->memoOld.path) + ": cannot remove it: " + std::strerror(errno));
            syncFolderOf(in->memo.path);
        }
    } else {
        // The table file is the old one: the old memo file belongs to it.
        if (withMemo) {
            auto atName = fileIdOf(in->memo.path);
            if (!(atName && atName->sameFile(in->memo.id))) {
                if (!oldMemoMoved(*in))
                    throw Error(
                        who + ": a pack or zap was cut short and the old memo file is not there; nothing was changed");
                if (!renamePath(in->memoOld.path, in->memo.path))
                    throw Error(fileNameOf(in->memo.path) + ": cannot put it back: " + std::strerror(errno));
                syncFolderOf(in->memo.path);
            }
            removeIfOurs(in->memoNew, in->ready);
        }
        removeIfOurs(in->dbfNew, in->ready);
        syncFolderOf(real);
    }
    if (!unlinkPath(intentPath) && errno != ENOENT)
        throw Error(fileNameOf(intentPath) + ": cannot remove it: " + std::strerror(errno));
    syncFolderOf(real);
    return {};
}

}  // namespace

std::string settleInterruptedSwitch(const std::string& dbf, int fd, bool exclusive, bool readOnly) {
    const std::string real = realPathOf(dbf), base = switchIntentPath(real);
    std::string memo;
    for (int i = 1; i <= 9; ++i) {
        std::string p = i == 1 ? base : base + std::to_string(i);
        if (!occupied(p)) continue;
        std::string m = settleOne(dbf, real, p, fd, exclusive, readOnly);
        if (!m.empty()) memo = m;
    }
    return memo;
}

}  // namespace xb::detail
