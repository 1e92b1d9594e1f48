/*
 * Copies, moves, trashes and matches real files in temporary folders and compares what is on disk
 * afterwards with what was there before. The fixture pairs a new folder with a script that records
 * the message boxes and supplies their answers, so a test can check both the files and what the
 * user would have been told. Answers must be queued before the call that asks, and the script is
 * cleared wherever boxes are counted per call. Some cases run twice, once with unnamed files and
 * once with named temporary ones, through a process-wide switch whose former value is put back
 * afterwards.
 */
#include "winlib/fileops.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "winlib/modal.h"

namespace {

// ASSERT_TRUE returns from this helper only, so a failed open marks the test as failed while the
// caller goes on. The QFile destructor closes the file, which flushes the data before the next
// statement of the caller reads or copies it.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The marker text keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// GoogleTest builds a new fixture object for each test, so neither files nor recorded boxes pass
// from one test to the next.
class FileOps : public ::testing::Test {
protected:
    QTemporaryDir dir;
    winlib::ModalScript script;
    QString at(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // A member because it reads the fixture's script. Its dir parameter hides the member of the
    // same name, so the files go into the folder the caller passes.
    void keepingTheExistingTarget(const QTemporaryDir& dir, bool named);
};

TEST_F(FileOps, CopyReplacesTheTargetAndKeepsTheSourceTime) {
    writeFile(at("CaveMain.DBF"), "new");
    writeFile(at("copy.DBF"), "old");
    // A time years in the past: a copy stamped with the moment of copying could not compare equal
    // to it.
    const QDateTime when(QDate(2015, 2, 17), QTime(13, 45, 2));
    QFile src(at("CaveMain.DBF"));
    ASSERT_TRUE(src.open(QIODevice::ReadWrite));
    // The time is set after the content is written, since a later write would move it on again,
    // and while the file is open, as setFileTime requires.
    ASSERT_TRUE(src.setFileTime(when, QFileDevice::FileModificationTime));
    src.close();
    ASSERT_TRUE(winlib::copyOrMove({at("CaveMain.DBF"), at("copy.DBF"), false, false}));
    EXPECT_EQ(readFile(at("copy.DBF")), QByteArray("new"));
    EXPECT_EQ(QFileInfo(at("copy.DBF")).lastModified(), when);
    EXPECT_EQ(readFile(at("CaveMain.DBF")), QByteArray("new"));
    // The last flag of the request is false here, so replacing copy.DBF raises no question.
    EXPECT_TRUE(script.boxes().empty());
    // Nothing is left behind but the two files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(FileOps, CopyIntoAFolderAndIntoMissingFolders) {
    writeFile(at("a.txt"), "a");
    QDir(dir.path()).mkdir(QStringLiteral("KVSave"));
    // The target is an existing folder given without a closing slash; the source's file name is
    // added to it.
    ASSERT_TRUE(winlib::copyOrMove({at("a.txt"), at("KVSave"), false, false}));
    EXPECT_EQ(readFile(at("KVSave/a.txt")), QByteArray("a"));
    // The closing slash makes the whole path a folder, so both Temp and New are created. Without
    // one, as in Deep/er/b.txt below, the last part is the new file name and only the folders
    // before it are made.
    ASSERT_TRUE(winlib::copyOrMove({at("a.txt"), at("Temp/New/"), false, false}));
    EXPECT_EQ(readFile(at("Temp/New/a.txt")), QByteArray("a"));
    ASSERT_TRUE(winlib::copyOrMove({at("a.txt"), at("Deep/er/b.txt"), false, false}));
    EXPECT_EQ(readFile(at("Deep/er/b.txt")), QByteArray("a"));
}

// Whatever the kernel's copy takes: a large file, an empty one, and a file of the proc file system
// (its size reads 0, and the kernel copies nothing of it) all arrive whole, into unnamed files or
// named temporary ones.
TEST_F(FileOps, CopiesArriveWholeWhicheverWayTheyAreMade) {
    // The 17 extra bytes give a length of 3145745, which is no multiple of 4096, so a short last
    // block is part of the copy.
    QByteArray big(3 * 1024 * 1024 + 17, 'b');
    // Marks at a step of 4099 drift against 4096-byte blocks, so a block that is lost, repeated or
    // shifted changes the comparison. At i = 4099, for example, the byte becomes 83.
    for (int i = 0; i < big.size(); i += 4099) big[i] = char(i % 251);
    writeFile(at("big.bin"), big);
    writeFile(at("empty.bin"), {});
    struct Case {
        QString source;
        QByteArray expected;
        bool prefix;  // the copy starts with it (the proc file's content changes)
    };
    const Case cases[] = {{at("big.bin"), big, false},
                          {at("empty.bin"), {}, false},
                          {QStringLiteral("/proc/self/status"), "Name:", true}};
    for (const bool named : {false, true}) {
        // The call returns the setting it replaces, which is handed back once the three sources
        // have been copied.
        const bool was = winlib::setNamedCopiesOnly(named);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.source.toStdString() + (named ? " named" : " unnamed"));
            // All sources go to the same name, so the empty file has to replace three megabytes
            // and leave nothing of them.
            ASSERT_TRUE(winlib::copyOrMove({c.source, at("copy.bin"), false, false}));
            const QByteArray copy = readFile(at("copy.bin"));
            EXPECT_EQ(c.prefix ? copy.left(c.expected.size()) : copy, c.expected);
        }
        winlib::setNamedCopiesOnly(was);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);  // nothing temporary
    EXPECT_TRUE(script.boxes().empty());
}

// Copying or moving a file onto itself must never lose it, however the two names are spelled.
TEST_F(FileOps, SameFileAsSourceAndTargetIsRefusedAndTheSourceSurvives) {
    writeFile(at("photo.jpg"), "jpeg");
    // A hard link has a path of its own for the same inode, so comparing names, even resolved
    // ones, would not reveal that both are one file.
    ASSERT_EQ(::link(QFile::encodeName(at("photo.jpg")).constData(), QFile::encodeName(at("hard.jpg")).constData()), 0);
    // The folder must exist, or the system could not resolve the spelling that goes through sub/..
    // to the photo.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // The last target is the folder itself: with the source's name added it leads back to
    // photo.jpg.
    const QString spellings[] = {at("photo.jpg"), at("sub/../photo.jpg"), at("hard.jpg"), dir.path()};
    for (bool move : {false, true}) {
        for (const QString& target : spellings) {
            script.clear();
            EXPECT_FALSE(winlib::copyOrMove({at("photo.jpg"), target, move, false})) << target.toStdString();
            EXPECT_EQ(readFile(at("photo.jpg")), QByteArray("jpeg"));
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_TRUE(script.boxes()[0].request.text.contains(QStringLiteral("the same")));
        }
    }
}

TEST_F(FileOps, MoveRenamesAndFailsForAMissingSourceWithTheShellsError) {
    writeFile(at("a.txt"), "a");
    writeFile(at("b.txt"), "b");
    ASSERT_TRUE(winlib::copyOrMove({at("a.txt"), at("b.txt"), true, false}));
    EXPECT_FALSE(QFile::exists(at("a.txt")));
    EXPECT_EQ(readFile(at("b.txt")), QByteArray("a"));
    // The first move took a.txt away, so this request has no source and must not create c.txt
    // either.
    EXPECT_FALSE(winlib::copyOrMove({at("a.txt"), at("c.txt"), true, false}));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Error Moving File or Folder"));
    EXPECT_FALSE(QFile::exists(at("c.txt")));
}

TEST_F(FileOps, ConfirmedReplaceAsksAndNoKeepsTheTarget) {
    writeFile(at("a.txt"), "a");
    writeFile(at("b.txt"), "b");
    // Answers are used in the order they are queued: No for the first request, Yes for the second.
    script.answer(winlib::BoxNo).answer(winlib::BoxYes);
    EXPECT_FALSE(winlib::copyOrMove({at("a.txt"), at("b.txt"), false, true}));
    EXPECT_EQ(readFile(at("b.txt")), QByteArray("b"));
    EXPECT_TRUE(winlib::copyOrMove({at("a.txt"), at("b.txt"), false, true}));
    EXPECT_EQ(readFile(at("b.txt")), QByteArray("a"));
    EXPECT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.unanswered(), 0);
    // No question when nothing is replaced.
    EXPECT_TRUE(winlib::copyOrMove({at("a.txt"), at("c.txt"), false, true}));
    EXPECT_EQ(script.boxes().size(), 2u);
}

TEST_F(FileOps, EveryFailureShowsTheShellsErrorUnlessQuiet) {
    writeFile(at("a.txt"), "a");
    writeFile(at("plain"), "not a folder");
    // Creates a folder called a.txt inside Taken, so copying a.txt into Taken meets a folder where
    // the file would go.
    QDir(dir.path()).mkpath(QStringLiteral("Taken/a.txt"));
    struct Case {
        const char* source;
        const char* target;
        bool move;
    } cases[] = {
        {"missing.txt", "b.txt", false}, {"missing.txt", "b.txt", true},
        {"Taken", "Copy", false},  // a folder is not copied
        {"a.txt", "plain/sub/", false},  // the target folder cannot be made
        {"a.txt", "Taken", false},  // a folder holds the target name
        {"a.txt", "a.txt", true},  // the same file
    };
    for (const Case& c : cases) {
        // A refused request changes no files, so the quiet run meets the same state as the loud
        // one and must differ only in showing no box.
        for (const bool quiet : {false, true}) {
            script.clear();
            winlib::CopyMoveRequest r{at(c.source), at(c.target), c.move, false};
            r.quiet = quiet;
            EXPECT_FALSE(winlib::copyOrMove(r)) << c.source << " -> " << c.target;
            ASSERT_EQ(script.boxes().size(), quiet ? 0u : 1u) << c.source << " -> " << c.target << " quiet " << quiet;
            if (!quiet) {
                EXPECT_EQ(script.boxes()[0].request.caption, c.move ? QStringLiteral("Error Moving File or Folder")
                                                                    : QStringLiteral("Error Copying File or Folder"));
            }
        }
    }
    EXPECT_EQ(readFile(at("a.txt")), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(at("Taken/a.txt")).isDir());
}

// The files lie below XDG_DATA_HOME, where the freedesktop.org rules also place the home trash, so
// file and trash normally share a file system.
TEST_F(FileOps, DeleteToTrashTakesTheNameLiterally) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QDir().mkpath(data);
    QTemporaryDir local(data + QStringLiteral("/del-XXXXXX"));
    writeFile(local.filePath(QStringLiteral("a1.jpg")), "1");
    writeFile(local.filePath(QStringLiteral("a2.jpg")), "2");
    // Read as a pattern, a*.jpg would take both files. Read as a name it matches no file, so the
    // call fails and both remain.
    EXPECT_FALSE(winlib::deleteToTrash(local.filePath(QStringLiteral("a*.jpg")), false));
    EXPECT_TRUE(QFile::exists(local.filePath(QStringLiteral("a1.jpg"))));
    EXPECT_TRUE(QFile::exists(local.filePath(QStringLiteral("a2.jpg"))));
    script.clear();
    script.answer(winlib::BoxNo);
    EXPECT_FALSE(winlib::deleteToTrash(local.filePath(QStringLiteral("a1.jpg")), true));
    EXPECT_TRUE(QFile::exists(local.filePath(QStringLiteral("a1.jpg"))));
    // The second argument decides whether the user is asked: the same file survived the No above
    // and goes now without a question.
    EXPECT_TRUE(winlib::deleteToTrash(local.filePath(QStringLiteral("a1.jpg")), false));
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("a1.jpg"))));
}

TEST(Wildcards, MatchLikeWindowsWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A closing ".*" may also match nothing, which is why name.* takes NAME, while "?" needs
    // exactly one character, so a?c refuses ac. The pattern *a*b refuses ab_a because the text
    // must end with the b, and here _a follows the only one.
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.DBF", "cavemain.dbf", true},
        {"*SAV.DBF", "01CAVESAV.DBF", true},
        {"*SAV.DBF", "CAVEMAIN.DBF", false},
        {"CAVE*.*", "CaveMain.FPT", true},
        {"CAVE*.*", "CORSYS.DBF", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"IMG*", "img", true},
        {"name.*", "NAME", true},
        {"name.", "name", true},
        {"*.jpg", "x.jpeg", false},
        {"*a*b*", "xxaYYbzz", true},
        {"*a*b", "ab_a", false},
        {"", "", true},
        // A pattern ending in "." takes only names without an extension.
        {"*.", "x.jpg", false},
        {"*.", "README", true},
        {"*.", "CAVEMAIN.DBF", false},
        {"name.", "name.txt", false},
        {"IMG*.", "IMG01", true},
        {"IMG*.", "IMG01.JPG", false},
        {"*", "x.jpg", true},
        {"*.*", "x.jpg", true},
        {"name.*", "name.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winlib::wildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
            << c.pattern << " " << c.name;
}

TEST(Wildcards, MatchingEntriesAreFilesOnlyAndSorted) {
    QTemporaryDir dir;
    for (const char* n : {"01CaveMain.DBF", "02CAVEMAIN.DBF", "03CaveMain.CDX"})
        writeFile(dir.filePath(QString::fromLatin1(n)), "x");
    // The folder's name fits the pattern, so only its kind keeps it out of the first result. With
    // false as the third argument it is counted too: 01, 02 and 04 make three.
    QDir(dir.path()).mkdir(QStringLiteral("04CaveMain.DBF"));
    EXPECT_EQ(winlib::matchingEntries(dir.path(), QStringLiteral("*CAVEMAIN.DBF")),
              (QStringList{QStringLiteral("01CaveMain.DBF"), QStringLiteral("02CAVEMAIN.DBF")}));
    EXPECT_EQ(winlib::matchingEntries(dir.path(), QStringLiteral("*CAVEMAIN.DBF"), false).size(), 3);
}

}  // namespace

namespace {

// A copy or move that must keep what is there: refused for an existing target (a dangling link
// included), the target untouched; a free name is made, a target that may go is replaced. Nothing
// temporary is left, with unnamed files and with named temporary ones.
TEST_F(FileOps, KeepingTheExistingTargetRefusesAnyReplacementAndLeavesNothingBehind) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary files" : "unnamed files");
        // Each pass needs its own folder, since free.txt and Sub must not exist when its cases
        // begin.
        QTemporaryDir here;
        keepingTheExistingTarget(here, named);
    }
}

void FileOps::keepingTheExistingTarget(const QTemporaryDir& dir, bool named) {
    const bool was = winlib::setNamedCopiesOnly(named);
    // The destructor puts the switch back on every way out, including the early return of a failed
    // ASSERT.
    struct Restore {
        bool was;
        ~Restore() { winlib::setNamedCopiesOnly(was); }
    } restore{was};
    const auto at = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    writeFile(at("a.txt"), "a");
    writeFile(at("taken.txt"), "taken");
    writeFile(at("old.txt"), "old");
    // QFile::exists follows links and reports false for this one, so a check made that way would
    // take the name as free.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(at("dangling.txt")).constData()), 0);
    struct Case {
        const char* target;
        bool move, keep, made;
    } cases[] = {
        {"taken.txt", false, true, false},   {"taken.txt", true, true, false}, {"dangling.txt", false, true, false},
        {"dangling.txt", true, true, false}, {"free.txt", false, true, true},  {"Sub/free.txt", false, true, true},
        {"old.txt", false, false, true},  // replaced when that is allowed
    };
    // The cases share one source, which works because both moves among them are refused and a.txt
    // stays for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.move ? " move" : " copy"));
        winlib::CopyMoveRequest r{at("a.txt"), at(c.target), c.move, false};
        r.quiet = true;
        r.keepExisting = c.keep;
        EXPECT_EQ(winlib::copyOrMove(r), c.made);
        EXPECT_EQ(readFile(at("a.txt")), QByteArray("a"));  // only copies here, or refused moves
        if (c.made) {
            EXPECT_EQ(readFile(at(c.target)), QByteArray("a"));
        }
    }
    EXPECT_EQ(readFile(at("taken.txt")), QByteArray("taken"));
    EXPECT_TRUE(QFileInfo(at("dangling.txt")).isSymLink());
    // QDir lists a link without a target only when System is among the filters; without it
    // dangling.txt would be absent from the list.
    QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // QStringList sorts by character code by default, which puts the capital S of Sub before the
    // small letters.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("Sub"), QStringLiteral("a.txt"), QStringLiteral("dangling.txt"),
                                 QStringLiteral("free.txt"), QStringLiteral("old.txt"), QStringLiteral("taken.txt")}));
    EXPECT_TRUE(script.boxes().empty());
}

}  // namespace
