// The import wizard offscreen: the file check's refusals, the three steps over an exchange set, the
// selection handed to the run and the run under its log window; a picture of each step.
#include <QApplication>
#include <QLabel>
#include <QRadioButton>

#include "import/importwindows.h"
#include "import_fixture.h"
#include "ui/filesle.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/logwindow.h"

namespace importtest {
namespace {

class ImportWizardTest : public ImportTest {
protected:
    QString setPath;
    void SetUp() override {
        ImportTest::SetUp();
        makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(4);
        for (kvtest::Cave& c : caves) c.imageLinks = 1;
        caves[3].deleted = true;
        setPath = makeSet(QStringLiteral("KVExchange"), {.caves = caves, .codes = kvtest::CodeTables{}});
    }
    FILESLE* fileEdit(IMPORTWIZMAINWIN& w) { return w.findChild<FILESLE*>(QStringLiteral("SLEFILENAME")); }
};

TEST_F(ImportWizardTest, TheFileCheckRefusesWithItsMessages) {
    const QString dir = folder.path() + u'/';
    kvtest::TempFolder others;
    QFile::link(dbfFolder + "CAVEMAIN.DBF", dir + "own.dbf");
    QFile::copy(setPath, dir + "plain.txt");
    QByteArray vfp = folder.read(QStringLiteral("KVExchange/KVCaveMain.DBF"));
    vfp[0] = 0x30;
    folder.write(QStringLiteral("vfp.dbf"), vfp);
    QByteArray memo = vfp;
    memo[0] = char(0xF5);
    folder.write(QStringLiteral("nomemo.dbf"), memo);
    xb::Table::create(QFile::encodeName(dir + "onefield.dbf").toStdString(),
                      {{"CANAME", 'C', 20, 0}, {"OTHER", 'C', 5, 0}});
    xb::Table::create(QFile::encodeName(dir + "twofields.dbf").toStdString(),
                      {{"CANAME", 'C', 20, 0}, {"CANUMBER", 'C', 5, 0}});
    struct Case {
        QString path;
        QString says;  // in the one box
        bool passes;
    };
    const std::vector<Case> cases{
        {QStringLiteral("   "), KELTXT(4093), false},
        {dir + "missing.dbf", KELTXT(4094), false},
        {dir + "plain.txt", KELTXT(4096), false},
        {dir + "own.dbf", KELTXT(4095), false},
        {dbfFolder + "../DBFFiles/cavemain.dbf", KELTXT(4095), false},
        {dir + "vfp.dbf", QStringLiteral("This is no real DBF file!"), false},
        {dir + "nomemo.dbf", QStringLiteral("This memofile is missing!"), false},
        {dir + "onefield.dbf", KELTXT(4097), false},
        {dir + "twofields.dbf", QString(), true},
        {setPath.left(setPath.size() - 3) + "dbf", QString(), true},
    };
    IMPORTWIZMAINWIN w(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        script.clear();
        fileEdit(w)->setText(c.path);
        EXPECT_EQ(w.CONTROLEERFILE(), c.passes);
        ASSERT_EQ(int(script.boxes().size()), c.passes ? 0 : 1) << boxes().join(u'\n').toStdString();
        if (!c.passes) {
            EXPECT_TRUE(script.boxes()[0].request.text.contains(c.says.trimmed())) << boxes()[0].toStdString();
        }
    }
}

TEST_F(ImportWizardTest, ThreeStepsImportTheSelectedCavesUnderTheLogWindow) {
    IMPORTWIZMAINWIN w(nullptr);
    w.show();
    EXPECT_EQ(w.windowTitle(), KELTXT(4213));
    EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("PBPREVIOUS"))->isEnabled());
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("RBIMPORTTMP"))->isChecked());
    EXPECT_EQ(fileEdit(w)->text(), QDir::toNativeSeparators(KELAPPOBJ()->GLOCTEMPDIR + "ImportTmp.DBF"));
    w.grab().save(KV_BINARY_DIR "/tests/importwizard_step1.png");
    w.findChild<QRadioButton*>(QStringLiteral("RBKVCAVEMAIN"))->click();
    EXPECT_EQ(fileEdit(w)->text(), QDir::toNativeSeparators(KELAPPOBJ()->GLOCTEMPDIR + "KVCavemain.DBF"));
    fileEdit(w)->setText(setPath);
    w.PBNEXT();
    ASSERT_EQ(w.ISTEP, 2);
    EXPECT_EQ(w.tabs()->currentWidget()->objectName(), QStringLiteral("IMPORTWIZPAGE2"));
    // Deleted records are hidden but counted.
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FTAANTAL"))->text(), KELTXT(4166) + "4");
    EXPECT_EQ(w.BROWSER()->model()->rowCount(), 3);
    w.BROWSER()->SELECT(1);
    w.BROWSER()->SELECT(3);
    w.CELLSELECT();
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FTAANTALSEL"))->text(), "2");
    w.grab().save(KV_BINARY_DIR "/tests/importwizard_step2.png");
    w.PBNEXT();
    ASSERT_EQ(w.ISTEP, 3);
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("RBADD"))->isChecked());
    w.grab().save(KV_BINARY_DIR "/tests/importwizard_step3.png");
    script.clear();
    script.answer(winlib::BoxOk);
    w.PBSTARTIMPORT();
    ASSERT_NE(w.logWindow(), nullptr);
    EXPECT_EQ(w.logWindow()->windowTitle(), QStringLiteral("Text Import Wizard - log"));
    EXPECT_FALSE(w.logWindow()->LCONFIRM);
    EXPECT_EQ(w.logWindow()->CMESSAGE(), KELTXT(4113));
    w.logWindow()->grab().save(KV_BINARY_DIR "/tests/importwizard_log.png");
    EXPECT_FALSE(w.LDOLOOPRUNNING);
    // The two selected caves, records 1 and 3 of the set, under keys 3 and 4, with their links.
    const std::vector<std::string> caves = rowsOf("CAVEMAIN", true);
    ASSERT_EQ(caves.size(), 4u);
    EXPECT_NE(caves[2].find("\tCave 1\t"), std::string::npos);
    EXPECT_NE(caves[3].find("\tCave 3\t"), std::string::npos);
    EXPECT_EQ(rowsOf("CAVEIMAG", true).size(), 2u);
    // Deleted records are shown again once the wizard has closed.
    EXPECT_TRUE(xb::settings().deletedHidden);
    w.close();
    EXPECT_FALSE(xb::settings().deletedHidden);
}

TEST_F(ImportWizardTest, AGivenPathIsLockedAndCheckedAtOnce) {
    IMPORTWIZMAINWIN w(nullptr, 0, nullptr, setPath);
    EXPECT_FALSE(fileEdit(w)->isEnabled());
    EXPECT_EQ(w.ISTEP, 2);
    EXPECT_EQ(w.BROWSER()->model()->rowCount(), 3);
}

TEST_F(ImportWizardTest, AClosingWizardDuringARunIsRefused) {
    IMPORTWIZMAINWIN w(nullptr);
    w.LDOLOOPRUNNING = true;
    script.clear();
    EXPECT_FALSE(w.close());
    ASSERT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(errorBoxes()[0], KELTXT(4186));
    w.LDOLOOPRUNNING = false;
}

}  // namespace
}  // namespace importtest
