/*
 * Checks how paths are split, stored and resolved, mostly by tables of inputs and expected texts
 * that need no file. A path inside the program folder is stored in upper case with a leading
 * "..\", and read back by putting the program folder in its place; other paths keep their absolute
 * form. The last tests resolve stored paths against real folders, where case is ignored and places
 * unknown to this system give an empty result. Those that set KORVELLA_HOME unset it again, since
 * it holds for the whole process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/files.h"

namespace {

// One path and its expected parts. The folder keeps its trailing separator and the extension its
// dot, so folder, base and ext put together give the path again.
struct NameCase {
    const char* path;
    const char* fileName;
    const char* folder;
    const char* base;
    const char* ext;
};

TEST(PathNames, SplitAtBackslashSlashAndColon) {
    // The extension starts at the last dot of the file name: B.C.D splits into B.C and .D. A dot
    // in a folder name does not count, so C:\Dir.old\File has none, and a trailing dot alone is
    // the extension ".".
    const NameCase cases[] = {
        {"C:\\Caves\\Photos\\IMG_01.JPG", "IMG_01.JPG", "C:\\Caves\\Photos\\", "IMG_01", ".JPG"},
        {"C:Notes.TXT", "Notes.TXT", "C:", "Notes", ".TXT"},
        {"Notes.TXT", "Notes.TXT", "", "Notes", ".TXT"},
        {"C:\\Dir.old\\File", "File", "C:\\Dir.old\\", "File", ""},
        {"File.", "File.", "", "File", "."},
        {"C:\\A\\B.C.D", "B.C.D", "C:\\A\\", "B.C", ".D"},
        {"/home/caver/Korvella/DBFFiles/CAVEMAIN.DBF", "CAVEMAIN.DBF", "/home/caver/Korvella/DBFFiles/", "CAVEMAIN",
         ".DBF"},
        {"/home/caver/my.folder/README", "README", "/home/caver/my.folder/", "README", ""},
        {"..\\PHOTOS\\", "", "..\\PHOTOS\\", "", ""},
        {"", "", "", "", ""},
    };
    for (const NameCase& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        // Two helpers each answer for file name and folder, and both must agree with the table.
        EXPECT_EQ(KELEXTRACTFILENAME(p), QString::fromUtf8(c.fileName));
        EXPECT_EQ(KELFILENAMEOFPATH(p), QString::fromUtf8(c.fileName));
        EXPECT_EQ(KELEXTRACTFILEPATH(p), QString::fromUtf8(c.folder));
        EXPECT_EQ(KELFOLDEROFPATH(p), QString::fromUtf8(c.folder));
        EXPECT_EQ(KELBASENAMEOFPATH(p), QString::fromUtf8(c.base));
        EXPECT_EQ(KELEXTRACTFILEEXT(p), QString::fromUtf8(c.ext));
    }
}

TEST(PathNames, AddSlashAndReplaceExtension) {
    // The separator added follows the path: a backslash after a drive or other backslashes, a
    // slash otherwise, so "Temp" becomes "Temp/". Outer blanks are cut, and a blank path stays
    // empty, as a lone separator would mean the root.
    const std::pair<const char*, const char*> slash[] = {
        {"   ", ""},
        {"", ""},
        {"C:\\Data", "C:\\Data\\"},
        {"C:\\Data\\", "C:\\Data\\"},
        {" C:\\Data ", "C:\\Data\\"},
        {"C:", "C:\\"},
        {"/home/caver", "/home/caver/"},
        {"/home/caver/", "/home/caver/"},
        {"Temp", "Temp/"},
    };
    for (const auto& [in, out] : slash) EXPECT_EQ(KELADDSLASH(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    struct Ext {
        const char* name;
        const char* ext;
        const char* result;
    };
    // The new extension is passed without its dot. It replaces the text after the last dot of the
    // file name, so a.b.c gives a.b.IA, and is appended if there is none. Dots in folder names are
    // left alone.
    const Ext exts[] = {
        {"CAVEMAIN.DBF", "FPT", "CAVEMAIN.FPT"},
        {"CAVEMAIN", "FPT", "CAVEMAIN.FPT"},
        {"  C:\\K\\CaveMain.DBF  ", "CDX", "C:\\K\\CaveMain.CDX"},
        {"a.b.c", "IA", "a.b.IA"},
        {"C:\\Dir.old\\CAVEMAIN", "FPT", "C:\\Dir.old\\CAVEMAIN.FPT"},
        {"/data/my.tables/CAVEMAIN", "FPT", "/data/my.tables/CAVEMAIN.FPT"},
        {"File.", "FPT", "File.FPT"},
    };
    for (const Ext& e : exts)
        EXPECT_EQ(KELREPLACEEXT(QString::fromUtf8(e.name), QString::fromUtf8(e.ext)), QString::fromUtf8(e.result))
            << e.name;
}

// A program folder, a path to store, its stored form, and what reading that form gives.
struct RelCase {
    const char* base;
    const char* absolute;
    const char* stored;
    const char* readBack;
};

TEST(RelativeLinkPaths, StoreAndReadBack) {
    const RelCase cases[] = {
        {"C:\\Caves\\", "c:\\caves\\Photos\\2009\\", "..\\PHOTOS\\2009\\", "C:\\Caves\\PHOTOS\\2009\\"},
        {"C:\\Caves\\", "D:\\Scans\\", "D:\\SCANS\\", "D:\\SCANS\\"},
        {"C:\\Caves\\", "C:\\Caves\\", "..\\", "C:\\Caves\\"},
        {"C:\\Caves", "C:\\Caves\\Photos\\", "..\\PHOTOS\\", "C:\\Caves\\PHOTOS\\"},
        // Only at the start: the same folder inside another path is not the program folder.
        {"C:\\Caves\\", "D:\\Backup\\C:\\Caves\\x\\", "D:\\BACKUP\\C:\\CAVES\\X\\", "D:\\BACKUP\\C:\\CAVES\\X\\"},
        {"/home/caver/Korvella/", "/home/caver/Korvella/Photos/2009/", "..\\PHOTOS\\2009\\",
         "/home/caver/Korvella/PHOTOS/2009/"},
        {"/home/caver/Korvella/", "/home/caver/Korvella/", "..\\", "/home/caver/Korvella/"},
        {"/opt/korvella/", "/mnt/backup/opt/korvella/Photos/", "\\MNT\\BACKUP\\OPT\\KORVELLA\\PHOTOS\\",
         "\\MNT\\BACKUP\\OPT\\KORVELLA\\PHOTOS\\"},
        {"/opt/korvella/", "/opt/korvellaX/Photos/", "\\OPT\\KORVELLAX\\PHOTOS\\", "\\OPT\\KORVELLAX\\PHOTOS\\"},
        {"/home/caver/Korvella/", "/media/stick/Grottes/", "\\MEDIA\\STICK\\GROTTES\\", "\\MEDIA\\STICK\\GROTTES\\"},
    };
    for (const RelCase& c : cases) {
        SCOPED_TRACE(c.absolute);
        const QString base = QString::fromUtf8(c.base);
        const QString stored = KELABS2RELPATH(base, QString::fromUtf8(c.absolute));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        // Reads the form just produced, so each row is a round trip through both functions.
        EXPECT_EQ(KELREL2ABSPATH(base, stored), QString::fromUtf8(c.readBack));
    }
}

TEST(RelativeLinkPaths, BlankArgumentsAndOtherFormsStayAsTheyAre) {
    // Without a program folder or a path nothing is converted, not even to upper case.
    EXPECT_EQ(KELABS2RELPATH(QStringLiteral("  "), QStringLiteral("c:\\caves\\Photos\\")),
              QStringLiteral("c:\\caves\\Photos\\"));
    EXPECT_EQ(KELABS2RELPATH(QStringLiteral("C:\\Caves\\"), QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(KELREL2ABSPATH(QString(), QStringLiteral("..\\PHOTOS\\")), QStringLiteral("..\\PHOTOS\\"));
    EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("C:\\Caves\\"), QString()), QString());
    // Just a leading "..\" marks the program folder. ".\", a ".." further inside and "../" with a
    // slash pass through unchanged.
    EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("C:\\Caves\\"), QStringLiteral(".\\Photos\\")),
              QStringLiteral(".\\Photos\\"));
    EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("C:\\Caves\\"), QStringLiteral("D:\\x\\..\\Photos\\")),
              QStringLiteral("D:\\x\\..\\Photos\\"));
    EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("C:\\Caves\\"), QStringLiteral("../Photos/")),
              QStringLiteral("../Photos/"));
    EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("C:\\Caves\\"), QStringLiteral("..\\Photos\\Été\\")),
              QStringLiteral("C:\\Caves\\Photos\\Été\\"));
}

// Under the program folder a stored path stays there: a further ".." part gives nothing at all.
TEST(RelativeLinkPaths, NothingLeadsOutOfTheProgramFolder) {
    // A further ".." is refused even where it would stay inside, as in ..\PHOTOS\..\DOCS\x.pdf,
    // and slashes count as separators too. It must be a whole part: A..B is an ordinary name and
    // passes.
    const std::pair<const char*, const char*> cases[] = {
        {"..\\..\\..\\etc\\passwd", ""},
        {"..\\PHOTOS\\..\\..\\x.jpg", ""},
        {"..\\PHOTOS\\..\\DOCS\\x.pdf", ""},
        {"..\\PHOTOS\\..", ""},
        {"..\\..", ""},
        {"..\\PHOTOS/../../x.jpg", ""},
        {"..\\A..B\\x.jpg", "/opt/korvella/A..B/x.jpg"},
        {"..\\.\\PHOTOS\\x.jpg", "/opt/korvella/./PHOTOS/x.jpg"},
        {"..\\", "/opt/korvella/"},
        {"D:\\x\\..\\y\\", "D:\\x\\..\\y\\"},  // not the stored form of the program folder
    };
    for (const auto& [stored, read] : cases)
        EXPECT_EQ(KELREL2ABSPATH(QStringLiteral("/opt/korvella/"), QString::fromUtf8(stored)), QString::fromUtf8(read))
            << stored;
}

// The survey-data and document editors refuse what this calls relative to the current folder. A
// rooted path ("\\home\\x.dat") is not: absolute paths of this system are stored in that form, and
// the editors must take them.
TEST(RelativeLinkPaths, RelativeToTheCurrentFolder) {
    // True needs ".\" or "./" at the start, after leading blanks. A bare x.dat gives false, and so
    // does "..\", the stored form of the program folder.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"   ", false},
        {"..\\PHOTOS\\", false},
        {"\\\\server\\share\\x", false},
        {".\\x.dat", true},
        {"./x.dat", true},
        {"../x.dat", false},
        {"..", false},
        {"C:\\x.dat", false},
        {"x.dat", false},
        {"/home/x.dat", false},
        {"\\home\\x.dat", false},
        {" .\\x.dat", true},
        {"Data\\..\\x.dat", false},
    };
    for (const auto& [path, rel] : cases) EXPECT_EQ(KELISPATHRELTOCURDIR(QString::fromUtf8(path)), rel) << path;
}

// Tables made on Windows name files and folders in any case; the stored form finds them here.
TEST(NativePaths, StoredPathsFindFilesWithoutRegardToCase) {
    QTemporaryDir dir;
    // The accented name checks that case is ignored beyond ASCII: ÉTÉ must find Été.
    QDir(dir.path()).mkpath(QStringLiteral("Photos/Été 2009"));
    QFile f(dir.filePath(QStringLiteral("Photos/Été 2009/Gouffre.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString root = dir.path() + u'/';
    const QString storedRoot = kv::storedPath(root);
    // Each part is looked up in turn and takes the spelling on disk, so PHOTOS becomes Photos and
    // GOUFFRE.JPG becomes Gouffre.jpg.
    EXPECT_EQ(kv::nativePath(storedRoot + QStringLiteral("PHOTOS\\ÉTÉ 2009\\GOUFFRE.JPG")),
              root + QStringLiteral("Photos/Été 2009/Gouffre.jpg"));
    // The trailing separator survives, so the result can still be joined with a file name.
    EXPECT_EQ(kv::nativePath(storedRoot + QStringLiteral("PHOTOS\\ÉTÉ 2009\\")),
              root + QStringLiteral("Photos/Été 2009/"));
    // A part that is not there at all stays as written, so new files keep their names.
    EXPECT_EQ(kv::nativePath(storedRoot + QStringLiteral("PHOTOS\\New\\A.JPG")),
              root + QStringLiteral("Photos/New/A.JPG"));
    EXPECT_EQ(kv::nativePath(root + QStringLiteral("Photos")), root + QStringLiteral("Photos"));
    EXPECT_EQ(kv::storedPath(QStringLiteral("/home/caver/x/")), QStringLiteral("\\home\\caver\\x\\"));
    EXPECT_EQ(kv::nativePath(QString()), QString());
}

// What names no place on this system resolves to nothing, never to a folder under the current one.
TEST(NativePaths, WindowsPlacesAndWaysOutOfTheProgramFolderResolveToNothing) {
    QTemporaryDir home;
    qputenv("KORVELLA_HOME", home.path().toLocal8Bit());
    const QString program = home.path() + u'/';
    // Photos exists but x.jpg does not, so ..\PHOTOS\x.jpg resolves to Photos/x.jpg: the folder
    // takes its spelling on disk and the file keeps the one given.
    QDir(home.path()).mkpath(QStringLiteral("Photos"));
    // A drive gives nothing with either separator and even without one, as in C:x.jpg. Two leading
    // separators mean a network share, also when mixed. A single one is the root, so \tmp is /tmp,
    // and a plain relative path is kept.
    const std::pair<const char*, QString> cases[] = {
        {"C:\\Images\\x.jpg", QString()},
        {"c:/Images/x.jpg", QString()},
        {"C:x.jpg", QString()},
        {"C:", QString()},
        {"\\\\server\\share\\x.jpg", QString()},
        {"//server/share/x.jpg", QString()},
        {"\\/server\\x.jpg", QString()},
        {"..\\..\\..\\etc\\passwd", QString()},
        {"..\\PHOTOS\\..\\..\\x.jpg", QString()},
        {"..\\PHOTOS\\x.jpg", program + QStringLiteral("Photos/x.jpg")},
        {"..\\", program},
        {"\\tmp", QStringLiteral("/tmp")},
        {"Photos/x.jpg", QStringLiteral("Photos/x.jpg")},
    };
    for (const auto& [stored, native] : cases) EXPECT_EQ(kv::nativePath(QString::fromUtf8(stored)), native) << stored;
    qunsetenv("KORVELLA_HOME");
}

// The variable is read again on each call: setting and unsetting it within one test changes the
// answer.
TEST(NativePaths, ProgramFolderComesFromTheEnvironmentWhenSet) {
    QTemporaryDir dir;
    qputenv("KORVELLA_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(kv::programFolder(), dir.path() + u'/');
    QFile f(dir.filePath(QStringLiteral("ConvCoord.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A file present in the program folder is taken from there. KVEnglish.DLL below is not in it,
    // so the path falls back to the folder of the executable.
    EXPECT_EQ(kv::shippedFile(QStringLiteral("ConvCoord.txt")), dir.filePath(QStringLiteral("ConvCoord.txt")));
    EXPECT_EQ(kv::shippedFile(QStringLiteral("KVEnglish.DLL")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/KVEnglish.DLL"));
    qunsetenv("KORVELLA_HOME");
    EXPECT_EQ(kv::programFolder(), QCoreApplication::applicationDirPath() + u'/');
}

}  // namespace
