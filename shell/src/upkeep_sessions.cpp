#include "shell/upkeep_sessions.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QSysInfo>

#include <memory>

#include "xbase/fileio.h"

namespace kv::upkeep {

namespace {

// A mark is made as "<host>.<pid>.new", locked, then renamed to ".run": a ".run" mark is locked from
// the moment it has its name, so a start that can lock one knows that its session has ended.
const QString kRun = QStringLiteral(".run");
const QString kNew = QStringLiteral(".new");

struct Own {
    QString folder;  // ends in '/'
    QString path;
    std::unique_ptr<xb::File> file;
};
Own& own() {
    static Own o;
    return o;
}

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// True when nobody holds the mark: its session has ended.
bool ended(const QString& path) {
    xb::File f;
    if (!f.open(native(path), true, false, nullptr)) return false;
    if (!xb::ofdTryLock(f.fd(), 0, 1, true)) return false;
    xb::ofdUnlock(f.fd(), 0, 1);
    return true;
}

QStringList marks(const QString& folder, const QString& ending) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.endsWith(ending)) out << folder + name;
    return out;
}

}  // namespace

SessionsFound openSession(const QString& programFolder) {
    Own& o = own();
    const QString folder =
        programFolder + (programFolder.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("Sessions/");
    if (folder != o.folder) closeSession();
    o.folder = folder;
    SessionsFound found;
    QDir().mkpath(o.folder);
    // A mark killed before its rename never ran a session: erased once nobody holds it.
    for (const QString& path : marks(o.folder, kNew))
        if (ended(path)) QFile::remove(path);
    for (const QString& path : marks(o.folder, kRun)) {
        if (path == o.path) continue;
        (ended(path) ? found.crashed : found.running) = true;
    }
    if (o.file) return found;
    const QString stem =
        o.folder + QSysInfo::machineHostName() + u'.' + QString::number(QCoreApplication::applicationPid());
    // Twice: another start may erase the new mark in the moment before it is locked.
    for (int attempt = 0; attempt < 2 && !o.file; ++attempt) {
        auto file = std::make_unique<xb::File>();
        if (!file->open(native(stem + kNew), true, true, nullptr)) return found;
        if (xb::ofdTryLock(file->fd(), 0, 1, true) && xb::renamePath(native(stem + kNew), native(stem + kRun))) {
            o.path = stem + kRun;
            o.file = std::move(file);
        }
    }
    return found;
}

void clearEndedSessions() {
    const Own& o = own();
    if (o.folder.isEmpty()) return;
    for (const QString& path : marks(o.folder, kRun))
        if (path != o.path && ended(path)) QFile::remove(path);
}

bool otherSessions() {
    const Own& o = own();
    if (o.folder.isEmpty()) return false;
    for (const QString& path : marks(o.folder, kRun))
        if (path != o.path) return true;
    return false;
}

void closeSession() {
    Own& o = own();
    if (!o.file) return;
    QFile::remove(o.path);
    o.file.reset();
    o.path.clear();
}

}  // namespace kv::upkeep
