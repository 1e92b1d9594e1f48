#include "winlib/fileops.h"
#include "winlib/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "winlib/modal.h"

namespace winlib {
namespace {

void shellError(const CopyMoveRequest& request, const QString& why) {
    if (request.quiet) return;
    BoxRequest r;
    r.caption =
        request.move ? QStringLiteral("Error Moving File or Folder") : QStringLiteral("Error Copying File or Folder");
    r.text = QStringLiteral("Cannot %1 %2: %3").arg(request.move ? u"move" : u"copy", request.source, why);
    r.icon = BoxIcon::Error;
    messageBox(r);
}

void deleteError(const QString& name, const QString& why) {
    BoxRequest r;
    r.caption = QStringLiteral("Error Deleting File or Folder");
    r.text = QStringLiteral("Cannot delete %1: %2").arg(name, why);
    r.icon = BoxIcon::Error;
    messageBox(r);
}

bool askYesNo(const QString& caption, const QString& text) {
    return winlib::askYesNo(nullptr, caption, text, BoxIcon::Warning) == BoxYes;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies the open source into the open target: the kernel where it can, as cp does (no trip
// through this process, blocks possibly shared); where it cannot before the first byte (an empty
// file, a pair the call does not take, a file whose size reads 0), a plain loop.
bool copyData(int in, int out, QString* why) {
    bool kernel = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) {
            kernel = true;
            continue;
        }
        if (n == 0 && kernel) return true;
        if (n < 0 && kernel) {
            *why = systemError();
            return false;
        }
        break;
    }
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = systemError();
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                *why = systemError();
                return false;
            }
            done += w;
        }
    }
}

bool g_namedOnly = false;

// A rename that never replaces a file there; where the file system cannot say so itself, a second
// name (no hard links: a look just before, the one narrow gap left).
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return -1;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// A name beside the target that nothing else uses, for the file until it stands whole.
QByteArray besideName(const QByteArray& folder) {
    static unsigned counter = 0;
    return folder + "/.kvcopy-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++counter, 16);
}

// Copies into a file without a name in the target's folder, named only once it is whole: a kill
// leaves neither a half-written target nor a stray temporary file. An existing target is replaced
// by a rename of the finished copy over it, unless it is to be kept. Where the folder takes no
// unnamed files, a named temporary file beside the target.
bool copyFile(const QString& source, const QString& target, bool keepExisting, QString* why, bool named = g_namedOnly) {
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target),
                     folder = QFile::encodeName(QFileInfo(target).absolutePath());
    Fd in{::open(from.constData(), O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
        *why = systemError();
        return false;
    }
    QByteArray temporary;  // the named temporary file, when one is used
    Fd out{named ? -1 : ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)};
    if (named) errno = EOPNOTSUPP;
    if (out.fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *why = systemError();
            return false;
        }
        for (int tries = 0; out.fd < 0 && tries < 100; ++tries) {
            temporary = besideName(folder);
            out.fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (out.fd < 0 && errno != EEXIST) break;
        }
        if (out.fd < 0) {
            *why = systemError();
            return false;
        }
    }
    struct Cleanup {
        const QByteArray& name;
        bool keep = false;
        ~Cleanup() {
            if (!keep && !name.isEmpty()) ::unlink(name.constData());
        }
    } cleanup{temporary};
    if (!copyData(in.fd, out.fd, why)) return false;
    // A copy keeps the source's last-write time and permissions, as the shell's copy does.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out.fd, times);
    ::fchmod(out.fd, st.st_mode & 07777);
    if (temporary.isEmpty()) {
        // Through /proc, as an unprivileged process may; a taken name goes through a rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0) return true;
        // No /proc, or one that does not let it: the named way, from the start.
        if (errno == ENOENT || errno == EPERM || errno == EACCES)
            return copyFile(source, target, keepExisting, why, true);
        if (errno != EEXIST || keepExisting) {
            *why = systemError();
            return false;
        }
        for (int tries = 0; tries < 100; ++tries) {
            const QByteArray name = besideName(folder);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                temporary = name;
                break;
            }
            if (errno != EEXIST) break;
        }
        if (temporary.isEmpty()) {
            *why = systemError();
            return false;
        }
    }
    if ((keepExisting ? renameNoReplace(temporary, to) : ::rename(temporary.constData(), to.constData())) != 0) {
        *why = systemError();
        return false;
    }
    cleanup.keep = true;
    return true;
}

}  // namespace

bool setNamedCopiesOnly(bool on) { return std::exchange(g_namedOnly, on); }

bool copyOrMove(const CopyMoveRequest& r) {
    // Each name looked up once: a run of many files pays for every call.
    const QByteArray from = QFile::encodeName(r.source);
    struct stat sst {};
    const bool srcFound =
        !r.source.isEmpty() && (::stat(from.constData(), &sst) == 0 || ::lstat(from.constData(), &sst) == 0);
    if (!srcFound) {
        shellError(r, QStringLiteral("The system cannot find the file specified."));
        return false;
    }
    const bool srcDir = S_ISDIR(sst.st_mode);
    if (srcDir && !r.move) {
        shellError(r, QStringLiteral("Only files can be copied here."));
        return false;
    }
    QString target = r.target;
    if (target.isEmpty()) {
        shellError(r, QStringLiteral("The system cannot find the path specified."));
        return false;
    }
    struct stat tst {};
    bool tgtFound = ::stat(QFile::encodeName(target).constData(), &tst) == 0;
    if (!tgtFound && target.endsWith(u'/'))
        tgtFound = QDir().mkpath(target) && ::stat(QFile::encodeName(target).constData(), &tst) == 0;
    bool folderKnown = false;  // the target's folder is there
    if (tgtFound && S_ISDIR(tst.st_mode) && !srcDir) {
        target = QDir(target).filePath(QFileInfo(r.source).fileName());
        tgtFound = ::stat(QFile::encodeName(target).constData(), &tst) == 0;
        folderKnown = true;
    }
    if (tgtFound && tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) {
        shellError(r, QStringLiteral("The source and destination file names are the same."));
        return false;
    }
    if (tgtFound && S_ISDIR(tst.st_mode)) {
        shellError(r, QStringLiteral("A folder of the target name exists: %1").arg(target));
        return false;
    }
    const QFileInfo tgt(target);
    if (tgtFound && r.keepExisting) {
        shellError(r, QStringLiteral("A file of the target name exists: %1").arg(target));
        return false;
    }
    if (tgtFound && r.confirmReplace &&
        !askYesNo(QStringLiteral("Confirm File Replace"),
                  QStringLiteral("This folder already contains a file named '%1'.\n\nDo you want to replace it?")
                      .arg(tgt.fileName())))
        return false;
    if (!folderKnown && !tgtFound && !QDir().mkpath(tgt.absolutePath())) {
        shellError(r, QStringLiteral("Cannot create the folder %1").arg(tgt.absolutePath()));
        return false;
    }
    QString why;
    if (r.move) {
        const QByteArray to = QFile::encodeName(target);
        if ((r.keepExisting ? renameNoReplace(from, to) : ::rename(from.constData(), to.constData())) == 0) return true;
        if (errno != EXDEV || srcDir) {
            shellError(r, systemError());
            return false;
        }
        // Another file system: copy, and remove the source only once the copy stands.
        if (!copyFile(r.source, target, r.keepExisting, &why)) {
            shellError(r, why);
            return false;
        }
        if (!QFile::remove(r.source)) {
            shellError(r, QStringLiteral("The copy was made but the source could not be removed."));
            return false;
        }
        return true;
    }
    if (!copyFile(r.source, target, r.keepExisting, &why)) {
        shellError(r, why);
        return false;
    }
    return true;
}

bool deleteToTrash(const QString& path, bool confirm) {
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink())) {
        deleteError(path, QStringLiteral("The system cannot find the file specified."));
        return false;
    }
    if (confirm &&
        !askYesNo(QStringLiteral("Confirm File Delete"),
                  QStringLiteral("Are you sure you want to send '%1' to the Recycle Bin?").arg(info.fileName())))
        return false;
    if (!moveToTrash(path)) {
        deleteError(path, QStringLiteral("There is no recycle bin for it; nothing was deleted."));
        return false;
    }
    return true;
}

bool hasWildcards(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

bool wildcardMatch(const QString& pattern, const QString& name) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    // A pattern ending in "." asks for names without an extension: "*." for every such name.
    if (pattern.size() > 1 && pattern.endsWith(u'.'))
        return !name.contains(u'.') && wildcardMatch(pattern.left(pattern.size() - 1), name);
    // Iterative match with one backtrack point for the last '*'.
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // "name.*" also matches "name" without an extension, as on Windows.
    const QStringView rest = QStringView(pattern).mid(p);
    return rest.isEmpty() || rest == u".*";
}

QStringList matchingEntries(const QString& folder, const QString& pattern, bool filesOnly) {
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!filesOnly) filter |= QDir::Dirs;
    QStringList out;
    for (const QString& e : dir.entryList(filter, QDir::Name))
        if (wildcardMatch(pattern, e)) out << e;
    return out;
}

}  // namespace winlib
