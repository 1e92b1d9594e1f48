// The export window over a cave table window offscreen: its opening state, the kind clicks, the two
// destination dialogs (scripted), Start and the close guard; and a picture of it.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "export_caves.h"
#include "output/exportwindow.h"
#include "output/output.h"
#include "tables/choicelists.h"
#include "ui/kelbrowser.h"
#include "ui/kelsinglelineedit.h"
#include "ui/logwindow.h"

namespace exporttest {
namespace {

// The application object with the choice lists read from the code tables.
class ListsApp : public MYAPP {
public:
    void FILLARRAYSCACYCODE() override { GLOACBCACYCODEACTIVE = kv::activeCountries(); }
    void FILLARRAYSCATYPEENTR() override { GLOACBCATYPEENTRACTIVE = kv::activeEntranceTypes(); }
    void FILLARRAYSCACORSYS() override { GLOACBCACORSYSACTIVE = kv::activeCoordinateSystems(); }
    void FILLARRAYSCAPERSPECT() override { GLOACBCAPERSPECTACTIVE = kv::activePerspectives(); }
};

// The window is built on the browser and keeps to its selection, so the browser has to outlive it.
class WindowTest : public ExportTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> browser;
    std::unique_ptr<TEXTEXPORTWIN> window;

    // Swaps in a ListsApp before any window exists, because the browser and the export window work
    // through the registered application object. The paths, the INI file and the language are
    // copied from the old object first, so the new one keeps pointing at the fixture's folders.
    void SetUp() override {
        ExportTest::SetUp();
        auto app = std::make_unique<ListsApp>();
        const MYAPP* old = KELAPPOBJ();
        app->GLOCPROGRAMDIR = old->GLOCPROGRAMDIR;
        app->GLOOINIFILE = old->GLOOINIFILE;
        app->GLOCLANGUAGE = old->GLOCLANGUAGE;
        app->GLOCDBFFILESPATH = old->GLOCDBFFILESPATH;
        app->GLOCTEMPDIR = old->GLOCTEMPDIR;
        kv::registerAppObject(std::move(app));
        makeTables(awkwardCaves(), kImages);
        // The fixture's own table servers are closed before the browser opens the same tables.
        closeServers();
        browser = std::make_unique<CAVEBROWSERWIN>(nullptr);
        browser->ensurePostInit();
        ASSERT_TRUE(browser->opened());
        // With the whole table selected the window counts five caves, the number the tests below
        // expect.
        browser->SELECTALL();
        window = std::make_unique<TEXTEXPORTWIN>(browser.get());
        window->ensurePostInit();
    }
    // The export window goes first because it was given a pointer to the browser. The string
    // server is closed while the application object is still registered, and the base class cleans
    // up last.
    void TearDown() override {
        window.reset();
        browser.reset();
        if (MYAPP* a = KELAPPOBJ()) a->EDITSTRSRVCLOSE();
        ExportTest::TearDown();
    }
    QString destination() const { return window->ODCSLEFILENAME->text(); }
    // The next file dialog answers with this path (accepted), or is cancelled for an empty one.
    void answerDialog(const QString& path, QString* title = nullptr, QStringList* filters = nullptr,
                      QString* suffix = nullptr, QString* directory = nullptr) {
        // The lambda copies the path and the pointers, so the variables behind the pointers must
        // still exist when the dialog opens. They are filled before the answer is chosen and so
        // are known for a cancelled dialog too.
        script.onDialog([=](QDialog& d) {
            // The cast is unchecked, so an answer queued here must be met by a file dialog and not
            // by another kind of dialog.
            auto& f = static_cast<QFileDialog&>(d);
            if (title) *title = f.windowTitle();
            if (filters) *filters = f.nameFilters();
            if (suffix) *suffix = f.defaultSuffix();
            if (directory) *directory = f.directory().absolutePath();
            // Both returns are turned into int because a lambda without a stated return type needs
            // one type for all its returns.
            if (path.isEmpty()) return int(QDialog::Rejected);
            f.selectFile(path);
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(WindowTest, OpensWithKartoPressedBothBoxesTickedAndGreyedAndTheCount) {
    EXPECT_EQ(window->windowTitle(), KELTXT(1264));
    EXPECT_TRUE(window->ODCRBKARTO->isChecked());
    // The boxes are ticked although they are greyed: the tick is the default that applies once a
    // kind enables its box.
    for (QCheckBox* b : {window->ODCCHBSYMBOLS, window->ODCCHBDECIMALCOMMA}) {
        EXPECT_TRUE(b->isChecked());
        EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_EQ(window->ODCFTAANTAL->text(), QStringLiteral("5"));
    EXPECT_TRUE(destination().isEmpty());
    EXPECT_FALSE(window->LDOLOOPRUNNING);
    EXPECT_EQ(window->ODCRBPCX5->toolTip(), KELTXT(1270));
}

TEST_F(WindowTest, AKindClickSetsItsBoxAndEmptiesTheDestination) {
    struct Case {
        QRadioButton* radio;
        bool symbols, comma;
    };
    // PCX5 alone enables the symbols box and CSV alone the decimal comma. KARTO stands twice, so
    // that a click on the button already pressed is also seen to empty the destination.
    for (const Case& c : {Case{window->ODCRBPCX5, true, false}, Case{window->ODCRBCSVFILE, false, true},
                          Case{window->ODCRBKORVELLA, false, false}, Case{window->ODCRBGEFILE, false, false},
                          Case{window->ODCRBGPX, false, false}, Case{window->ODCRBKARTO, false, false},
                          Case{window->ODCRBKARTO, false, false}}) {
        // A text is put in before each click, otherwise the check for an empty destination would
        // pass without the click doing anything.
        window->ODCSLEFILENAME->setText(QStringLiteral("x"));
        c.radio->click();
        EXPECT_TRUE(c.radio->isChecked());
        EXPECT_EQ(window->ODCCHBSYMBOLS->isEnabled(), c.symbols);
        EXPECT_EQ(window->ODCCHBDECIMALCOMMA->isEnabled(), c.comma);
        EXPECT_TRUE(destination().isEmpty());
        // Greying the box must not clear its tick.
        EXPECT_TRUE(window->ODCCHBSYMBOLS->isChecked());
    }
}

TEST_F(WindowTest, TheSaveDialogOfEachKindProposesItsNameInTempAndChecksTheExtension) {
    struct Case {
        QRadioButton* radio;
        int caption;
        const char* filter;
        const char* extension;
        int wrong;
    };
    for (const Case& c : {Case{window->ODCRBKARTO, 4149, "TAB files (*.TAB *.tab)", "TAB", 4151},
                          Case{window->ODCRBPCX5, 4154, "Waypoint PCX5 files (*.WPT *.wpt)", "WPT", 4156},
                          Case{window->ODCRBCSVFILE, 4238, "CSV files (*.CSV *.csv)", "CSV", 4240},
                          Case{window->ODCRBGEFILE, 4242, "KML files (*.KML *.kml)", "KML", 4244},
                          Case{window->ODCRBGPX, 4256, "GPX files (*.GPX *.gpx)", "GPX", 4258}}) {
        SCOPED_TRACE(c.extension);
        c.radio->click();
        // Forgets the boxes of the previous kind, so that the list compared below holds just the
        // one message of this round.
        script.clear();
        QString title, suffix, dir;
        QStringList filters;
        // The lower-case extension has to be accepted and kept as typed: "mine.tab" is not turned
        // into "mine.TAB".
        const QString lower = temp + QStringLiteral("mine.") + QString::fromLatin1(c.extension).toLower();
        answerDialog(lower, &title, &filters, &suffix, &dir);
        window->PBBESTEMMING();
        EXPECT_EQ(title, KELTXT(c.caption));
        EXPECT_EQ(filters, QStringList{QLatin1String(c.filter)});
        EXPECT_EQ(suffix, QLatin1String(c.extension));
        // absolutePath gives no closing slash, while temp ends in one.
        EXPECT_EQ(dir + u'/', temp);
        EXPECT_EQ(destination(), lower);
        // A wrong extension is refused with the message of that kind, and the destination accepted
        // just before is emptied instead of kept.
        answerDialog(temp + QStringLiteral("mine.txt"));
        window->PBBESTEMMING();
        EXPECT_TRUE(destination().isEmpty());
        EXPECT_EQ(boxTexts(), QStringList{KELTXT(c.wrong)});
        // Cancelling empties the field as well; the text put in here shows that the old value does
        // not survive.
        window->ODCSLEFILENAME->setText(QStringLiteral("before"));
        answerDialog(QString());
        window->PBBESTEMMING();
        EXPECT_TRUE(destination().isEmpty());
    }
}

// A click on each button runs its command once: the Destination button opened its dialog a second
// time after the first was answered (its own wiring and the binding by name both ran).
TEST_F(WindowTest, EachButtonRunsItsCommandOnce) {
    struct Case {
        QAbstractButton* button;
        std::size_t dialogs, boxes;
    };
    // PCX5 makes the Destination button open a file dialog, and the click leaves the destination
    // empty for the Start case.
    window->ODCRBPCX5->click();
    for (const Case& c : {Case{window->OCCPBBESTEMMING, 1, 0}, Case{window->OCCPBSTARTEXPORT, 0, 1}}) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        script.clear();
        // Cancelled: an empty destination, so Start asks for one.
        answerDialog(QString());
        // A second answer stands ready although one dialog at most is expected, so a command that
        // runs twice is answered again and shows up in the count.
        answerDialog(QString());
        c.button->click();
        EXPECT_EQ(script.dialogs().size(), c.dialogs);
        EXPECT_EQ(script.boxes().size(), c.boxes);
    }
}

// The exchange format is written to a folder instead of a file. The folder chosen is created when
// it does not exist, and the destination gets a closing slash so that file names can be put
// straight behind it.
TEST_F(WindowTest, TheExchangeFolderIsMadeAndTheProgramFolderIsRefused) {
    window->ODCRBKORVELLA->click();
    const QString program = KELAPPOBJ()->GLOCPROGRAMDIR;
    QString title;
    answerDialog(program + QStringLiteral("KVExchange"), &title);
    window->PBBESTEMMING();
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("KVExchange")).isDir());
    // The caption is the text followed by the proposed folder, which lies under the program
    // folder.
    EXPECT_EQ(title, KELTXT(4157) + program + QStringLiteral("KVExchange"));
    EXPECT_EQ(destination(), program + QStringLiteral("KVExchange/"));
    // The program folder, also written another way.
    answerDialog(program + QStringLiteral("KVExchange/.."));
    // "KVExchange/.." leads back to the program folder, so the refusal has to compare resolved
    // paths and not the text typed.
    window->PBBESTEMMING();
    EXPECT_TRUE(destination().isEmpty());
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4158)});
}

TEST_F(WindowTest, StartRunsTheKindAndASecondStartAsksForADestination) {
    fakeConverter({{QStringLiteral("207480"), 0, QStringLiteral("50.4669123"), QStringLiteral("4.8677345")}});
    window->ODCSLEFILENAME->setText(temp + QStringLiteral("w.TAB"));
    window->PBSTARTEXPORT();
    ASSERT_NE(window->lastLog(), nullptr);
    EXPECT_EQ(window->lastLog()->windowTitle(), QStringLiteral("Export - log"));
    EXPECT_EQ(window->lastLog()->CLOGNAME, temp + QStringLiteral("ExpKarto.log"));
    // Seven lines: one for each of the five caves, then the summary and the closing line.
    EXPECT_EQ(window->lastLog()->lineCount(), 7);
    EXPECT_FALSE(window->lastLog()->LCONFIRM);
    // A finished run empties the destination, so a second Start cannot overwrite the file by
    // accident and has to ask for a new one.
    EXPECT_TRUE(destination().isEmpty());
    // KARTO writes the caves without a usable position too, hence five lines for five caves.
    EXPECT_EQ(bytes(temp + QStringLiteral("w.TAB")).count("\r\n"), 5);
    window->lastLog()->resize(900, 400);
    window->lastLog()->grab().save(QStringLiteral(KV_BINARY_DIR "/export_log.png"));
    window->lastLog()->close();
    window->PBSTARTEXPORT();
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4164)});
    // A complete KML run empties it too.
    window->ODCRBGEFILE->click();
    window->ODCSLEFILENAME->setText(temp + QStringLiteral("w.KML"));
    window->PBSTARTEXPORT();
    EXPECT_TRUE(destination().isEmpty());
}

TEST_F(WindowTest, TheWindowRefusesToCloseDuringAWalk) {
    // The flag is set by hand to stand for a running export; no walk is started.
    window->LDOLOOPRUNNING = true;
    window->show();
    EXPECT_FALSE(window->ENDWINDOW());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4186)});
    // Clearing the flag is enough to let the same call succeed, which shows that the flag alone
    // blocked it.
    window->LDOLOOPRUNNING = false;
    EXPECT_TRUE(window->ENDWINDOW());
}

TEST_F(WindowTest, TheCaveTableOpensTheWindowThroughItsExportCommand) {
    kv::output::registerOpeners();
    script.onDialog([](QDialog& d) {
        // This runs while the window is open. The checks are the EXPECT kind because a fatal one
        // returns without a value, which this lambda, returning int, does not allow.
        EXPECT_STREQ(d.metaObject()->className(), "TEXTEXPORTWIN");
        auto& w = static_cast<TEXTEXPORTWIN&>(d);
        EXPECT_EQ(w.ODCFTAANTAL->text(), QStringLiteral("5"));
        const QImage picture = w.grab().toImage();
        picture.save(QStringLiteral(KV_BINARY_DIR "/export_window.png"));
        return int(QDialog::Rejected);
    });
    browser->PBTEXTEXPORT();
    EXPECT_EQ(script.dialogs().size(), 1u);
    EXPECT_TRUE(script.boxes().empty());
    // The opener is kept outside the fixture, so it is taken out again to leave no trace for later
    // tests.
    kv::cave::OutputWindows::setOpener(QStringLiteral("TEXTEXPORTWIN"), {});
}

// The keyboard: arrows move among the kinds (and choose them), Tab reaches the kind's box, Space
// ticks it, Enter is Start. Runs under Xvfb too.
using WindowKeys = WindowTest;
// The alias gives this test a suite name of its own, so it can be chosen by name while it shares
// the fixture.
TEST_F(WindowKeys, ArrowsChooseTheKindTabReachesItsBoxAndEnterStarts) {
    window->show();
    QApplication::setActiveWindow(window.get());
    // Keyboard focus needs a shown and active window, so the test waits for it before sending
    // keys.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->ODCRBKARTO->setFocus();
    QTest::keyClick(window->ODCRBKARTO, Qt::Key_Down);
    EXPECT_TRUE(window->ODCRBPCX5->isChecked());
    EXPECT_TRUE(window->ODCCHBSYMBOLS->isEnabled());
    QTest::keyClick(window->ODCRBPCX5, Qt::Key_Tab);
    // Without a real display the window may not get the focus, so there this check passes
    // regardless. The keys below go straight to the widget and do not depend on it.
    EXPECT_TRUE(window->ODCCHBSYMBOLS->hasFocus() || kvtest::headless());
    QTest::keyClick(window->ODCCHBSYMBOLS, Qt::Key_Space);
    EXPECT_FALSE(window->ODCCHBSYMBOLS->isChecked());
    // Return goes to the window and not to a button, so it tests that Start is the default. No
    // destination is set, so Start answers with the request for one.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(boxTexts(), QStringList{KELTXT(4164)});
    window->hide();
}

}  // namespace
}  // namespace exporttest
