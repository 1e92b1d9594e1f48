// The cave table window over small fixtures made with the program's own table definitions:
// the order it opens in and stores, a table that is missing, the grid's columns, icons, markers,
// title, colours and tool tips, the layout kept from one opening to the next, the favourite box
// and the thumbnail cache.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>

#include "cavetable/cavebrowserwin.h"
#include "common/appobject.h"
#include "common/settings.h"
#include "common/texts.h"
#include "tables/definitions.h"
#include "tables/servers.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "tests/support/app_test.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "ui/kelcombobox.h"
#include "ui/kelshellwindow.h"
#include "ui/navbutton.h"
#include "ui/pictures.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

using cavewin::Cave;
using cavewin::CaveTableTest;

// Each case plants a stored order, opens the window and closes it again. An empty, missing or
// unknown order is expected to fall back to CaveMainX1, while caveMAINx4 must still find
// CaveMainX4, so names are compared without regard to case both here and in the checks.
TEST_F(CaveTableTest, StoredOrderOpensAndIsWrittenBack) {
    makeCaves(3);
    struct Case {
        const char* stored;  // nullptr: no key
        const char* opens;
    };
    const Case cases[] = {
        {"", "CaveMainX1"}, {nullptr, "CaveMainX1"}, {"caveMAINx4", "CaveMainX4"}, {"nonsense", "CaveMainX1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        if (c.stored) {
            ini().writeString(kv::ini::kDefault, kv::ini::kIndexorder, QString::fromLatin1(c.stored));
        } else {
            // The pass before stored an order when its window closed. Without this deletion the
            // missing case would read that CaveMainX1 back and pass without testing an absent key.
            ini().deleteEntry(kv::ini::kDefault, kv::ini::kIndexorder);
        }
        auto w = open();
        ASSERT_TRUE(w->opened());
        EXPECT_EQ(order(*w).compare(QLatin1String(c.opens), Qt::CaseInsensitive), 0) << order(*w).toStdString();
        EXPECT_EQ(w->BROWSER()->recnoAt(0), 1);
        w->ENDWINDOW();
        // Read after ENDWINDOW, the entry must hold the order that was really used: "nonsense" has
        // been replaced by CaveMainX1, not kept. QString::compare gives 0 for equal strings.
        EXPECT_EQ(ini()
                      .readString(kv::ini::kDefault, kv::ini::kIndexorder)
                      .compare(QLatin1String(c.opens), Qt::CaseInsensitive),
                  0);
        // The window object outlives ENDWINDOW, so its server pointer can still be read here; null
        // shows that closing let go of the table.
        EXPECT_EQ(w->ODBCAVEMAIN, nullptr);
    }
    // The script is not cleared between the cases, so this covers the four together: falling back
    // from a bad order is silent.
    EXPECT_TRUE(script.boxes().empty());
}

// One table is taken away per pass, so the opening is broken off at different points and the
// servers opened until then have to be given back each time.
TEST_F(CaveTableTest, MissingTableEndsTheWindowWithItsName) {
    const char* const tablesAndServers[][2] = {{"CAVEMAIN", "CAVEMAINSRV"},
                                               {"CAVEIMAG", "CAVEIMAGSRV"},
                                               {"CAVETOPO", "CAVETOPOSRV"},
                                               {"CAVEDOCS", "CAVEDOCSSRV"}};
    for (const auto& [table, server] : tablesAndServers) {
        SCOPED_TRACE(table);
        // Made anew in each pass, because the pass before deleted one of the files; otherwise two
        // tables would be missing and the message could name the wrong one.
        makeCaves(2);
        ASSERT_TRUE(QFile::remove(dbf + QLatin1String(table) + QStringLiteral(".DBF")));
        // Boxes pile up in the script, so without this the count of one below would fail from the
        // second pass on.
        script.clear();
        auto w = open();
        EXPECT_FALSE(w->opened());
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
        // The message names the server, not the table, and joins it without a space: for CAVETOPO
        // it ends in "Can't open a file!CAVETOPOSRV.DBF".
        EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("Error description: \r\nCan't open a file!") +
                                                      QLatin1String(server) + QStringLiteral(".DBF"));
        // Every server already open was closed again: the tables can be opened exclusively.
        EXPECT_EQ(w->ODBCAVEMAIN, nullptr);
        EXPECT_EQ(w->ODBCAVEIMAG, nullptr);
        // An exclusive open fails while another server still has the table open, so it proves the
        // release independently of the window's own pointers.
        xb::Table t("CAVEMAIN", {xb::OpenMode::Exclusive});
        // In the CAVEMAIN pass that very file was removed, so there is nothing to open and the
        // exclusive check would fail for the wrong reason.
        if (std::string(table) != "CAVEMAIN") {
            EXPECT_TRUE(t.used());
        }
        t.close();
        // Showing it afterwards shows nothing.
        w->show();
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(CaveTableTest, ColumnsFrozenMenusAndFavourites) {
    makeCaves(2);
    // The favourites are written out of alphabetical order on purpose: the box must list Alpha,
    // mid, zeta, after its fixed first entry "...", and so cannot simply copy the file.
    folder.write(QStringLiteral("Filter.INI"), "[ExtraFilters]\r\nzeta=CADEPTH>100\r\nAlpha=CANAME='A'\r\nmid=.T.\r\n");
    auto w = open();
    ASSERT_TRUE(w->opened());
    KELBROWSER& g = *w->BROWSER();
    // The four icon columns come first, then the data columns in the order of the window's own
    // table. The freeze count of 4 checked below covers just these icon columns, so a change to
    // one has to follow in the other.
    QStringList want{"DC", "TP", "IM", "ST"};
    for (const auto& c : CAVEBROWSERWIN::dataColumns()) want << QString::fromLatin1(c.field);
    EXPECT_EQ(openNames(g), want);
    EXPECT_EQ(g.freeze(), 4);
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("CANAME"))->CAPTION(), QStringLiteral("Name"));
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("CALOCAL"))->FOOTER(), QStringLiteral("Group"));
    EXPECT_TRUE(g.GETCOLUMN(QStringLiteral("CANUMBER"))->FOOTER().isEmpty());
    int groups = 0;
    // The comparison gives a bool, which adds 1 for a column with the footer "Group" and 0 for
    // another.
    for (BDATACOLUMN* c : g.COLUMNOPENLIST()) groups += c->FOOTER() == QStringLiteral("Group");
    EXPECT_EQ(groups, 14);
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("IM"))->WIDTH(), 18);
    EXPECT_FALSE(g.GETCOLUMN(QStringLiteral("ST"))->resizable());
    EXPECT_EQ(g.infoText(BBROWSER::INFONOROWS), QStringLiteral("No records to be shown!"));

    int items = 0;
    // A menu-bar entry without a menu adds nothing. The sum counts actions, so a separator inside
    // a menu would count as well.
    for (QAction* menu : w->menuBar()->actions()) items += menu->menu() ? int(menu->menu()->actions().size()) : 0;
    EXPECT_EQ(items, 12);
    int separators = 0, buttons = 0;
    // The conditional yields the counter itself, not a copy, so the increment lands on separators
    // or on buttons.
    for (QAction* a : w->toolBar()->actions()) (a->isSeparator() ? separators : buttons)++;
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(buttons, 12);
    ASSERT_EQ(w->contextMenu()->actions().size(), 7);
    EXPECT_EQ(w->contextMenu()->actions()[3]->text(), QStringLiteral("Add a new cave (empty form)"));

    QStringList favourites;
    for (int i = 0; i < w->ODCCBSAVEDFILTERS->count(); ++i) favourites << w->ODCCBSAVEDFILTERS->itemText(i);
    EXPECT_EQ(favourites, (QStringList{"...", "Alpha", "mid", "zeta"}));
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentIndex(), 0);
    // isHidden tells that the button itself was hidden; isVisible would also be false just because
    // the window around it is not shown.
    EXPECT_TRUE(w->OCCPBCHECK1->isHidden());
    EXPECT_TRUE(w->OCCPBCHECK2->isHidden());

    // Every item of the menus and the context menu names a command of the window, and so does
    // every button but the navigation buttons, which move the grid themselves.
    std::vector<QAction*> commands;
    for (QAction* menu : w->menuBar()->actions())
        if (menu->menu()) {
            const QList<QAction*> inside = menu->menu()->actions();
            commands.insert(commands.end(), inside.begin(), inside.end());
        }
    for (QAction* a : w->contextMenu()->actions()) commands.push_back(a);
    for (QAction* a : commands) EXPECT_TRUE(ui::hasCommand(w.get(), a->objectName())) << a->objectName().toStdString();
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        // A button without an object name has no command to look up, so it is passed over together
        // with the navigation buttons.
        if (!b->objectName().isEmpty() && !dynamic_cast<ui::NavButton*>(b)) {
            EXPECT_TRUE(ui::hasCommand(w.get(), b->objectName())) << b->objectName().toStdString();
        }
    }
    w->ENDWINDOW();
}

// No Filter.INI is written here. The box must still hold its "..." entry, so that index 0 exists
// even without favourites.
TEST_F(CaveTableTest, FavouriteBoxWithoutFilterFile) {
    makeCaves(1);
    auto w = open();
    ASSERT_TRUE(w->opened());
    ASSERT_EQ(w->ODCCBSAVEDFILTERS->count(), 1);
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->itemText(0), QStringLiteral("..."));
    w->ENDWINDOW();
}

// Zero checks that an empty table still opens, and 12345 that the number stands in the title
// without a thousands separator.
TEST_F(CaveTableTest, TitleCountsTheCaves) {
    for (int count : {0, 42, 12345}) {
        SCOPED_TRACE(count);
        makeCaves(count);
        auto w = open();
        ASSERT_TRUE(w->opened());
        EXPECT_EQ(w->BROWSER()->TITLE(), QStringLiteral("Cave Table - Number of caves:   %1").arg(count));
        w->ENDWINDOW();
    }
}

TEST_F(CaveTableTest, StatusIconsAndLinkTicks) {
    makeTables({{"1", "A", "X"},
                {.number = "2", .name = "B", .status = "O", .imageLinks = 2},
                {"3", "C", "*"},
                {"4", "D", "/"},
                {"5", "E", "?"},
                {"6", "F", " "},
                {.number = "7", .name = "G", .status = "x", .imageLinks = 1}});
    auto w = open();
    ASSERT_TRUE(w->opened());
    KELBROWSER& g = *w->BROWSER();
    // Indexed by row, in step with the caves above: X, O, *, / and ? have an icon, a blank has
    // none. The lower-case x of the last row has none either, so the status letter is matched by
    // case.
    const char* const want[] = {"ICOTERMINE", "ICOREPERE", "ICONEVE", "ICOINEXPLO", "ICOINCONNU", nullptr, nullptr};
    // The rows with 2 and with 1 image links are ticked alike: the tick tells that there are
    // links, not how many.
    const bool ticks[] = {false, true, false, false, false, false, true};
    const QImage tick = picture16("ICOOKUP");
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        const QVariant st = g.gridModel()->value(row, columnOf(g, QStringLiteral("ST")));
        if (want[row]) {
            // QIcon has no comparison of its own, so both sides are drawn at 16 by 16 and compared
            // as images.
            EXPECT_EQ(st.value<QIcon>().pixmap(16, 16).toImage(), picture16(want[row]));
        } else {
            // A cell without an icon may return an invalid value or an empty icon; both pass.
            EXPECT_FALSE(st.isValid() && !st.value<QIcon>().isNull());
        }
        const QVariant im = g.gridModel()->value(row, columnOf(g, QStringLiteral("IM")));
        EXPECT_EQ(im.isValid() && !im.value<QIcon>().isNull(), ticks[row]);
        if (ticks[row]) {
            EXPECT_EQ(im.value<QIcon>().pixmap(16, 16).toImage(), tick);
        }
        const QVariant dc = g.gridModel()->value(row, columnOf(g, QStringLiteral("DC")));
        EXPECT_FALSE(dc.isValid() && !dc.value<QIcon>().isNull());
    }
    // At end of file the first icon.
    w->ODBCAVEMAIN->GOBOTTOM();
    w->ODBCAVEMAIN->SKIP(1);
    ASSERT_TRUE(w->ODBCAVEMAIN->ATEOF());
    // GETPIX is called directly because no grid row stands for the position past the last record.
    // The answer differs from that for a blank status, which gives no icon in row 5 above.
    EXPECT_EQ(w->GETPIX(*w->ODBCAVEMAIN).value<QIcon>().pixmap(16, 16).toImage(), picture16("ICOTERMINE"));
    w->ENDWINDOW();
}

TEST_F(CaveTableTest, OpeningMarkerFollowsTheFixedTable) {
    makeCaves(3);
    struct Case {
        const char* tag;
        const char* column;  // nullptr: none marked
        const char* marker;
    };
    const Case cases[] = {{"CaveMainX4", "CANAME", "5"},
                          {"CaveMainXK", "CAZCOORD", "6"},
                          {"CaveMainX6", "CADEPTH", "6"},
                          {"CaveMainXN", "CAENTDATE", "5"},
                          {"CaveMainX2", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Set before the window is made, since the order is taken from the settings on opening.
        ini().writeString(kv::ini::kDefault, kv::ini::kIndexorder, QString::fromLatin1(c.tag));
        auto w = open();
        ASSERT_TRUE(w->opened());
        for (BDATACOLUMN* col : w->BROWSER()->COLUMNOPENLIST()) {
            // The null test must come first: for CaveMainX2 no column is marked, and there is then
            // no name to compare.
            const bool marked = c.column && col->NAME() == QLatin1String(c.column);
            SCOPED_TRACE(col->NAME().toStdString());
            // A column without a marker and one with an empty marker count as the same. Checking
            // each open column also catches a marker left on a second one.
            EXPECT_EQ(col->captionMarker().value_or(QString()), marked ? QString::fromLatin1(c.marker) : QString());
            EXPECT_EQ(col->captionView.foreground == QColor(Qt::red), marked);
        }
        w->ENDWINDOW();
    }
}

TEST_F(CaveTableTest, FinishedRowGreenConfidentialNameRed) {
    // The second cave is finished by its status X, the third confidential by its fourth value.
    // Rows count from 0 below, so these are rows 1 and 2.
    makeTables({{"1", "Plain", "O"}, {"2", "Done", "X"}, {"3", "Secret", "O", true}});
    auto w = open();
    ASSERT_TRUE(w->opened());
    w->show();
    KELBROWSER& g = *w->BROWSER();
    // The selection's highlight would cover the cells' own colours in the picture.
    g.SELECTIONREMOVE();
    g.setFocus();
    const QImage picture = g.viewport()->grab().toImage();
    auto at = [&](int row, const char* column) {
        const QRect r = g.visualRect(g.model()->index(row, columnOf(g, QString::fromLatin1(column))));
        // visualRect is in viewport coordinates, as is the grabbed picture. Two pixels in from the
        // corner the background is read, clear of the cell's edge.
        return picture.pixelColor(r.left() + 2, r.top() + 2);
    };
    // Row 1 may show as current; rows 2 and 3 show their own colours.
    EXPECT_EQ(at(1, "CANAME"), QColor(0, 255, 0));
    EXPECT_EQ(at(1, "CALOCAL"), QColor(0, 255, 0));
    EXPECT_EQ(at(2, "CANAME"), QColor(255, 0, 0));
    // Confidential colours the name cell alone; another cell of that row is neither red nor green.
    EXPECT_NE(at(2, "CALOCAL"), QColor(255, 0, 0));
    EXPECT_NE(at(2, "CALOCAL"), QColor(0, 255, 0));
    w->ENDWINDOW();
}

TEST_F(CaveTableTest, CellToolTips) {
    // The text is cut to 250 characters before it is trimmed: two spaces and 248 times a are
    // taken, so 248 characters remain and no b is reached.
    const std::string memo600 = "  " + std::string(300, 'a') + std::string(300, 'b');
    makeTables({{.number = "12", .name = "Gouffre", .status = "O", .texts = {{"CADESCRIP", memo600}}},
                {"13", "", "O"},
                {.number = "14",
                 .name = "<b>Bold</b>",
                 .status = "O",
                 .texts = {{"CANAMESYN", "Trou <i>x</i>"}, {"CADESCRIP", "<b>desc</b>"}}}});
    auto w = open();
    ASSERT_TRUE(w->opened());
    ASSERT_NE(w->ODBCAVEMAINTT, nullptr);
    KELBROWSER& g = *w->BROWSER();
    auto tip = [&](const char* column, int recno) {
        ui::GridEvent e(&g, g.GETCOLUMN(QString::fromLatin1(column)), recno);
        w->CELLTOOLTIP(&e);
        return std::make_pair(e.text, e.property("plainText").toString().split(QStringLiteral("\r\n")));
    };
    // The tip is asked for a record by number; the grid's own server must not be moved by that,
    // which is checked after the call.
    const int before = w->ODBCAVEMAIN->RECNO();
    auto [text1, lines1] = tip("CANAME", 1);
    ASSERT_EQ(lines1.size(), 10);
    EXPECT_EQ(lines1[0], QStringLiteral("Gouffre   12"));
    EXPECT_EQ(lines1[1], QStringLiteral("SYNON: "));
    EXPECT_EQ(lines1[3], QStringLiteral("L=0.0   D=10.5"));
    EXPECT_EQ(lines1[7], QStringLiteral("DESC: ") + QString::fromStdString(memo600.substr(0, 250)).trimmed());
    EXPECT_TRUE(lines1[6].isEmpty() && lines1[8].isEmpty());
    EXPECT_EQ(lines1[9], QStringLiteral("HIST: "));
    EXPECT_EQ(w->ODBCAVEMAIN->RECNO(), before);

    // With an empty name the first line is the number alone, without the three spaces that
    // otherwise part the two.
    EXPECT_EQ(tip("CANUMBER", 2).second[0], QStringLiteral("13"));
    auto [text3, lines3] = tip("CANAME", 3);
    EXPECT_EQ(lines3[0], QStringLiteral("<b>Bold</b>   14"));
    EXPECT_EQ(lines3[1], QStringLiteral("SYNON: Trou <i>x</i>"));
    // Markup in the data is shown as the characters it is.
    EXPECT_TRUE(text3.contains(QStringLiteral("&lt;b&gt;Bold&lt;/b&gt;")));
    EXPECT_FALSE(text3.contains(QStringLiteral("<b>")));
    EXPECT_EQ(tip("CALOCAL", 1).first, KELTXT(1003));
    w->ENDWINDOW();

    // The setting is changed between two windows because it acts on opening: the second has no
    // tool-tip server, and even the Name column then gets the general text.
    ini().writeString(kv::ini::kDefault, kv::ini::kUseToolTipsinCaveBrowser, QStringLiteral("0"));
    auto off = open();
    ASSERT_TRUE(off->opened());
    EXPECT_EQ(off->ODBCAVEMAINTT, nullptr);
    ui::GridEvent e(off->BROWSER(), off->BROWSER()->GETCOLUMN(QStringLiteral("CANAME")), 1);
    off->CELLTOOLTIP(&e);
    EXPECT_EQ(e.text, QStringLiteral("Doubleclick on a record to open the detail window "));
    off->ENDWINDOW();
}

TEST_F(CaveTableTest, WidthsAndMovedColumnSurviveReopening) {
    makeCaves(3);
    {
        auto w = open();
        ASSERT_TRUE(w->opened());
        w->show();
        KELBROWSER& g = *w->BROWSER();
        // A user's drag of the Name column's edge is stored at once.
        BDATACOLUMN* name = g.GETCOLUMN(QStringLiteral("CANAME"));
        // The position passed counts from 1, while columnOf counts from 0. The width is read back
        // before the window closes, so storing it cannot have waited for ENDWINDOW.
        g.COLUMNRESIZE(name, columnOf(g, QStringLiteral("CANAME")) + 1, 200);
        EXPECT_EQ(g.GETINIWIDTH(QStringLiteral("CANAME")), 200);
        ASSERT_TRUE(g.MOVECOLUMN(QStringLiteral("CAMAP"), 5));
        w->ENDWINDOW();
    }
    auto w = open();
    ASSERT_TRUE(w->opened());
    KELBROWSER& g = *w->BROWSER();
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("CANAME"))->WIDTH(), 200);
    // Position 5 in MOVECOLUMN is index 4 here, the first place after the four icon columns.
    EXPECT_EQ(openNames(g).indexOf(QStringLiteral("CAMAP")), 4);
    // Four icon columns and 23 data columns: the move neither lost nor doubled one.
    EXPECT_EQ(openNames(g).size(), 27);
    w->ENDWINDOW();
}

TEST_F(CaveTableTest, BadStoredLayoutIsIgnored) {
    makeCaves(2);
    {
        auto w = open();
        w->ENDWINDOW();
    }
    // The bad entries are written once the first window has closed, so nothing it stores on
    // closing can replace them. They are a column that does not exist, a width that is no number
    // and a width of 5.
    ini().writeString(kv::ini::colPosSection(QStringLiteral("CAVEBROWSERWIN")), QStringLiteral("NOSUCHCOLUMN"),
                      QStringLiteral("3"));
    ini().writeString(kv::ini::colWidthSection(QStringLiteral("CAVEBROWSERWIN")), QStringLiteral("CANAME"),
                      QStringLiteral("wide"));
    ini().writeString(kv::ini::colWidthSection(QStringLiteral("CAVEBROWSERWIN")), QStringLiteral("CAMAP"),
                      QStringLiteral("5"));
    auto w = open();
    ASSERT_TRUE(w->opened());
    KELBROWSER& g = *w->BROWSER();
    EXPECT_EQ(g.COLUMNOPENLIST().size(), 27u);
    // Both bad widths are passed over, each column opening at a usable width: 110 in place of
    // "wide" and 60 in place of 5.
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("CANAME"))->WIDTH(), 110);
    EXPECT_EQ(g.GETCOLUMN(QStringLiteral("CAMAP"))->WIDTH(), 60);
    w->ENDWINDOW();
}

TEST_F(CaveTableTest, OnlyJpgFilesLeaveTheThumbnails) {
    makeCaves(1);
    const QString thumbs = folder.path() + QStringLiteral("/Temp/Thumbnails/");
    // The extension counts in upper, lower and mixed case, but the dot is needed: keepJPG stays.
    for (const char* name : {"a.JPG", "b.jpg", "c.Jpg", "keep.png", "keepJPG"})
        folder.write(QStringLiteral("Temp/Thumbnails/") + QLatin1String(name), "x");
    QDir().mkpath(thumbs + QStringLiteral("folder.JPG"));
    folder.write(QStringLiteral("elsewhere.jpg"), "x");
    // Stops the test if the link cannot be made, since its survival would then prove nothing. Both
    // the link and the file it points to must remain.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("elsewhere.jpg")), thumbs + QStringLiteral("link.JPG")));
    auto w = open();
    ASSERT_TRUE(w->opened());
    w->ENDWINDOW();
    QStringList left = QDir(thumbs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // Sorted by character code, so the dot puts keep.png before keepJPG whatever order the folder
    // was listed in.
    left.sort();
    EXPECT_EQ(left, (QStringList{"folder.JPG", "keep.png", "keepJPG", "link.JPG"}));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("elsewhere.jpg"))));
}

}  // namespace

namespace {

// In the main window's client area: a window that could not open its tables never shows and
// leaves no sub-window behind; one that opened leaves the registry when it closes.
TEST_F(CaveTableTest, InTheMainWindow) {
    // One shell serves both passes, so a sub-window left by the failed opening would also upset
    // the counts of the second.
    KELSHELLWINDOW shell;
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        makeCaves(2);
        if (missing) {
            ASSERT_TRUE(QFile::remove(dbf + QStringLiteral("CAVETOPO.DBF")));
        }
        script.clear();
        // The window deletes itself on closing, so a plain pointer would dangle; QPointer turns
        // null and lets the test see the deletion.
        QPointer<CAVEBROWSERWIN> w = new CAVEBROWSERWIN(&shell);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QApplication::processEvents();
        // processEvents leaves deferred deletions waiting, so they are sent by hand; without this
        // the window would still exist at the checks below.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(script.boxes().size(), missing ? 1u : 0u);
        EXPECT_EQ(shell.COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), missing ? 0 : 1);
        EXPECT_EQ(shell.clientArea()->subWindowList().size(), missing ? 0 : 1);
        if (missing) {
            // Nobody called ENDWINDOW in this pass: the window that could not open has removed
            // itself, and must not be touched any more.
            EXPECT_TRUE(w.isNull());
            continue;
        }
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(w->isHidden());
        w->ENDWINDOW();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(shell.COUNTCHILD(QStringLiteral("CAVEBROWSERWIN")), 0);
    }
}

}  // namespace
