// Record groups of the grid: header rows are no records (not counted, selected or numbered),
// groups start collapsed and open by click and by key, the empty dates make one group of four
// blanks, the index of boundaries maps rows and records both ways with groups open and closed,
// and the header row is drawn in its own style.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <random>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridmodel.h"
#include "winlib/barrayserver.h"
#include "winlib/dbserver.h"
#include "xbase/date.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

class GridGroupsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();

    void SetUp() override {
        xb::settings().defaultFolder = QFile::encodeName(dir.path()).toStdString();
        xb::Table::create("CAVES", {{"NAME", 'C', 12, 0}, {"PLACE", 'C', 8, 0}, {"ENTDATE", 'D', 8, 0}});
        xb::Table t("CAVES", {xb::OpenMode::Exclusive});
        // Record order is date order: two without a date first, then 1998 twice, 2003 once.
        const std::tuple<const char*, const char*, int> rows[] = {{"Anou", "Ubaye", 0},
                                                                  {"Bergerie", "Arbas", 0},
                                                                  {"Combe", "Arbas", 19980412},
                                                                  {"Dent", "Ubaye", 19981101},
                                                                  {"Ecrin", "Vercors", 20030705}};
        for (auto [n, p, d] : rows) {
            t.append();
            t.putString("NAME", n);
            t.putString("PLACE", p);
            if (d) t.putDate("ENTDATE", xb::julianFromYmd(d / 10000, d / 100 % 100, d % 100));
        }
        t.commit();
    }

    static std::unique_ptr<BBROWSER> grid(QWidget* owner, DBSERVER& s) {
        auto g = std::make_unique<BBROWSER>(owner, 100, QPoint(0, 0), QSize(400, 300));
        g->USE(&s);
        for (const char* f : {"NAME", "PLACE", "ENTDATE"})
            g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)));
        return g;
    }
    static GROUPLEVEL byYear() {
        return GROUPLEVEL(QStringLiteral("SubStr(DToS(Server:ENTDATE), 1, 4)"),
                          QStringLiteral("'Date Reg : ' + SubStr(DToS(Server:ENTDATE), 1, 4)"));
    }
    static QStringList shown(BBROWSER& g) {
        QStringList out;
        for (int r = 0; r < g.gridModel()->rowCount(); ++r) out << g.gridModel()->index(r, 0).data().toString();
        return out;
    }
};

TEST_F(GridGroupsTest, HeaderRowsAreNoRecordsAndEmptyDatesMakeOneGroup) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    auto g = grid(owner.get(), s);
    auto tester = kvtest::checkModel(g->gridModel());
    g->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    g->SELECTIONREMOVE();
    g->SELECT(3);  // kept across the grouping
    g->setGroupLevel(byYear());
    ASSERT_TRUE(g->hasGroups());
    // Collapsed: one header row per year, the empty dates' header ending in four blanks.
    EXPECT_EQ(shown(*g), (QStringList{"Date Reg :     ", "Date Reg : 1998", "Date Reg : 2003"}));
    EXPECT_EQ(g->ROWCOUNT(), 5);
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 1);
    EXPECT_EQ(g->SELECTIONFIRSTROW(), 3);
    g->SELECTALL();
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 5);  // the records, no header rows
    int walked = 0;
    for (int r = g->SELECTIONFIRSTROW(); r; r = g->SELECTIONNEXTROW()) ++walked;
    EXPECT_EQ(walked, 5);
    g->EXPANDALL();
    EXPECT_EQ(shown(*g), (QStringList{"Date Reg :     ", "Anou", "Bergerie", "Date Reg : 1998", "Combe", "Dent",
                                      "Date Reg : 2003", "Ecrin"}));
    // Header rows: not numbered, not selectable, no record; records numbered among the records.
    const QStringList numbers = [&] {
        QStringList n;
        for (int r = 0; r < 8; ++r) n << g->gridModel()->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
        return n;
    }();
    EXPECT_EQ(numbers, (QStringList{"", "1", "2", "", "3", "4", "", "5"}));
    EXPECT_EQ(g->recnoAt(3), 0);
    EXPECT_FALSE(g->gridModel()->flags(g->gridModel()->index(3, 0)) & Qt::ItemIsSelectable);
    // A range over a header row selects only the records.
    g->SELECTIONREMOVE();
    g->GOTO(2);
    QTest::keyClick(g.get(), Qt::Key_Down, Qt::ShiftModifier);  // onto the 1998 header
    QTest::keyClick(g.get(), Qt::Key_Down, Qt::ShiftModifier);  // Combe
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 2);
    EXPECT_TRUE(g->isSelected(2) && g->isSelected(3));
    // Removed: the records again, the selection kept.
    g->removeGroups();
    EXPECT_EQ(g->gridModel()->rowCount(), 5);
    EXPECT_EQ(g->SELECTIONROWCOUNT(), 2);
}

TEST_F(GridGroupsTest, HeaderOpensAndClosesByClickAndByKey) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    QWidget top;
    top.resize(420, 320);
    auto g = grid(&top, s);
    auto tester = kvtest::checkModel(g->gridModel());
    top.show();
    g->setFocus();
    g->setGroupLevel(byYear());
    g->GOTOP();
    // On a header row the server stands on the group's first record.
    EXPECT_EQ(s.RECNO(), 1);
    struct Step {
        const char* what;
        std::function<void()> act;
        int rows;  // rows of the view after the step
        int recno;  // where the server is
    };
    auto clickRow = [&](int row) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->gridModel()->index(row, 1)).center());
    };
    const Step steps[] = {
        {"Space opens the empty-date group", [&] { QTest::keyClick(g.get(), Qt::Key_Space); }, 5, 1},
        {"Down to Anou", [&] { QTest::keyClick(g.get(), Qt::Key_Down); }, 5, 1},
        {"Down to Bergerie", [&] { QTest::keyClick(g.get(), Qt::Key_Down); }, 5, 2},
        {"Down to the closed 1998 header", [&] { QTest::keyClick(g.get(), Qt::Key_Down); }, 5, 3},
        {"a click opens it", [&] { clickRow(3); }, 7, 3},
        {"Minus closes it", [&] { QTest::keyClick(g.get(), Qt::Key_Minus); }, 5, 3},
        {"Plus opens it", [&] { QTest::keyClick(g.get(), Qt::Key_Plus); }, 7, 3},
        {"a click on the first header closes it", [&] { clickRow(0); }, 5, 1},
        {"Return opens it again", [&] { QTest::keyClick(g.get(), Qt::Key_Return); }, 7, 1},
        {"COLLAPSEALL", [&] { g->COLLAPSEALL(); }, 3, 1},
        {"GOTO a record of a closed group opens it", [&] { EXPECT_TRUE(g->GOTO(5)); }, 4, 5},
        {"the server moved by code: the grid follows to its header", [&] { s.GOTO(4); }, 4, 4},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_EQ(g->gridModel()->rowCount(), st.rows) << st.what;
        EXPECT_EQ(s.RECNO(), st.recno) << st.what;
        EXPECT_EQ(g->ROWCOUNT(), 5) << st.what;
    }
    EXPECT_EQ(g->CURRENTROW(), 2);  // the 1998 header
}

TEST_F(GridGroupsTest, RowsAndRecordsMapBothWaysWithGroupsOpenAndClosed) {
    // Callables on an array server; groups of uneven sizes, opened and closed at random, against
    // a plain list of what should show.
    BARRAYSERVER a({{"PLACE", 'C', 6}});
    std::mt19937 rnd(7);
    std::vector<int> sizes;
    for (int g = 0; g < 60; ++g) {
        sizes.push_back(1 + int(rnd() % 9));
        for (int i = 0; i < sizes.back(); ++i) {
            a.APPEND();
            a.FIELDPUT(QStringLiteral("PLACE"), QStringLiteral("P%1").arg(g, 3, 10, QLatin1Char('0')));
        }
    }
    BBROWSER g(owner.get(), 100, QPoint(0, 0), QSize(300, 200));
    g.USE(&a);
    g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("PLACE")));
    auto tester = kvtest::checkModel(g.gridModel());
    g.setGroupLevel(
        GROUPLEVEL([&](int) { return a.FIELDGET(QStringLiteral("PLACE")); },
                   [&](int) { return QStringLiteral("Place : ") + a.FIELDGET(QStringLiteral("PLACE")).toString(); }));
    ui::GridModel& m = *g.gridModel();
    ASSERT_EQ(int(m.groups().size()), 60);
    std::vector<bool> open(60, false);
    for (int round = 0; round < 40; ++round) {
        const int which = int(rnd() % 60);
        open[std::size_t(which)] = !open[std::size_t(which)];
        g.toggleGroup(m.headerRow(which));
        // Expected rows: a header (0) then the records of open groups.
        std::vector<int> want;
        int recno = 0;
        for (int k = 0; k < 60; ++k) {
            want.push_back(0);
            for (int i = 0; i < sizes[std::size_t(k)]; ++i) {
                ++recno;
                if (open[std::size_t(k)]) want.push_back(recno);
            }
        }
        ASSERT_EQ(m.rowCount(), int(want.size())) << round;
        for (int r = 0; r < m.rowCount(); ++r) {
            ASSERT_EQ(m.recnoAt(r), want[std::size_t(r)]) << round << " row " << r;
            if (want[std::size_t(r)]) {
                ASSERT_EQ(m.rowOf(want[std::size_t(r)]), r);
            }
        }
        // The field as stored, its trailing blanks kept.
        EXPECT_EQ(m.index(m.headerRow(which), 0).data().toString(),
                  QStringLiteral("Place : P%1  ").arg(which, 3, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(g.ROWCOUNT(), a.RECCOUNT());
}

TEST_F(GridGroupsTest, HeaderRowDrawnInItsStyleAcrossTheRow) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    auto g = grid(owner.get(), s);
    g->setFreeze(1);
    GROUPLEVEL level = byYear();
    level.font = QFont(g->font().family(), g->font().pointSize(), QFont::Bold);
    level.foreground = Qt::red;
    level.background = QColor(0xC0, 0xC0, 0xC0);
    level.lineColour = Qt::black;
    level.height = 24;
    g->setGroupLevel(level);
    g->show();
    const QImage shot = g->grab().toImage();
    const QRect header = g->visualRect(g->gridModel()->index(1, 2)).translated(g->viewport()->pos());
    EXPECT_EQ(g->rowHeight(1), 24);
    EXPECT_EQ(g->frozenView()->rowHeight(1), 24);
    // The background across the row, the frozen part included, no column line through it.
    const int y = header.center().y();
    for (int x : {g->viewport()->x() + 2, g->columnViewportPosition(1) + g->viewport()->x(), header.right() - 2})
        EXPECT_EQ(QColor(shot.pixel(x, y)), QColor(0xC0, 0xC0, 0xC0)) << x;
    // Red text in the frozen part's header cell.
    bool red = false;
    const QRect frozenCell = g->frozenView()->visualRect(g->gridModel()->index(1, 0)).translated(g->viewport()->pos());
    for (int x = frozenCell.left(); x < frozenCell.right(); ++x)
        for (int yy = frozenCell.top(); yy < frozenCell.bottom(); ++yy) {
            const QColor c(shot.pixel(x, yy));
            red |= c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(red);
}

}  // namespace
