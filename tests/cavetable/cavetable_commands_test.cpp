// The cave table window's commands over small fixtures: caption and footer clicks reaching the
// sorting and grouping, the quick-positioning edits, the menu's navigation, select all, opening
// from the context menu, New and Copy with a scripted detail window, and working out the caves
// shown again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "cavetable/cavebrowserwin.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "ui/searchsle.h"

namespace {

using cavewin::Cave;

class CaveCommandsTest : public cavewin::CaveTableTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> w;
    struct Opened {
        QString mode;
        int recno;  // the grid server's record while it was open
        bool newRecord;
    };
    std::vector<Opened> opened;

    void TearDown() override {
        CAVEBROWSERWIN::setDetailOpener({});
        if (w) w->ENDWINDOW();
        w.reset();
        CaveTableTest::TearDown();
    }

    // Caves "1".."n" named "Cave i", status "O", but for the ones given.
    void openOn(const std::vector<Cave>& caves) {
        makeTables(caves);
        w = open();
        ASSERT_TRUE(w->opened());
        w->show();
        QApplication::processEvents();
    }
    void openOn(int count) { openOn(kvtest::numberedCaves(count)); }
    KELBROWSER& grid() { return *w->ODCBROWSER; }
    QString current(const char* field = "CANUMBER") {
        return w->ODBCAVEMAIN->FIELDGET(QString::fromLatin1(field)).toString().trimmed();
    }
    QStringList rows(const char* field = "CANUMBER") {
        QStringList out;
        for (int r = 0; r < grid().gridModel()->rowCount(); ++r) {
            const int recno = grid().recnoAt(r);
            if (recno <= 0) {
                out << QStringLiteral("#");
                continue;
            }
            w->ODBCAVEMAINTT->GOTO(recno);
            out << w->ODBCAVEMAINTT->FIELDGET(QString::fromLatin1(field)).toString().trimmed();
        }
        return out;
    }
    bool caption(const char* column) {
        ui::GridEvent e(&grid(), grid().GETCOLUMN(QString::fromLatin1(column)), 0);
        return w->CAPTIONCLICK(&e);
    }
    bool footer(const char* column) {
        ui::GridEvent e(&grid(), grid().GETCOLUMN(QString::fromLatin1(column)), 0);
        return w->FOOTERCLICK(&e);
    }
    // A detail window that records how it was opened and, when `save` is set, appends a cave
    // numbered `number` as the detail window's save does.
    void scriptDetail(bool save, const char* number = "NEW", const char* name = "New cave") {
        CAVEBROWSERWIN::setDetailOpener(
            [this, save, number, name](CAVEBROWSERWIN& owner, DBSERVER* server, const QString& mode) {
                opened.push_back({mode, server ? server->RECNO() : 0, owner.LNEWRECORD});
                if (!save || mode == QLatin1String("U")) return;
                ASSERT_TRUE(server->APPEND());
                server->FIELDPUT(QStringLiteral("CAINTKEY"), server->RECNO() + 1000);
                server->FIELDPUT(QStringLiteral("CANUMBER"), QString::fromLatin1(number));
                server->FIELDPUT(QStringLiteral("CANAME"), QString::fromLatin1(name));
                server->FIELDPUT(QStringLiteral("CASTATUS"), QStringLiteral("O"));
                ASSERT_TRUE(server->COMMIT());
                owner.ICREATEDRECNO = server->RECNO();
                owner.LNEWRECORD = false;
            });
    }
};

// The grid's own caption and footer clicks reach the sorting and grouping; the grid keeps the focus.
TEST_F(CaveCommandsTest, CaptionAndFooterClicksSortAndGroup) {
    openOn(
        {placed("3", "Bravo", "O", "Liège"), placed("1", "Alpha", "O", "Namur"), placed("2", "Charlie", "X", "Liège")});
    EXPECT_EQ(rows(), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(caption("CANAME"));
    EXPECT_EQ(rows(), (QStringList{"2", "3", "1"})) << "the first click on Name sorts Z to A";
    EXPECT_TRUE(caption("CANAME"));
    EXPECT_EQ(rows(), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(w->ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString().toUpper(), QStringLiteral("CAVEMAINX4"));

    script.clear();
    EXPECT_TRUE(caption("ST"));
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4022));
    EXPECT_EQ(rows(), (QStringList{"1", "3", "2"})) << "ST changes nothing";

    EXPECT_TRUE(footer("CALOCAL"));
    EXPECT_EQ(w->CGROUPFIELDNAME, QStringLiteral("CALOCAL"));
    EXPECT_TRUE(grid().hasGroups());
    EXPECT_EQ(rows(), (QStringList{"#", "#"})) << "two collapsed groups";
    EXPECT_TRUE(footer("CALOCAL"));
    EXPECT_FALSE(grid().hasGroups());
    EXPECT_TRUE(w->CGROUPFIELDNAME.isEmpty());

    // An event from another grid changes nothing.
    KELBROWSER other(nullptr);
    ui::GridEvent e(&other, grid().GETCOLUMN(QStringLiteral("CANUMBER")), 0);
    EXPECT_TRUE(w->CAPTIONCLICK(&e));
    EXPECT_EQ(w->ODBCAVEMAIN->ORDERINFO(DBSERVER::DBOI_NAME).toString().toUpper(), QStringLiteral("CAVEMAINX8"));
}

// The two edits through their magnifier: trimmed, upper-cased as the tags are, 4039 with the focus
// back in the edit; blanks only do nothing.
TEST_F(CaveCommandsTest, QuickPositioningEdits) {
    openOn({{"120", "Gouffre Bleu", "O"}, {"12A", "grotte", "O"}, {"12", "gouffre noir", "O"}, {"7", "Abri", "O"}});
    struct Case {
        SEARCHSLE* CAVEBROWSERWIN::*edit;
        const char* text;
        const char* kept;  // the edit's text afterwards
        const char* lands;  // the current cave's number; nullptr: 4039
    };
    const Case cases[] = {
        {&CAVEBROWSERWIN::ODCSLEPOSCANUMBER, "12", "12", "12"},
        {&CAVEBROWSERWIN::ODCSLEPOSCANUMBER, " 12A ", "12A", "12A"},
        {&CAVEBROWSERWIN::ODCSLEPOSCANAME, "GOUF", "GOUF", "120"},
        {&CAVEBROWSERWIN::ODCSLEPOSCANAME, "gouffre n", "gouffre n", "12"},
        {&CAVEBROWSERWIN::ODCSLEPOSCANUMBER, "99", "99", nullptr},
        {&CAVEBROWSERWIN::ODCSLEPOSCANAME, "   ", "   ", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        grid().GOBOTTOM();
        grid().setFocus();
        script.clear();
        SEARCHSLE& edit = *(w.get()->*c.edit);
        edit.setText(QString::fromLatin1(c.text));
        edit.searchAction()->trigger();
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.kept));
        if (c.lands) {
            EXPECT_TRUE(script.boxes().empty());
            EXPECT_EQ(current(), QString::fromLatin1(c.lands));
            EXPECT_EQ(w->ODBCAVEMAIN->RECNO(), grid().recnoAt(grid().currentIndex().row()));
        } else {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4039));
            EXPECT_EQ(QApplication::focusWidget(), &edit);
        }
    }
}

// The menu's navigation, select all (it only adds) and the context menu's open.
TEST_F(CaveCommandsTest, NavigationSelectAllAndOpenFromMenu) {
    openOn(5);
    scriptDetail(false);
    struct Step {
        const char* command;
        const char* lands;
    };
    const Step steps[] = {{"PBMENUGOPREVIOUS", "1"}, {"PBMENUGONEXT", "2"},     {"PBMENUGOBOTTOM", "5"},
                          {"PBMENUGONEXT", "5"},     {"PBMENUGOPREVIOUS", "4"}, {"PBMENUGOTOP", "1"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        w->findChild<QAction*>(QString::fromLatin1(s.command))->trigger();
        EXPECT_EQ(current(), QString::fromLatin1(s.lands));
        EXPECT_EQ(grid().recnoAt(grid().currentIndex().row()), w->ODBCAVEMAIN->RECNO());
    }

    // Nothing selected: the context menu's open says so.
    grid().SELECTIONREMOVE();
    script.clear();
    w->OPENCAVEFROMMENU();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4025));
    EXPECT_TRUE(opened.empty());

    grid().SELECT(2);
    w->findChild<QAction*>(QStringLiteral("SELECTALL"))->trigger();
    EXPECT_EQ(grid().SELECTIONROWCOUNT(), 5);
    w->SELECTALL();
    EXPECT_EQ(grid().SELECTIONROWCOUNT(), 5) << "a second select all leaves every row selected";
    QTest::keyClick(&grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid().SELECTIONROWCOUNT(), 5);

    grid().GOTO(3);
    w->OPENCAVEFROMMENU();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].mode, QStringLiteral("U"));
    EXPECT_EQ(opened[0].recno, 3);
    EXPECT_FALSE(opened[0].newRecord);

    // Grouped, with a header row current: no cave to open, although caves are selected.
    footer("CALOCAL");
    w->SELECTALL();
    grid().setCurrentIndex(grid().gridModel()->index(0, 6));
    ASSERT_LE(grid().recnoAt(0), 0);
    script.clear();
    w->OPENCAVEFROMMENU();
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4025));
    EXPECT_EQ(opened.size(), 1u);
}

// A double click opens the current cave; one on a group's header row or on an empty grid opens
// nothing. Without a detail window the stand-in shows the cave read-only.
TEST_F(CaveCommandsTest, DoubleClickOpensTheCurrentCave) {
    openOn({placed("1", "Alpha", "O", "P"), placed("2", "Bravo", "X", "Q")});
    grid().GOTO(2);
    ui::GridEvent cell(&grid(), grid().GETCOLUMN(QStringLiteral("CANAME")), 2);
    QString shown;
    script.onDialog([&](QDialog& d) {
        shown = d.windowTitle() + u'|' + d.findChild<QLineEdit*>(QStringLiteral("CANUMBER"))->text() + u'|' +
                d.findChild<QLineEdit*>(QStringLiteral("CANAME"))->text();
        EXPECT_TRUE(d.findChild<QLineEdit*>(QStringLiteral("CANAME"))->isReadOnly());
        return int(QDialog::Rejected);
    });
    w->CELLDOUBLECLICK(&cell);
    ASSERT_EQ(script.dialogs().size(), 1u);
    EXPECT_EQ(shown, KELTXT(1015) + QStringLiteral("|2|Bravo"));
    EXPECT_EQ(QApplication::focusWidget(), &grid());

    scriptDetail(false);
    footer("CALOCAL");
    ui::GridEvent header(&grid(), grid().GETCOLUMN(QStringLiteral("CANAME")), 0);
    w->CELLDOUBLECLICK(&header);
    EXPECT_TRUE(opened.empty());

    // Through the grid itself.
    footer("CALOCAL");
    const QRect r = grid().visualRect(grid().gridModel()->index(0, 6));
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].recno, 1);

    w->CBASICFILTEREXPR = QStringLiteral("CANUMBER='none'");
    w->SETCAVEFILTER();
    w->CELLDOUBLECLICK(&cell);
    EXPECT_EQ(opened.size(), 1u) << "an empty grid opens nothing";
}

// New and Copy: the detail window's save moves the grid to the new cave after the filters were
// applied again; nothing saved leaves everything; Copy asks first and needs exactly one row.
TEST_F(CaveCommandsTest, NewAndCopyWithAScriptedDetailWindow) {
    openOn(4);
    struct Case {
        const char* command;
        int selected;  // rows selected before
        bool save;
        int answer;  // to the copy question (0: none asked)
        const char* box;  // the warning's text number, or nullptr
        const char* mode;  // how the detail window opened, nullptr: it did not
        const char* lands;  // the current cave afterwards
    };
    const Case cases[] = {
        {"PBINSERT", 0, false, 0, nullptr, "C", "3"},
        {"PBINSERT", 2, true, 0, nullptr, "C", "NEW"},
        {"PBCOPY", 0, true, 0, "4036", nullptr, "3"},
        {"PBCOPY", 2, true, 0, "4208", nullptr, "3"},
        {"PBCOPY", 1, true, winlib::BoxNo, nullptr, nullptr, "3"},
        {"PBCOPY", 1, false, winlib::BoxYes, nullptr, "K", "3"},
        {"PBCOPY", 1, true, winlib::BoxYes, nullptr, "K", "NEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.selected) + (c.save ? " save" : ""));
        opened.clear();
        script.clear();
        scriptDetail(c.save);
        w->CBASICFILTEREXPR.clear();
        w->SETCAVEFILTER();
        grid().GOTO(3);
        grid().SELECTIONREMOVE();
        for (int i = 0; i < c.selected; ++i) grid().SELECT(3 - i);
        if (c.answer) script.answer(c.answer);
        const int before = w->ODBCAVEMAIN->RECCOUNT();
        ui::callCommand(w.get(), QString::fromLatin1(c.command));
        if (c.box) {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.caption, KELTXT(4034));
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(QString::fromLatin1(c.box).toInt()));
        }
        if (c.answer) {
            ASSERT_EQ(script.boxes().size(), 1u);
            const auto& q = script.boxes()[0].request;
            EXPECT_EQ(q.text, KELTXT(4035));
            EXPECT_EQ(q.defaultButton, winlib::BoxYes);
            EXPECT_EQ(q.icon, winlib::BoxIcon::Question);
        }
        if (c.mode) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].mode, QString::fromLatin1(c.mode));
            EXPECT_TRUE(opened[0].newRecord);
            if (QLatin1String(c.mode) == QLatin1String("K")) {
                EXPECT_EQ(opened[0].recno, 3);
            }
        } else {
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_FALSE(w->LNEWRECORD);
        EXPECT_EQ(w->ICREATEDRECNO, 0);
        EXPECT_EQ(current(), QString::fromLatin1(c.lands));
        EXPECT_EQ(w->ODBCAVEMAIN->RECCOUNT(), before + (c.save && c.mode ? 1 : 0));
        if (c.save && c.mode) {
            EXPECT_EQ(grid().SELECTIONROWCOUNT(), 0);
            EXPECT_EQ(grid().ROWCOUNT(), before + 1);
            EXPECT_EQ(grid().TITLE(), KELTXT(1006).trimmed() + QStringLiteral(" - ") + KELTXT(1004) + u' ' +
                                          QString::number(before + 1));
        }
    }
}

// A new cave the filter hides is no row: the grid stays on its first row.
TEST_F(CaveCommandsTest, NewCaveOutsideTheFilter) {
    openOn(4);
    w->CBASICFILTEREXPR = QStringLiteral("CANUMBER<>'HIDDEN'");
    w->SETCAVEFILTER();
    grid().GOTO(3);
    scriptDetail(true, "HIDDEN");
    w->PBINSERT();
    EXPECT_EQ(w->ODBCAVEMAIN->RECCOUNT(), 5);
    EXPECT_EQ(grid().ROWCOUNT(), 4);
    EXPECT_EQ(grid().CURRENTROW(), 1);
    EXPECT_EQ(current(), QStringLiteral("1"));
}

// Working out the caves shown: the two expressions joined, the Check button, the groups built
// again on the new rows, the selection cleared, the first row current, the count.
TEST_F(CaveCommandsTest, FiltersAppliedAgain) {
    openOn({placed("1", "A", "O", "O"), placed("2", "B", "X", "X"), placed("3", "C", "O", "O"),
            placed("4", "D", "X", "X"), placed("5", "E", "?", "?")});
    struct Case {
        const char* basic;
        const char* extra;
        const char* joined;
        QStringList rows;
    };
    const Case cases[] = {
        {"", "", "", {"1", "2", "3", "4", "5"}},
        {"CASTATUS<>'X'", " \t\r\n", "CASTATUS<>'X'", {"1", "3", "5"}},
        {"CASTATUS<>'X'", "CANUMBER<>'3'", "CASTATUS<>'X'.AND.CANUMBER<>'3'", {"1", "5"}},
        {"", "CANUMBER>='4'", "CANUMBER>='4'", {"4", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        w->CBASICFILTEREXPR = QString::fromLatin1(c.basic);
        w->CEXTRAFILTEREXPR = QString::fromLatin1(c.extra);
        grid().GOBOTTOM();
        grid().SELECTALL();
        w->SETCAVEFILTER();
        QApplication::processEvents();  // the activation comes back from the wait window
        EXPECT_EQ(w->CFILTEREXPR, QString::fromLatin1(c.joined));
        EXPECT_EQ(w->OCCPBCHECK1->isHidden(), w->CFILTEREXPR.isEmpty());
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(grid().SELECTIONROWCOUNT(), 0);
        EXPECT_EQ(grid().CURRENTROW(), 1);
        EXPECT_EQ(QApplication::focusWidget(), &grid());
        EXPECT_TRUE(grid().TITLE().endsWith(u' ' + QString::number(c.rows.size())));
    }

    // Grouped by place: the groups follow the new rows.
    w->CBASICFILTEREXPR.clear();
    w->CEXTRAFILTEREXPR.clear();
    w->SETCAVEFILTER();
    footer("CALOCAL");
    EXPECT_EQ(grid().gridModel()->rowCount(), 3);
    w->CBASICFILTEREXPR = QStringLiteral("CASTATUS<>'?'");
    w->SETCAVEFILTER();
    EXPECT_TRUE(grid().hasGroups());
    EXPECT_EQ(w->CGROUPFIELDNAME, QStringLiteral("CALOCAL"));
    EXPECT_EQ(grid().gridModel()->rowCount(), 2);
    EXPECT_EQ(grid().ROWCOUNT(), 4);
}

}  // namespace
