// The grid's look on grab(): colour conditions in the main and the frozen part (a finished cave's
// row green, a confidential cave's name cell red), the footer strip in step with the captions and
// its click, the title line, DRAWVALUE and the cell-select notice.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "winlib/dbserver.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace {

class FooterOwner : public QWidget {
    Q_OBJECT
public:
    QStringList heard;
    Q_INVOKABLE void FOOTERCLICK(QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        heard << QStringLiteral("%1 %2").arg(e->column->NAME()).arg(e->displayColumn);
    }
    // Draws the name column's value itself: a yellow box.
    Q_INVOKABLE void DRAWVALUE(QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        if (e->column->NAME() != QLatin1String("CANAME")) return;
        e->painter->fillRect(e->area.adjusted(2, 2, -2, -2), Qt::yellow);
        e->handled = !e->value.toString().isEmpty();
    }
};

class GridLookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};

    void SetUp() override {
        xb::settings().defaultFolder = QFile::encodeName(dir.path()).toStdString();
        xb::Table::create("CAVES", {{"CANUMBER", 'N', 6, 0},
                                    {"CAFINISH", 'L', 1, 0},
                                    {"CANAME", 'C', 20, 0},
                                    {"CASTATUS", 'C', 1, 0},
                                    {"CACONFID", 'L', 1, 0},
                                    {"CAPLACE", 'C', 10, 0}});
        xb::Table t("CAVES", {xb::OpenMode::Exclusive});
        const std::tuple<const char*, const char*, bool> rows[] = {
            {"Ordinary", "A", false}, {"Finished", "X", false}, {"Secret", "A", true}, {"Both", "X", true}};
        int n = 0;
        for (auto [name, status, confid] : rows) {
            t.append();
            t.putNumber("CANUMBER", ++n);
            t.putLogical("CAFINISH", std::string(status) == "X");
            t.putString("CANAME", name);
            t.putString("CASTATUS", status);
            t.putLogical("CACONFID", confid);
            t.putString("CAPLACE", "Arbas");
        }
        t.commit();
    }

    // The cave grid's two conditions: the name cell red when confidential, the row green when
    // finished; the first columns frozen, the check box among them.
    // serverFirst: bound before the columns and conditions are made, as the cave window does.
    static std::unique_ptr<BBROWSER> caveGrid(QWidget* owner, DBSERVER& s, int freeze, bool serverFirst = false) {
        auto g = std::make_unique<BBROWSER>(owner, 100, QPoint(0, 0), QSize(460, 220));
        if (serverFirst) g->USE(&s);
        for (const char* f : {"CANUMBER", "CAFINISH", "CANAME", "CASTATUS", "CAPLACE"})
            g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(80);
        g->GETCOLUMN(QStringLiteral("CAFINISH"))->setCheckBox(true);
        // A text colour only: the row's green must stay behind it.
        g->GETCOLUMN(QStringLiteral("CAFINISH"))
            ->addColorCondition(BCOLORCONDITION(QStringLiteral("CAFINISH"), Qt::blue));
        g->GETCOLUMN(QStringLiteral("CANAME"))
            ->addColorCondition(BCOLORCONDITION(QStringLiteral("Server:CACONFID"), Qt::black, QColor(255, 0, 0)));
        g->addColorCondition(BCOLORCONDITION(QStringLiteral("Server:CASTATUS = 'X'"), Qt::black, QColor(0, 255, 0)));
        // A computed column first, as the status column stands.
        g->ADDCOLUMN(
             std::make_unique<BDATACOLUMN>(QStringLiteral("ST"), [&s](int) -> QVariant { return s.FIELDGET(4); }), 1)
            ->setWIDTH(30);
        g->setFreeze(freeze);
        if (!serverFirst) g->USE(&s);
        return g;
    }

    // The colour a cell shows away from its text and check box: its lower right corner.
    static QColor cellColour(const QImage& shot, BBROWSER& g, int row, int column) {
        QTableView* v = column < g.freeze() ? g.frozenView() : &g;
        const QRect r =
            v->visualRect(g.gridModel()->index(row, column)).translated(v->viewport()->mapTo(&g, QPoint(0, 0)));
        return QColor(shot.pixel(r.right() - 3, r.bottom() - 2));
    }
};

TEST_F(GridLookTest, ColourConditionsInTheMainAndTheFrozenPart) {
    const QColor green(0, 255, 0), red(255, 0, 0);
    for (auto [freeze, serverFirst] : {std::pair{0, false}, {2, false}, {3, false}, {0, true}, {2, true}, {3, true}}) {
        SCOPED_TRACE(serverFirst ? "server first" : "server last");
        DBSERVER s(QStringLiteral("CAVES"), true);
        QWidget owner;
        owner.resize(480, 240);
        auto g = caveGrid(&owner, s, freeze, serverFirst);
        owner.show();
        s.GOTO(1);  // the current row away from the rows looked at
        QApplication::processEvents();
        const QImage shot = g->grab().toImage();
        if (qEnvironmentVariableIsSet("KV_GRID_SHOTS"))
            shot.save(QStringLiteral("/tmp/g4-look-%1-%2.png").arg(freeze).arg(serverFirst));
        struct Cell {
            int row, column;
            QColor want;
        };
        const Cell cells[] = {
            {1, 0, green}, {1, 1, green}, {1, 2, green}, {1, 3, green}, {1, 5, green},  // finished: the whole row
            {2, 3, red},  // confidential: its name
            {3, 3, red},   {3, 2, green},  // both: the name's own condition first
        };
        for (const Cell& c : cells)
            EXPECT_EQ(cellColour(shot, *g, c.row, c.column), c.want)
                << "freeze " << freeze << " row " << c.row << " column " << c.column;
        EXPECT_NE(cellColour(shot, *g, 2, 2), green) << freeze;
    }
}

TEST_F(GridLookTest, FooterFollowsTheCaptionsAndTitleAndDrawValue) {
    DBSERVER s(QStringLiteral("CAVES"), true);
    FooterOwner owner;
    owner.resize(300, 260);
    auto g = caveGrid(&owner, s, 2);
    g->resize(300, 240);
    for (BDATACOLUMN* c : g->COLUMNOPENLIST()) c->setFOOTER(QStringLiteral("Group"));
    g->setFOOTERHEIGHT(25);
    g->setTITLE(QStringLiteral("4 caves"));
    g->setTITLEHEIGHT(22);
    g->setTitleColours(Qt::white, QColor(0, 0, 128));
    owner.show();
    QApplication::processEvents();
    QWidget* footer = g->footerView();
    ASSERT_TRUE(footer->isVisible());
    // Under the rows, the title above the captions.
    EXPECT_EQ(footer->geometry().top(), g->viewport()->geometry().bottom() + 1);
    EXPECT_EQ(g->horizontalHeader()->geometry().top(), g->titleView()->geometry().bottom() + 1);
    EXPECT_EQ(g->frozenView()->geometry().top(), g->horizontalHeader()->geometry().top());
    const QImage shot = g->grab().toImage();
    if (qEnvironmentVariableIsSet("KV_GRID_SHOTS")) shot.save(QStringLiteral("/tmp/g4-footer.png"));
    EXPECT_EQ(QColor(shot.pixel(3, g->titleView()->geometry().center().y())), QColor(0, 0, 128));
    // DRAWVALUE: the owner drew the name cells.
    const QRect name = g->visualRect(g->gridModel()->index(0, 3)).translated(g->viewport()->pos());
    EXPECT_EQ(QColor(shot.pixel(name.center())), QColor(Qt::yellow));
    // Sections in step with the captions, before and after a sideways scroll; the frozen part stays.
    auto footerClick = [&](int column) {
        const int x = g->horizontalHeader()->sectionViewportPosition(column) + 5;
        QTest::mouseClick(footer, Qt::LeftButton, {}, QPoint(x, 5));
    };
    footerClick(3);
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    QTest::mouseClick(footer, Qt::LeftButton, {}, QPoint(5, 5));  // a frozen section stays at the left
    footerClick(5);
    EXPECT_EQ(owner.heard, (QStringList{"CANAME 4", "ST 1", "CAPLACE 6"}));
    // An owner without the method is not called (and nothing breaks).
    QWidget plain;
    auto g2 = caveGrid(&plain, s, 0);
    g2->setFOOTERHEIGHT(20);
    plain.show();
    QTest::mouseClick(g2->footerView(), Qt::LeftButton, {}, QPoint(5, 5));
}

}  // namespace

#include "grid_look_test.moc"
