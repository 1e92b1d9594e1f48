/*
 * Answers desktop and file-system questions on Linux (locks, drive kinds, free space, trash,
 * icons, tones) with Qt and direct system calls, reporting failure through return values. The
 * functions are mostly independent. driveType settles what the file system's name can tell and
 * leaves the rest to blockDeviceType, which reads sysfs. playTones has toneWave build a WAV in
 * memory and pipes it to an external player. State that outlives a call is the player choice,
 * shared by setSoundPlayer and playTones, and the descriptor behind each mutex created.
 */
#include "winlib/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <numbers>

namespace winlib {

QString executableFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

// The answer holds only for the moment of the call, since the lock is given up before returning.
// The file must exist and be writable for this user, otherwise the open fails and the result is
// false.
bool exclusiveLockPossible(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);  // drops the lock with the descriptor
    return ok;
}

// The mutex is a flock on a file named after it. Characters outside ASCII letters, digits, '.' and
// '-' become '_', so "a b" and "a/b" share the file a_b.mutex. A flock belongs to the open
// descriptor, so a second call with the same name in one process also gets AlreadyExists.
MutexResult createNamedMutex(const QString& name) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QString safe;
    for (QChar c : name) safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'-' ? c : u'_';
    if (safe.isEmpty()) return MutexResult::Failed;
    const QByteArray file = QFile::encodeName(dir + u'/' + safe + QStringLiteral(".mutex"));
    // Close-on-exec: a program started from here must not keep the mutex alive after we end.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return MutexResult::Failed;
    // The kernel drops the lock when the process ends, even by a crash. The file itself stays
    // behind, so its presence says nothing about whether the mutex is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return MutexResult::Created;  // fd stays open until exit
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? MutexResult::AlreadyExists : MutexResult::Failed;
}

namespace {

QString readSysfs(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

}  // namespace

// Resolves the sysfs link for the device number to its real directory, e.g. 8:1 to one ending in
// block/sda/sda1, and judges by that path.
DriveType blockDeviceType(unsigned major, unsigned minor, const QString& sysfsRoot) {
    QString dev = QFileInfo(sysfsRoot + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor)).canonicalFilePath();
    if (dev.isEmpty()) return DriveType::Unknown;  // no block device behind it (virtual file system)
    // A partition's directory lies inside its disk's, and the removable attribute belongs to the
    // disk, so sda1 steps up to sda.
    if (QFileInfo::exists(dev + QStringLiteral("/partition"))) dev = QFileInfo(dev).canonicalPath();
    const QString name = QFileInfo(dev).fileName();
    if (name.startsWith(u"sr")) return DriveType::CdRom;
    if (name.startsWith(u"ram") || name.startsWith(u"zram")) return DriveType::RamDisk;
    if (readSysfs(dev + QStringLiteral("/removable")) == u"1") return DriveType::Removable;
    // USB and memory-card sticks often report removable 0; their place on the bus tells.
    if (dev.contains(u"/usb") || name.startsWith(u"mmcblk")) return DriveType::Removable;
    return DriveType::Fixed;
}

// The file system's name is tested before the device number because network and memory file
// systems have no block device, and blockDeviceType would answer Unknown for them.
DriveType driveType(const QString& path) {
    if (path.trimmed().isEmpty()) return DriveType::NoRootDir;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return DriveType::NoRootDir;
    const QStorageInfo storage(path);
    const QByteArray fs = storage.fileSystemType();
    static const QList<QByteArray> remote = {"nfs",   "nfs4",       "cifs", "smb3", "smbfs",
                                             "sshfs", "fuse.sshfs", "9p",   "afs",  "ceph"};
    static const QList<QByteArray> ram = {"tmpfs", "ramfs"};
    if (remote.contains(fs)) return DriveType::Remote;
    if (ram.contains(fs)) return DriveType::RamDisk;
    if (fs == "iso9660" || fs == "udf") return DriveType::CdRom;
    return blockDeviceType(::major(st.st_dev), ::minor(st.st_dev));
}

// Counts what the current user may still write, which can be less than the free total where blocks
// are reserved; -1 means no valid volume.
qint64 freeSpace(const QString& path) {
    const QStorageInfo storage(path);
    if (!storage.isValid()) return -1;
    return storage.bytesAvailable();
}

bool moveToTrash(const QString& path) {
    // exists() follows links, so a link with a missing target needs the second test to be
    // accepted.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return false;
    // Without a usable trash in the user's data folder Qt falls back to one under the current
    // folder (its files/ and info/ appear there): then nothing is moved at all.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return false;
    const QDir trash(data + QStringLiteral("/Trash"));
    if (!trash.mkpath(QStringLiteral("files")) || !trash.mkpath(QStringLiteral("info"))) return false;
    if (!QFileInfo(trash.filePath(QStringLiteral("files"))).isWritable() ||
        !QFileInfo(trash.filePath(QStringLiteral("info"))).isWritable())
        return false;
    return QFile::moveToTrash(path);
}

bool shellOpen(const QString& target) {
    const QString t = target.trimmed();
    if (t.isEmpty()) return false;
    const QUrl asUrl(t, QUrl::StrictMode);
    // One letter before ':' is a Windows drive, not a scheme.
    if (asUrl.isValid() && asUrl.scheme().size() > 1) return QDesktopServices::openUrl(asUrl);
    // Text without a scheme, such as "report.txt", is taken as a path and made absolute against
    // the current folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath()));
}

bool startProgram(const QString& program, const QStringList& arguments) {
    if (program.trimmed().isEmpty()) return false;
    // True means the program was started; its exit code is never seen here.
    return QProcess::startDetached(program, arguments);
}

QIcon fileTypeIcon(const QString& nameOrPattern, bool large) {
    const int size = large ? 32 : 16;
    QString name = nameOrPattern.trimmed();
    // Turns a pattern into a plausible name, "*.txt" into "file.txt". Matching goes by extension
    // alone, so no such file has to exist.
    if (name.startsWith(u'*')) name = QStringLiteral("file") + name.mid(1);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    if (icon.isNull()) return QIcon();
    const QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.isNull()) return QIcon();
    QIcon sized;
    sized.addPixmap(pixmap);
    return sized;
}

bool setFileModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    // ExistingOnly keeps a missing path from being created as an empty file, and ReadWrite leaves
    // the content untruncated.
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
    return f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Each pair is a frequency in hertz and a length in milliseconds. At 8000 samples per second, 100
// ms gives 800 samples or 1600 bytes. A frequency of 0 gives a pause, as the sine stays 0.
QByteArray toneWave(const std::vector<std::pair<int, int>>& tones, int sampleRate) {
    QByteArray pcm;
    for (const auto& [hz, ms] : tones) {
        const int n = sampleRate * ms / 1000;
        for (int i = 0; i < n; ++i) {
            // Short fades keep the tone edges from clicking.
            const int edge = std::min({i, n - 1 - i, sampleRate / 200});
            // The fade lasts 5 ms at each end: at 8000 samples per second it spans 40 samples, so
            // sample 10 has gain 0.4 * 10 / 40 = 0.1, and the first and last samples are 0.
            const double gain = 0.4 * std::min(1.0, edge / double(sampleRate / 200));
            const auto v =
                static_cast<qint16>(std::lround(32767 * gain * std::sin(2 * std::numbers::pi * hz * i / sampleRate)));
            char b[2];
            qToLittleEndian(v, b);
            pcm.append(b, 2);
        }
    }
    QByteArray wav;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes less 8 is 36, so 1600
    // bytes of samples give 1636.
    u32(36 + quint32(pcm.size()));
    wav += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(quint32(sampleRate));
    // Bytes per second: one channel of 2-byte samples.
    u32(quint32(sampleRate) * 2);
    u16(2);
    u16(16);
    wav += "data";
    u32(quint32(pcm.size()));
    return wav + pcm;
}

namespace {

struct Player {
    QString program;
    QStringList arguments;
    // Tells "not looked for yet" from "looked for and none found", which both have an empty
    // program.
    bool chosen = false;
};

Player& player() {
    static Player p;
    return p;
}

}  // namespace

// An empty program clears the choice, so the next playTones searches again.
void setSoundPlayer(const QString& program, const QStringList& arguments) {
    player() = Player{program, arguments, !program.isEmpty()};
}

// True means the player started, not that anything was heard. The call can block for up to 2
// seconds at the start and again while writing, but does not wait for the sound to end.
bool playTones(const std::vector<std::pair<int, int>>& tones) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    Player& p = player();
    if (!p.chosen) {
        // Set before the search, so an unsuccessful one is not repeated on every call.
        p.chosen = true;
        if (const QString aplay = QStandardPaths::findExecutable(QStringLiteral("aplay")); !aplay.isEmpty())
            p = Player{aplay, {QStringLiteral("-q"), QStringLiteral("-")}, true};
        else if (const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay")); !paplay.isEmpty())
            p = Player{paplay, {}, true};
    }
    if (p.program.isEmpty()) return false;
    auto* proc = new QProcess(app);
    proc->setStandardOutputFile(QProcess::nullDevice());
    proc->setStandardErrorFile(QProcess::nullDevice());  // no sound device: silent, as asked
    // A process that fails to start emits errorOccurred without finished, so both signals must
    // free it. deleteLater waits for the event loop, which keeps proc usable below.
    QObject::connect(proc, &QProcess::finished, proc, &QObject::deleteLater);
    QObject::connect(proc, &QProcess::errorOccurred, proc, &QObject::deleteLater);
    proc->start(p.program, p.arguments);
    if (!proc->waitForStarted(2000)) return false;
    proc->write(toneWave(tones));
    proc->waitForBytesWritten(2000);
    // The end of input tells the player that no more sound follows, so it can finish and exit.
    proc->closeWriteChannel();
    return true;
}

}  // namespace winlib
