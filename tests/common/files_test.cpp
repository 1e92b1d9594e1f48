/*
 * Runs the KEL* file helpers and the kv:: path and trash functions against real files in temporary
 * folders. The fixture gives its tests a fresh folder, a script that records message boxes, and
 * builders for a path in native and in stored form. A test typically writes its files, calls a
 * helper with either form, then compares the result, the disk and the recorded boxes. Tests that
 * delete work under XDG_DATA_HOME instead. The test of paths that lead nowhere also changes
 * KORVELLA_HOME and the current folder, which belong to the whole process, and puts them back at
 * its end.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

#include "common/files.h"
#include "winlib/modal.h"

namespace {

// A failed ASSERT_TRUE returns from this helper alone: the test is marked as failed, but its
// caller runs on. WriteOnly truncates, so earlier contents are replaced, and the data is flushed
// when f is destroyed on return.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened gives the text "<missing>" and not an empty array, so a comparison
// tells a lost file from an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// googletest builds a new fixture for each TEST_F, so folder and script start empty, and the
// folder goes with its contents when the test ends.
class Files : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Records the boxes raised while it lives and supplies the queued answers. Boxes add up over a
    // test, so a test that counts them per case must call clear() first.
    winlib::ModalScript script;
    QString at(const QString& name) const { return dir.path() + u'/' + name; }
    // The same place written as tables hold it, with backslashes: /home/x/A.DBF becomes
    // \home\x\A.DBF. Tests pass names here in another case than on disk, to check that the helpers
    // still find them.
    QString stored(const QString& name) const { return kv::storedPath(at(name)); }
};

TEST_F(Files, ExistenceTests) {
    writeFile(at(QStringLiteral("CaveMain.DBF")), "x");
    QDir(dir.path()).mkdir(QStringLiteral("Temp"));
    EXPECT_TRUE(KELFILEEXISTS(at(QStringLiteral("CaveMain.DBF"))));
    // On disk the name is CaveMain.DBF; the stored form finds it although the case differs.
    EXPECT_TRUE(KELFILEEXISTS(stored(QStringLiteral("CAVEMAIN.DBF"))));
    // A folder does not count as a file, and a name of blanks names nothing.
    EXPECT_FALSE(KELFILEEXISTS(at(QStringLiteral("Temp"))));
    EXPECT_FALSE(KELFILEEXISTS(QStringLiteral("   ")));
    EXPECT_FALSE(KELFILEEXISTS(at(QStringLiteral("Other.DBF"))));
    EXPECT_TRUE(KELISDIR(at(QStringLiteral("Temp"))));
    // A trailing separator is accepted in both forms, and in the stored form the case may differ
    // as well.
    EXPECT_TRUE(KELISDIR(at(QStringLiteral("Temp/"))));
    EXPECT_TRUE(KELISDIR(stored(QStringLiteral("TEMP\\"))));
    EXPECT_FALSE(KELISDIR(at(QStringLiteral("CaveMain.DBF"))));
    EXPECT_FALSE(KELISDIR(QString()));
    // The answer is the native path with the spelling on disk, so "temp" comes back as "Temp". A
    // name that is not there gives the literal text ERROR, which callers must not take for a path.
    EXPECT_EQ(KELGETSHORTPATHNAME(stored(QStringLiteral("temp"))), at(QStringLiteral("Temp")));
    EXPECT_EQ(KELGETSHORTPATHNAME(at(QStringLiteral("gone"))), QStringLiteral("ERROR"));
}

// An flock lock belongs to the open file description, so a second open in this same process counts
// as another holder and no second process is needed.
TEST_F(Files, LockPossibleOnlyWhenNobodyHoldsTheTable) {
    const QString table = at(QStringLiteral("CAVEMAIN.DBF"));
    writeFile(table, "x");
    EXPECT_TRUE(KELISLOCKPOSSIBLE(table));
    const int fd = ::open(QFile::encodeName(table).constData(), O_RDONLY);
    // A shared lock is enough to make the answer false, so even a mere reader that holds one
    // blocks the table.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_FALSE(KELISLOCKPOSSIBLE(table));
    ::close(fd);
    // Closing the descriptor dropped the lock, so the table is free again, here reached by its
    // stored name. A table that is not there counts as not lockable.
    EXPECT_TRUE(KELISLOCKPOSSIBLE(stored(QStringLiteral("cavemain.dbf"))));
    EXPECT_FALSE(KELISLOCKPOSSIBLE(at(QStringLiteral("missing.dbf"))));
}

// The first byte decides: 0x03 is accepted as a table without memo and 0xF5 as one with memo,
// while 0x30, 0x83 and an empty file are refused. Both helpers run between clear() and the count
// of boxes, so one box in a failing case means that the two together raise one.
TEST_F(Files, ValidFoxProTablesByTheirFirstByte) {
    struct Case {
        const char* name;
        // The length 5 is the single escaped byte plus "rest". The letter r is no hex digit, so
        // the escape ends before it.
        QByteArray bytes;
        bool valid;
        bool memo;
        const char* message;  // part of the error box, or nullptr
    };
    // WITH.DBF gets a memo file and NOMEMO.DBF does not, though both start with 0xF5. So validity
    // depends on the memo file being there, while KELHASMEMOFILE answers true for both from the
    // table itself.
    writeFile(at(QStringLiteral("WITH.FPT")), "memo");
    const Case cases[] = {
        {"PLAIN.DBF", QByteArray("\x03rest", 5), true, false, nullptr},
        {"WITH.DBF", QByteArray("\xF5rest", 5), true, true, nullptr},
        {"NOMEMO.DBF", QByteArray("\xF5rest", 5), false, true,
         "NOMEMO.FPT: This memofile is missing! / Ce fichier (memo) manque! / Memo-bestand ontbreekt!"},
        {"VFP.DBF", QByteArray("\x30rest", 5), false, false,
         "This is no real DBF file! / Ce n'est pas un vrai fichier DBF! / Geen echt DBF bestand!"},
        {"EMPTY.DBF", QByteArray(), false, false, "This is no real DBF file!"},
        {"DB3MEMO.DBF", QByteArray("\x83rest", 5), false, false, "This is no real DBF file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = at(QString::fromLatin1(c.name));
        writeFile(file, c.bytes);
        // Drops the boxes of the previous case, so the counts below belong to this one alone.
        script.clear();
        EXPECT_EQ(KELISVALIDFOXPRODBF(file), c.valid);
        EXPECT_EQ(KELHASMEMOFILE(file), c.memo);
        if (c.message) {
            // ASSERT and not EXPECT: without a box, the reads of boxes()[0] below would be out of
            // range.
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
            EXPECT_TRUE(script.boxes()[0].request.text.contains(QString::fromLatin1(c.message)))
                << script.boxes()[0].request.text.toStdString();
        } else {
            EXPECT_TRUE(script.boxes().empty());
        }
    }
    // A missing table is refused by both helpers with one box between them, and its text begins
    // with the full path as it was passed.
    script.clear();
    const QString missing = at(QStringLiteral("MISSING.DBF"));
    EXPECT_FALSE(KELISVALIDFOXPRODBF(missing));
    EXPECT_FALSE(KELHASMEMOFILE(missing));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(
        missing +
        QStringLiteral(
            "\nCan't find or open file! / Impossible de localiser/ouvrir un fichier! / Kan bestand niet vinden of openen! \n")));
}

// Tables written by an independent xBase library (python3-dbf).
TEST_F(Files, TablesOfAnotherXbaseWriterAreRecognised) {
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess p;
    // Must come before start(): the Python script uses bare file names, and this is what puts them
    // in the test's folder.
    p.setWorkingDirectory(dir.path());
    p.start(
        python,
        {QStringLiteral("-c"),
         QStringLiteral(
             "import dbf\n"
             "t=dbf.Table('Memo.dbf','name C(20); notes M',dbf_type='fp'); t.open(dbf.READ_WRITE); t.append(('Gouffre','deep')); t.close()\n"
             "t=dbf.Table('Plain.dbf','name C(20)',dbf_type='db3'); t.open(dbf.READ_WRITE); t.append(('Grotte',)); t.close()\n")});
    // The peer is installed by scripts/setup.sh: without it this fails.
    ASSERT_TRUE(p.waitForFinished(60000));
    // A Python error, such as a missing module, ends with a nonzero code; its message goes into
    // the failure text.
    ASSERT_EQ(p.exitCode(), 0) << "python3-dbf: " << p.readAllStandardError().toStdString();
    EXPECT_TRUE(KELISVALIDFOXPRODBF(at(QStringLiteral("Memo.dbf"))));
    EXPECT_TRUE(KELHASMEMOFILE(at(QStringLiteral("Memo.dbf"))));
    // The script wrote Plain.dbf, so this also covers the lookup without regard to case.
    EXPECT_TRUE(KELISVALIDFOXPRODBF(stored(QStringLiteral("PLAIN.DBF"))));
    EXPECT_FALSE(KELHASMEMOFILE(at(QStringLiteral("Plain.dbf"))));
    // Taking the memo file away turns the same table from valid to refused. The message names it
    // Memo.FPT, the table's base name with an upper-case extension, although the file was called
    // Memo.fpt.
    QFile::remove(at(QStringLiteral("Memo.fpt")));
    EXPECT_FALSE(KELISVALIDFOXPRODBF(at(QStringLiteral("Memo.dbf"))));
    EXPECT_TRUE(script.boxes().back().request.text.contains(QStringLiteral("Memo.FPT: This memofile is missing!")));
}

// The path may hold wildcards, and a time comes back when they match a single file. No match,
// several matches or a folder give an empty string.
TEST_F(Files, TimeStampOfExactlyOneMatchingFile) {
    writeFile(at(QStringLiteral("CaveMain.DBF")), "x");
    writeFile(at(QStringLiteral("CaveImag.DBF")), "x");
    QFile f(at(QStringLiteral("CaveMain.DBF")));
    // setFileTime needs an open file, and ReadWrite opens it without truncating. It is closed
    // before the helper looks at it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2015, 2, 17), QTime(13, 45, 2)), QFileDevice::FileModificationTime));
    f.close();
    // The form is year, month, day, an underscore and the time: 17 February 2015, 13:45:02 gives
    // 20150217_13:45:02.
    EXPECT_EQ(KELGETTIMESTAMP(at(QStringLiteral("CaveMain.DBF"))), QStringLiteral("20150217_13:45:02"));
    EXPECT_EQ(KELGETTIMESTAMP(stored(QStringLiteral("cavemain.dbf"))), QStringLiteral("20150217_13:45:02"));
    // CAVEM*.DBF fits CaveMain.DBF but not CaveImag.DBF, so there is one match. CAVE*.DBF below
    // fits both and gives nothing, not the time of either.
    EXPECT_EQ(KELGETTIMESTAMP(at(QStringLiteral("CAVEM*.DBF"))), QStringLiteral("20150217_13:45:02"));
    EXPECT_EQ(KELGETTIMESTAMP(at(QStringLiteral("CAVE*.DBF"))), QString());
    EXPECT_EQ(KELGETTIMESTAMP(at(QStringLiteral("None*.DBF"))), QString());
    EXPECT_EQ(KELGETTIMESTAMP(dir.path()), QString());
}

TEST_F(Files, CopyAndMoveTakeStoredPaths) {
    writeFile(at(QStringLiteral("Photo.JPG")), "jpeg");
    QDir(dir.path()).mkdir(QStringLiteral("Images"));
    // The trailing backslash makes the target a folder, so the copy goes into Images. It takes the
    // name on disk, Photo.JPG, not the PHOTO.JPG of the call.
    ASSERT_TRUE(KELFILECOPYSILENT(stored(QStringLiteral("PHOTO.JPG")), stored(QStringLiteral("IMAGES\\"))));
    EXPECT_EQ(readFile(at(QStringLiteral("Images/Photo.JPG"))), QByteArray("jpeg"));
    // The target matches the existing file without regard to case, as it would on Windows.
    ASSERT_TRUE(KELFILEMOVESILENT(at(QStringLiteral("Photo.JPG")), at(QStringLiteral("Images/PHOTO.JPG"))));
    // The move replaced the copy made above: the source is gone, and the folder holds one file,
    // still spelled Photo.JPG and not PHOTO.JPG as in the call.
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("Photo.JPG"))));
    EXPECT_EQ(QDir(at(QStringLiteral("Images"))).entryList(QDir::Files), QStringList{QStringLiteral("Photo.JPG")});
    // The source has just been moved away, so there is nothing left to move.
    EXPECT_FALSE(KELFILEMOVESILENT(at(QStringLiteral("Photo.JPG")), at(QStringLiteral("x.JPG"))));
    // Must be queued before the call that asks. The target photo.jpg matches the existing
    // Photo.JPG, so the helper asks; No makes it return false and leaves the old contents.
    script.answer(winlib::BoxNo);
    writeFile(at(QStringLiteral("new.JPG")), "new");
    EXPECT_FALSE(KELFILECOPYSILENTWITHCONFIRM(at(QStringLiteral("new.JPG")), at(QStringLiteral("Images/photo.jpg"))));
    EXPECT_EQ(readFile(at(QStringLiteral("Images/Photo.JPG"))), QByteArray("jpeg"));
    // Source and target are one file in two spellings. The copy is refused and the file must keep
    // its contents, which opening it for writing as the target would have emptied.
    EXPECT_FALSE(
        KELFILECOPYSILENT(at(QStringLiteral("Images/Photo.JPG")), stored(QStringLiteral("images\\photo.jpg"))));
    EXPECT_EQ(readFile(at(QStringLiteral("Images/Photo.JPG"))), QByteArray("jpeg"));
}

// The silent forms report a failure only in their result; the plain operation still shows the
// system's error box.
TEST_F(Files, SilentCopyAndMoveFailWithoutAnyBox) {
    writeFile(at(QStringLiteral("Photo.JPG")), "jpeg");
    // A plain file stands where the target path needs a folder. That fails for root too, which a
    // folder without write permission would not.
    writeFile(at(QStringLiteral("Plain")), "not a folder");
    const QString unreachable = at(QStringLiteral("Plain/Images/Photo.JPG"));
    EXPECT_FALSE(KELFILECOPYSILENT(at(QStringLiteral("Photo.JPG")), unreachable));
    EXPECT_FALSE(KELFILEMOVESILENT(at(QStringLiteral("Photo.JPG")), unreachable));
    EXPECT_FALSE(KELFILECOPYSILENT(at(QStringLiteral("None.JPG")), at(QStringLiteral("copy.JPG"))));
    EXPECT_FALSE(KELFILEMOVESILENT(at(QStringLiteral("None.JPG")), at(QStringLiteral("moved.JPG"))));
    // Four failures, two from an unreachable target and two from a missing source, and no box. The
    // source must survive the failed move.
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(readFile(at(QStringLiteral("Photo.JPG"))), QByteArray("jpeg"));

    // Same source and target as in the first silent copy, so the box comes from the way of calling
    // and not from the paths.
    EXPECT_FALSE(KELFILEOPERATION(at(QStringLiteral("Photo.JPG")), unreachable, false, true, true, false));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Error Copying File or Folder"));
}

// A copy is named by the backup folder, the prefix and the table's own file name: KVSave, "03" and
// CaveMain.DBF give KVSave/03CaveMain.DBF. The test does not make KVSave, so the helper has to.
TEST_F(Files, BackupCopiesTheTableAndItsCompanions) {
    const QString table = at(QStringLiteral("CaveMain.DBF"));
    writeFile(table, QByteArray("\xF5table", 6));
    writeFile(at(QStringLiteral("CaveMain.FPT")), "memo");
    writeFile(at(QStringLiteral("CaveMain.CDX")), "index");
    writeFile(at(QStringLiteral("CaveMain.IA")), "fulltext");
    // The sources are dated back to 2001, so a copy that took over its source's time would fail
    // the comparison with "before".
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    for (const char* e : {"DBF", "FPT", "CDX", "IA"}) {
        QFile f(at(QStringLiteral("CaveMain.") + QString::fromLatin1(e)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old, QFileDevice::FileModificationTime);
    }
    // Five seconds back leaves room for file systems whose times are coarser than the clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    ASSERT_TRUE(KELCREATEBACKUP(table, at(QStringLiteral("KVSave")), QStringLiteral("03")));
    for (const char* e : {"DBF", "FPT", "CDX", "IA"}) {
        const QString copy = at(QStringLiteral("KVSave/03CaveMain.") + QString::fromLatin1(e));
        EXPECT_EQ(readFile(copy), readFile(at(QStringLiteral("CaveMain.") + QString::fromLatin1(e)))) << e;
        EXPECT_GE(QFileInfo(copy).lastModified(), before) << e;
    }
    // A missing table: true, nothing copied.
    EXPECT_TRUE(
        KELCREATEBACKUP(at(QStringLiteral("CaveTopo.DBF")), at(QStringLiteral("KVSave2")), QStringLiteral("01")));
    // The backup folder is not made either when there is no table to copy.
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("KVSave2"))));
    EXPECT_TRUE(script.boxes().empty());
}

// A file whose reading fails (even for root) makes its copy fail.
TEST_F(Files, BackupFailsOnlyForTheTableOrItsMemo) {
    // On Linux this file can be opened, but reading it from the start fails because nothing is
    // mapped at address 0. The copy therefore breaks while reading, not while opening.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    if (!QFileInfo::exists(unreadable)) GTEST_SKIP() << "no " << unreadable.toStdString();
    // Makes a table with its memo and index under the given stem, with the one whose extension
    // equals "broken" as a link to the unreadable file, and returns the path of the table. Each
    // call uses its own stem, so the three sets don't mix in the shared folder.
    auto table = [&](const char* name, const char* broken) {
        const QString base = at(QString::fromLatin1(name));
        for (const char* e : {".DBF", ".FPT", ".CDX"}) {
            const QString file = base + QString::fromLatin1(e);
            if (std::strcmp(e, broken) == 0) {
                EXPECT_TRUE(QFile::link(unreadable, file));
            } else {
                // The table starts with 0xF5, the mark of a table with memo. The other files hold
                // their own extension, which the checks on the copies look for.
                writeFile(file, std::strcmp(e, ".DBF") == 0 ? QByteArray("\xF5table", 6) : QByteArray(e));
            }
        }
        return base + QStringLiteral(".DBF");
    };
    const QString save = at(QStringLiteral("KVSave"));
    // A broken index is tolerated: the result stays true and the memo is copied.
    EXPECT_TRUE(KELCREATEBACKUP(table("A", ".CDX"), save, QStringLiteral("04")));
    EXPECT_EQ(readFile(save + QStringLiteral("/04A.FPT")), QByteArray(".FPT"));
    // A broken memo makes the result false, yet the index is still copied after it.
    EXPECT_FALSE(KELCREATEBACKUP(table("B", ".FPT"), save, QStringLiteral("05")));
    EXPECT_EQ(readFile(save + QStringLiteral("/05B.CDX")), QByteArray(".CDX"));
    // Without a copy of the table itself, its companions are not copied either.
    EXPECT_FALSE(KELCREATEBACKUP(table("C", ".DBF"), save, QStringLiteral("06")));
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("/06C.FPT")));
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("/06C.CDX")));
}

// A memo file that is there but cannot be read fails the copy with its cause; one that is truly
// absent does not, as before.
TEST_F(Files, BackupOfATableWhoseMemoCannotBeReadFailsNamingIt) {
    struct Case {
        const char* stem;
        const char* memo;  // "absent", "dangling" (a link to nowhere) or "loop" (a link to itself)
        bool ok;
        const char* cause;  // in why
    };
    // An absent memo and a link that leads nowhere look alike to a plain existence check, which
    // follows the link. The expected results differ, so the backup has to tell them apart.
    const Case cases[] = {
        {"Absent", "absent", true, ""},
        {"Dangling", "dangling", false, "Dangling.FPT: "},
        {"Loop", "loop", false, "Loop.FPT: "},
    };
    const QString save = at(QStringLiteral("KVSave"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const QString base = at(QString::fromLatin1(c.stem));
        writeFile(base + QStringLiteral(".DBF"), QByteArray("\xF5table", 6));
        const QString memo = base + QStringLiteral(".FPT");
        if (std::strcmp(c.memo, "dangling") == 0) {
            ASSERT_TRUE(QFile::link(at(QStringLiteral("gone/nowhere.FPT")), memo));
        } else if (std::strcmp(c.memo, "loop") == 0) {
            // The link names itself, so following it never ends at a file and the system reports
            // an error on opening.
            ASSERT_TRUE(QFile::link(memo, memo));
        }
        // Starts with text in it, so the success case also proves that the helper clears the
        // string.
        QString why = QStringLiteral("left over");
        EXPECT_EQ(KELCREATEBACKUP(base + QStringLiteral(".DBF"), save, QStringLiteral("07"), &why), c.ok)
            << why.toStdString();
        if (c.ok) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        } else {
            // The cause must be followed by something: "Loop.FPT: " has 10 characters, so the
            // whole text needs at least 11.
            EXPECT_TRUE(why.contains(QLatin1String(c.cause)) && why.size() > qsizetype(std::strlen(c.cause)))
                << why.toStdString();
        }
        // In none of the cases may a memo copy such as 07Loop.FPT turn up among the backups.
        EXPECT_FALSE(
            QFileInfo::exists(save + QStringLiteral("/07") + QString::fromLatin1(c.stem) + QStringLiteral(".FPT")));
    }
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(Files, DeleteTakesNamesFromTablesLiterallyAndPatternsOnlyWhenAskedFor) {
    // The user's trash lies under XDG_DATA_HOME, so files made there are on the same file system
    // as the trash.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(data);
    QTemporaryDir local(data + QStringLiteral("/files-XXXXXX"));
    const QString root = local.path() + u'/';
    // One name really contains an asterisk, which is legal on this system.
    for (const char* n : {"01CAVESAV.DBF", "02CAVESAV.DBF", "CAVEMAIN.DBF", "IMG*.JPG", "IMG1.JPG"})
        writeFile(root + QString::fromLatin1(n), "x");
    // "IMG*.JPG" from a table is the one file of that name.
    EXPECT_TRUE(KELFWINDELETE(root + QStringLiteral("IMG*.JPG"), false));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("IMG*.JPG")));
    // IMG1.JPG would have gone too if the name had been read as a pattern.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("IMG1.JPG")));
    // No file is literally called *SAV.DBF, so nothing is deleted and the result is false,
    // although two files would fit it as a pattern.
    EXPECT_FALSE(KELFWINDELETE(root + QStringLiteral("*SAV.DBF"), false));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("01CAVESAV.DBF")));
    // A literal name still ignores case: img1.jpg removes IMG1.JPG.
    EXPECT_TRUE(KELFWINDELETE(kv::storedPath(root) + QStringLiteral("img1.jpg"), false));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("IMG1.JPG")));

    // Here the same text is a pattern: 01CAVESAV.DBF and 02CAVESAV.DBF go in one call and
    // CAVEMAIN.DBF stays.
    EXPECT_TRUE(kv::deleteMatchingToTrash(kv::storedPath(root) + QStringLiteral("*sav.dbf"), false));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("01CAVESAV.DBF")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("02CAVESAV.DBF")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("CAVEMAIN.DBF")));
    // The first call took both matches, so a second one finds nothing and returns false.
    EXPECT_FALSE(kv::deleteMatchingToTrash(root + QStringLiteral("*SAV.DBF"), false));
}

// Patterns the program makes for deletion: Windows matching, except that table, memo and index
// files go only where the pattern names their extension itself.
TEST_F(Files, PatternsDeleteTablesOnlyWhenTheirExtensionIsNamed) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(data);
    // Table, memo and index files in upper and lower case, next to files that a wildcard extension
    // may take.
    const QStringList all = {
        QStringLiteral("01CAVESAV.DBF"), QStringLiteral("01CAVESAV.FPT"), QStringLiteral("CaveMain.cdx"),
        QStringLiteral("CAVEMAIN.DBF"),  QStringLiteral("CAVEMAIN.FPT"),  QStringLiteral("CAVEMAIN.IA"),
        QStringLiteral("README"),        QStringLiteral("x.jpg"),         QStringLiteral("x.jpeg")};
    struct Case {
        const char* pattern;
        QStringList gone;
    };
    // "*." takes names without an extension, and "*.*" takes README although it has no dot.
    // CAVEMAIN.* fits five kinds of name but takes just CAVEMAIN.IA, as the other matches are a
    // table, a memo and an index. A wildcard inside the extension, as in *.DB*, does not name it
    // and takes nothing; *.cdx does, and removes CaveMain.cdx.
    const Case cases[] = {
        {"*.", {QStringLiteral("README")}},
        {"*.*",
         {QStringLiteral("CAVEMAIN.IA"), QStringLiteral("README"), QStringLiteral("x.jpeg"), QStringLiteral("x.jpg")}},
        {"*",
         {QStringLiteral("CAVEMAIN.IA"), QStringLiteral("README"), QStringLiteral("x.jpeg"), QStringLiteral("x.jpg")}},
        {"CAVEMAIN.*", {QStringLiteral("CAVEMAIN.IA")}},
        {"*.?BF", {}},
        {"*.DB*", {}},
        {"*SAV.DBF", {QStringLiteral("01CAVESAV.DBF")}},
        {"01CAVESAV.*", {}},
        {"*.cdx", {QStringLiteral("CaveMain.cdx")}},
        {"*.FPT", {QStringLiteral("01CAVESAV.FPT"), QStringLiteral("CAVEMAIN.FPT")}},
        {"*.jpg", {QStringLiteral("x.jpg")}},
        {"x.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // A new folder for each case, since the case before it has deleted files from its own.
        QTemporaryDir local(data + QStringLiteral("/pattern-XXXXXX"));
        const QString root = local.path() + u'/';
        for (const QString& n : all) writeFile(root + n, "x");
        EXPECT_EQ(kv::deleteMatchingToTrash(kv::storedPath(root) + QString::fromLatin1(c.pattern), false),
                  !c.gone.isEmpty());
        // What must be left is the full list minus the expected losses. Both lists are sorted, so
        // the order in which the folder is read does not matter.
        QStringList left = all, there = QDir(root).entryList(QDir::Files);
        for (const QString& n : c.gone) left.removeAll(n);
        there.sort();
        left.sort();
        EXPECT_EQ(there.join(u' ').toStdString(), left.join(u' ').toStdString());
        // patternMatches must give the same verdict as the deletion for each name, so the two
        // cannot drift apart.
        for (const QString& n : all)
            EXPECT_EQ(kv::patternMatches(QString::fromLatin1(c.pattern), n), c.gone.contains(n)) << n.toStdString();
    }
    EXPECT_TRUE(script.boxes().empty());
}

// Stored paths that name no place here reach nothing: no file is found, read, written, copied,
// moved or deleted through them, and no folder is made for them under the current one.
TEST_F(Files, StoredPathsOfNoPlaceHereReachNothing) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(data);
    QTemporaryDir home(data + QStringLiteral("/home-XXXXXX"));
    const QString program = home.path() + u'/';
    // Makes this folder the program folder, which a leading "..\" in a stored path stands for.
    qputenv("KORVELLA_HOME", home.path().toLocal8Bit());
    const QString cwd = QDir::currentPath();
    // A path wrongly taken as relative would now land in the test's folder, where files are laid
    // out to be hit.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // What the converted paths would have named: under the current folder, and beside the program.
    QDir(dir.path()).mkpath(QStringLiteral("C:/Images"));
    writeFile(at(QStringLiteral("C:/Images/x.jpg")), "under the current folder");
    QDir(dir.path()).mkpath(QStringLiteral("server/share"));
    writeFile(at(QStringLiteral("server/share/x.jpg")), "x");
    // Lies beside the program folder, one level above its contents: "..\" is the program folder
    // itself, so "..\..\outside.txt" would name this file if the second step up were followed.
    const QString outside = QFileInfo(home.path()).absolutePath() + QStringLiteral("/outside.txt");
    writeFile(outside, "outside");
    writeFile(program + QStringLiteral("in.jpg"), "in");
    // A good path, used below as the other end of each copy or move. A false result then comes
    // from the bad path.
    const QString inside = QStringLiteral("..\\IN.JPG");

    // A drive, a network share, a direct step out of the program folder, and one that first enters
    // Images, comes back and then leaves.
    const char* const nowhere[] = {"C:\\Images\\x.jpg", "\\\\server\\share\\x.jpg", "..\\..\\outside.txt",
                                   "..\\Images\\..\\..\\outside.txt"};
    for (const char* p : nowhere) {
        SCOPED_TRACE(p);
        const QString stored = QString::fromUtf8(p);
        script.clear();
        EXPECT_FALSE(KELFILEEXISTS(stored));
        EXPECT_FALSE(KELISDIR(KELEXTRACTFILEPATH(stored)));
        EXPECT_EQ(KELGETSHORTPATHNAME(stored), QStringLiteral("ERROR"));
        EXPECT_EQ(KELGETTIMESTAMP(stored), QString());
        EXPECT_FALSE(KELISLOCKPOSSIBLE(stored));
        EXPECT_FALSE(KELHASMEMOFILE(stored));
        EXPECT_FALSE(KELFILECOPYSILENT(stored, program));
        EXPECT_FALSE(KELFILECOPYSILENT(inside, stored));
        EXPECT_FALSE(KELFILECOPYSILENT(inside, KELEXTRACTFILEPATH(stored)));
        EXPECT_FALSE(KELFILEMOVESILENT(inside, stored));
        EXPECT_FALSE(KELFILEMOVESILENT(stored, program));
        EXPECT_FALSE(KELFWINDELETE(stored, false));
        EXPECT_FALSE(kv::deleteMatchingToTrash(KELEXTRACTFILEPATH(stored) + QStringLiteral("*.*"), false));
        EXPECT_FALSE(KELCREATEBACKUP(inside, KELEXTRACTFILEPATH(stored), QStringLiteral("01")));
        // The shell's own answer to each operation: the path was not found.
        for (const auto& box : script.boxes())
            EXPECT_TRUE(box.request.text.contains(QStringLiteral("cannot find"))) << box.request.text.toStdString();
    }
    // The files that a wrong conversion would have reached still hold what was written to them.
    EXPECT_EQ(readFile(at(QStringLiteral("C:/Images/x.jpg"))), QByteArray("under the current folder"));
    EXPECT_EQ(readFile(outside), QByteArray("outside"));
    EXPECT_EQ(readFile(program + QStringLiteral("in.jpg")), QByteArray("in"));
    // No folder was made under the current one and no file was added to the program folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("C:"), QStringLiteral("server")}));
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("in.jpg")});
    // The program folder's own form still reaches the program folder.
    EXPECT_TRUE(KELFILEEXISTS(inside));
    // The target folder does not exist yet and is made by the copy, which again takes the spelling
    // on disk, in.jpg.
    EXPECT_TRUE(KELFILECOPYSILENT(inside, QStringLiteral("..\\COPIES\\")));
    EXPECT_EQ(readFile(program + QStringLiteral("COPIES/in.jpg")), QByteArray("in"));
    // Current folder and environment outlive the fixture, so they are put back for the tests that
    // follow.
    ASSERT_TRUE(QDir::setCurrent(cwd));
    QFile::remove(outside);
    qunsetenv("KORVELLA_HOME");
}

TEST_F(Files, RemovableDriveOnlyForRemovableDevices) {
    EXPECT_FALSE(KELISDRIVEREMOVABLE(dir.path()));  // a test folder is never on a stick
    // A drive letter and an empty path have no device here, and the answer is a plain false.
    EXPECT_FALSE(KELISDRIVEREMOVABLE(QStringLiteral("X:")));
    EXPECT_FALSE(KELISDRIVEREMOVABLE(QString()));
}

// No such files exist: the icon has to come from the extension alone. No fixture is needed.
TEST(FileIcon, ForTheExtensionOfAName) {
    EXPECT_FALSE(KELGETASSOCIATEDICON(QStringLiteral("*.JPG"), true).isNull());
    EXPECT_FALSE(KELGETASSOCIATEDICON(QStringLiteral("*.HTML"), false).isNull());
}

}  // namespace
