#include "winlib/fileops.h"
#include "winlib/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// The same file by device and inode, so hard links and other spellings count too.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Copy into a temporary file beside the target, then rename it over the target.
bool copyFile(const QString& source, const QString& target, QString* why) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.kvcopy-XXXXXX"));
    if (!out.open()) {
        *why = out.errorString();
        return false;
    }
    // The kernel copies where it can, as cp does (no trip through this process, blocks possibly
    // shared); where it cannot before the first byte, the plain loop below.
    bool kernel = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, 1 << 30, 0);
        if (n > 0) {
            kernel = true;
            continue;
        }
        if (n == 0 && kernel) break;
        if (n < 0 && kernel) {
            *why = systemError();
            return false;
        }
        break;  // nothing copied: an empty file, or a pair the call does not take
    }
    char buf[1 << 16];
    for (; !kernel;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0) {
            *why = in.errorString();
            return false;
        }
        if (n == 0) break;
        if (out.write(buf, n) != n) {
            *why = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        *why = out.errorString();
        return false;
    }
    // A copy keeps the source's last-write time and permissions, as the shell's copy does.
    out.setFileTime(QFileInfo(in).lastModified(), QFileDevice::FileModificationTime);
    out.setPermissions(in.permissions());
    out.close();
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        *why = systemError();
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

}  // namespace

bool copyOrMove(const CopyMoveRequest& r) {
    const QFileInfo src(r.source);
    const QString name = src.fileName();
    if (r.source.isEmpty() || (!src.exists() && !src.isSymLink())) {
        shellError(r, QStringLiteral("The system cannot find the file specified."));
        return false;
    }
    if (src.isDir() && !r.move) {
        shellError(r, QStringLiteral("Only files can be copied here."));
        return false;
    }
    QString target = r.target;
    if (target.isEmpty()) {
        shellError(r, QStringLiteral("The system cannot find the path specified."));
        return false;
    }
    if (target.endsWith(u'/') && !QFileInfo(target).exists()) QDir().mkpath(target);
    if (QFileInfo(target).isDir() && !src.isDir()) target = QDir(target).filePath(name);
    const QFileInfo tgt(target);
    if (tgt.exists() && sameFile(r.source, target)) {
        shellError(r, QStringLiteral("The source and destination file names are the same."));
        return false;
    }
    if (tgt.isDir()) {
        shellError(r, QStringLiteral("A folder of the target name exists: %1").arg(target));
        return false;
    }
    if (tgt.exists() && r.confirmReplace &&
        !askYesNo(QStringLiteral("Confirm File Replace"),
                  QStringLiteral("This folder already contains a file named '%1'.\n\nDo you want to replace it?")
                      .arg(tgt.fileName())))
        return false;
    if (!QDir().mkpath(tgt.absolutePath())) {
        shellError(r, QStringLiteral("Cannot create the folder %1").arg(tgt.absolutePath()));
        return false;
    }
    QString why;
    if (r.move) {
        if (std::rename(QFile::encodeName(r.source).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        if (errno != EXDEV || src.isDir()) {
            shellError(r, systemError());
            return false;
        }
        // Another file system: copy, and remove the source only once the copy stands.
        if (!copyFile(r.source, target, &why)) {
            shellError(r, why);
            return false;
        }
        if (!QFile::remove(r.source)) {
            shellError(r, QStringLiteral("The copy was made but the source could not be removed."));
            return false;
        }
        return true;
    }
    if (!copyFile(r.source, target, &why)) {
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
