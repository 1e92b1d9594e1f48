#include "winlib/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <cmath>

#include "winlib/osversion.h"

namespace {

// A failed assertion leaves only this helper, so the calling test goes on with the failure
// recorded. The file is closed when f goes out of scope, so its bytes are written before the
// caller looks at them.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(ExclusiveLock, FailsWhileAnyoneHoldsALockAndForMissingOrReadOnlyFiles) {
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("CAVEMAIN.DBF"));
    writeFile(table, "x");
    EXPECT_TRUE(winlib::exclusiveLockPossible(table));
    // flock locks belong to the open file description, not to the process, so this descriptor can
    // stand for another user of the table although the test is one process.
    const int fd = ::open(QFile::encodeName(table).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // a shared open of the table engine
    EXPECT_FALSE(winlib::exclusiveLockPossible(table));
    ::close(fd);
    // Closing the only descriptor dropped the shared lock, so the same file must be lockable
    // again.
    EXPECT_TRUE(winlib::exclusiveLockPossible(table));
    EXPECT_FALSE(winlib::exclusiveLockPossible(dir.filePath(QStringLiteral("missing.dbf"))));
    // A folder exists, unlike the missing file, but cannot be opened for writing.
    EXPECT_FALSE(winlib::exclusiveLockPossible(dir.path()));
}

TEST(NamedMutex, SecondCreationInTheSameProcessFindsIt) {
    // The process number keeps test runs that share the runtime folder from finding each other's
    // mutex.
    const QString name = QStringLiteral("kv-test-%1.EXE").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(winlib::createNamedMutex(name), winlib::MutexResult::Created);
    EXPECT_EQ(winlib::createNamedMutex(name), winlib::MutexResult::AlreadyExists);
    // Names with path characters stay inside the runtime folder.
    EXPECT_EQ(winlib::createNamedMutex(QStringLiteral("../../x/") + name), winlib::MutexResult::Created);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Each slash of ../../x/ has become an underscore, which gives .._.._x_. Hidden is needed in
    // the filter because a file name that begins with a dot is otherwise not listed.
    EXPECT_EQ(QDir(runtime).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".._.._x_")).size(), 1);
    EXPECT_EQ(winlib::createNamedMutex(QString()), winlib::MutexResult::Failed);
}

// A fake sysfs tree: a partition of a removable stick, a fixed disk, a USB disk that says it is fixed,
// an optical drive.
TEST(DriveType, FromTheBlockDeviceInSysfs) {
    QTemporaryDir sys;
    QDir root(sys.path());
    auto device = [&](const QString& path, const char* removable) {
        root.mkpath(path);
        writeFile(root.filePath(path + QStringLiteral("/removable")), removable);
    };
    device(QStringLiteral("devices/pci0/ata1/block/sda"), "0");
    // The partition folder gets a partition file but no removable file, so the answer for 8:1 has
    // to come from its parent, sda.
    root.mkpath(QStringLiteral("devices/pci0/ata1/block/sda/sda1"));
    writeFile(root.filePath(QStringLiteral("devices/pci0/ata1/block/sda/sda1/partition")), "1");
    // Its removable file says 0 just like that of sda; only the usb1 part of the path tells the
    // two apart.
    device(QStringLiteral("devices/pci0/usb1/1-1/block/sdb"), "0");
    device(QStringLiteral("devices/pci0/mmc/block/sdc"), "1");
    root.mkpath(QStringLiteral("devices/pci0/mmc/block/sdc/sdc1"));
    writeFile(root.filePath(QStringLiteral("devices/pci0/mmc/block/sdc/sdc1/partition")), "1");
    // The optical drive says removable too, so it must be recognised as a drive of its own kind
    // before that flag decides.
    device(QStringLiteral("devices/pci0/ata2/block/sr0"), "1");
    root.mkpath(QStringLiteral("dev/block"));
    // As in the real sysfs, dev/block holds links named major:minor that lead to the device
    // folders, and the lookup starts from those two numbers.
    auto link = [&](const char* target, const char* name) {
        ASSERT_TRUE(QFile::link(root.filePath(QString::fromLatin1(target)),
                                root.filePath(QStringLiteral("dev/block/") + QString::fromLatin1(name))));
    };
    link("devices/pci0/ata1/block/sda/sda1", "8:1");
    link("devices/pci0/usb1/1-1/block/sdb", "8:16");
    link("devices/pci0/mmc/block/sdc/sdc1", "8:33");
    link("devices/pci0/ata2/block/sr0", "11:0");
    EXPECT_EQ(winlib::blockDeviceType(8, 1, sys.path()), winlib::DriveType::Fixed);
    EXPECT_EQ(winlib::blockDeviceType(8, 16, sys.path()), winlib::DriveType::Removable);
    EXPECT_EQ(winlib::blockDeviceType(8, 33, sys.path()), winlib::DriveType::Removable);
    EXPECT_EQ(winlib::blockDeviceType(11, 0, sys.path()), winlib::DriveType::CdRom);
    // No link 0:42 was made, so the device cannot be found.
    EXPECT_EQ(winlib::blockDeviceType(0, 42, sys.path()), winlib::DriveType::Unknown);
}

TEST(DriveType, OfRealPaths) {
    EXPECT_EQ(winlib::driveType(QStringLiteral("/no/such/folder")), winlib::DriveType::NoRootDir);
    EXPECT_EQ(winlib::driveType(QString()), winlib::DriveType::NoRootDir);
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        EXPECT_EQ(winlib::driveType(QStringLiteral("/dev/shm")), winlib::DriveType::RamDisk);
    }
    // Rules out one answer only, since which type a virtual file system gets is left open here.
    EXPECT_NE(winlib::driveType(QStringLiteral("/proc")), winlib::DriveType::Removable);
    EXPECT_GT(winlib::freeSpace(QDir::tempPath()), 0);
}

TEST(Trash, MovesTheFileIntoTheUsersTrash) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Without this variable the test stops before it can put a file into the real trash of whoever
    // runs it.
    ASSERT_FALSE(data.isEmpty());
    QDir().mkpath(data);
    QTemporaryDir dir(data + QStringLiteral("/work-XXXXXX"));  // same file system as the trash
    const QString file = dir.filePath(QStringLiteral("IMG 001.JPG"));
    writeFile(file, "jpeg");
    ASSERT_TRUE(winlib::moveToTrash(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(
        QDir(data + QStringLiteral("/Trash/files")).entryList(QDir::Files).contains(QStringLiteral("IMG 001.JPG")));
    EXPECT_FALSE(winlib::moveToTrash(file));
}

// Where no trash can be made in the user's data folder, nothing moves, and no trash appears in the
// current folder either.
TEST(Trash, WithoutAUsableTrashTheFileStays) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.txt"));
    writeFile(file, "text");
    // A plain file where the data folder should be makes creating anything below it fail, even for
    // root, whom permission bits would not stop.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    writeFile(blocker, "x");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    const QString cwd = QDir::currentPath();
    // A trash made by mistake with relative paths would put its files and info folders here, where
    // the last two checks look.
    QDir::setCurrent(dir.path());
    // The result is kept and judged only after the folder and the variable are restored, so a
    // failure cannot leak them into later tests.
    const bool moved = winlib::moveToTrash(file);
    QDir::setCurrent(cwd);
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("files"))).exists());
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("info"))).exists());
}

// QDesktopServices calls the handler's slot by name through the meta-object, hence the QObject
// base and the slot section.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& u) { urls << u; }
};

TEST(ShellOpen, UrlsAndFilesGoToTheirHandlers) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // The outer spaces must go, while the comma in the query must arrive unchanged.
    EXPECT_TRUE(winlib::shellOpen(QStringLiteral(" https://example.org/?q=45.1,5.6 ")));
    EXPECT_TRUE(winlib::shellOpen(QStringLiteral("/tmp/Cave survey.pdf")));
    // The handlers point to the local catcher, so they are removed before it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/?q=45.1,5.6")));
    EXPECT_EQ(catcher.urls[1], QUrl::fromLocalFile(QStringLiteral("/tmp/Cave survey.pdf")));
    EXPECT_FALSE(winlib::shellOpen(QStringLiteral("   ")));
}

TEST(Sound, ToneWaveIsPcmOfTheTwoTones) {
    // 111 ms at 8000 samples a second are 888 samples for each tone, two bytes each, after a
    // 44-byte header.
    const QByteArray wav = winlib::toneWave({{300, 111}, {100, 111}}, 8000);
    ASSERT_GE(wav.size(), 44);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u);
    const int samples = (wav.size() - 44) / 2;
    EXPECT_EQ(samples, 2 * 888);
    // The data size field: 1776 samples make 3552 bytes.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(samples * 2));
    // Count rising zero crossings per half: about 300 * 0.111 and 100 * 0.111.
    auto sample = [&](int i) {
        const qsizetype at = 44 + 2 * qsizetype(i);
        return at + 1 < wav.size() ? qint16(quint8(wav.at(at)) | quint8(wav.at(at + 1)) << 8) : qint16(0);
    };
    auto crossings = [&](int from, int to) {
        int n = 0;
        for (int i = from + 1; i < to; ++i) {
            const qint16 a = sample(i - 1), b = sample(i);
            // Counts a step from below zero to zero or above, which happens once in each period.
            n += a < 0 && b >= 0;
        }
        return n;
    };
    // 300 * 0.111 is 33.3 periods; the tolerance of 2 allows for the cut-off waves at both ends.
    EXPECT_NEAR(crossings(0, 888), 33, 2);
    EXPECT_NEAR(crossings(888, 2 * 888), 11, 2);
}

TEST(Sound, PlayerGetsTheWaveOnItsInput) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("played.wav"));
    // The shell stores its input under a temporary name and renames it when complete, so the wait
    // below cannot see a half-written file.
    winlib::setSoundPlayer(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("cat > '%1.part' && mv '%1.part' '%1'").arg(out)});
    ASSERT_TRUE(winlib::playTones({{300, 111}, {100, 111}}));
    (void)QTest::qWaitFor([&] { return QFile::exists(out); }, 20000);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), winlib::toneWave({{300, 111}, {100, 111}}));
    // A player that cannot be started must be reported as false, not just stay silent.
    winlib::setSoundPlayer(QStringLiteral("/no/such/player"), {});
    EXPECT_FALSE(winlib::playTones({{300, 111}}));
    winlib::setSoundPlayer(QString(), {});
}

TEST(FileTypeIcon, ByExtensionEvenForNamesThatDoNotExist) {
    EXPECT_FALSE(winlib::fileTypeIcon(QStringLiteral("*.JPG"), true).isNull());
    const QIcon small = winlib::fileTypeIcon(QStringLiteral("*.HTML"), false);
    ASSERT_FALSE(small.isNull());
    EXPECT_LE(small.availableSizes().value(0).width(), 16);
}

TEST(OsVersion, DescribesTheRunningSystem) {
    const OSVERSION v;
    EXPECT_TRUE(v.SOSNAME.contains(QStringLiteral(",  Version "))) << v.SOSNAME.toStdString();
    EXPECT_TRUE(v.SOSNAME.contains(QStringLiteral(",  Build "))) << v.SOSNAME.toStdString();
    EXPECT_TRUE(v.SOSNAME.contains(QStringLiteral(" bit,"))) << v.SOSNAME.toStdString();
}

}  // namespace

#include "system_test.moc"
