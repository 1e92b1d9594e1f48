#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/appobject.h"
#include "common/texts.h"
#include "winlib/modal.h"

namespace {

// An application object on a fresh program folder named by KORVELLA_HOME.
class AppOnTempFolder : public ::testing::Test {
protected:
    QTemporaryDir home;
    winlib::ModalScript script;
    kv::LanguageLibrary* savedHandle = LanguageLibraryHandle;

    void SetUp() override { qputenv("KORVELLA_HOME", home.path().toLocal8Bit()); }
    void TearDown() override {
        kv::releaseAppObject();
        qunsetenv("KORVELLA_HOME");
        LanguageLibraryHandle = savedHandle;
    }
    void ship(const char* name) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_PROGRAM_DIR "/") + QString::fromLatin1(name),
                                home.filePath(QString::fromLatin1(name))));
    }
    void settings(const QByteArray& ini) {
        QFile f(home.filePath(QStringLiteral("Korvella.INI")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
};

TEST_F(AppOnTempFolder, OneObjectWhoseFieldsStartEmpty) {
    MYAPP* app = kv::registerAppObject(std::make_unique<MYAPP>());
    ASSERT_EQ(KELAPPOBJ(), app);
    EXPECT_TRUE(app->GLOCPROGRAMDIR.isEmpty());
    EXPECT_TRUE(app->GLOCTEMPDIR.isEmpty());
    EXPECT_EQ(app->GLOOINIFILE, nullptr);
    EXPECT_EQ(app->GLOOEDITSTRSRV, nullptr);
    EXPECT_EQ(app->GLOOPRINTDEV, nullptr);
    EXPECT_TRUE(app->GLOOSHELL.isNull());
    KELAPPOBJ()->GLOCLANGUAGE = QStringLiteral("S");
    EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGE, QStringLiteral("S"));
    kv::releaseAppObject();
    EXPECT_EQ(KELAPPOBJ(), nullptr);
}

TEST_F(AppOnTempFolder, StartLoadsTheChosenLanguageAndSetsTheFolders) {
    ship("KVEnglish.DLL");
    settings("[Default]\r\nLanguage= E \r\n");
    ASSERT_EQ(START(), 0);
    MYAPP* app = KELAPPOBJ();
    ASSERT_NE(app, nullptr);
    const QString dir = home.path() + u'/';
    EXPECT_EQ(app->GLOCPROGRAMDIR, dir);
    EXPECT_EQ(app->GLOCTEMPDIR, app->GLOCPROGRAMDIR + QStringLiteral("Temp/"));
    EXPECT_EQ(app->GLOCDBFFILESPATH, app->GLOCPROGRAMDIR + QStringLiteral("DBFFiles/"));
    EXPECT_EQ(app->GLOCLANGUAGE, QStringLiteral("E"));
    EXPECT_EQ(app->GLOCLANGUAGEDLL, QStringLiteral("KVENGLISH.DLL"));
    ASSERT_NE(app->GLOOINIFILE, nullptr);
    EXPECT_EQ(app->GLOOINIFILE->path(), dir + QStringLiteral("Korvella.INI"));
    ASSERT_NE(LanguageLibraryHandle, nullptr);
    EXPECT_EQ(LanguageLibraryHandle->path(), dir + QStringLiteral("KVEnglish.DLL"));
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
    const Case cases[] = {
        {"E", "KVEnglish.DLL", false, "Couldn't load the language file: KVEnglish.DLL"},
        {"F", "KVFrench.DLL", true, "Impossible de charger le fichier: KVFrench.DLL"},
        {"S", "KVSpanish.DLL", true, "Couldn't load the language file: KVSpanish.DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        if (c.broken) {
            QFile f(home.filePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, '\x7f'));
        }
        settings(QByteArray("[Default]\r\nLanguage=") + c.letter + "\r\n");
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
// the key read is written back into a settings file that did not exist.
TEST_F(AppOnTempFolder, NoLanguageLetterLoadsNothing) {
    LanguageLibraryHandle = nullptr;
    ASSERT_EQ(START(), 0);
    EXPECT_EQ(LanguageLibraryHandle, nullptr);
    EXPECT_TRUE(KELAPPOBJ()->GLOCLANGUAGE.isEmpty());
    QFile f(home.filePath(QStringLiteral("Korvella.INI")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Default]\r\nLanguage=\r\n"));
    EXPECT_EQ(KELTXT(1005), QStringLiteral("T1005$"));
}

// Start-up's own class shows the choice window; here a stand-in picks Spanish.
TEST_F(AppOnTempFolder, ChoiceWindowHookRunsForAnInvalidLetter) {
    struct Chooser : MYAPP {
        int asked = 0;
        void CHOOSELANGUAGE() override {
            ++asked;
            GLOCLANGUAGE = QStringLiteral("S");
        }
    };
    ship("KVSpanish.DLL");
    settings("[Default]\r\nLanguage=e\r\n");
    ASSERT_EQ(START(std::make_unique<Chooser>()), 0);
    EXPECT_EQ(static_cast<Chooser*>(KELAPPOBJ())->asked, 1);
    EXPECT_EQ(KELAPPOBJ()->GLOCLANGUAGEDLL, QStringLiteral("KVSPANISH.DLL"));
    ASSERT_NE(LanguageLibraryHandle, nullptr);
    EXPECT_NE(KELTXT(1005), QStringLiteral("T1005$"));
}

TEST(AppExec, ModeOneLetsPendingEventsThrough) {
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    KELTOPAPP app;
    EXPECT_EQ(app.EXEC(1), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
