// Rows of variable height: each row as high as its tallest measured cell, between the grid's row
// height and its maximum, in the frozen part as in the main part; the rows follow a refresh, the
// grouping, a column that goes and a maximum set back to 0; the measuring column draws its own cells.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "winlib/barrayserver.h"

namespace {

// Rows whose H field says how high their picture is.
std::unique_ptr<BARRAYSERVER> pictures(const std::vector<int>& heights) {
    auto a = std::make_unique<BARRAYSERVER>(
        std::vector<BARRAYSERVER::Field>{{QStringLiteral("NAME"), 'C', 20}, {QStringLiteral("H"), 'N', 5}});
    for (int h : heights) {
        a->APPEND();
        a->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("R%1").arg(h));
        a->FIELDPUT(QStringLiteral("H"), h);
    }
    a->GOTOP();
    return a;
}

struct Grid {
    std::unique_ptr<BARRAYSERVER> a;
    std::unique_ptr<BBROWSER> g;
    int measured = 0;  // cells measured

    explicit Grid(const std::vector<int>& heights) : a(pictures(heights)) {
        g = std::make_unique<BBROWSER>(nullptr, 100, QPoint(0, 0), QSize(400, 700));
        g->USE(a.get());
        g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("NAME")))->setWIDTH(90);
        auto picture = std::make_unique<BDATACOLUMN>(QStringLiteral("PICTURE"),
                                                     [this](int) { return a->FIELDGET(QStringLiteral("H")); });
        picture->setCellHeight([this](int) {
            ++measured;
            return a->FIELDGET(QStringLiteral("H")).toInt();
        });
        picture->setDrawValue([](ui::GridEvent& e) {
            e.painter->fillRect(QRect(e.area.topLeft(), QSize(10, std::min(e.value.toInt(), e.area.height()))),
                                Qt::magenta);
            return true;
        });
        g->ADDCOLUMN(std::move(picture));
    }
    std::vector<int> rows(QTableView& v) const {
        std::vector<int> out;
        for (int r = 0; r < g->gridModel()->rowCount(); ++r) out.push_back(v.rowHeight(r));
        return out;
    }
};

TEST(GridRowHeights, EachRowAsHighAsItsPictureWithinTheBounds) {
    Grid t({5, 40, 100, 150, 0});
    const int base = t.g->ROWHEIGHT();
    ASSERT_LT(base, 40);
    EXPECT_EQ(t.g->MAXROWHEIGHT(), 0);
    EXPECT_EQ(t.rows(*t.g), std::vector<int>(5, base)) << "fixed until a maximum is set";
    EXPECT_EQ(t.measured, 0) << "nobody measures fixed rows";
    t.g->setFreeze(1);
    t.g->setMAXROWHEIGHT(120);
    const std::vector<int> expected{base, 40, 100, 120, base};
    EXPECT_EQ(t.rows(*t.g), expected);
    EXPECT_EQ(t.rows(*t.g->frozenView()), expected) << "the frozen part keeps the same rows";
    // After a refresh, with a changed picture; a smaller row height raises none.
    t.a->GOTO(1);
    t.a->FIELDPUT(QStringLiteral("H"), 60);
    t.a->COMMIT();
    t.g->REFRESH();
    EXPECT_EQ(t.rows(*t.g)[0], 60);
    t.g->setROWHEIGHT(50);
    EXPECT_EQ(t.rows(*t.g), (std::vector<int>{60, 50, 100, 120, 50}));
    EXPECT_EQ(t.rows(*t.g->frozenView()), (std::vector<int>{60, 50, 100, 120, 50}));
    // Grouped: header rows keep their own height, records theirs.
    GROUPLEVEL level([&t](int) { return t.a->FIELDGET(QStringLiteral("H")); },
                     [](int) { return QStringLiteral("group"); });
    level.height = 30;
    t.g->setGroupLevel(level);
    const ui::GridModel& m = *t.g->gridModel();
    t.g->EXPANDALL();
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.isHeader(r)) {
            EXPECT_EQ(t.g->rowHeight(r), 30) << r;
        } else {
            EXPECT_GE(t.g->rowHeight(r), 50) << r;
        }
    }
    t.g->removeGroups();
    // The measuring column closed, or the maximum back to 0: every row the grid's height.
    t.g->CLOSECOLUMN(QStringLiteral("PICTURE"));
    EXPECT_EQ(t.rows(*t.g), std::vector<int>(5, 50));
    t.g->OPENCOLUMN(QStringList{QStringLiteral("PICTURE")});
    EXPECT_EQ(t.rows(*t.g)[2], 100);
    t.g->setMAXROWHEIGHT(0);
    EXPECT_EQ(t.rows(*t.g), std::vector<int>(5, 50));
    EXPECT_EQ(t.rows(*t.g->frozenView()), std::vector<int>(5, 50));
}

TEST(GridRowHeights, WrappedRowsAreMeasuredTooAndTheColumnDrawsItsCells) {
    Grid t({10, 80, 300});
    t.g->setWRAPROWS(true);
    t.g->setMAXROWHEIGHT(100);
    t.g->setShowGrid(false);  // a row's line would cover its picture's last line
    t.g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.g.get()));
    const std::vector<int> rows = t.rows(*t.g);
    EXPECT_EQ(rows[1], 80);
    EXPECT_EQ(rows[2], 100);
    // Drawn by the column at each cell's top-left, cut to its row.
    const QImage shot = t.g->viewport()->grab().toImage();
    int magenta = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) magenta += shot.pixelColor(x, y) == QColor(Qt::magenta);
    EXPECT_EQ(magenta, 10 * (10 + 80 + 100));
}

}  // namespace
