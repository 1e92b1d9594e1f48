#pragma once
// Operating-system services the program used from Windows: file locks, the named mutex, drive types,
// free space, the recycle bin, the shell's open verb, file-type icons, starting a program, sound.
#include <QDateTime>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace winlib {

// Folder of the running executable, ending in '/'.
QString executableFolder();

// Opens the file for writing, takes an exclusive lock without waiting and lets both go at once.
// False when the file is missing, cannot be opened for writing or anyone holds a lock on it (a table
// open in any process holds one).
bool exclusiveLockPossible(const QString& path);

// A named mutex as a lock file in the user's runtime folder, held until the process ends (the system
// drops the lock when the process dies, also when it is killed). Created: this process holds it now.
enum class MutexResult { Created, AlreadyExists, Failed };
MutexResult createNamedMutex(const QString& name);

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };
// The kind of drive that holds the path, from its block device.
DriveType driveType(const QString& path);
// The same for a block device given by its numbers, against a sysfs tree (tests pass their own).
DriveType blockDeviceType(unsigned major, unsigned minor, const QString& sysfsRoot = QStringLiteral("/sys"));
// Bytes free for this user on the drive of the path; -1 when unknown.
qint64 freeSpace(const QString& path);

// Moves the file or folder to the desktop trash; false (and nothing deleted) where there is none.
bool moveToTrash(const QString& path);

// The shell's "open": a URL (with a scheme such as http: or mailto:) or a local file or folder.
bool shellOpen(const QString& target);
// Starts a program with an argument list (never through a shell); false when it did not start.
bool startProgram(const QString& program, const QStringList& arguments);

// Icon of a file type by the name's extension ("*.JPG"); a null icon when there is none.
QIcon fileTypeIcon(const QString& nameOrPattern, bool large);

bool setFileModified(const QString& path, const QDateTime& when);

// Sound: tones (Hz, milliseconds) one after the other, played without waiting for them. Silent
// where no sound player is available.
bool playTones(const std::vector<std::pair<int, int>>& tones);
// The tones as a 16-bit mono PCM WAV file.
QByteArray toneWave(const std::vector<std::pair<int, int>>& tones, int sampleRate = 8000);
// The player that gets the WAV data on its standard input; empty program: look for aplay/paplay.
void setSoundPlayer(const QString& program, const QStringList& arguments);

}  // namespace winlib
