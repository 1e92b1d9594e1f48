// The backup and restore window offscreen: its modes, the generation list, a backup and a restore
// through the main window by name, the controls inert while a run lasts, no close-time backup after
// a restore, and a second program holding the cave table.
#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>

#include <iostream>

#include "maintenance/saverestorewin.h"
#include "restore_support.h"
#include "ui/iconbuttons.h"
#include "ui/kelbrowser.h"
#include "winlib/barrayserver.h"

namespace {

using namespace restoretest;

// restore-hold-cave TABLES: opens the cave table shared, as a cave table window does, until told.
int holdCaveChild(int argc, char** argv) {
    // The exit code tells the failures apart: 2 for wrong arguments, 1 for a table that didn't
    // open, 0 after a normal release.
    if (argc != 2) return 2;
    xb::settings().defaultFolder = argv[1];
    xb::Table cave("CAVEMAIN", {xb::OpenMode::Shared});
    if (!cave.used()) return 1;
    // endl flushes the pipe. Without that the word could stay in the buffer while the parent waits
    // for it.
    std::cout << "open" << std::endl;
    std::string line;
    // Holds the table until a line comes or the input ends, so the child also stops when the
    // parent goes away.
    std::getline(std::cin, line);
    return 0;
}
// The last test passes this same name after --kv-child to start the function in a second process.
const kvtest::ChildCommand kHold("restore-hold-cave", holdCaveChild);

class SaveRestoreWindow : public RestoreTest {
protected:
    void SetUp() override {
        RestoreTest::SetUp();
        // Comes after the base set-up, which prepares the application object.
        // RestoreTest::TearDown resets the shell again.
        withShell();
    }
    std::unique_ptr<SAVERESTOREWIN> open() {
        // The caller owns the window although it is handed the shell. The tests keep it as a
        // local, so it is gone before TearDown destroys the shell.
        auto w = std::make_unique<SAVERESTOREWIN>(shell.get());
        w->ensurePostInit();
        return w;
    }
    static QStringList listed(SAVERESTOREWIN& w) {
        QStringList out;
        BARRAYSERVER& a = *w.ASRV;
        // The row is remembered and set again at the end, so current() still gives the window's
        // own choice after a call to listed().
        const int at = a.RECNO();
        for (bool more = a.GOTOP(); more && !a.ATEOF(); a.SKIP())
            out << a.FIELDGET(QStringLiteral("FILENAME")).toString().trimmed();
        a.GOTO(at);
        return out;
    }
    static QString current(SAVERESTOREWIN& w) {
        return w.ASRV->FIELDGET(QStringLiteral("FILENAME")).toString().trimmed();
    }
    // The file's time set, so that the list's order is known.
    void stamp(const QString& nn, int minutesAgo) {
        // 90 minutes become -5400 seconds. Files made within one test would otherwise have almost
        // the same time.
        const QDateTime at = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        for (const QString& f : QDir(save).entryList({nn + u'*'}, QDir::Files)) {
            QFile file(save + f);
            // setFileTime needs an open file, and ReadWrite leaves the contents alone.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(at, QFileDevice::FileModificationTime));
        }
    }
};

TEST_F(SaveRestoreWindow, OpensForABackupOnTheNewestGenerationListingOnlyPlainGenerationFiles) {
    generation("Alpha");
    generation("Bravo");
    generation("Charlie");
    // The times run against the numbers on purpose: 02, 01, 03 from oldest to newest. A list
    // sorted by name would give 01, 02, 03 and fail.
    stamp(QStringLiteral("01"), 30);
    stamp(QStringLiteral("02"), 90);  // the oldest
    stamp(QStringLiteral("03"), 10);
    ASSERT_EQ(::mkfifo(QFile::encodeName(save + QStringLiteral("04CaveMain.DBF")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(save + QStringLiteral("01CaveMain.DBF"), save + QStringLiteral("05CaveMain.DBF")));
    QFile(save + QStringLiteral("06CaveMainSAV.DBF")).open(QIODevice::WriteOnly);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), KELTXT(1241));
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_TRUE(w->OCCRBSAVE->isChecked());
    EXPECT_FALSE(w->ODCBBROWSERRESTORE->isEnabled());
    // isHidden is asked because the window isn't shown yet; isVisible would be false for every
    // control in it.
    EXPECT_TRUE(w->ODCFTRESTORE->isHidden());
    EXPECT_EQ(listed(*w), (QStringList{QStringLiteral("02CaveMain.DBF"), QStringLiteral("01CaveMain.DBF"),
                                       QStringLiteral("03CaveMain.DBF")}));
    EXPECT_EQ(current(*w), QStringLiteral("03CaveMain.DBF"));
    EXPECT_EQ(w->ASRV->FIELDGET(QStringLiteral("FILESIZE")).toLongLong(),
              QFileInfo(save + QStringLiteral("03CaveMain.DBF")).size());
    EXPECT_EQ(w->ASRV->FIELDGET(QStringLiteral("FILETIME")).toString(),
              QFileInfo(save + QStringLiteral("03CaveMain.DBF")).lastModified().toString(QStringLiteral("hh:mm:ss")));
    w->OCCRBRESTORE->click();
    EXPECT_TRUE(w->ODCBBROWSERRESTORE->isEnabled());
    EXPECT_FALSE(w->ODCFTRESTORE->isHidden());
    w->OCCRBSAVE->click();
    EXPECT_FALSE(w->ODCBBROWSERRESTORE->isEnabled());
    EXPECT_TRUE(w->ODCFTRESTORE->isHidden());
    w->show();
    QDir().mkpath(QStringLiteral(KV_BINARY_DIR "/screenshots"));
    w->OCCRBRESTORE->click();
    w->grab().save(QStringLiteral(KV_BINARY_DIR "/screenshots/saverestorewin.png"));
}

TEST_F(SaveRestoreWindow, ABackupAddsTheNewestRowAndARestoreWithoutGenerationsSays1351) {
    auto w = open();
    EXPECT_TRUE(listed(*w).isEmpty());
    {
        winlib::ModalScript script;
        w->OCCRBRESTORE->click();
        w->OCCPBSTART->click();
        ASSERT_EQ(script.boxes().size(), 1u);
        // One box only: with no generation to restore, the message comes without a question first.
        EXPECT_EQ(script.boxes()[0].request.text, KELTXT(1351));
    }
    QFile(save + QStringLiteral("01CaveMainSAV.DBF")).open(QIODevice::WriteOnly);
    winlib::ModalScript script;
    w->OCCRBSAVE->click();
    w->OCCPBSTART->click();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(1243));
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(1245));
    EXPECT_EQ(listed(*w), QStringList{QStringLiteral("01CaveMain.DBF")});
    EXPECT_EQ(current(*w), QStringLiteral("01CaveMain.DBF"));
    // The SAV file was put there before the backup and must be gone after it.
    EXPECT_FALSE(QFile::exists(save + QStringLiteral("01CaveMainSAV.DBF")));
}

TEST_F(SaveRestoreWindow, ARestoreOfTheChosenRowThenNoCloseTimeBackup) {
    const QString first = generation("Alpha");
    const auto alpha = liveRows();
    generation("Bravo");
    // Only the first generation is set back an hour; the second keeps its fresh time, so GOTOP
    // lands on 01.
    stamp(first, 60);
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 2)), "");
    const auto live = liveFiles();
    auto w = open();
    w->OCCRBRESTORE->click();
    w->ODCBBROWSERRESTORE->GOTOP();
    ASSERT_EQ(current(*w), QStringLiteral("01CaveMain.DBF"));
    {
        winlib::ModalScript script;
        // After No, the question must stay the only box, with the live bytes and the number as
        // they were.
        script.answer(winlib::BoxNo);
        w->OCCPBSTART->click();
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(1247));
        EXPECT_EQ(liveFiles(), live);
        EXPECT_EQ(seqNr(), QStringLiteral("02"));
    }
    // Files shown in the cache go with the restore.
    const QString thumb = program + QStringLiteral("Temp/Thumbnails/CDP1001.JPG");
    QFile(thumb).open(QIODevice::WriteOnly);
    winlib::ModalScript script;
    script.answer(winlib::BoxYes);
    w->OCCPBSTART->click();
    // The first box is the question answered with Yes, the second the result.
    ASSERT_EQ(script.boxes().size(), 2u) << script.boxes().back().request.text.toStdString();
    EXPECT_EQ(script.boxes()[1].request.caption, KELTXT(1247));
    EXPECT_EQ(script.boxes()[1].request.text, KELTXT(1249));
    EXPECT_EQ(liveRows(), alpha);
    EXPECT_FALSE(QFile::exists(thumb));
    // The list is filled again: the safety generation is its newest row.
    EXPECT_EQ(listed(*w).size(), 3);
    EXPECT_EQ(current(*w), QStringLiteral("03CaveMain.DBF"));
    // The remembered stamp must be that of the restored cave table, and the exit backup called
    // next must leave the number at 03.
    EXPECT_EQ(KELAPPOBJ()->GLOCCOLDTIMESTAMP, KELGETTIMESTAMP(tables + QStringLiteral("cavemain.dbf")));
    kv::upkeep::createBackupOnExit(nullptr);
    EXPECT_EQ(seqNr(), QStringLiteral("03"));
}

TEST_F(SaveRestoreWindow, StartCloseTheRadiosAndTheCloseBoxDoNothingWhileARunLasts) {
    const QString nn = generation("Alpha");
    auto w = open();
    w->show();
    w->OCCRBRESTORE->click();
    int tried = 0;
    // The hook is called while files are being staged, which lets the test act in the middle of a
    // run. It returns true so that each copy goes ahead and the restore can finish.
    kv::setRestoreFault([&](const QString&) {
        ++tried;
        EXPECT_TRUE(w->running());
        EXPECT_FALSE(w->OCCPBSTART->isEnabled());
        EXPECT_FALSE(w->OCCENDWINDOW->isEnabled());
        // The direct calls go past the disabled buttons, so the window itself has to refuse them
        // while running() is true.
        w->PBSTART();
        ui::callCommand(w.get(), QStringLiteral("ENDWINDOW"));
        w->close();
        w->reject();
        w->OCCRBSAVE->click();
        w->BUTTONCLICK(w->OCCRBSAVE);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->OCCRBRESTORE->isChecked());
        return true;
    });
    winlib::ModalScript script;
    script.answer(winlib::BoxYes);
    w->OCCPBSTART->click();
    // Were the hook never called, none of the checks inside it would have run and the test would
    // prove nothing.
    EXPECT_GT(tried, 0);
    // Two boxes, the question and the result: the start tried during the run must not have opened
    // another.
    ASSERT_EQ(script.boxes().size(), 2u) << script.boxes().back().request.text.toStdString();
    EXPECT_EQ(script.boxes()[1].request.text, KELTXT(1249));
    EXPECT_FALSE(w->running());
    EXPECT_TRUE(w->OCCPBSTART->isEnabled());
    EXPECT_TRUE(w->isVisible());
    // The same button that was inert during the run must close the window now.
    w->OCCENDWINDOW->click();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(SaveRestoreWindow, ASecondProgramWithItsCaveTableOpenGives4184) {
    generation("Alpha");
    ASSERT_EQ(kvtest::writeCaveFolder(tables, caves("Live", 2)), "");
    const auto live = liveFiles();
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), program + QStringLiteral("Temp"));
    other.setProcessEnvironment(env);
    // Starts this test program again as the child; the table folder reaches holdCaveChild as
    // argv[1].
    other.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--kv-child"), QStringLiteral("restore-hold-cave"), tables});
    // The restore may start only once the child reports its table open, otherwise the two would
    // race.
    ASSERT_TRUE(other.waitForReadyRead(20000));
    ASSERT_TRUE(other.readAllStandardOutput().contains("open"));
    auto w = open();
    w->OCCRBRESTORE->click();
    winlib::ModalScript script;
    script.answer(winlib::BoxYes);
    w->OCCPBSTART->click();
    // The child is let go before the checks on the boxes, since a failed ASSERT leaves the test at
    // once and would skip this.
    other.write("done\n");
    other.closeWriteChannel();
    EXPECT_TRUE(other.waitForFinished(20000));
    ASSERT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.boxes()[1].request.text, KELTXT(4184));
    EXPECT_EQ(liveFiles(), live);
    EXPECT_EQ(seqNr(), QStringLiteral("01"));
}

}  // namespace
