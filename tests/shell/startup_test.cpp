// The program's start and its end, offscreen: the whole start-up sequence on a fresh program folder
// with every box answered by a script, the close guard, and the main window's own commands.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/settings.h"
#include "common/strings.h"
#include "common/texts.h"
#include "shell/hoofdshellwin.h"
#include "shell/korvellaapp.h"
#include "shell/splashscreen.h"
#include "shell/upkeep_firstrun.h"
#include "tables/servers.h"
#include "tests/support/program_start.h"
#include "tests/support/qt_test.h"
#include "ui/newdatadialog.h"
#include "ui/outlookbar.h"
#include "ui/sessionguard.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

using winlib::AskedBox;
using winlib::ModalScript;

// `--kv-child kv-hold-mutex NAME`: holds the named mutex until its input ends (a running copy).
int holdMutex(int argc, char** argv) {
    // The count includes one entry ahead of the mutex name, so exactly one name has to be given;
    // otherwise the child ends with 2 and prints nothing.
    if (argc != 2) return 2;
    // Asking and taking are one call: when no other process has the name, this one holds it from
    // here until it ends.
    const bool running = KELALREADYRUNNING(QString::fromLocal8Bit(argv[1]));
    // The parent reads this line through a pipe, where output is normally buffered in blocks. The
    // flush of endl sends it at once; without it the parent would wait out its ten seconds.
    std::cout << (running ? "running" : "held") << std::endl;
    std::string line;
    // What is read is ignored; the loop is there to block. When the parent closes its write
    // channel, getline fails, the process returns and the mutex goes with it.
    while (std::getline(std::cin, line)) {}
    return 0;
}
const kvtest::ChildCommand holdMutexChild("kv-hold-mutex", holdMutex);

const QString kVersion = QStringLiteral("v3.0.0 - 9/2/2015");

using kvtest::deleteWindows;

// Tables keep the case of their names as made; they are looked for in any case.
bool holds(const QString& folder, const QString& name) {
    // A folder that does not exist gives an empty list and so false, which the test of the refused
    // tables relies on. Subfolders are left out by the filter.
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Runs whole starts of the program inside the test process, each test in a temporary folder of its
// own. The program folder is a subfolder of it, so runtime folders, the fake opener and its log
// stay outside. A test that starts several times must delete the windows and release the
// application object between two starts.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        home = folder.path() + QStringLiteral("/prog");
        ASSERT_TRUE(QDir().mkpath(home));
        // Built here and not as a plain member because it needs the path of the program folder,
        // which has just been made.
        environment.emplace(home);
    }
    void TearDown() override { environment.reset(); }

    // Runs START with the message loop replaced; the windows stay for the test to look at.
    // The single-instance mutex lives in the runtime folder and is held until the process ends:
    // each start of a test is a process of its own as far as the mutex goes.
    void freshRuntime() {
        // Counts up before use, so the folders are run1, run2 and so on. A mutex that an earlier
        // start of this same process still holds lies in an older folder and is not met again.
        const QString runtime = folder.path() + QStringLiteral("/run%1").arg(++runtimes);
        QDir().mkpath(runtime);
        // The XDG rules want the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // Gives back what START returns: 0 when the replaced loop was reached, 1 in the tests where
    // the start breaks off. Pass false for newRuntime to stay in the runtime folder where another
    // process already holds the mutex.
    int start(const std::function<void(KORVELLAAPP&)>& prepare = {}, bool newRuntime = true) {
        if (newRuntime) freshRuntime();
        auto app = std::make_unique<KORVELLAAPP>();
        // Returning at once hands control back to the test with the windows still open. The flag
        // tells a start that got this far from one that ended earlier.
        app->messageLoop = [this] {
            reachedLoop = true;
            return 0;
        };
        // Runs after the loop is replaced and before START, the last moment at which a test can
        // change the application object, since START takes it over.
        if (prepare) prepare(*app);
        return START(std::move(app));
    }

    // A start whose tables exist and whose last run ended properly: no box at all.
    void prepareNormalStart() {
        // The zeros keep the splash, the conversions and the re-index out of this first start. The
        // tables are still missing, so their question does come and is answered with Yes below.
        writeIni(
            "[Default]\nLanguage=E\nShowSplashscreen=0\nRunConvertDBF=0\nRunConvertLinks=0\n"
            "RunCorrectUppercases=0\nRunConvertLanguageInParmFiles=0\nReindexAtStart=0\n");
        ModalScript script;
        script.answer(winlib::BoxYes);
        ASSERT_EQ(start(), 0);
        HOOFDSHELLWIN* main = shell();
        ASSERT_NE(main, nullptr);
        // This Yes is for the question of the close. The confirmed close sets ReindexAtStart to 0,
        // which is what makes the next start a quiet one.
        script.answer(winlib::BoxYes);
        main->close();
        // Windows first, then the application object, then the flag, so that the test that follows
        // sees only what its own start does.
        deleteWindows();
        kv::releaseAppObject();
        reachedLoop = false;
    }

    // Replaces the whole file, so keys that are not in the text are gone afterwards. Write bare
    // line feeds: "Language=E\n" reaches the file as "Language=E\r\n", while a text that already
    // had the carriage return would get a second one.
    void writeIni(const char* text) {
        QFile f(home + QStringLiteral("/Korvella.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(text).replace("\n", "\r\n"));
    }
    // Reads through an IniFile of its own, apart from the one the application object holds. A
    // missing key gives nullopt and a key without a value gives an empty string; the tests depend
    // on that difference.
    std::optional<QString> ini(const QString& key, const QString& section = kv::ini::kDefault) const {
        return winlib::IniFile(home + QStringLiteral("/Korvella.INI")).profileString(section, key);
    }
    // Null when there is no application object, or when its shell is gone or of another class, so
    // callers assert on it before use.
    HOOFDSHELLWIN* shell() const {
        MYAPP* app = KELAPPOBJ();
        return app ? qobject_cast<HOOFDSHELLWIN*>(app->GLOOSHELL.data()) : nullptr;
    }
    static int mainWindows() {
        int n = 0;
        // Hidden windows are in this list too, so a count of 0 means the main window was
        // destroyed, not merely hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<HOOFDSHELLWIN*>(w)) ++n;
        return n;
    }
    // Keeps the order in which the boxes came, so positions in the list can be compared to check a
    // sequence.
    static QStringList captions(const ModalScript& script) {
        QStringList list;
        for (const AskedBox& b : script.boxes()) list << b.request.caption;
        return list;
    }

    // Declared before the environment, and so destroyed after it: the folder outlives what was set
    // up on top of it.
    kvtest::TempFolder folder;
    QString home;
    std::optional<kvtest::ProgramStart> environment;
    // Set by the replaced loop but not cleared by start(); a test that starts more than once has
    // to clear it before it looks again.
    bool reachedLoop = false;
    int runtimes = 0;
};

// The language window's handler: press the button, then OK.
ModalScript::DialogHandler chooseLanguage(const char* button) {
    // Captures the pointer and not the text, so pass a literal or something else that lives as
    // long as the script. A button that is not found is skipped, and the dialog's own result
    // counts, not one made up here.
    return [button](QDialog& dialog) {
        if (auto* b = dialog.findChild<QAbstractButton*>(QString::fromLatin1(button))) b->click();
        if (auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("ENDWINDOW"))) ok->click();
        return ModalScript::kUseDialogResult;
    };
}

TEST_F(Startup, FirstStartInAnEmptyFolderAsksTheLanguageThenMakesTheTablesWithTheDemonstrationCave) {
    ModalScript script;
    script.onDialog(chooseLanguage("RBENGLISH"));
    script.answer(winlib::BoxYes);  // the missing tables are made
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(reachedLoop);
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("TAALKEUZEWIN"));

    const QStringList asked = captions(script);
    ASSERT_FALSE(script.boxes().empty());
    const AskedBox& first = script.boxes().front();
    EXPECT_EQ(first.request.caption, QStringLiteral("File Control"));
    EXPECT_EQ(first.request.text, KELTXT(3505) + u' ' + KELTXT(3506));
    EXPECT_EQ(first.request.buttons, (std::vector<int>{winlib::BoxYes, winlib::BoxNo}));
    EXPECT_EQ(first.request.defaultButton, winlib::BoxYes);
    EXPECT_EQ(first.request.icon, winlib::BoxIcon::Warning);
    // The File Control box is at 0, so "greater than 0" for the demonstration box also rules out
    // the -1 of a caption that was not found. With the three boxes in order the positions would be
    // 0, 1 and 2, and any boxes in between do no harm.
    const qsizetype demo = asked.indexOf(QStringLiteral("First run of Korvella"));
    const qsizetype reindex = asked.indexOf(QStringLiteral("Re-indexation"));
    EXPECT_GT(demo, 0) << asked.join(u'|').toStdString();
    EXPECT_GT(reindex, demo) << asked.join(u'|').toStdString();

    EXPECT_EQ(ini(kv::ini::kLanguage), QStringLiteral("E"));
    EXPECT_EQ(ini(kv::ini::kUseXPThemes), QStringLiteral("1"));
    EXPECT_EQ(ini(kv::ini::kKorvellaVersion), kVersion);
    EXPECT_EQ(ini(kv::ini::kShowSplashscreen), QString());
    EXPECT_EQ(ini(kv::ini::kUseLastSaveValues), QStringLiteral("1"));
    // The mark of a run in progress: it is 1 from the start on and goes to 0 through the confirmed
    // close, so a run that breaks off leaves it at 1 for the next start to find.
    EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("1"));
    // At 0 the conversions count as dealt with, so a new program folder is not offered them at its
    // next start.
    for (const QString& key : {kv::ini::kRunConvertDBF, kv::ini::kRunConvertLinks, kv::ini::kRunCorrectUppercases,
                               kv::ini::kRunConvertLanguageInParmFiles})
        EXPECT_EQ(ini(key), QStringLiteral("0")) << key.toStdString();
    EXPECT_TRUE(holds(home + QStringLiteral("/DBFFiles"), QStringLiteral("CAVEMAIN.DBF")));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Temp")).isDir());
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/RRW.INI")));

    HOOFDSHELLWIN* main = shell();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("KORVELLA  Version: ") + kVersion);
    EXPECT_TRUE(main->isVisible());
    MYAPP* app = KELAPPOBJ();
    EXPECT_EQ(app->GLOCDBFFILESPATH, home + QStringLiteral("/DBFFiles/"));
    EXPECT_EQ(app->GLOCTEMPDIR, home + QStringLiteral("/Temp/"));
    EXPECT_FALSE(app->GLOCCOLDTIMESTAMP.isEmpty());
    ASSERT_TRUE(app->GLOOEDITSTRSRV);
}

TEST_F(Startup, ALaterStartReindexesOnlyAfterARunThatDidNotEndThroughTheConfirmedClose) {
    prepareNormalStart();
    struct Case {
        const char* reindexAtStart;
        bool asked;
    } cases[] = {{"0", false}, {"1", true}, {"", true}};
    // The windows are deleted here and not closed, so no round ends through the confirmed close.
    // Each round therefore writes its own value before it starts. An empty value asks for the
    // re-index just as 1 does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reindexAtStart);
        winlib::IniFile(home + QStringLiteral("/Korvella.INI"))
            .writeString(kv::ini::kDefault, kv::ini::kReindexAtStart, QString::fromLatin1(c.reindexAtStart));
        ModalScript script;
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(captions(script).contains(QStringLiteral("Re-indexation")), c.asked)
            << captions(script).join(u'|').toStdString();
        EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("1"));
        deleteWindows();
        kv::releaseAppObject();
    }
}

TEST_F(Startup, OnlyAnExactLanguageLetterSkipsTheLanguageWindow) {
    prepareNormalStart();
    struct Case {
        const char* stored;
        bool window;
    } cases[] = {{"E", false}, {"F", false}, {"S", false}, {"e", true}, {"EN", true}, {"", true}, {" E ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        winlib::IniFile(home + QStringLiteral("/Korvella.INI"))
            .writeString(kv::ini::kDefault, kv::ini::kLanguage, QString::fromLatin1(c.stored));
        ModalScript script;
        // Spanish is picked because no row that expects the window has S stored before, so an S
        // found afterwards can only come from the choice made here.
        script.onDialog(chooseLanguage("RBESPAGNOL"));
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(script.dialogs().size(), c.window ? 1u : 0u);
        if (c.window) {
            EXPECT_EQ(ini(kv::ini::kLanguage), QStringLiteral("S"));
        }
        deleteWindows();
        kv::releaseAppObject();
    }
}

TEST_F(Startup, TheSplashShowsOnlyWhenItsSwitchIsOn) {
    prepareNormalStart();
    struct Case {
        const char* stored;  // nullptr: no key
        bool splash;
    } cases[] = {{"0", false}, {"yes", false}, {"1", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        winlib::IniFile file(home + QStringLiteral("/Korvella.INI"));
        // An absent key is a case of its own: it shows the splash, while a stored value other than
        // 1, such as "yes", does not.
        if (c.stored) file.writeString(kv::ini::kDefault, kv::ini::kShowSplashscreen, QString::fromLatin1(c.stored));
        else file.deleteEntry(kv::ini::kDefault, kv::ini::kShowSplashscreen);
        ModalScript script;
        ASSERT_EQ(start(), 0);
        int splashes = 0;
        // Counted as soon as START returns, before the five-second timer of the splash destroys
        // it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<SPLASHSCREEN*>(w)) ++splashes;
        EXPECT_EQ(splashes, c.splash ? 1 : 0);
        if (!c.stored) {
            EXPECT_EQ(ini(kv::ini::kShowSplashscreen), QString());  // written back empty
        }
        deleteWindows();
        kv::releaseAppObject();
    }
}

TEST_F(Startup, AMissingLinkSwitchOffersTheConversionOnceWhateverTheAnswer) {
    prepareNormalStart();
    for (int answer : {winlib::BoxNo, winlib::BoxYes}) {
        SCOPED_TRACE(answer);
        winlib::IniFile(home + QStringLiteral("/Korvella.INI"))
            .deleteEntry(kv::ini::kDefault, kv::ini::kRunConvertLinks);
        ModalScript script;
        script.answer(answer);
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(ini(kv::ini::kRunConvertLinks), QStringLiteral("0"));
        // Not exactly one: in the second round the run before was never closed with a
        // confirmation, so its mark of 1 brings the re-index question as well.
        EXPECT_GE(script.boxes().size(), 1u);
        deleteWindows();
        kv::releaseAppObject();
        // The start above left the mark at 1. Without this reset the re-index question would come
        // in the next start, and an empty list of boxes could not show that the conversion is not
        // offered again.
        winlib::IniFile(home + QStringLiteral("/Korvella.INI"))
            .writeString(kv::ini::kDefault, kv::ini::kReindexAtStart, QStringLiteral("0"));
        ModalScript again;
        ASSERT_EQ(start(), 0);
        EXPECT_TRUE(again.boxes().empty()) << captions(again).join(u'|').toStdString();
        deleteWindows();
        kv::releaseAppObject();
    }
}

TEST_F(Startup, NoToTheMissingTablesQuestionEndsTheProgramBeforeTheRunIsMarked) {
    // With the language given, no language window comes first. The text leaves out ReindexAtStart
    // on purpose: that the key is still missing at the end shows that the start broke off before
    // it marked the run.
    writeIni("[Default]\nLanguage=E\nShowSplashscreen=0\n");
    ModalScript script;
    script.answer(winlib::BoxNo);
    EXPECT_EQ(start(), 1);
    EXPECT_FALSE(reachedLoop);
    EXPECT_EQ(captions(script), QStringList{QStringLiteral("File Control")});
    EXPECT_EQ(mainWindows(), 0);
    EXPECT_EQ(ini(kv::ini::kReindexAtStart), std::nullopt);
    EXPECT_FALSE(holds(home + QStringLiteral("/DBFFiles"), QStringLiteral("CAVEMAIN.DBF")));
}

TEST_F(Startup, ASecondCopyShowsItsMainWindowThenEndsAfterTheMessage) {
    prepareNormalStart();
    // Has to come before the child is started, because the child inherits XDG_RUNTIME_DIR and must
    // put its mutex where this process will look.
    freshRuntime();
    QProcess running;
    running.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--kv-child"), QStringLiteral("kv-hold-mutex"), QStringLiteral("Korvella.EXE")});
    // The child's line is the signal that the mutex is taken. Starting without waiting for it
    // would be a race between the two processes.
    ASSERT_TRUE(running.waitForReadyRead(10000));
    ASSERT_EQ(running.readLine().trimmed(), QByteArray("held"));

    ModalScript script;
    // With false the runtime folder stays the one shared with the child; a new folder would hide
    // its mutex and the start would go through.
    EXPECT_EQ(start({}, false), 1);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("This application is already running!"));
    EXPECT_FALSE(reachedLoop);
    EXPECT_EQ(mainWindows(), 0);
    // The end of its input lets the child leave its loop; waiting for it keeps the QProcess from
    // being destroyed while the child still runs.
    running.closeWriteChannel();
    running.waitForFinished(10000);
}

TEST_F(Startup, FreeSpaceOfExactlyTwiceTheCaveFilesIsEnough) {
    prepareNormalStart();
    qint64 caveBytes = 0;
    // Name filters of QDir ignore case by default, so the tables are found however their names
    // were written. With 1000 bytes in these files, 2000 free bytes pass and 1999 do not.
    for (const QFileInfo& f :
         QDir(home + QStringLiteral("/DBFFiles")).entryInfoList({QStringLiteral("CAVE*.*")}, QDir::Files))
        caveBytes += f.size();
    ASSERT_GT(caveBytes, 0);
    for (qint64 free : {2 * caveBytes, 2 * caveBytes - 1}) {
        SCOPED_TRACE(free);
        ModalScript script;
        // Replaces the question to the disk through the prepare step; the path is ignored and the
        // same number is given for any folder.
        const int result =
            start([free](KORVELLAAPP& app) { app.freeSpaceOf = [free](const QString&) { return free; }; });
        const bool enough = free >= 2 * caveBytes;
        EXPECT_EQ(result, enough ? 0 : 1);
        EXPECT_EQ(reachedLoop, enough);
        if (!enough) {
            // The round before left its mark at 1, so a single box also shows that the space is
            // checked before the re-index is asked.
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(3558));
        }
        deleteWindows();
        kv::releaseAppObject();
        reachedLoop = false;
    }
}

TEST_F(Startup, AMissingLanguageLibraryEndsTheProgramBeforeTheMainWindowExists) {
    writeIni("[Default]\nLanguage=S\nShowSplashscreen=0\n");
    // Points the library search at the folder above the program folder, where no language library
    // lies.
    kv::setLanguageFolder(folder.path());
    ModalScript script;
    EXPECT_EQ(start(), 1);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("Couldn't load the language file: KVSpanish.DLL"));
    EXPECT_EQ(mainWindows(), 0);
    EXPECT_FALSE(reachedLoop);
}

// ---- the close --------------------------------------------------------------------------------

class Close : public Startup {
protected:
    // Two starts: the first makes the tables and ends properly, the second is the running program
    // that the tests work on. The mark is checked to be 1, so that a 0 seen later must come from
    // the close.
    void SetUp() override {
        Startup::SetUp();
        prepareNormalStart();
        ModalScript quiet;
        ASSERT_EQ(start(), 0);
        main = shell();
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("1"));
    }
    // Not owned by the fixture, and dangling once deleteWindows has run; a test that starts again
    // must fetch the new window through shell().
    HOOFDSHELLWIN* main = nullptr;
};

TEST_F(Close, ExitTheToolBarButtonAndTheCloseBoxAllAskAndNoChangesNothing) {
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"menu Exit",
         [this] { main->menuBar()->findChild<QAction*>(QStringLiteral("IDM_HOOFDSHELLMENU_FILE_EXIT"))->trigger(); }},
        {"tool-bar button", [this] { main->findChild<QToolButton*>(QStringLiteral("TOOLBAREXIT"))->click(); }},
        {"close box", [this] { main->close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        // A new script for each way, so the single box counted is the one this way caused. The No
        // leaves the window as it was, ready for the next way.
        ModalScript script;
        script.answer(winlib::BoxNo);
        way();
        ASSERT_EQ(script.boxes().size(), 1u);
        const winlib::BoxRequest& box = script.boxes()[0].request;
        EXPECT_EQ(box.caption, KELTXT(3529));
        EXPECT_EQ(box.text, KELTXT(3530));
        EXPECT_EQ(box.icon, winlib::BoxIcon::Question);
        EXPECT_EQ(box.defaultButton, winlib::BoxYes);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("1"));
        EXPECT_TRUE(KELAPPOBJ()->GLOOINIFILE);
    }
    ModalScript script;
    script.answer(winlib::BoxYes);
    main->close();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("0"));
    EXPECT_FALSE(KELAPPOBJ()->GLOOINIFILE);
    EXPECT_FALSE(KELAPPOBJ()->GLOOEDITSTRSRV);
    EXPECT_FALSE(main->statusTimerRunning());
    EXPECT_TRUE(ini(kv::ini::barWidthKey(QStringLiteral("HOOFDSHELLWIN")), kv::ini::kDefaults).has_value());
}

class RefusingWindow : public NEWDATADIALOG {
public:
    using NEWDATADIALOG::NEWDATADIALOG;

protected:
    // Refuses without asking anything, so a Yes to the main window's question alone cannot end the
    // program.
    bool QUERYCLOSE() override { return false; }
};

TEST_F(Close, AChildThatRefusesKeepsTheRunGoingAndMarkedAsNotEnded) {
    auto* child = new RefusingWindow(main);
    child->show();
    ASSERT_EQ(main->COUNTCHILD(), 1);
    ModalScript script;
    script.answer(winlib::BoxYes);
    main->close();
    EXPECT_TRUE(main->isVisible());
    // Were the mark cleared before the children have agreed, a run that goes on and then breaks
    // off would not be re-indexed at the next start.
    EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("1"));
    EXPECT_TRUE(KELAPPOBJ()->GLOOINIFILE);
}

TEST_F(Close, AtTheEndOfTheSessionTheOpenWindowsGuardsAskFirstNewestFirst) {
    // Each guard notes its turn and answers as the case says; the main window's question comes last.
    struct Case {
        bool mayAsk;
        bool olderSays, newerSays, shellSays;
        // In the order of asking, so "no" stands for the newer guard followed by the older one and
        // is not a word.
        const char* asked;  // o older guard, n newer guard, s the main window's question
        bool ends;
    };
    // The row that ends must stay last: it sets the mark to 0, nothing sets it back to 1, and
    // every other row expects 1.
    const Case cases[] = {
        {true, true, false, true, "n", false},  // the newest refuses: nobody else is asked
        {true, false, true, true, "no", false},  // the older refuses after the newer said yes
        {true, true, true, false, "nos", false},
        {false, true, false, true, "n", false},  // no chance to ask: a guard's refusal still holds
        {true, true, true, true, "nos", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        std::string asked;
        ModalScript script;
        // An answer is laid ready only in the rows where the main window is expected to ask.
        if (std::string(c.asked).find('s') != std::string::npos)
            script.answer(c.shellSays ? winlib::BoxYes : winlib::BoxNo);
        // The order of these two declarations makes one guard older than the other. Both go at the
        // end of the round, so the next one starts without them.
        ui::SessionGuard older([&](bool mayAsk) {
            EXPECT_EQ(mayAsk, c.mayAsk);
            asked += 'o';
            return c.olderSays;
        });
        ui::SessionGuard newer([&](bool) {
            asked += 'n';
            return c.newerSays;
        });
        const bool ends = main->sessionMayEnd(c.mayAsk);
        // The letter is added when the box was shown. In the rows "n" and "no" a guard has
        // refused, and a box shown all the same would add an s and fail the comparison.
        if (c.mayAsk && script.boxes().size() == 1) asked += 's';
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ends, c.ends);
        // A refusal leaves the run going and marked as not ended.
        EXPECT_EQ(ini(kv::ini::kReindexAtStart), c.ends ? QStringLiteral("0") : QStringLiteral("1"));
        // Still open even when the session may end: unlike the confirmed close, this call does not
        // release the settings.
        EXPECT_EQ(bool(KELAPPOBJ()->GLOOINIFILE), true);
    }
}

TEST_F(Close, TheBarWidthStoredAtTheCloseIsTheWidthOfTheNextStart) {
    struct Case {
        const char* stored;
        int width;
    } cases[] = {{"220", 220}, {"49", 175}, {"50", 50}, {"abc", 175}};
    ModalScript first;
    first.answer(winlib::BoxYes);
    // The close stores a width of its own, so it has to be over before the loop writes the values
    // under test.
    main->close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        deleteWindows();
        kv::releaseAppObject();
        winlib::IniFile(home + QStringLiteral("/Korvella.INI"))
            .writeString(kv::ini::kDefaults, kv::ini::barWidthKey(QStringLiteral("HOOFDSHELLWIN")),
                         QString::fromLatin1(c.stored));
        ModalScript script;
        ASSERT_EQ(start(), 0);
        HOOFDSHELLWIN* next = shell();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->splitter()->sizes().value(0), c.width);
        script.answer(winlib::BoxYes);
        next->close();
        // The width in use is stored, not the text that was read: "49" and "abc" come back as 175.
        EXPECT_EQ(ini(kv::ini::barWidthKey(QStringLiteral("HOOFDSHELLWIN")), kv::ini::kDefaults),
                  QString::number(c.width));
    }
}

// ---- the main window's commands ----------------------------------------------------------------

TEST_F(Close, TheCaveTableItemIsDisabledWhileItsWindowIsOpen) {
    OUTLOOKBARDLG* bar = main->outlookBar();
    ASSERT_NE(bar, nullptr);
    main->OPENCAVEBROWSERWIN();
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 1);
    EXPECT_FALSE(bar->item(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"))->isEnabled());
    EXPECT_EQ(main->clientArea()->subWindowList().size(), 1);
    // Opening it filled the choice lists from the code tables the first run made.
    EXPECT_FALSE(KELAPPOBJ()->GLOACBCACYCODEACTIVE.empty());
    EXPECT_FALSE(KELAPPOBJ()->GLOACBCACORSYSACTIVE.empty());
    // A value the window is not in, so that the order found after the close must have been written
    // by the window itself.
    KELAPPOBJ()->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kIndexorder, QStringLiteral("CAVEMAINX3"));
    auto* window = qobject_cast<CAVEBROWSERWIN*>(main->FIRSTCHILD(QStringLiteral("CAVEBROWSERWIN")));
    ASSERT_NE(window, nullptr);
    window->ENDWINDOW();
    // Lets the events that the close has posted run before the children are counted and the item
    // is looked at.
    QApplication::processEvents();
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 0);
    EXPECT_TRUE(bar->item(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"))->isEnabled());
    // The window writes back the order it is in: the default one, as the table names it.
    EXPECT_EQ(ini(kv::ini::kIndexorder).value_or(QString()).toUpper(), QStringLiteral("CAVEMAINX1"));
}

// A table of the cave window that cannot be opened: its error box, no window, and the bar's
// item usable again, so the window can be opened once the table is back.
TEST_F(Close, ACaveTableThatCannotBeOpenedLeavesTheItemUsable) {
    OUTLOOKBARITEM* item = main->outlookBar()->item(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"));
    ASSERT_NE(item, nullptr);
    // Hides the fixture's member of the same name; in this test it means the folder of the tables.
    const QDir folder(KELAPPOBJ()->GLOCDBFFILESPATH);
    const QStringList found = folder.entryList({QStringLiteral("CAVEDOCS.DBF")}, QDir::Files);  // any case
    ASSERT_EQ(found.size(), 1) << qPrintable(folder.entryList().join(u' '));
    const QString docs = folder.filePath(found.front());
    ASSERT_TRUE(QFile::rename(docs, docs + QStringLiteral(".away")));
    {
        // The block ends this script before the table is put back, so the second opening runs
        // without its answer.
        ModalScript script;
        script.answer(winlib::BoxOk);
        main->OPENCAVEBROWSERWIN();
        QApplication::processEvents();
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_TRUE(script.boxes()[0].request.text.endsWith(QStringLiteral("CAVEDOCSSRV.DBF")))
            << qPrintable(script.boxes()[0].request.text);
    }
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 0);
    EXPECT_TRUE(item->isEnabled());
    ASSERT_TRUE(QFile::rename(docs + QStringLiteral(".away"), docs));
    main->OPENCAVEBROWSERWIN();
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 1);
    EXPECT_FALSE(item->isEnabled());
}

// Ending the program with the cave table open runs the window's close sequence while the
// settings still exist: its order and column layout reach Korvella.INI.
TEST_F(Close, EndingTheProgramWithTheCaveTableOpenStoresItsLayout) {
    main->OPENCAVEBROWSERWIN();
    auto* window = qobject_cast<CAVEBROWSERWIN*>(main->FIRSTCHILD(QStringLiteral("CAVEBROWSERWIN")));
    ASSERT_NE(window, nullptr);
    // Another order than the default CAVEMAINX1, so the stored value shows the state of the window
    // and not a default.
    ASSERT_TRUE(window->ODBCAVEMAIN->SETORDER(QStringLiteral("CaveMainX4")));
    ModalScript script;
    script.answer(winlib::BoxYes);
    main->close();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 0);
    EXPECT_EQ(ini(kv::ini::kIndexorder).value_or(QString()).toUpper(), QStringLiteral("CAVEMAINX4"));
    EXPECT_EQ(ini(QStringLiteral("DC"), kv::ini::colPosSection(QStringLiteral("CAVEBROWSERWIN"))), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("CAMAP"), kv::ini::colPosSection(QStringLiteral("CAVEBROWSERWIN"))),
              QStringLiteral("27"));
    EXPECT_EQ(ini(kv::ini::kReindexAtStart), QStringLiteral("0"));
}

TEST_F(Close, TheTextWizardIsPrecededByItsWarning) {
    // No answer and no handler are given, so the script's defaults have to let both the box and
    // the dialog return; otherwise the call below would not come back.
    ModalScript script;
    main->OPENTEXTWIZSTEP1WIN();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4144));
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4145));
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].className, QStringLiteral("TEXTWIZMAINWIN"));
}

// The main window by keyboard alone: the bar has the focus when it opens, Down reaches "Table of
// caves", Return opens the cave table window.
class MainWindowKeys : public Close {};

TEST_F(MainWindowKeys, TheBarHasTheFocusAndReturnOpensTheCaveTable) {
    main->activateWindow();
    // Qt gives the keyboard focus to a widget of the active window; before that focusWidget() may
    // be null and the keys would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QApplication::processEvents();
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    // isAncestorOf is false for the widget itself, so focus on the bar as such is tested
    // separately.
    EXPECT_TRUE(main->outlookBar()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == main->outlookBar())
        << focused().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("OPENCAVEBROWSERWIN"));
    // The focus is asked for again because Down has moved it; Return has to go to the item and not
    // to the widget that got the first key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(main->COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 1);
}

// A fake desktop opener first on PATH: it writes each argument on a line of its own and ends with
// the exit code it is told.
class Manual : public Close {
protected:
    void SetUp() override {
        Close::SetUp();
        bin = folder.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        log = folder.path() + QStringLiteral("/opened.txt");
        // Appends to the log, whose path stands in single quotes and so must not contain one.
        // Without FAKE_OPENER_EXIT the opener ends with 0.
        const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '") + log +
                               QStringLiteral("'; done\nexit \"${FAKE_OPENER_EXIT:-0}\"\n");
        const QString opener = folder.write(QStringLiteral("bin/xdg-open"), script.toUtf8());
        // Without the execute permission the search along PATH would pass over this file.
        QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        savedPath = qgetenv("PATH");
        // The old path stays behind the new folder, so other programs are still found.
        qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    }
    void TearDown() override {
        // The environment belongs to the whole process; without this the fake opener would also
        // serve the tests that run after this one.
        qputenv("PATH", savedPath);
        qunsetenv("FAKE_OPENER_EXIT");
        Close::TearDown();
    }
    QString bin, log;
    QByteArray savedPath;
};

// The upkeep disables the main window before it was ever active (the re-index at start): Qt
// takes the focus from the bar then, and the first activation gave it to the tool-bar button.
TEST_F(MainWindowKeys, TheBarHasTheFocusAfterTheWindowWasDisabledAndEnabled) {
    // Done before the first activation, since that is the state in which the upkeep leaves the
    // window.
    main->setEnabled(false);
    main->setEnabled(true);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(main->outlookBar()->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("OPENCAVEBROWSERWIN"));
}

TEST_F(Manual, TheManualOfTheLanguageOpensByItsAbsolutePathAsOneArgument) {
    // A program folder whose name a shell would take apart.
    const QString odd = folder.path() + QStringLiteral("/my caves; $(touch pwned) `id`");
    ASSERT_TRUE(QDir().mkpath(odd));
    for (const char* name : {"Korvella Manual EN.pdf", "Korvella Manuel FR.pdf"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(name),
                                odd + u'/' + QString::fromLatin1(name)));
    // Set after the program has started: the manual is looked for in the folder this names at the
    // time of the call.
    qputenv("KORVELLA_HOME", QFile::encodeName(odd));
    struct Case {
        const char* language;
        const char* file;
    } cases[] = {{"F", "Korvella Manuel FR.pdf"}, {"E", "Korvella Manual EN.pdf"}, {"S", "Korvella Manual EN.pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The opener appends and the wait below is for the file to appear, so a log left from the
        // round before would end the wait too early and add a line.
        QFile::remove(log);
        KELAPPOBJ()->GLOCLANGUAGE = QString::fromLatin1(c.language);
        ModalScript script;
        main->OPENMANUAL();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log); }, 10000));
        // The shell creates the file before it writes into it; the pause gives the line time to
        // arrive.
        QTest::qWait(50);
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // One argument makes one line. A path split at its blanks would give several, the first of
        // them ending in "/my".
        EXPECT_EQ(QString::fromUtf8(f.readAll()), odd + u'/' + QString::fromLatin1(c.file) + u'\n');
        EXPECT_TRUE(script.boxes().empty());
    }
    // A shell that carried out the name would have run touch. The file could then lie in the
    // temporary folder or in the current one, so both are looked at.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

TEST_F(Manual, TheOpenersExitCodeAndAMissingFileGiveTheirMessages) {
    struct Case {
        const char* exitCode;  // nullptr: the manual is missing
        int text;  // 0: no box
    } cases[] = {{"0", 0}, {"3", 4062}, {"4", 4062}, {"1", 4052}, {"2", 4052}, {nullptr, 4061}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode ? c.exitCode : "(missing)");
        const QString manual = home + QStringLiteral("/Korvella Manual EN.pdf");
        // QFile::copy does not overwrite, so the old file has to go first. In the last row it
        // stays away, and that is the missing manual.
        QFile::remove(manual);
        if (c.exitCode) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/Korvella Manual EN.pdf"), manual));
        }
        // Set before the manual is opened, because the opener gets its environment when it is
        // started.
        qputenv("FAKE_OPENER_EXIT", c.exitCode ? c.exitCode : "0");
        QFile::remove(log);
        ModalScript script;
        main->OPENMANUAL();
        if (c.exitCode) {
            // Shows that the opener was really run. Its exit code is known only later, so the
            // boxes are counted once its process object is gone. With the manual missing, no
            // opener is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(log); }, 10000));
            // The opener runs under the application, so its answer comes after the window went too.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !qApp->findChild<QProcess*>(); }, 10000));
        }
        if (c.text) {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(c.text));
        } else {
            EXPECT_TRUE(script.boxes().empty());
        }
    }
}

}  // namespace
