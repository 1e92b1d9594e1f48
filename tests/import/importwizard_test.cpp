// The import wizard offscreen: the file check's refusals, the three steps over an exchange set, the
// selection handed to the run and the run under its log window; a picture of each step.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "import/importwindows.h"
#include "import_fixture.h"
#include "ui/bdatacolumn.h"
#include "ui/filesle.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/logwindow.h"
#include "ui/outlookbar.h"

namespace importtest {
namespace {

// Drives IMPORTWIZMAINWIN as a user would, through child widgets found by object name and through
// its own handlers, and reads the outcome from labels, grid, message boxes and the live tables.
// Each test starts from two live caves and a freshly written exchange set of four. The wizard goes
// forward in order: Next checks the file and opens the grid, Next again leads to the choice of
// rule, and the start call returns when the run is over. Message boxes are answered by a script,
// so answers are queued before the start.
class ImportWizardTest : public ImportTest {
protected:
    QString setPath;
    void SetUp() override {
        ImportTest::SetUp();
        makeLive({.caves = kvtest::numberedCaves(2), .codes = kvtest::CodeTables{}});
        makeExchangeSet(false);
    }
    // Four caves with a link each, the last deleted; or two of them under one key.
    void makeExchangeSet(bool twoOnOneKey) {
        std::vector<kvtest::Cave> caves = kvtest::numberedCaves(4);
        for (kvtest::Cave& c : caves) c.imageLinks = 1;
        caves[3].deleted = true;
        // Records 1 and 2 then share key 7, which makes the run refuse before it writes; the test
        // of the bar entries relies on it.
        if (twoOnOneKey) caves[1].key = caves[0].key = 7;
        setPath = makeSet(QStringLiteral("KVExchange"), {.caves = caves, .codes = kvtest::CodeTables{}});
    }
    FILESLE* fileEdit(IMPORTWIZMAINWIN& w) { return w.findChild<FILESLE*>(QStringLiteral("SLEFILENAME")); }
};

TEST_F(ImportWizardTest, TheFileCheckRefusesWithItsMessages) {
    const QString dir = folder.path() + u'/';
    kvtest::TempFolder others;
    // A link to the live cave table under another name: the check must see through it, as it must
    // through the second spelling of the path among the cases.
    QFile::link(dbfFolder + "CAVEMAIN.DBF", dir + "own.dbf");
    // A good table under a wrong ending, so the refusal comes from the name and not from the
    // contents.
    QFile::copy(setPath, dir + "plain.txt");
    QByteArray vfp = folder.read(QStringLiteral("KVExchange/KVCaveMain.DBF"));
    vfp[0] = 0x30;
    folder.write(QStringLiteral("vfp.dbf"), vfp);
    QByteArray memo = vfp;
    // Only the type byte at the start differs from a good table. No memo file is written next to
    // this copy, which is what its message reports.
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
    // The last path is the set's own with its ending in small letters, and must pass although the
    // file is named .DBF. Of the two small tables, the one without CANUMBER is refused and the one
    // that has it beside CANAME passes.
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
        // One window serves all cases, so the boxes of the case before are dropped to leave this
        // one's count.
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
    // Set after the click, because choosing a kind writes its proposed path over the name.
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
    // Queued first: the box comes up inside PBSTARTIMPORT, so an answer given afterwards would
    // come too late.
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
    // Two live caves and two imported. A wrong count stops the test here, as rows 2 and 3 are read
    // next.
    ASSERT_EQ(caves.size(), 4u);
    // The tabs pin the whole field, so "Cave 1" cannot match a name such as "Cave 10".
    EXPECT_NE(caves[2].find("\tCave 1\t"), std::string::npos);
    EXPECT_NE(caves[3].find("\tCave 3\t"), std::string::npos);
    EXPECT_EQ(rowsOf("CAVEIMAG", true).size(), 2u);
    // Deleted records are shown again once the wizard has closed.
    EXPECT_TRUE(xb::settings().deletedHidden);
    // The setting is shared by the whole process, so a wizard that left it on would change what
    // other tables show.
    w.close();
    EXPECT_FALSE(xb::settings().deletedHidden);
}

TEST_F(ImportWizardTest, AGivenPathIsLockedAndCheckedAtOnce) {
    // The constructor itself runs the check and moves on, so the step is already 2 with no press
    // of Next and no window shown.
    IMPORTWIZMAINWIN w(nullptr, 0, nullptr, setPath);
    EXPECT_FALSE(fileEdit(w)->isEnabled());
    // A screen reader hears it is locked: a disabled edit alone is read out as editable.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(fileEdit(w));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->state().readOnly);
    EXPECT_TRUE(reader->state().disabled);
    EXPECT_EQ(reader->text(QAccessible::Value), setPath);
    EXPECT_EQ(w.ISTEP, 2);
    EXPECT_EQ(w.BROWSER()->model()->rowCount(), 3);
    // Showing it keeps the step; a press of Next is one step.
    w.show();
    EXPECT_EQ(w.ISTEP, 2);
    w.findChild<QPushButton*>(QStringLiteral("PBPREVIOUS"))->click();
    EXPECT_EQ(w.ISTEP, 1);
    w.findChild<QPushButton*>(QStringLiteral("PBNEXT"))->click();
    EXPECT_EQ(w.ISTEP, 2);
}

// The grid reads a set's text in its code page, the one after another in one wizard; a page without a
// converter is refused on step 1 with the run's reason.
TEST_F(ImportWizardTest, TheGridShowsEachCodePagesOwnLetters) {
    struct Case {
        const char* codepage;
        // -1 leaves the mark as written and expects the set to open; a value from 0 up expects a
        // refusal.
        int mark;  // poked over python3-dbf's when given
        PeerRow row;
    };
    const Case cases[] = {
        {"cp850", -1, {"Gouffre \u00e9t\u00e9 \u00fc\u00e7", "m\u00e9mo \u00fc\u00df", ""}},
        {"cp866", -1, {"\u041f\u0435\u0449\u0435\u0440\u0430 \u0416", "\u0416\u0451\u043b\u043e\u0431", ""}},
        {"cp1251", -1, {"\u0416 \u0451 \u20ac", "\u00ab\u041f\u0435\u0449\u0435\u0440\u0430\u00bb", ""}},
        {"cp1252", -1, {"\u00e9 \u00fc \u20ac", "\u00c7a", ""}},
        {"cp437", 0xFE, {"\u00e9", "", ""}},
    };
    // All sets go through one window, so a converter kept from the set before would show up as
    // wrong letters in the next.
    IMPORTWIZMAINWIN w(nullptr);
    w.show();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepage);
        const QString set =
            writePeerSet(QStringLiteral("cp%1").arg(++n), c.codepage, {c.row, {"Trou", "", ""}}, c.mark);
        ASSERT_FALSE(set.isEmpty());
        // An accepted set leaves the wizard on step 2, and the file name is taken on step 1.
        if (w.ISTEP == 2) w.PBPREVIOUS();
        ASSERT_EQ(w.ISTEP, 1);
        fileEdit(w)->setText(set);
        script.clear();
        w.PBNEXT();
        if (c.mark >= 0) {
            EXPECT_EQ(w.ISTEP, 1);
            ASSERT_EQ(errorBoxes().size(), 1) << boxes().join(u'\n').toStdString();
            EXPECT_TRUE(errorBoxes()[0].contains(QDir::toNativeSeparators(set)));
            // The page is written as two hex digits in small letters: 0xFE gives "code page 0xfe".
            EXPECT_TRUE(errorBoxes()[0].contains(QStringLiteral("code page 0x%1").arg(c.mark, 2, 16)))
                << errorBoxes()[0].toStdString();
            continue;
        }
        ASSERT_EQ(w.ISTEP, 2) << boxes().join(u'\n').toStdString();
        EXPECT_TRUE(script.boxes().empty()) << boxes().join(u'\n').toStdString();
        QAbstractItemModel* model = w.BROWSER()->model();
        ASSERT_EQ(model->rowCount(), 2);
        // Finds the column by field name among the open ones, whose place in the list is also the
        // model's column. A field that is not shown fails the test and gives an empty text instead
        // of ending it at once.
        auto cell = [&](int row, const char* field) {
            const std::vector<BDATACOLUMN*>& open = w.BROWSER()->COLUMNOPENLIST();
            for (std::size_t i = 0; i < open.size(); ++i)
                if (open[i]->NAME() == QLatin1String(field)) return model->index(row, int(i)).data().toString();
            ADD_FAILURE() << field << " is not shown";
            return QString();
        };
        EXPECT_EQ(w.BROWSER()->COLUMNOPENLIST().size(), 5u);
        EXPECT_EQ(cell(0, "CANAME"), c.row.name);
        EXPECT_EQ(cell(0, "CAHISTORY"), c.row.history);
        EXPECT_EQ(cell(1, "CANAME"), QStringLiteral("Trou"));
        EXPECT_EQ(cell(0, "CANUMBER"), QStringLiteral("P70"));
        EXPECT_EQ(cell(0, "CAINTKEY"), QStringLiteral("70"));
        // The std::string makes this compare the letters; two const char pointers would compare
        // addresses.
        if (c.codepage == std::string("cp866")) w.grab().save(KV_BINARY_DIR "/tests/importwizard_step2_cp866.png");
    }
}

TEST_F(ImportWizardTest, AClosingWizardDuringARunIsRefused) {
    IMPORTWIZMAINWIN w(nullptr);
    // No run is started: the flag alone is enough to make the close fail.
    w.LDOLOOPRUNNING = true;
    script.clear();
    EXPECT_FALSE(w.close());
    ASSERT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(errorBoxes()[0], KELTXT(4186));
    w.LDOLOOPRUNNING = false;
}

// A main window holding only the bar's import group, as the program's main window has it.
struct ShellWithBar {
    QWidget window;
    // The window is declared first because members are set up in that order and the bar takes its
    // address.
    OUTLOOKBARDLG* bar = new OUTLOOKBARDLG(&window, &window);
    ShellWithBar() {
        auto* group = new OUTLOOKBARHEADER(QStringLiteral("IMPORT"), QStringLiteral("Import"), 2);
        group->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENTEXTWIZSTEP1WIN"), QStringLiteral("Text"), 8));
        group->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENIMPORTWIZWIN"), QStringLiteral("Import"), 5));
        bar->ADDHEADER(group);
        KELAPPOBJ()->GLOOSHELL = &window;
    }
    // Asks only up to the bar, so an entry counts as enabled even if the bar or its window is not.
    bool enabled(const char* item) const {
        return bar->item(QString::fromLatin1(item), QStringLiteral("IMPORT"))->isEnabledTo(bar);
    }
};

TEST_F(ImportWizardTest, DuringARunTheWizardAndBothBarEntriesAreDisabled) {
    struct Case {
        const char* name;
        bool textEntryDisabledBefore;  // by someone else: it stays so
        bool refused;  // the run refuses before its first write
    };
    const Case cases[] = {
        {"a run", false, false}, {"a refused run", false, true}, {"one entry already off", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeExchangeSet(c.refused);
        // Declared before the wizard, so it is destroyed after it and the wizard does not outlive
        // the bar it switches.
        ShellWithBar shell;
        if (c.textEntryDisabledBefore)
            shell.bar->DISABLEITEM(QStringLiteral("OPENTEXTWIZSTEP1WIN"), QStringLiteral("IMPORT"));
        IMPORTWIZMAINWIN w(nullptr, 0, nullptr, setPath);
        w.show();
        // Everything visible is chosen, so in the refused case both records with key 7 are in the
        // selection.
        w.PBSELECTALL();
        w.PBNEXT();
        ASSERT_EQ(w.ISTEP, 3) << boxes().join(u'\n').toStdString();
        // Sampled whenever events are let through: during the run only by the log window's lines.
        int sampled = 0, wrong = 0;
        QTimer sample;
        sample.setInterval(0);
        QObject::connect(&sample, &QTimer::timeout, [&] {
            if (!w.LDOLOOPRUNNING) return;
            ++sampled;
            if (w.isEnabled() || shell.enabled("OPENTEXTWIZSTEP1WIN") || shell.enabled("OPENIMPORTWIZWIN")) ++wrong;
        });
        sample.start();
        script.clear();
        script.answer(winlib::BoxOk);
        w.PBSTARTIMPORT();
        sample.stop();
        EXPECT_EQ(w.logWindow() != nullptr, !c.refused);
        // Without a sample, a count of no wrong ones would prove nothing. A refused run may end
        // before events are let through, so none is asked of it.
        if (!c.refused) {
            EXPECT_GT(sampled, 0);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(shell.enabled("OPENIMPORTWIZWIN"));
        // The wizard may switch back on only what it switched off: an entry disabled before the
        // run has to stay disabled.
        EXPECT_EQ(shell.enabled("OPENTEXTWIZSTEP1WIN"), !c.textEntryDisabledBefore);
        if (!c.refused && std::string(c.name) == "a run")
            w.grab().save(KV_BINARY_DIR "/tests/importwizard_after_run.png");
        if (w.logWindow()) w.logWindow()->close();
        w.close();
    }
}

// The wizard by keyboard alone (run again under Xvfb): the arrows choose the kind, Tab reaches the
// file name, Next by Space, Ctrl+A in the grid, Return starts the run on step 3.
using ImportWizardKeys = ImportWizardTest;
TEST_F(ImportWizardKeys, ArrowsTabCtrlAAndReturnCarryTheImport) {
    IMPORTWIZMAINWIN w(nullptr);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    (void)QTest::qWaitForWindowActive(&w, 2000);
    auto* tmp = w.findChild<QRadioButton*>(QStringLiteral("RBIMPORTTMP"));
    auto* kv = w.findChild<QRadioButton*>(QStringLiteral("RBKVCAVEMAIN"));
    tmp->setFocus();
    QTest::keyClick(tmp, Qt::Key_Down);
    EXPECT_TRUE(kv->isChecked());
    EXPECT_TRUE(kv->hasFocus() || kvtest::headless());
    EXPECT_EQ(fileEdit(w)->text(), QDir::toNativeSeparators(KELAPPOBJ()->GLOCTEMPDIR + "KVCavemain.DBF"));
    QTest::keyClick(kv, Qt::Key_Tab);
    EXPECT_TRUE(fileEdit(w)->hasFocus() || kvtest::headless());
    // Set by hand in case Tab did not move the focus; selecting all then lets the typing replace
    // the proposed path.
    fileEdit(w)->setFocus();
    fileEdit(w)->selectAll();
    QTest::keyClicks(fileEdit(w), setPath);
    // Return in the name does not start anything: the default button sits on step 3.
    QTest::keyClick(fileEdit(w), Qt::Key_Return);
    EXPECT_EQ(w.ISTEP, 1);
    EXPECT_TRUE(script.boxes().empty());
    auto* next = w.findChild<QPushButton*>(QStringLiteral("PBNEXT"));
    QTest::keyClick(fileEdit(w), Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus() || kvtest::headless());
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    ASSERT_EQ(w.ISTEP, 2);
    w.BROWSER()->setFocus();
    QTest::keyClick(w.BROWSER(), Qt::Key_A, Qt::ControlModifier);
    // The fourth cave is deleted and hidden, so Ctrl+A takes three.
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FTAANTALSEL"))->text(), "3");
    EXPECT_TRUE(w.BROWSER()->hasFocus() || kvtest::headless());
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Space);
    ASSERT_EQ(w.ISTEP, 3);
    auto* add = w.findChild<QRadioButton*>(QStringLiteral("RBADD"));
    add->setFocus();
    w.grab().save(KV_BINARY_DIR "/tests/importwizard_keys_step3.png");
    script.clear();
    script.answer(winlib::BoxOk);
    // Return is pressed on a radio button and not on the start button, so it must reach the
    // default button of the step.
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_NE(w.logWindow(), nullptr);
    EXPECT_EQ(w.logWindow()->CMESSAGE(), KELTXT(4113));
    // Two live caves and the three selected.
    EXPECT_EQ(rowsOf("CAVEMAIN", true).size(), 5u);
    EXPECT_TRUE(w.isEnabled());
    w.logWindow()->close();
    w.close();
}

}  // namespace
}  // namespace importtest
