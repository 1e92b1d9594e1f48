#include "maintenance/worklinksrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include "blanks.h"
#include "common/appobject.h"
#include "common/files.h"
#include "common/linkfiles.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "maintenance/linkkind.h"
#include "winlib/dbserver.h"
#include "winlib/fileops.h"
#include "xbase/fileio.h"

namespace kv {
namespace {

constexpr int kNoDestination = 4164, kBadDestination = 4187, kTooLong = 4055, kSkipped = 4255, kNotSaved = 4070;
constexpr int kMaxTarget = 256, kFolderWidth = 254;
// A group commits (one sync of the table) once it holds this many rows or is this old: others
// wait for a held record at most about that long, and a failed commit takes back at most that much.
constexpr std::size_t kGroupRows = 2000;
constexpr std::chrono::milliseconds kGroupAge{1000};

std::filesystem::path fsPath(const QString& native) {
    return std::filesystem::path(QFile::encodeName(native).toStdString());
}

// The folder as the system knows it, links resolved, ending in '/'; empty when it does not exist.
QString canonicalFolder(const QString& native) {
    const QString c = QFileInfo(native).canonicalFilePath();
    return c.isEmpty() ? QString() : (c.endsWith(u'/') ? c : c + u'/');
}

bool insideFolder(const QString& canonical, const QString& folder) {
    const QString f = canonicalFolder(folder);
    return !f.isEmpty() && canonical.startsWith(f, Qt::CaseInsensitive);
}

// A name that stays in the destination folder: no separator, no drive, not "." or "..".
bool plainFileName(const QString& name) {
    if (name.isEmpty() || name == u'.' || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) return false;
    return true;
}

// What is at the path: nothing, a regular file, or something else (a link, folder, device...).
enum class Entry { None, File, Other };
Entry entryAt(const QString& native) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(fsPath(native), ec);
    if (st.type() == std::filesystem::file_type::not_found) return Entry::None;
    if (ec) return Entry::Other;
    return st.type() == std::filesystem::file_type::regular ? Entry::File : Entry::Other;
}

// Both paths are the system's own already (the source found, the target's folder read for every
// spelling of the name): resolving their letter case again would read both folders for each file.
bool copyQuietly(const QString& source, const QString& target) {
    winlib::CopyMoveRequest r;
    r.source = source;
    r.target = target;
    r.quiet = true;
    r.keepExisting = true;  // a file that appears there meanwhile stays as it is
    return winlib::copyOrMove(r);
}

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    return std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec;
}

}  // namespace

QString WorkLinksRun::checkDestination(const QString& destination, const QString& programFolder) {
    const QString text = destination.trimmed();
    if (text.isEmpty()) return KELTXT(kNoDestination);
    if (!KELISDIR(text)) return KELTXT(kBadDestination);
    const QString program = KELADDSLASH(programFolder.trimmed());
    if (KELADDSLASH(text).toUpper() == program.toUpper()) return KELTXT(kBadDestination);
    const QString canonical = canonicalFolder(nativePath(text));
    const QString programCanonical = canonicalFolder(nativePath(program));
    if (canonical.isEmpty() || canonical.compare(programCanonical, Qt::CaseInsensitive) == 0)
        return KELTXT(kBadDestination);
    // The program's own folders: its tables, temporary files and backup generations.
    const MYAPP* app = KELAPPOBJ();
    QStringList own = {programCanonical + QStringLiteral("Temp/"), programCanonical + QStringLiteral("DBFFiles/"),
                       programCanonical + QStringLiteral("KVSave/")};
    if (app) own << app->GLOCTEMPDIR << app->GLOCDBFFILESPATH;
    for (const QString& f : own)
        if (!f.isEmpty() && insideFolder(canonical, f)) return KELTXT(kBadDestination);
    const QString native = KELADDSLASH(nativePath(text));
    if (KELABS2RELPATH(programFolder, native).size() > kFolderWidth) return KELTXT(kBadDestination);
    return {};
}

WorkLinksRun::WorkLinksRun(const LinkKind& kind, DBSERVER& writer, const QString& programFolder,
                           const QString& destination, Action action)
    : kind_(kind), writer_(writer), program_(programFolder), action_(action) {
    destination_ = KELADDSLASH(nativePath(destination.trimmed()));
    storedFolder_ = KELABS2RELPATH(program_, destination_);
    writer_.setCONCURRENCYCONTROL(DBSERVER::ccNone);
    report = [](const QString& text) { KELERRORBOX(text); };
}

QString WorkLinksRun::field(const char* name) const {
    return blanksTrimmed(writer_.FIELDGET(QString::fromLatin1(name)).toString());
}

void WorkLinksRun::refuse(const QString& text) {
    ++refused_;
    if (report) report(text);
}

bool WorkLinksRun::writeFolder() {
    if (!writer_.FIELDPUT(QString::fromLatin1(kind_.folderField), storedFolder_).isValid()) return false;
    return writer_.COMMIT();
}

int WorkLinksRun::run(const std::vector<int>& recnos) {
    // Each row commits; the index pages are synced once at the end (a crash in between leaves the
    // index marked for a rebuild, never wrong).
    writer_.beginCommitBatch();
    int n = 0;
    for (int recno : recnos)
        if (runRow(recno)) ++n;
    n -= commitHeld();
    writer_.endCommitBatch();
    return n;
}

WorkLinksRun::~WorkLinksRun() { commitHeld(); }

bool WorkLinksRun::destinationHolds(const QString& name) {
    // Read once: resolving each missing name would read the whole folder for every row.
    if (!destinationRead_) {
        destinationRead_ = true;
        const QDir dir(destination_);
        for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            destinationNames_.insert(n.toCaseFolded());
    }
    return destinationNames_.contains(name.toCaseFolded());
}

bool WorkLinksRun::writeHeld(Held row) {
    if (!writer_.FIELDPUT(QString::fromLatin1(kind_.folderField), storedFolder_).isValid()) {
        if (!row.copy.isEmpty()) xb::unlinkPath(QFile::encodeName(row.copy).toStdString());
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + row.name);
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (held_.empty()) heldSince_ = now;
    held_.push_back(std::move(row));
    ++done_;
    if (held_.size() >= kGroupRows || now - heldSince_ >= kGroupAge) commitHeld();
    return true;
}

int WorkLinksRun::commitHeld() {
    if (held_.empty()) return 0;
    int lost = 0;
    if (!writer_.COMMIT()) {
        lost = int(held_.size());
        done_ -= lost;
        for (const Held& h : held_) {
            if (!h.copy.isEmpty()) xb::unlinkPath(QFile::encodeName(h.copy).toStdString());
            refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + h.name);
        }
    }
    for (const Held& h : held_) writer_.UNLOCK(h.recno);
    held_.clear();
    return lost;
}

bool WorkLinksRun::runRow(int recno) {
    if (recno <= 0 || !writer_.GOTO(recno) || writer_.RECNO() != recno) return false;
    // Held before any file moves, so the link can always follow its file.
    if (!writer_.RLOCK()) {
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + field(kind_.nameField));
        return false;
    }
    // Released when the row is done, unless its write waits for the group's commit.
    struct Unlock {
        DBSERVER& s;
        int recno;
        bool keep = false;
        ~Unlock() {
            if (!keep) s.UNLOCK(recno);
        }
    } unlock{writer_, recno};
    if (writer_.DELETED()) return false;
    const QString folder = field(kind_.folderField), name = field(kind_.nameField);
    const QString target = destination_ + name;
    if (!plainFileName(name)) {
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name);
        return false;
    }
    if (target.size() > kMaxTarget) {
        refuse(KELTXT(kTooLong) + QStringLiteral("  ") + KELTXT(kSkipped));
        return false;
    }
    if (action_ == Action::Update) {
        // Only a target that is there can be the link's own file under another spelling; the source
        // is not looked for otherwise (resolving a missing name reads whole folders).
        if (entryAt(target) != Entry::None) {
            const QString source = linkFile(program_, folder, name);
            if (source == target || (!source.isEmpty() && sameFile(source, target))) return false;
        }
        // No file moves here, so rows commit in groups: each stays locked until its commit.
        unlock.keep = writeHeld({recno, name, {}});
        return unlock.keep;
    }
    const QString source = linkFile(program_, folder, name);
    if (source == target) return false;
    // A file an earlier row of this run already brought here: only the link follows.
    // Names resolve without regard to case, so a link spelling the file otherwise is the same link.
    if (const auto it = made_.find(source.toCaseFolded());
        it != made_.end() && it->second.compare(target, Qt::CaseInsensitive) == 0) {
        if (action_ == Action::Copy) {
            unlock.keep = writeHeld({recno, name, {}});
            return unlock.keep;
        }
        if (!writeFolder()) {
            refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name);
            return false;
        }
        ++done_;
        return true;
    }
    if (source.isEmpty()) return false;
    switch (entryAt(source)) {
        case Entry::None: return false;  // a missing file is no error here
        case Entry::Other: refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name); return false;
        case Entry::File: break;
    }
    // The target as the links would resolve it, another letter case included.
    if (entryAt(target) != Entry::None || destinationHolds(name)) {
        const QString existing = nativePath(target);
        if (!existing.isEmpty() && sameFile(source, existing)) return false;
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name);
        return false;
    }
    if (!copyQuietly(source, target)) {
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name);
        return false;
    }
    if (action_ == Action::Copy) {
        // The source stays, so the link may wait for its group's commit as an update does; a group
        // that cannot be committed takes its copies back.
        if (!writeHeld({recno, name, target})) return false;
        made_[source.toCaseFolded()] = target;
        destinationNames_.insert(name.toCaseFolded());
        unlock.keep = true;
        return true;
    }
    if (!writeFolder()) {
        // The link still names the source: the copy goes again.
        xb::unlinkPath(QFile::encodeName(target).toStdString());
        refuse(KELTXT(kNotSaved) + QStringLiteral("\r\n") + name);
        return false;
    }
    made_[source.toCaseFolded()] = target;
    destinationNames_.insert(name.toCaseFolded());
    // The link names the copy now; a source that cannot go leaves two copies, never none.
    if (action_ == Action::Move) xb::unlinkPath(QFile::encodeName(source).toStdString());
    ++done_;
    return true;
}

}  // namespace kv
