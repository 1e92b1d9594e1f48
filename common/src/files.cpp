#include "common/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include "common/messagebox.h"
#include "winlib/fileops.h"
#include "winlib/system.h"

namespace {

QString trimSpaces(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return s.mid(b, e - b);
}

bool isSeparator(QChar c) { return c == u'\\' || c == u'/' || c == u':'; }

qsizetype lastSeparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i])) return i;
    return -1;
}

// One character for one character, so positions and lengths stay as they were.
QString upperChars(QString s) {
    for (QChar& c : s) c = c.toUpper();
    return s;
}

// Finds each missing part of the path by a name that differs only in case (tables made on Windows
// name files in any case). Parts that do not exist at all are kept as written.
QString resolveCase(const QString& path) {
    const bool absolute = path.startsWith(u'/');
    const bool folderForm = path.endsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString done = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = done + part;
        if (part != u"." && part != u".." && !QFileInfo::exists(next) && !QFileInfo(next).isSymLink()) {
            const QStringList entries =
                QDir(done.isEmpty() ? QStringLiteral(".") : done)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            QString found;
            for (const QString& e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    found = e;
                    break;
                }
            if (found.isEmpty()) {
                QStringList rest = parts.mid(i);
                return done + rest.join(u'/') + (folderForm ? QStringLiteral("/") : QString());
            }
            next = done + found;
        }
        done = next + u'/';
    }
    if (!folderForm && done.size() > 1) done.chop(1);
    return done;
}

// A drive letter or a network name: a place that a Windows path names and this system has not.
bool windowsAbsolute(const QString& p) {
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter()) return true;
    return p.size() >= 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/');
}

// Any ".." part of a path, split at either separator.
bool climbs(const QString& p) {
    for (const QString& part : QString(p).replace(u'\\', u'/').split(u'/'))
        if (part == u"..") return true;
    return false;
}

bool tableFileExtension(const QString& ext) {
    for (const char16_t* e : {u"DBF", u"FPT", u"CDX"})
        if (ext.compare(QStringView(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The text after the last "." of a name, or "" without one.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

namespace kv {

QString programFolder() {
    const QString home = qEnvironmentVariable("KORVELLA_HOME");
    if (!home.trimmed().isEmpty()) {
        QString dir = QDir(home).absolutePath();
        if (!dir.endsWith(u'/')) dir += u'/';
        return dir;
    }
    return winlib::executableFolder();
}

QString shippedFile(const QString& name) {
    const QString here = nativePath(programFolder() + name);
    if (QFileInfo::exists(here)) return here;
    return nativePath(winlib::executableFolder() + name);
}

QString nativePath(const QString& path) {
    if (windowsAbsolute(path)) return QString();
    QString p = path;
    if (p.startsWith(u"..\\")) {
        // The stored form's program folder, never the parent of the current one; nothing that
        // leads out of it.
        if (climbs(p.mid(3))) return QString();
        p = programFolder() + p.mid(3);
    }
    p.replace(u'\\', u'/');
    if (p.isEmpty() || QFileInfo::exists(p) || QFileInfo(p).isSymLink()) return p;
    return resolveCase(p);
}

QString storedPath(const QString& path) {
    QString p = path;
    p.replace(u'/', u'\\');
    return p;
}

bool patternMatches(const QString& pattern, const QString& name) {
    const QString ext = extensionOf(name);
    if (tableFileExtension(ext) && extensionOf(pattern).compare(ext, Qt::CaseInsensitive) != 0) return false;
    return winlib::wildcardMatch(pattern, name);
}

bool deleteMatchingToTrash(const QString& pattern, bool confirm) {
    const QString native = nativePath(pattern);
    if (native.isEmpty()) return false;
    const QFileInfo info(native);
    const QString folder = info.path();
    QStringList names;
    for (const QString& n : winlib::matchingEntries(folder, QStringLiteral("*"), true))
        if (patternMatches(info.fileName(), n)) names << n;
    if (names.isEmpty()) return false;
    if (confirm &&
        !KELPROCEED(
            QStringLiteral("Confirm Multiple File Delete"),
            QStringLiteral("Are you sure you want to send these %1 items to the Recycle Bin?").arg(names.size())))
        return false;
    bool all = true;
    for (const QString& n : names) all = winlib::deleteToTrash(QDir(folder).filePath(n), false) && all;
    return all;
}

}  // namespace kv

QString KELADDSLASH(const QString& path) {
    const QString t = trimSpaces(path);
    if (t.isEmpty()) return QString();
    if (t.endsWith(u'\\') || t.endsWith(u'/')) return t;
    const bool stored = t.contains(u'\\') || (t.size() >= 2 && t[1] == u':' && t[0].isLetter());
    return t + (stored ? u'\\' : u'/');
}

QString KELEXTRACTFILENAME(const QString& path) {
    const qsizetype i = lastSeparator(path);
    return i < 0 ? path : path.mid(i + 1);
}

QString KELFILENAMEOFPATH(const QString& path) { return KELBASENAMEOFPATH(path) + KELEXTRACTFILEEXT(path); }

QString KELEXTRACTFILEPATH(const QString& path) {
    const qsizetype i = lastSeparator(path);
    return i < 0 ? QString() : path.left(i + 1);
}

QString KELFOLDEROFPATH(const QString& path) { return KELEXTRACTFILEPATH(path); }

QString KELBASENAMEOFPATH(const QString& path) {
    const QString name = KELEXTRACTFILENAME(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString KELEXTRACTFILEEXT(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < lastSeparator(path)) return QString();
    return path.mid(dot);
}

QString KELREPLACEEXT(const QString& fileName, const QString& extension) {
    const QString t = trimSpaces(fileName);
    const qsizetype dot = t.lastIndexOf(u'.');
    // Only a dot of the file name itself starts an extension, not one in a folder name.
    if (dot >= 0 && dot > lastSeparator(t)) return t.left(dot + 1) + extension;
    return t + u'.' + extension;
}

QString KELABS2RELPATH(const QString& baseFolder, const QString& path) {
    if (trimSpaces(baseFolder).isEmpty() || trimSpaces(path).isEmpty()) return path;
    const QString base = upperChars(kv::storedPath(KELADDSLASH(baseFolder)));
    const QString p = upperChars(kv::storedPath(path));
    // Only at the start: the same folder names further inside another path are not the program folder.
    if (p.startsWith(base)) return QStringLiteral("..\\") + p.mid(base.size());
    if (p + u'\\' == base) return QStringLiteral("..\\");
    return p;
}

QString KELREL2ABSPATH(const QString& baseFolder, const QString& path) {
    if (trimSpaces(baseFolder).isEmpty() || trimSpaces(path).isEmpty()) return path;
    if (!path.startsWith(u"..\\")) return path;
    QString rest = path.mid(3);
    // Stored under the program folder, so it may not lead out of it.
    if (climbs(rest)) return QString();
    const QString base = KELADDSLASH(baseFolder);
    if (!base.endsWith(u'\\')) rest.replace(u'\\', u'/');
    return base + rest;
}

bool KELISPATHRELTOCURDIR(const QString& path) {
    const QString t = trimSpaces(path);
    if (t.isEmpty()) return false;
    if (t.startsWith(u"..\\")) return false;  // the stored form for the program folder
    // A rooted path ("\dir" stored, "/dir" native) is absolute on this system, network names too.
    if (t.startsWith(u'\\') || t.startsWith(u'/')) return false;
    return t.startsWith(u".\\") || t.startsWith(u"./");
}

bool KELISDIR(const QString& folder) {
    const QString t = folder.trimmed();
    if (t.isEmpty()) return false;
    return QFileInfo(kv::nativePath(t)).isDir();
}

bool KELFILEEXISTS(const QString& fileName) {
    if (trimSpaces(fileName).isEmpty()) return false;
    const QFileInfo info(kv::nativePath(fileName));
    return info.exists() && !info.isDir();
}

bool KELISLOCKPOSSIBLE(const QString& fileName) {
    if (trimSpaces(fileName).isEmpty()) return false;
    return winlib::exclusiveLockPossible(kv::nativePath(fileName));
}

namespace {

// First byte of the file: -1 when it cannot be opened, -2 when it is empty.
int versionByte(const QString& fileName, QString* error) {
    QFile f(kv::nativePath(fileName));
    if (trimSpaces(fileName).isEmpty() || QFileInfo(f).isDir() || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = trimSpaces(fileName).isEmpty() || QFileInfo(f).isDir() ? QStringLiteral("No such file")
                                                                            : f.errorString();
        return -1;
    }
    char c;
    return f.read(&c, 1) == 1 ? static_cast<unsigned char>(c) : -2;
}

}  // namespace

bool KELISVALIDFOXPRODBF(const QString& fileName) {
    QString error;
    const int version = versionByte(fileName, &error);
    if (version == -1) {
        KELERRORBOX(
            fileName + u'\n' +
            QStringLiteral(
                "Can't find or open file! / Impossible de localiser/ouvrir un fichier! / Kan bestand niet vinden of openen! ") +
            u'\n' + error);
        return false;
    }
    if (version != 0x03 && version != 0xF5) {
        KELERRORBOX(
            fileName + u'\n' +
            QStringLiteral("This is no real DBF file! / Ce n'est pas un vrai fichier DBF! / Geen echt DBF bestand!"));
        return false;
    }
    if (version == 0xF5) {
        const QString memo = KELREPLACEEXT(fileName, QStringLiteral("FPT"));
        if (!KELFILEEXISTS(memo)) {
            KELERRORBOX(
                memo +
                QStringLiteral(": This memofile is missing! / Ce fichier (memo) manque! / Memo-bestand ontbreekt!"));
            return false;
        }
    }
    return true;
}

bool KELHASMEMOFILE(const QString& fileName) { return versionByte(fileName, nullptr) == 0xF5; }

bool KELISDRIVEREMOVABLE(const QString& root) {
    if (trimSpaces(root).isEmpty()) return false;
    return winlib::driveType(kv::nativePath(root)) == winlib::DriveType::Removable;
}

QString KELGETTIMESTAMP(const QString& fileName) {
    if (trimSpaces(fileName).isEmpty()) return QString();
    const QFileInfo info(kv::nativePath(fileName));
    QFileInfo match;
    if (winlib::hasWildcards(info.fileName())) {
        const QStringList names = winlib::matchingEntries(info.path(), info.fileName(), true);
        if (names.size() != 1) return QString();
        match = QFileInfo(QDir(info.path()).filePath(names.front()));
    } else {
        if (!info.isFile()) return QString();
        match = info;
    }
    return match.lastModified().toString(QStringLiteral("yyyyMMdd_HH:mm:ss"));
}

QString KELGETSHORTPATHNAME(const QString& path) {
    if (trimSpaces(path).isEmpty()) return QStringLiteral("ERROR");
    const QString native = kv::nativePath(path);
    return QFileInfo::exists(native) ? native : QStringLiteral("ERROR");
}

namespace {

bool shellCopyOrMove(const QString& source, const QString& target, bool confirm, bool move, bool quiet) {
    winlib::CopyMoveRequest r;
    r.source = kv::nativePath(source);
    r.target = kv::nativePath(target);
    r.move = move;
    r.confirmReplace = confirm;
    r.quiet = quiet;
    return winlib::copyOrMove(r);
}

}  // namespace

bool KELFILEOPERATION(const QString& source, const QString& target, bool confirm, bool /*silent*/, bool /*filesOnly*/,
                      bool move) {
    // Names are literal here, so "files only" has nothing to filter, and no progress window exists.
    return shellCopyOrMove(source, target, confirm, move, false);
}

// The silent forms run where nobody waits for a message (start-up moves, backups): a failure only
// shows in the result.
bool KELFILECOPYSILENT(const QString& source, const QString& target) {
    return shellCopyOrMove(source, target, false, false, true);
}

bool KELFILEMOVESILENT(const QString& source, const QString& target) {
    return shellCopyOrMove(source, target, false, true, true);
}

bool KELFILECOPYSILENTWITHCONFIRM(const QString& source, const QString& target) {
    return KELFILEOPERATION(source, target, true, true, true, false);
}

bool KELFWINDELETE(const QString& fileName, bool confirm) {
    return winlib::deleteToTrash(kv::nativePath(fileName), confirm);
}

namespace {

// Why a file that is there cannot be read (a link to nowhere, a name the system refuses to look
// up, no permission to read); empty when it is absent or readable.
QString unreadable(const QString& file) {
    const std::string native = QFile::encodeName(kv::nativePath(file)).toStdString();
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(native, ec);
    if (st.type() == std::filesystem::file_type::not_found) return QString();
    if (ec) return QString::fromStdString(ec.message());
    if (st.type() == std::filesystem::file_type::symlink && !std::filesystem::exists(native, ec))
        return ec ? QString::fromStdString(ec.message()) : QStringLiteral("the link leads to no file");
    if (!KELFILEEXISTS(file)) return QStringLiteral("not a file");
    QFile f(kv::nativePath(file));
    return f.open(QIODevice::ReadOnly) ? QString() : f.errorString();
}

}  // namespace

bool KELCREATEBACKUP(const QString& tableFile, const QString& targetFolder, const QString& prefix, QString* why) {
    if (why) why->clear();
    auto fail = [&](const QString& file, const QString& cause) {
        if (why) *why = QDir::toNativeSeparators(kv::nativePath(file)) + QStringLiteral(": ") + cause;
        return false;
    };
    if (!KELFILEEXISTS(tableFile)) {
        if (const QString cause = unreadable(tableFile); !cause.isEmpty()) return fail(tableFile, cause);
        return true;
    }
    const QString folder = KELADDSLASH(targetFolder);
    auto copyStamped = [&](const QString& file) {
        const QString target = folder + prefix + KELEXTRACTFILENAME(file);
        if (!KELFILECOPYSILENT(file, target)) {
            const QString cause = unreadable(file);
            return fail(file, cause.isEmpty()
                                  ? QStringLiteral("the copy to %1 failed").arg(QDir::toNativeSeparators(target))
                                  : cause);
        }
        winlib::setFileModified(kv::nativePath(target), QDateTime::currentDateTime());
        return true;
    };
    if (!copyStamped(tableFile)) return false;
    bool ok = true;
    const QString memo = KELREPLACEEXT(tableFile, QStringLiteral("FPT"));
    // A memo file that is there but cannot be read is no absent one: the copy would lack it unseen.
    if (KELHASMEMOFILE(tableFile)) {
        if (KELFILEEXISTS(memo)) ok = copyStamped(memo);
        else if (const QString cause = unreadable(memo); !cause.isEmpty()) ok = fail(memo, cause);
    }
    for (const char* ext : {"CDX", "IA"}) {
        const QString companion = KELREPLACEEXT(tableFile, QString::fromLatin1(ext));
        if (KELFILEEXISTS(companion)) copyStamped(companion);  // an index can be rebuilt: not a failure
    }
    return ok;
}

QIcon KELGETASSOCIATEDICON(const QString& nameOrPattern, bool large) {
    return winlib::fileTypeIcon(nameOrPattern, large);
}
