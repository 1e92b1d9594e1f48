#include "shell/upkeep_sessions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <functional>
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

QStringList removeOurLeftovers(const QString& programFolder, const QString& tableFolder) {
    auto slashed = [](QString f) { return f.isEmpty() || f.endsWith(u'/') ? f : f + u'/'; };
    const QString program = slashed(programFolder), tables = slashed(tableFolder);
    using RE = QRegularExpression;
    const RE::PatternOption ci = RE::CaseInsensitiveOption;
    // QTemporaryFile puts six letters or digits in place of its XXXXXX.
    const RE probes(QStringLiteral("^(KVWRITE\\.|\\.kvcopy-)[A-Za-z0-9]{6}$"));
    const RE settings(QStringLiteral("^(Korvella|Filter|RRW)\\.INI\\.[0-9]+-[0-9]+\\.tmp$"), ci);
    const QString stems =
        QStringLiteral("(CAVEMAIN|CAVEIMAG|CAVETOPO|CAVEDOCS|COUNTRIES|PERSPECT|TYPEENTR|CORSYS|EDITSTR)");
    const RE reindex(QStringLiteral("^") + stems + QStringLiteral("\\.CDX\\.new$"), ci);
    const RE pack(QStringLiteral("^") + stems + QStringLiteral("\\.(DBF\\.pack|FPT\\.pack|FPT\\.old)[2-9]?$"), ci);
    const RE intent(QStringLiteral("^") + stems + QStringLiteral("\\.DBF\\.packing[2-9]?$"), ci);

    QStringList removed;
    auto sweep = [&](const QString& folder, const std::function<bool(const QString&)>& ours) {
        if (folder.isEmpty()) return;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!ours(name)) continue;
            // Never through a link: only our own file of that name goes.
            if (QFileInfo(folder + name).isSymLink()) continue;
            if (QFile::remove(folder + name)) removed << folder + name;
        }
    };
    sweep(program, [&](const QString& n) { return probes.match(n).hasMatch() || settings.match(n).hasMatch(); });
    if (!tables.isEmpty()) {
        QStringList withIntent;  // the stems of tables whose pack or zap the next open settles
        for (const QString& name : QDir(tables).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (const auto m = intent.match(name); m.hasMatch()) withIntent << m.captured(1).toUpper();
        sweep(tables, [&](const QString& n) {
            if (probes.match(n).hasMatch() || reindex.match(n).hasMatch()) return true;
            const auto m = pack.match(n);
            return m.hasMatch() && !withIntent.contains(m.captured(1).toUpper());
        });
    }
    for (const QString& sub : {QStringLiteral("Temp/"), QStringLiteral("KVSave/")})
        sweep(program + sub,
              [&](const QString& n) { return n.startsWith(QStringLiteral(".kvcopy-")) && probes.match(n).hasMatch(); });
    return removed;
}

void closeSession() {
    Own& o = own();
    if (!o.file) return;
    QFile::remove(o.path);
    o.file.reset();
    o.path.clear();
}

}  // namespace kv::upkeep
