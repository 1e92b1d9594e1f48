// The detail window's frame: the three open modes, the key and the number-and-name text, the link
// tabs, the size kept, printing, the close, the opener of the cave table window and the focus once
// shown.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "cavedetail/cavedetail.h"
#include "cavedetail/cavedetlinkpages.h"
#include "cavedetail/cavedetpag1win.h"
#include "cavedetail/cavedetpag23win.h"
#include "cavetable/cavecommands.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/iconpushbutton.h"
#include "ui/kelsinglelineedit.h"
#include "ui/keltabcontrol.h"
#include "ui/numbersle.h"
#include "ui/sizememory.h"
#include "ui/windowgeometry.h"

namespace detailtest {
namespace {

using kv::cave::OutputRequest;
using kv::cave::OutputWindows;

// The print window's opener replaced for a test, the stand-in put back after.
class RecordedPrints {
public:
    RecordedPrints() {
        OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"),
                                 [this](const OutputRequest& r) { requests.push_back(r); });
    }
    ~RecordedPrints() { OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"), {}); }
    RecordedPrints(const RecordedPrints&) = delete;
    RecordedPrints& operator=(const RecordedPrints&) = delete;
    std::vector<OutputRequest> requests;
};

class DetailFrameTest : public DetailTest {
protected:
    // Caves 1 to 3; cave 3 without number and name.
    void makeFrameCaves() {
        Cave a;
        a.number = "N-1";
        a.name = "Trou du Diable";
        a.status = "X";
        Cave b;
        b.number = "  12 ";
        b.name = "Grotte de Han ";
        b.status = "O";
        b.imageLinks = 2;
        b.docLinks = 1;
        Cave c;
        c.status = "?";
        makeTables({a, b, c});
    }
    static std::vector<bool> linkTabs(const CAVEDETMAINWIN& w) {
        std::vector<bool> enabled;
        for (int tab : {3, 4, 5}) enabled.push_back(w.ODCTABCONTROL1->ISENABLED(tab).value_or(false));
        return enabled;
    }
    static QString settingText(const char* section, const QString& key) {
        return KELAPPOBJ()->GLOOINIFILE->readString(QString::fromLatin1(section), key);
    }
};

// Each mode on each cave: the link tabs and Print only for an existing cave, the key only for an
// existing cave, the number-and-name text from page 1 (a single blank when both are empty).
TEST_F(DetailFrameTest, ModesGiveTabsPrintKeyAndNumberAndName) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    struct Case {
        const char* mode;
        int cave;
        bool existing;
        const char* key;
        const char* numberAndName;
    };
    const Case cases[] = {
        {"U", 1, true, "1", "N-1 Trou du Diable"},
        {"U", 2, true, "2", "12 Grotte de Han"},
        {"U", 3, true, "3", " "},
        {"C", 2, false, "", " "},
        {"K", 2, false, "", "12 Grotte de Han"},
        {"K", 3, false, "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " on cave " + std::to_string(c.cave));
        auto w = openDetail(*browser, QString::fromLatin1(c.mode), c.cave);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->CPARINUEXTRA, QString::fromLatin1(c.mode));
        EXPECT_TRUE(w->LSETTINGUPWINDOW);
        EXPECT_EQ(w->ODCTABCONTROL1->count(), 6);
        EXPECT_EQ(w->ODCTABCONTROL1->SELECTEDTAB(), QStringLiteral("CAVEDETPAG1WIN"));
        EXPECT_EQ(linkTabs(*w), std::vector<bool>(3, c.existing));
        for (int tab : {0, 1, 2}) EXPECT_TRUE(w->ODCTABCONTROL1->ISENABLED(tab).value_or(false));
        EXPECT_EQ(w->OCCPBAFDRUKKEN->isEnabled(), c.existing);
        EXPECT_EQ(w->ODCSLECAINTKEY->text().trimmed(), QString::fromLatin1(c.key));
        EXPECT_EQ(w->hasKey(), c.existing);
        EXPECT_EQ(w->SLECAINTKEY(), c.existing ? double(c.cave) : 0.0);
        EXPECT_EQ(w->ICAVERECNO, c.existing ? c.cave : 0);
        EXPECT_EQ(w->ODCFTNUMBERANDNAME->text(), QString::fromLatin1(c.numberAndName));
        EXPECT_TRUE(w->ODCSLECAINTKEY->isReadOnly());
    }
    EXPECT_EQ(script.boxes().size(), 0u);
}

// The controls as the window declares them: names, texts, tool tips, the default button, the
// bold blue number and name, the six tab captions in order.
TEST_F(DetailFrameTest, ControlsAndPagesAreThoseOfTheWindow) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), KELTXT(1015));
    EXPECT_TRUE(w->isModal());
    struct Button {
        QPushButton* button;
        const char* name;
        int text, tip;
    };
    for (const Button& b :
         {Button{w->OCCPBAFDRUKKEN, "PBAFDRUKKEN", 1149, 1154}, Button{w->OCCPBSAVE, "PBSAVE", 1008, 1008},
          Button{w->OCCENDWINDOW, "ENDWINDOW", 1005, 1023}}) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), QString::fromLatin1(b.name));
        EXPECT_EQ(b.button->text(), KELTXT(b.text));
        EXPECT_EQ(b.button->toolTip(), KELTXT(b.tip));
        EXPECT_NE(qobject_cast<ICONPUSHBUTTON*>(b.button), nullptr);
    }
    EXPECT_TRUE(w->OCCPBSAVE->isDefault());
    EXPECT_EQ(w->ODCTABCONTROL1->objectName(), QStringLiteral("TABCONTROL1"));
    EXPECT_EQ(w->ODCSLECAINTKEY->objectName(), QStringLiteral("SLECAINTKEY"));
    EXPECT_EQ(w->ODCFIXEDTEXT1->objectName(), QStringLiteral("FIXEDTEXT1"));
    EXPECT_EQ(w->ODCFIXEDTEXT1->text(), KELTXT(1007));
    EXPECT_EQ(w->ODCFTNUMBERANDNAME->objectName(), QStringLiteral("FTNUMBERANDNAME"));
    EXPECT_TRUE(w->ODCFTNUMBERANDNAME->font().bold());
    EXPECT_EQ(w->ODCFTNUMBERANDNAME->palette().color(QPalette::WindowText), QColor(Qt::blue));
    const char* const pages[] = {"CAVEDETPAG1WIN", "CAVEDETPAG2WIN", "CAVEDETPAG3WIN",
                                 "CAVEDETPAG4WIN", "CAVEDETPAG5WIN", "CAVEDETPAG6WIN"};
    const QWidget* widgets[] = {w->OTPCAVEDETPAG1WIN, w->OTPCAVEDETPAG2WIN, w->OTPCAVEDETPAG3WIN,
                                w->OTPCAVEDETPAG4WIN, w->OTPCAVEDETPAG5WIN, w->OTPCAVEDETPAG6WIN};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->ODCTABCONTROL1->symbolAt(i), QString::fromLatin1(pages[i]));
        EXPECT_EQ(w->ODCTABCONTROL1->tabText(i), KELTXT(1009 + i));
        EXPECT_EQ(w->ODCTABCONTROL1->widget(i), widgets[i]);
    }
}

// The link pages list the cave's own links, and follow the key when asked again.
TEST_F(DetailFrameTest, LinkPagesListTheLinksOfTheKey) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 2);
    ASSERT_TRUE(w);
    auto* images = qobject_cast<CAVEDETPAG4WIN*>(w->OTPCAVEDETPAG4WIN);
    auto* topo = qobject_cast<CAVEDETPAG5WIN*>(w->OTPCAVEDETPAG5WIN);
    auto* docs = qobject_cast<CAVEDETPAG6WIN*>(w->OTPCAVEDETPAG6WIN);
    ASSERT_TRUE(images && topo && docs);
    EXPECT_EQ(images->ODCBBROWSERIMAGES->ROWCOUNT(), 2);
    EXPECT_EQ(topo->ODCBBROWSERTOPO->ROWCOUNT(), 0);
    EXPECT_EQ(docs->ODCBBROWSERDOCS->ROWCOUNT(), 1);
    EXPECT_FALSE(images->ODCBBROWSERIMAGES->editable());
    w->setSLECAINTKEY(1);
    images->ACTUALISEERFILTER();
    EXPECT_EQ(images->ODCBBROWSERIMAGES->ROWCOUNT(), 0);
    w->setSLECAINTKEY(2);
    images->ACTUALISEERFILTER();
    EXPECT_EQ(images->ODCBBROWSERIMAGES->ROWCOUNT(), 2);
}

// A link table that cannot be opened: its page reports it and greys its own tab before the tab
// exists, and the tab stays grey once appended; a save does not bring it back.
TEST_F(DetailFrameTest, ALinkTableThatDoesNotOpenKeepsItsTabDisabled) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(QFile::remove(dbf + QStringLiteral("CAVEDOCS.DBF")));
    auto w = openDetail(*browser, QStringLiteral("U"), 2);
    ASSERT_TRUE(w);
    EXPECT_EQ(linkTabs(*w), (std::vector<bool>{true, true, false}));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text,
              KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAVEDOCS.DBF"));
    EXPECT_FALSE(qobject_cast<CAVEDETLINKPAGE*>(w->OTPCAVEDETPAG6WIN)->opened());
    // Neither can the user select it.
    w->ODCTABCONTROL1->setCurrentIndex(0);
    EXPECT_EQ(w->ODCTABCONTROL1->SEARCHTAB(int(KELTABCONTROL::Last)), QStringLiteral("CAVEDETPAG5WIN"));
}

// The size: none stored gives the designed size; a larger one is taken; a smaller one is raised
// to the designed size. The close stores the size it has.
TEST_F(DetailFrameTest, SizeIsKeptAndNeverBelowTheDesignedSize) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    QSize designed, designedInner;  // outer, and the client size it may not go below
    {
        auto w = openDetail(*browser, QStringLiteral("U"), 1);
        ASSERT_TRUE(w && w->minDragSize());
        designed = *w->minDragSize();
        designedInner = w->minimumSize();
    }
    ASSERT_TRUE(designed.isValid());
    struct Case {
        const char* what;
        QString width, height;
        QSize expected;
    };
    const QSize larger = designed + QSize(150, 90);
    const Case cases[] = {
        {"none stored", QString(), QString(), designed},
        {"larger", QString::number(larger.width()), QString::number(larger.height()), larger},
        {"smaller", QStringLiteral("200"), QStringLiteral("150"), designed},
        {"one of them 0", QStringLiteral("0"), QString::number(larger.height()), designed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN"), c.width);
        ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN"), c.height);
        auto w = openDetail(*browser, QStringLiteral("U"), 1);
        ASSERT_TRUE(w);
        EXPECT_EQ(ui::outerSize(w.get()), c.expected);
        EXPECT_EQ(w->minimumSize(), designedInner);
    }
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    ui::setOuterSize(w.get(), larger + QSize(10, 20));
    ASSERT_TRUE(w->ENDWINDOW());
    EXPECT_EQ(settingText("Defaults", QStringLiteral("WindowWidth_CAVEDETMAINWIN")),
              QString::number(larger.width() + 10));
    EXPECT_EQ(settingText("Defaults", QStringLiteral("WindowHeight_CAVEDETMAINWIN")),
              QString::number(larger.height() + 20));
}

// Close asks nothing, also for a new cave with edits: LNEWRECORD goes false, the link grids'
// column order and the size are stored.
TEST_F(DetailFrameTest, CloseAsksNothingAndStoresWhatItKeeps) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    for (const char* mode : {"U", "C", "K"}) {
        SCOPED_TRACE(mode);
        auto w = openDetail(*browser, QString::fromLatin1(mode), 2);
        ASSERT_TRUE(w);
        w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Edited"));
        EXPECT_EQ(browser->LNEWRECORD, *mode != 'U');
        EXPECT_FALSE(w->LCLOSEASKED);
        EXPECT_TRUE(w->ENDWINDOW());
        EXPECT_TRUE(w->LCLOSEASKED);
        EXPECT_FALSE(browser->LNEWRECORD);
        EXPECT_FALSE(w->ODCTABCONTROL1->isVisibleTo(w.get()));
        EXPECT_TRUE(script.boxes().empty());
        EXPECT_FALSE(settingText("Defaults", QStringLiteral("WindowWidth_CAVEDETMAINWIN")).isEmpty());
        for (const char* page : {"CAVEDETPAG4WIN", "CAVEDETPAG5WIN", "CAVEDETPAG6WIN"})
            EXPECT_EQ(settingText("Defaults", QStringLiteral("RestoreColPosAtNextStart_") + QLatin1String(page)),
                      QStringLiteral("1"))
                << page;
    }
    EXPECT_FALSE(ini().readString(QStringLiteral("ColPos_CAVEDETPAG4WIN"), QStringLiteral("IMNAME")).isEmpty());
}

// Print: CAPRINT.DBF made when missing, earlier rows gone, one row holding the key, and the print
// window in mode "DET1" (as python3-dbfread reads the table).
TEST_F(DetailFrameTest, PrintWritesOneRowAndOpensTheDetailPrint) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    RecordedPrints prints;
    ASSERT_FALSE(QFile::exists(dbf + QStringLiteral("CAPRINT.DBF")));
    for (int cave : {2, 3}) {
        SCOPED_TRACE(cave);
        auto w = openDetail(*browser, QStringLiteral("U"), cave);
        ASSERT_TRUE(w);
        w->PBAFDRUKKEN();
        EXPECT_EQ(printKeys(), QString::number(cave));
    }
    ASSERT_EQ(prints.requests.size(), 2u);
    for (const OutputRequest& r : prints.requests) {
        EXPECT_EQ(r.mode, QStringLiteral("DET1"));
        EXPECT_EQ(r.owner, browser.get());
        EXPECT_EQ(r.server, nullptr);
    }
    EXPECT_FALSE(xb::settings().exclusiveDefault);
    EXPECT_TRUE(script.boxes().empty());
}

// Print while another handle holds the print table: the open error, no print window, the table and
// the window as they were.
TEST_F(DetailFrameTest, PrintWithThePrintTableHeldElsewhereChangesNothing) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    RecordedPrints prints;
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    w->PBAFDRUKKEN();
    ASSERT_EQ(printKeys(), QStringLiteral("1"));
    prints.requests.clear();
    ASSERT_TRUE(goToCave(*browser, 2));
    auto other = openDetail(*browser, QStringLiteral("U"));
    ASSERT_TRUE(other);
    const QString tab = other->ODCTABCONTROL1->SELECTEDTAB();
    {
        xb::Table holder("CAPRINT", {xb::OpenMode::Shared});
        ASSERT_TRUE(holder.used());
        other->PBAFDRUKKEN();
    }
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
    EXPECT_EQ(script.boxes()[0].request.text,
              KELTXT(4023) + QStringLiteral("\r\n") + KELTXT(4024) + QStringLiteral("CAPRINTSRV.DBF"));
    EXPECT_TRUE(prints.requests.empty());
    EXPECT_EQ(printKeys(), QStringLiteral("1"));
    EXPECT_FALSE(xb::settings().exclusiveDefault);
    EXPECT_EQ(other->SLECAINTKEY(), 2.0);
    EXPECT_EQ(other->ODCTABCONTROL1->SELECTEDTAB(), tab);
    EXPECT_TRUE(other->OCCPBAFDRUKKEN->isEnabled());
    EXPECT_FALSE(other->LCLOSEASKED);
}

// The cave table window's open command reaches this window through the registered opener; the
// window runs modally and leaves LNEWRECORD false.
TEST_F(DetailFrameTest, TheCaveTableWindowOpensThisWindow) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    kv::cavedetail::registerOpener();
    struct Seen {
        QString className, key, mode;
        bool printEnabled = false;
    } seen;
    script.onDialog([&](QDialog& d) {
        auto* w = qobject_cast<CAVEDETMAINWIN*>(&d);
        if (!w) return int(QDialog::Rejected);
        seen = {QString::fromLatin1(d.metaObject()->className()), w->ODCSLECAINTKEY->text(), w->CPARINUEXTRA,
                w->OCCPBAFDRUKKEN->isEnabled()};
        EXPECT_FALSE(w->LSETTINGUPWINDOW);
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(goToCave(*browser, 2));
    browser->LNEWRECORD = true;
    browser->OPENCAVEDETMAINWIN(QStringLiteral(" K "));
    CAVEBROWSERWIN::setDetailOpener({});
    EXPECT_EQ(seen.className, QStringLiteral("CAVEDETMAINWIN"));
    EXPECT_EQ(seen.mode, QStringLiteral("K"));
    EXPECT_TRUE(seen.key.isEmpty());
    EXPECT_FALSE(seen.printEnabled);
    EXPECT_FALSE(browser->LNEWRECORD);
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(script.dialogs()[0].title, KELTXT(1015));
}

// A cave that passes every check of the save.
Cave savableCave(const std::string& number, const std::string& name) {
    Cave c;
    c.number = number;
    c.name = name;
    c.status = "O";
    c.country = "BE";
    c.texts["CALOCAL"] = "Han-sur-Lesse";
    c.texts["CAHISTORY"] = "First line\r\nSecond line";
    c.dates["CAENTDATE"] = "20240115";
    return c;
}

int caveCount() {
    xb::Table t("CAVEMAIN", {xb::OpenMode::Shared});
    int n = 0;
    for (t.goTop(); !t.eof(); t.skip()) ++n;
    return n;
}

// Saving a new cave keeps the window open on it: the key shown, the link tabs and Print usable,
// the link pages on the new key, LNEWRECORD false and ICREATEDRECNO the new record. Saving it
// again updates that record and closes the window, as for any existing cave.
TEST_F(DetailFrameTest, SavingANewCaveKeepsTheWindowOpenOnIt) {
    Cave first = savableCave("1", "First");
    first.imageLinks = 1;
    makeTables({first, savableCave("2", "Second")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("K"), 1);
    ASSERT_TRUE(w);
    auto* images = qobject_cast<CAVEDETPAG4WIN*>(w->OTPCAVEDETPAG4WIN);
    ASSERT_TRUE(images);
    w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Copy"));
    w->PBSAVE();
    ASSERT_TRUE(script.boxes().empty()) << script.boxes()[0].request.text.toStdString();
    EXPECT_EQ(w->SLECAINTKEY(), 3.0);
    EXPECT_EQ(linkTabs(*w), std::vector<bool>(3, true));
    EXPECT_TRUE(w->OCCPBAFDRUKKEN->isEnabled());
    EXPECT_FALSE(browser->LNEWRECORD);
    EXPECT_EQ(browser->ICREATEDRECNO, 3);
    EXPECT_EQ(w->ICAVERECNO, 3);
    EXPECT_FALSE(w->LCLOSEASKED);
    EXPECT_EQ(images->ODCBBROWSERIMAGES->ROWCOUNT(), 0);
    EXPECT_EQ(storedText(3, "CANAME"), std::string("Copy").append(50 - 4, ' '));
    EXPECT_EQ(storedText(3, "CAHISTORY"), "First line\r\nSecond line");

    browser->ICREATEDRECNO = 0;
    w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Copy again"));
    w->PBSAVE();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(w->LCLOSEASKED);
    EXPECT_EQ(browser->ICREATEDRECNO, 0);
    EXPECT_EQ(caveCount(), 3);
    EXPECT_EQ(QString::fromStdString(storedText(3, "CANAME")).trimmed(), QStringLiteral("Copy again"));
}

// Saving an existing cave writes it, refreshes the grid and closes the window.
TEST_F(DetailFrameTest, SavingAnExistingCaveClosesTheWindow) {
    makeTables({savableCave("1", "First"), savableCave("2", "Second")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 2);
    ASSERT_TRUE(w);
    w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Renamed"));
    w->PBSAVE();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_TRUE(w->LCLOSEASKED);
    EXPECT_FALSE(browser->LNEWRECORD);
    EXPECT_EQ(browser->ICREATEDRECNO, 0);
    EXPECT_EQ(caveCount(), 2);
    EXPECT_EQ(QString::fromStdString(storedText(2, "CANAME")).trimmed(), QStringLiteral("Renamed"));
    EXPECT_EQ(browser->BROWSER()->dbServer()->FIELDGET(QStringLiteral("CANAME")).toString().trimmed(),
              QStringLiteral("Renamed"));
}

// Someone else saved the cave while the window was open: Save asks, naming the cave; No keeps the
// window open with the user's values and the record as the other wrote it, Yes overwrites.
TEST_F(DetailFrameTest, SavingACaveChangedMeanwhileAsksFirst) {
    makeTables({savableCave("1", "First"), savableCave("2", "Second")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 2);
    ASSERT_TRUE(w);
    {
        CAVEMAINSRV other;
        other.setCONCURRENCYCONTROL(DBSERVER::ccNone);
        ASSERT_TRUE(other.GOTO(2) && other.RLOCK());
        other.FIELDPUT(QStringLiteral("CANAME"), QStringLiteral("Theirs"));
        ASSERT_TRUE(other.COMMIT());
        other.UNLOCK();
    }
    auto* name = w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME");
    name->setText(QStringLiteral("Mine"));
    for (const winlib::BoxButton answer : {winlib::BoxNo, winlib::BoxYes}) {
        script.clear();
        script.answer(answer);
        w->PBSAVE();
        ASSERT_EQ(script.boxes().size(), 1u) << answer;
        EXPECT_EQ(script.boxes()[0].request.text,
                  kv::cavesave::conflictText(QStringLiteral("2"), QStringLiteral("Mine")));
        EXPECT_EQ(script.boxes()[0].request.defaultButton, winlib::BoxNo);
        const bool overwritten = answer == winlib::BoxYes;
        EXPECT_EQ(w->LCLOSEASKED, overwritten);
        EXPECT_EQ(name->text(), QStringLiteral("Mine"));
        EXPECT_EQ(QString::fromStdString(storedText(2, "CANAME")).trimmed(),
                  overwritten ? QStringLiteral("Mine") : QStringLiteral("Theirs"));
    }
}

// A save that a check refuses: page 1 to the front, the focus in the control, the error box; the
// window stays as it was, nothing written.
// The grid after saving an existing cave: a change that moves the cave in the grid's order reads
// the rows again; one that does not leaves them and shows the new values.
TEST_F(DetailFrameTest, TheGridFollowsASavedCave) {
    makeTables({savableCave("1", "Alpha"), savableCave("2", "Beta"), savableCave("3", "Gamma")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    DBSERVER& grid = *browser->BROWSER()->dbServer();
    ASSERT_TRUE(grid.SETORDER(QStringLiteral("CAVEMAINX4")));
    browser->BROWSER()->REFRESH();
    auto order = [&] {
        std::vector<int> rows;
        for (int r = 0; r < browser->BROWSER()->ROWCOUNT(); ++r) rows.push_back(browser->BROWSER()->recnoAt(r));
        return rows;
    };
    ASSERT_EQ(order(), (std::vector<int>{1, 2, 3}));
    auto w = openDetail(*browser, QStringLiteral("U"), 3);
    ASSERT_TRUE(w);
    w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANAME")->setText(QStringLiteral("Aardvark"));
    w->PBSAVE();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 2}));
    w.reset();
    w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANUMBER")->setText(QStringLiteral("77"));
    w->PBSAVE();
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 2}));
    const QModelIndex row = browser->BROWSER()->model()->index(1, 0);
    bool shown = false;
    for (int c = 0; c < browser->BROWSER()->model()->columnCount(); ++c)
        shown = shown || browser->BROWSER()->model()->index(1, c).data().toString().trimmed() == QStringLiteral("77");
    EXPECT_TRUE(row.isValid());
    EXPECT_TRUE(shown) << "the grid does not show the saved number";
}

TEST_F(DetailFrameTest, ARefusedSaveShowsPageOneAndChangesNothing) {
    makeTables({savableCave("1", "First")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("C"));
    ASSERT_TRUE(w);
    w->ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG3WIN"));
    w->PBSAVE();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4065));
    EXPECT_EQ(w->ODCTABCONTROL1->SELECTEDTAB(), QStringLiteral("CAVEDETPAG1WIN"));
    EXPECT_EQ(w->focusWidget(), w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANUMBER"));
    EXPECT_EQ(linkTabs(*w), std::vector<bool>(3, false));
    EXPECT_FALSE(w->OCCPBAFDRUKKEN->isEnabled());
    EXPECT_TRUE(browser->LNEWRECORD);
    EXPECT_FALSE(w->LCLOSEASKED);
    EXPECT_EQ(caveCount(), 1);
}

// A number its field cannot hold ("12,5" with the point in force) is refused, named, and never
// saved as another number: the cave keeps its depth and the window stays open on the edit.
TEST_F(DetailFrameTest, ANumberTheFieldCannotHoldIsRefusedNotChanged) {
    makeTables({savableCave("1", "First")});
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    const std::string depthBefore = storedText(1, "CADEPTH");
    w->ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG3WIN"));
    w->OTPCAVEDETPAG1WIN->control<NUMBERSLE>("SLECADEPTH")->setText(QStringLiteral("12,5"));
    w->PBSAVE();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(QStringLiteral("\"12,5\" is not a number")))
        << script.boxes()[0].request.text.toStdString();
    EXPECT_EQ(w->ODCTABCONTROL1->SELECTEDTAB(), QStringLiteral("CAVEDETPAG1WIN"));
    EXPECT_EQ(w->focusWidget(), static_cast<QWidget*>(w->OTPCAVEDETPAG1WIN->control<NUMBERSLE>("SLECADEPTH")));
    EXPECT_FALSE(w->LCLOSEASKED);
    EXPECT_EQ(storedText(1, "CADEPTH"), depthBefore);
    EXPECT_EQ(w->OTPCAVEDETPAG1WIN->control<NUMBERSLE>("SLECADEPTH")->text(), QStringLiteral("12,5"));
}

// Once shown the window is on page 1 with the caret in the cave number, wherever the pages left
// the tab and the focus while they were built.
class DetailFrameFocus : public DetailFrameTest {};

TEST_F(DetailFrameFocus, ShowingPutsTheFocusInTheCaveNumber) {
    makeFrameCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    for (const char* mode : {"U", "C", "K"}) {
        SCOPED_TRACE(mode);
        auto w = openDetail(*browser, QString::fromLatin1(mode), 2);
        ASSERT_TRUE(w);
        w->ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG3WIN"));
        w->OTPCAVEDETPAG3WIN->setFocus();
        QWidget* focused = nullptr;
        QString tab;
        script.onDialog([&](QDialog& d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            QCoreApplication::processEvents();
            focused = d.focusWidget();
            tab = w->ODCTABCONTROL1->SELECTEDTAB();
            d.close();
            return int(QDialog::Rejected);
        });
        w->SHOW();
        EXPECT_FALSE(w->LSETTINGUPWINDOW);
        EXPECT_EQ(tab, QStringLiteral("CAVEDETPAG1WIN"));
        ASSERT_NE(w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANUMBER"), nullptr);
        EXPECT_EQ(focused, w->OTPCAVEDETPAG1WIN->control<KELSINGLELINEEDIT>("SLECANUMBER"));
        EXPECT_TRUE(w->LCLOSEASKED);
    }
}

}  // namespace
}  // namespace detailtest
