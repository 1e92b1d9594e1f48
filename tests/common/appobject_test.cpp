/*
 * Runs the application object's start-up against throw-away folders and checks the fields,
 * settings bytes, language library and message boxes it leaves behind. The fixture redirects the
 * program folder through KORVELLA_HOME and the library folder through setLanguageFolder, so a test
 * puts libraries and an INI in place first and only then starts. Tests go through START for its
 * exit code, or register an object and call one method such as INITIALIZE or GETINIVALUES. The
 * registered object and LanguageLibraryHandle are global, so the fixture releases the one and
 * restores the other after each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <QApplication>
#include <QDialog>
#include <QPrinter>
#include <QStyle>
#include <QStyleFactory>

#include "common/appobject.h"
#include "common/settings.h"
#include "common/texts.h"
#include "tests/support/qt_test.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

// `--kv-child kv-load-plainly FILE`: loads the library the ordinary way (running its initialisers).
int loadPlainly(int argc, char** argv) {
    // The library file is argv[1], so exactly one argument is taken. Exit code 2 tells a wrong
    // call from a failed load, which gives 1.
    if (argc != 2) return 2;
    QLibrary library(QString::fromLocal8Bit(argv[1]));
    return library.load() ? 0 : 1;
}
// Constructed during static initialisation, so the command is already known when the test
// executable is started again as a child process. PlantedLanguageLibrariesNeverRun depends on
// that.
const kvtest::ChildCommand registeredLoader("kv-load-plainly", loadPlainly);

// An application object on a fresh program folder named by KORVELLA_HOME, with the language
// libraries taken from a folder of the test's own in place of the executable's folder.
class AppOnTempFolder : public ::testing::Test {
protected:
    // Stands in for the program folder. Each test gets a new fixture, so it begins without a
    // Korvella.INI.
    QTemporaryDir home;
    QTemporaryDir languages;
    // Records the message boxes and dialogs raised during a test, and answers dialogs with the
    // handlers given to onDialog.
    winlib::ModalScript script;
    // Taken while the fixture is constructed, before the test body can load a library, so TearDown
    // can put back the handle that was there.
    kv::LanguageLibrary* savedHandle = LanguageLibraryHandle;

    // Both redirections must be in place before a test starts the object, because start-up takes
    // its folders from them.
    void SetUp() override {
        qputenv("KORVELLA_HOME", home.path().toLocal8Bit());
        kv::setLanguageFolder(languages.path());
    }
    // The object goes first, while the folders it was started on still exist: the QTemporaryDir
    // members delete them only when the fixture is destroyed. An empty language folder brings back
    // the default.
    void TearDown() override {
        kv::releaseAppObject();
        qunsetenv("KORVELLA_HOME");
        kv::setLanguageFolder(QString());
        LanguageLibraryHandle = savedHandle;
    }
    // QFile::copy does not overwrite, so shipping the same name twice within one test fails. A
    // failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void ship(const char* name) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(name),
                                languages.filePath(QString::fromLatin1(name))));
    }
    // Replaces the whole file, so a test that walks through a table can call it once for each row.
    void settings(const QByteArray& ini) { write(home.filePath(QStringLiteral("Korvella.INI")), ini); }
    QByteArray settingsBytes() const { return bytes(home.filePath(QStringLiteral("Korvella.INI"))); }
    // Opened without QIODevice::Text, so the bytes land as given and callers spell out \r\n
    // themselves. The file is closed when f goes out of scope, so the data can be read as soon as
    // this returns.
    static void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // A file that cannot be opened gives an empty array, just as an empty file does; a comparison
    // with non-empty bytes fails in both cases.
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The program's own object shows the choice window here; this one records that it was asked and
// answers as the window does.
struct Chooser : MYAPP {
    // A count rather than a flag, so that a second question in the same start-up would show up as
    // 2.
    int asked = 0;
    QString answer = QStringLiteral("E");
    void CHOOSELANGUAGE() override {
        ++asked;
        // The field and the INI are both set: the tests check the library name that follows from
        // the letter as well as the letter stored. GLOOINIFILE must already exist when this hook
        // is called.
        GLOCLANGUAGE = answer;
        GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kLanguage, answer);
    }
};

TEST_F(AppOnTempFolder, OneObjectWhoseFieldsStartEmpty) {
    // Ownership moves into the registry, and the raw pointer returned is the one KELAPPOBJ gives
    // until releaseAppObject. After the release the pointer must not be used.
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    ASSERT_EQ(KELAPPOBJ(), app);
    EXPECT_TRUE(app->GLOCPROGRAMDIR.isEmpty());
    EXPECT_TRUE(app->GLOCTEMPDIR.isEmpty());
    EXPECT_EQ(app->GLOOINIFILE, nullptr);
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_EQ(app->GLOOPRINTDEV, nullptr);
    EXPECT_TRUE(app->GLOOSHELL.isNull());
    // Written through one call and read through another, which shows that both reach the same
    // object.
    KELAPPOBJ()->GLOCLANGUAGE = QStringLiteral("S");
    EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QStringLiteral("S"));
    kv::releaseAppObject();
    EXPECT_EQ(KELAPPOBJ(), nullptr);
}

TEST_F(AppOnTempFolder, StartLoadsTheChosenLanguageAndSetsTheFolders) {
    ship("KVEnglish.DLL");
    // The blanks around the letter are dropped before it is compared, so " E " counts as a valid
    // choice.
    settings("[Default]\r\nLanguage= E \r\n");
    ASSERT_EQ(START(), 0);
    MYAPP* app = KELAPPOBJ();
    ASSERT_NE(app, nullptr);
    const QString dir = home.path() + u'/';
    EXPECT_EQ(app->GLOCPROGRAMDIR, dir);
    EXPECT_EQ(app->GLOCTEMPDIR, app->GLOCPROGRAMDIR + QStringLiteral("Temp/"));
    EXPECT_EQ(app->GLOCDBFFILESPATH, app->GLOCPROGRAMDIR + QStringLiteral("DBFFiles/"));
    EXPECT_EQ(app->GLOCLANGUAGE, QStringLiteral("E"));
    // The field holds the name in upper case, while the handle's path below has the mixed-case
    // spelling of the shipped file. The two must not be swapped on a file system that tells cases
    // apart.
    EXPECT_EQ(app->GLOCLANGUAGEDLL, QStringLiteral("KVENGLISH.DLL"));
    ASSERT_NE(app->GLOOINIFILE, nullptr);
    EXPECT_EQ(app->GLOOINIFILE->path(), dir + QStringLiteral("Korvella.INI"));
    ASSERT_NE(LanguageLibraryHandle, nullptr);
    EXPECT_EQ(LanguageLibraryHandle->path(), languages.filePath(QStringLiteral("KVEnglish.DLL")));
    // Reading a known text shows that the library's contents can be used, not just that a handle
    // was set.
    EXPECT_EQ(KELTXT(3529), QStringLiteral("End Korvella"));
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(AppOnTempFolder, MissingOrBrokenLibraryGivesTheFixedMessageAndEndsStartUp) {
    struct Case {
        const char* letter;
        const char* file;
        bool broken;  // a file of that name that is no library
        const char* message;
    };
    // E has no file at all, while F and S have a file of 4096 equal bytes that is no library; all
    // three must end alike. The message cannot come from the library that failed to load, so its
    // wording is fixed: French for F, English for E and S.
    const Case cases[] = {
        {"E", "KVEnglish.DLL", false, "Couldn't load the language file: KVEnglish.DLL"},
        {"F", "KVFrench.DLL", true, "Impossible de charger le fichier: KVFrench.DLL"},
        {"S", "KVSpanish.DLL", true, "Couldn't load the language file: KVSpanish.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        if (c.broken) {
            QFile f(languages.filePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, '\x7f'));
        }
        settings(QByteArray("[Default]\r\nLanguage=") + c.letter + "\r\n");
        // Handle and script are reset for each row, so neither a handle nor a box left by the row
        // before can satisfy the checks.
        LanguageLibraryHandle = nullptr;
        script.clear();
        EXPECT_EQ(START(), 1);
        EXPECT_EQ(LanguageLibraryHandle, nullptr);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
        EXPECT_EQ(script.boxes()[0].request.text, QString::fromLatin1(c.message));
        EXPECT_TRUE(KELAPPOBJ()->GLOCTEMPDIR.isEmpty());  // start-up went no further
    }
}

// With no valid letter (and no choice window in this build) nothing is loaded and start-up goes on;
// the keys read are written back into a settings file that did not exist.
TEST_F(AppOnTempFolder, NoLanguageLetterLoadsNothing) {
    LanguageLibraryHandle = nullptr;
    ASSERT_EQ(START(), 0);
    EXPECT_EQ(LanguageLibraryHandle, nullptr);
    EXPECT_TRUE(KELAPPOBJ()->GLOCLANGUAGE.isEmpty());
    QFile f(home.filePath(QStringLiteral("Korvella.INI")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // No INI existed, so each line comes from start-up: Language is written back empty, the style
    // switch gets its default 1, and the version follows.
    EXPECT_EQ(f.readAll(),
              QByteArray("[Default]\r\nLanguage=\r\nUseXPThemes=1\r\nKorvellaVersion=v3.0.0 - 9/2/2015\r\n"));
    // Without a library a text number yields a placeholder of T, the number and $, so 1005 gives
    // T1005$.
    EXPECT_EQ(KELTXT(1005), QStringLiteral("T1005$"));
}

// Start-up's own class shows the choice window; here a stand-in picks Spanish.
TEST_F(AppOnTempFolder, ChoiceWindowHookRunsForAnInvalidLetter) {
    ship("KVSpanish.DLL");
    // The letter is compared with its case, so a lower-case e is invalid and the hook runs.
    settings("[Default]\r\nLanguage=e\r\n");
    auto chooser = std::make_unique<Chooser>();
    // The answer has to be set before the object is moved into START; afterwards it is reached
    // only through KELAPPOBJ.
    chooser->answer = QStringLiteral("S");
    ASSERT_EQ(START(std::move(chooser)), 0);
    EXPECT_EQ(static_cast<Chooser*>(KELAPPOBJ())->asked, 1);
    EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGEDLL, QStringLiteral("KVSPANISH.DLL"));
    ASSERT_NE(LanguageLibraryHandle, nullptr);
    // Anything but the placeholder shows that the library supplied the text, without tying the
    // test to the Spanish wording.
    EXPECT_NE(KELTXT(1005), QStringLiteral("T1005$"));
}

TEST_F(AppOnTempFolder, ChoiceWindowOnlyForAnythingButExactlyFES) {
    ship("KVEnglish.DLL");
    ship("KVFrench.DLL");
    // Only the outer blanks are dropped: " F " becomes F and is accepted, while "F E" stays three
    // characters long and is asked about. Where the hook is asked, its default answer E leads to
    // KVENGLISH.DLL whatever was stored.
    const struct {
        const char* stored;
        bool asked;
        const char* dll;
    } cases[] = {
        {"e", true, "KVENGLISH.DLL"},  {"EN", true, "KVENGLISH.DLL"},  {"", true, "KVENGLISH.DLL"},
        {"f", true, "KVENGLISH.DLL"},  {"F E", true, "KVENGLISH.DLL"}, {" F ", false, "KVFRENCH.DLL"},
        {"E", false, "KVENGLISH.DLL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings(QByteArray("[Default]\r\nLanguage=") + c.stored + "\r\n");
        // A new object for each row, so asked starts at 0 again. The cast holds because the object
        // registered is a Chooser.
        auto* app = static_cast<Chooser*>(kv::registerAppObject(std::make_unique<Chooser>()));
        ASSERT_TRUE(app->INITIALIZE());
        EXPECT_EQ(app->asked, c.asked ? 1 : 0);
        EXPECT_EQ(app->GLOCLANGUAGEDLL, QString::fromLatin1(c.dll));
        // A second IniFile on the same path checks the stored letter apart from the object's own
        // instance. A row that was asked must now hold E; otherwise the value reads back trimmed,
        // as F for " F ".
        EXPECT_EQ(winlib::IniFile(app->GLOOINIFILE->path()).profileString(u"Default"_qs, u"Language"_qs),
                  c.asked ? u"E"_qs : QString::fromLatin1(c.stored).trimmed());
    }
    EXPECT_TRUE(script.boxes().empty());
}

// Start-up's first settings: the obsolete keys go, the rest of the file stays, the style switch and
// the version are written.
TEST_F(AppOnTempFolder, InitializeCleansAndWritesTheSettings) {
    ship("KVEnglish.DLL");
    // Mixes the cases in one file: ProgramDir, TempDir and DBFFiles are to go, KorvellaVersion is
    // to be replaced where it stands, and UseXPThemes is absent and must be added.
    settings(
        "; kept\r\n[Default]\r\nProgramDir=C:\\KORVELLA\\\r\nLanguage=E\r\nTempDir=C:\\TEMP\\\r\n"
        "KorvellaVersion=v2.9.1\r\n\r\n[File Locations]\r\nDBFFiles=C:\\KORVELLA\\\r\nOther=x\r\n");
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    ASSERT_TRUE(app->INITIALIZE());
    // Compared byte for byte, so the comment, the blank line and the order count too. The added
    // key lands after the last key of its section, ahead of the blank line.
    EXPECT_EQ(
        settingsBytes(),
        QByteArray("; kept\r\n[Default]\r\nLanguage=E\r\nKorvellaVersion=v3.0.0 - 9/2/2015\r\nUseXPThemes=1\r\n\r\n"
                   "[File Locations]\r\nOther=x\r\n"));
    EXPECT_EQ(QApplication::style()->name(), u"fusion"_qs);
}

TEST_F(AppOnTempFolder, VisualStylesFollowTheSwitch) {
    ship("KVEnglish.DLL");
    // A Qt build may lack the Windows style. The rows that switch Fusion off then expect Fusion to
    // stay.
    const bool windows = QStyleFactory::keys().contains(u"Windows"_qs, Qt::CaseInsensitive);
    // An empty value is treated as absent and stored as 1. Other values stay as they are, and of
    // these rows only the ones ending up as 1 select Fusion; "yes" acts like 0.
    const struct {
        const char* stored;
        const char* after;  // as stored afterwards
        bool fusion;
    } cases[] = {{"", "1", true}, {"1", "1", true}, {"0", "0", false}, {"yes", "yes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each row starts from Fusion. Otherwise the Windows style set by the "0" row would
        // already satisfy the "yes" row.
        QApplication::setStyle(u"Fusion"_qs);
        settings(QByteArray("[Default]\r\nLanguage=E\r\nUseXPThemes=") + c.stored + "\r\n");
        MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
        ASSERT_TRUE(app->INITIALIZE());
        EXPECT_EQ(app->GLOOINIFILE->profileString(u"Default"_qs, u"UseXPThemes"_qs), QString::fromLatin1(c.after));
        const QString expected = c.fusion || !windows ? u"fusion"_qs : u"windows"_qs;
        EXPECT_EQ(QApplication::style()->name(), expected);
    }
    // The style belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setStyle(u"Fusion"_qs);
}

// A library in the program folder named from outside is never loaded, and one beside the program
// whose loading would run code is refused before it loads: its initialiser never writes its marker.
TEST_F(AppOnTempFolder, PlantedLanguageLibrariesNeverRun) {
    // The planted library's initialiser creates this file. It learns the path from the environment
    // variable, which the child process below inherits as well.
    const QString marker = home.filePath(QStringLiteral("planted-ran"));
    qputenv("KV_PLANTED_MARKER", marker.toLocal8Bit());
    const struct {
        const char* what;
        bool inProgramFolder;  // else in the folder of the executable
    } cases[] = {{"program folder", true}, {"executable's folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new language folder for each row, replacing the fixture's. In the first row it stays
        // empty, so the only KVSpanish.DLL is the one in the program folder.
        QTemporaryDir executable;
        kv::setLanguageFolder(executable.path());
        const QString plant = (c.inProgramFolder ? home.path() : executable.path()) + QStringLiteral("/KVSpanish.DLL");
        // QFile::copy refuses to overwrite, so the name must be free first.
        QFile::remove(plant);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PLANTED_LIBRARY), plant));
        settings("[Default]\r\nLanguage=S\r\n");
        LanguageLibraryHandle = nullptr;
        script.clear();
        EXPECT_EQ(START(), 1);
        // The letter S was accepted and the library name derived, so start-up ended at the loading
        // step and not earlier.
        EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGEDLL, u"KVSPANISH.DLL"_qs);
        EXPECT_EQ(LanguageLibraryHandle, nullptr);
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, u"ERROR"_qs);
        EXPECT_EQ(script.boxes()[0].request.text, u"Couldn't load the language file: KVSpanish.DLL"_qs);
        // This has to come before the child process below, which creates the very same marker.
        EXPECT_FALSE(QFile::exists(marker));
        QFile::remove(plant);
    }
    // The plant is real: a plain load runs its initialiser.
    QProcess child;
    // A separate process keeps the loaded library out of this one. KV_PLANTED_MARKER must stay set
    // until the child has started, or its initialiser would not know the path.
    child.start(QCoreApplication::applicationFilePath(),
                {u"--kv-child"_qs, u"kv-load-plainly"_qs, QStringLiteral(KV_PLANTED_LIBRARY)});
    // False on a timeout, here 60 seconds, and also if the child never started.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(marker));
    qunsetenv("KV_PLANTED_MARKER");
}

// Without a folder named by a test, the libraries come from the executable's folder.
TEST(LanguageFolder, IsTheExecutablesFolderUnlessATestNamesOne) {
    EXPECT_EQ(kv::languageFolder(), QCoreApplication::applicationDirPath() + u'/');
    kv::setLanguageFolder(u"/tmp/x"_qs);
    // The missing final slash is added, so callers can append a file name directly.
    EXPECT_EQ(kv::languageFolder(), u"/tmp/x/"_qs);
    // A null string drops the override, and the executable's folder is in force again.
    kv::setLanguageFolder(QString());
    EXPECT_EQ(kv::languageFolder(), QCoreApplication::applicationDirPath() + u'/');
}

// The cave tables need twice their size free on the table folder's file system; equal is enough.
TEST_F(AppOnTempFolder, FreeSpaceIsTwiceTheCaveFilesOfTheDefaultFolder) {
    const QString tables = home.filePath(QStringLiteral("DBFFiles"));
    ASSERT_TRUE(QDir().mkpath(tables));
    const struct {
        const char* name;
        int size;
    } files[] = {{"CAVEMAIN.DBF", 1000}, {"CAVEMAIN.FPT", 300},   {"cavemain.cdx", 200}, {"CAVEIMAG.DBF", 20},
                 {"CAVEMAIN.IA", 5},     {"COUNTRIES.DBF", 9999}, {"MYCAVE.DBF", 777}};
    for (const auto& f : files) write(tables + u'/' + QString::fromLatin1(f.name), QByteArray(f.size, 'x'));
    // A directory whose name begins like the cave files must not disturb the sum.
    ASSERT_TRUE(QDir().mkpath(tables + QStringLiteral("/CAVEDIR")));
    // Names beginning with CAVE count, in either case and whatever the extension: together 1525
    // bytes. COUNTRIES.DBF and MYCAVE.DBF stay out, the latter because CAVE is not at its start.
    const qint64 caveFiles = 1000 + 300 + 200 + 20 + 5;

    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    // The default folder is a setting of the whole process, so it is saved here and put back at
    // the end.
    const std::string savedFolder = xb::settings().defaultFolder;
    xb::settings().defaultFolder = QFile::encodeName(tables + u'/').toStdString();
    QString asked;
    // With 1525 bytes of cave files the limit is 3050: exactly that is enough, 3049 is not. A free
    // space of -1 lets the check pass, unlike 0.
    const struct {
        qint64 free;
        bool enough;
    } cases[] = {{2 * caveFiles, true}, {2 * caveFiles - 1, false}, {1 << 30, true}, {0, false}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        // Replaces the question to the file system and notes which folder was asked about. The
        // lambda refers to locals of this loop, so it is set anew for each row.
        app->freeSpaceOf = [&](const QString& folder) {
            asked = folder;
            return c.free;
        };
        EXPECT_EQ(app->CHECKFREESPACE(), c.enough);
        EXPECT_EQ(asked, tables + u'/');
    }
    xb::settings().defaultFolder = savedFolder;
}

TEST_F(AppOnTempFolder, GetIniValuesCopiesTwoSettings) {
    // An absent UseLastSaveValues reads as 1, and of the stored values 1 means true while 0 and
    // "yes" mean false. Missing keys are written back. The viewer is trimmed in the field, but its
    // blanks stay in the file.
    const struct {
        const char* ini;
        bool useLast;
        const char* viewer;
        const char* after;
    } cases[] = {
        {"", true, "", "[Default]\r\nUseLastSaveValues=1\r\nExternalViewer=\r\n"},
        {"[Default]\r\nUseLastSaveValues=1\r\nExternalViewer= /usr/bin/eog  \r\n", true, "/usr/bin/eog",
         "[Default]\r\nUseLastSaveValues=1\r\nExternalViewer= /usr/bin/eog  \r\n"},
        {"[Default]\r\nUseLastSaveValues=0\r\n", false, "", "[Default]\r\nUseLastSaveValues=0\r\nExternalViewer=\r\n"},
        {"[Default]\r\nUseLastSaveValues=yes\r\nExternalViewer=gimp -n\r\n", false, "gimp -n",
         "[Default]\r\nUseLastSaveValues=yes\r\nExternalViewer=gimp -n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        QFile::remove(home.filePath(QStringLiteral("Korvella.INI")));
        // The first row skips this, so it runs with no file at all rather than with an empty one.
        if (*c.ini) settings(c.ini);
        MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
        // A newly registered object has no INI, and GETINIVALUES works on GLOOINIFILE, so the test
        // supplies it in place of INITIALIZE.
        app->GLOOINIFILE = std::make_shared<winlib::IniFile>(home.filePath(QStringLiteral("Korvella.INI")));
        app->GETINIVALUES();
        EXPECT_EQ(app->GLOLUSELASTSAVEVALUES, c.useLast);
        EXPECT_EQ(app->GLOCEXTERNALVIEWER, QString::fromLatin1(c.viewer));
        EXPECT_EQ(settingsBytes(), QByteArray(c.after));
    }
}

// The report runtime's settings: seven keys in order, native folders; what else it holds stays.
TEST_F(AppOnTempFolder, UpdateRrwIniWritesItsSevenKeys) {
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    // INITIALIZE is not run here, so the folder that the three path values are built from is set
    // by hand.
    app->GLOCPROGRAMDIR = home.path() + u'/';
    const QString rrw = home.filePath(QStringLiteral("RRW.INI"));
    const QByteArray dir = QFile::encodeName(home.path());
    const QByteArray seven = "[Defaults]\r\nProgDir32=" + dir + "/\r\nDataDir=" + dir + "/DBFFiles\r\nImgDir=" + dir +
                             "/\r\nShowsplash=0\r\nIndExt=CDX\r\nPrinter=\r\nPDFDriver=0\r\n";
    app->UPDATERRWINI();
    EXPECT_EQ(bytes(rrw), seven);
    // A second run must change nothing: keys are replaced, not added again.
    app->UPDATERRWINI();
    EXPECT_EQ(bytes(rrw), seven);

    // Showsplash and Printer are already there and keep their places with new values. The other
    // five keys are added at the end of the section in their usual order, and Zoom and [Runtime]
    // are left alone.
    write(rrw, "[Defaults]\r\nShowsplash=1\r\nZoom=120\r\nPrinter=HP\r\n\r\n[Runtime]\r\nKey=v\r\n");
    app->UPDATERRWINI();
    EXPECT_EQ(bytes(rrw), "[Defaults]\r\nShowsplash=0\r\nZoom=120\r\nPrinter=\r\nProgDir32=" + dir +
                              "/\r\nDataDir=" + dir + "/DBFFiles\r\nImgDir=" + dir +
                              "/\r\nIndExt=CDX\r\nPDFDriver=0\r\n\r\n[Runtime]\r\nKey=v\r\n");
}

TEST_F(AppOnTempFolder, PrinterSetUpRunsOnTheProgramsPrinter) {
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    // Without a printer the result is 0, which is also the value of QDialog::Rejected. The empty
    // dialog list is what shows that nothing was opened.
    EXPECT_EQ(app->PRTSETUP(), 0);
    EXPECT_TRUE(script.dialogs().empty());

    app->GLOOPRINTDEV = std::make_shared<QPrinter>();
    // The .pdf name switches QPrinter to PDF output, so the test needs no installed printer.
    app->GLOOPRINTDEV->setOutputFileName(home.filePath(QStringLiteral("out.pdf")));
    // The handlers answer in the order they were given, one for each dialog: first Accepted, then
    // Rejected.
    script.onDialog([](QDialog&) { return int(QDialog::Accepted); });
    script.onDialog([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(app->PRTSETUP(), int(QDialog::Accepted));
    EXPECT_EQ(app->PRTSETUP(), int(QDialog::Rejected));
    ASSERT_EQ(script.dialogs().size(), 2u);
    EXPECT_EQ(script.dialogs()[0].className, u"QPrintDialog"_qs);
}

TEST(AppExec, ModeOneLetsPendingEventsThrough) {
    bool ran = false;
    // A queued call does not run here but when events are next processed. So ran can only become
    // true if EXEC(1) processes them before it returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    KELTOPAPP app;
    EXPECT_EQ(app.EXEC(1), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
