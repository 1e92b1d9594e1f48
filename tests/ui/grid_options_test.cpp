// The grid's switches: AUTOCLOSE closes the server given up, the cell-select notice reaches an
// owner that has CELLSELECT, the record selector marks the current row, wrapped rows grow with
// their text, and the cell lines go on below the last row in the frozen part as in the main part.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "winlib/barrayserver.h"

namespace {

// Runs a grid over a small record server and checks what can be seen from outside: whether a
// server is still in use, what the owner hears, row heights and painted pixels. names() fills the
// server, gridOver() binds a grid with two columns to it, and SelectOwner logs notices as record
// number and count of selected rows. The grid is handed a plain pointer to the server, so every
// test declares the server first and the grid is destroyed before it. Tests that grab an image
// show the owner beforehand.
class SelectOwner : public QWidget {
    Q_OBJECT
public:
    QStringList heard;
    Q_INVOKABLE void CELLSELECT(QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        heard << QStringLiteral("%1 %2").arg(e->recno).arg(e->grid->SELECTIONROWCOUNT());
    }
};

// NAME is 60 wide so that the 52-character sentence of the wrapping test fits. N repeats the
// record number. The closing GOTOP matters because APPEND leaves the server on the last record.
std::unique_ptr<BARRAYSERVER> names(int rows) {
    auto a = std::make_unique<BARRAYSERVER>(
        std::vector<BARRAYSERVER::Field>{{QStringLiteral("NAME"), 'C', 60}, {QStringLiteral("N"), 'N', 5}});
    for (int i = 1; i <= rows; ++i) {
        a->APPEND();
        a->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("R%1").arg(i));
        a->FIELDPUT(QStringLiteral("N"), i);
    }
    a->GOTOP();
    return a;
}

std::unique_ptr<BBROWSER> gridOver(QWidget* owner, BARRAYSERVER& a) {
    auto g = std::make_unique<BBROWSER>(owner, 100, QPoint(0, 0), QSize(300, 200));
    g->USE(&a);
    for (const char* f : {"NAME", "N"})
        g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(90);
    return g;
}

TEST(GridOptions, AutoCloseClosesTheServerGivenUp) {
    struct Case {
        bool autoClose;
        bool destroy;  // else another server is given
        bool closed;
    };
    // The expected closed equals autoClose in all four cases: how the grid gives the server up
    // makes no difference.
    for (const Case c :
         {Case{false, false, false}, Case{false, true, false}, Case{true, false, true}, Case{true, true, true}}) {
        auto a = names(3);
        auto other = names(2);
        {
            // The inner block ends the grid's life before the checks below, so they also see what
            // its destruction does.
            auto g = gridOver(nullptr, *a);
            g->setAUTOCLOSE(c.autoClose);
            g->USE(a.get());  // given again: stays open
            EXPECT_TRUE(a->used());
            if (!c.destroy) {
                g->USE(other.get());
                EXPECT_EQ(g->ROWCOUNT(), 2);
            }
        }
        EXPECT_EQ(!a->used(), c.closed) << c.autoClose << c.destroy;
        // With autoClose and no destroy, USE(other) closes a, and the end of the block then closes
        // other. With destroy, other was never given to the grid and must stay in use.
        EXPECT_EQ(other->used(), !(c.autoClose && !c.destroy)) << "the second server is the grid's own once given";
    }
}

TEST(GridOptions, CellSelectNoticeForMovesAndToggles) {
    SelectOwner owner;
    owner.resize(320, 220);
    auto a = names(10);
    auto g = gridOver(&owner, *a);
    g->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    owner.show();
    g->GOTOP();
    // Drops whatever showing the grid and GOTOP may have logged, so the list holds the three keys
    // alone.
    owner.heard.clear();
    QTest::keyClick(g.get(), Qt::Key_Down);
    QTest::keyClick(g.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g.get(), Qt::Key_Space, Qt::ControlModifier);
    // Down selects record 2 alone. Shift+Down goes to 3 and keeps 2, giving two rows. Ctrl+Space
    // takes 3 out again but leaves the server on it.
    EXPECT_EQ(owner.heard, (QStringList{"2 1", "3 2", "3 1"}));
    // A move of the server by code is followed without a notice; the owner raises it itself.
    owner.heard.clear();
    a->GOTO(7);
    EXPECT_TRUE(owner.heard.isEmpty());
    g->SELECTALL();
    g->CELLSELECT();
    // A single entry shows that SELECTALL sends no notice itself and leaves the server on record
    // 7.
    EXPECT_EQ(owner.heard, (QStringList{"7 10"}));
}

TEST(GridOptions, RecordSelectorMarksTheCurrentRow) {
    QWidget owner;
    owner.resize(320, 220);
    auto a = names(10);
    auto g = gridOver(&owner, *a);
    g->setENABLESELECTOR(true);
    owner.show();
    g->GOTO(3);
    QHeaderView* selector = g->verticalHeader();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->width(), 14);
    const QImage shot = selector->grab().toImage();
    const QColor mark = selector->palette().color(QPalette::ButtonText);
    // Counts the pixels in a row's band that match the mark colour exactly, so blended edge pixels
    // do not count. Model rows start at 0, so record 3 is row 2.
    auto marked = [&](int row) {
        int n = 0;
        const int top = selector->sectionViewportPosition(row);
        for (int y = top; y < top + selector->sectionSize(row); ++y)
            for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == mark;
        return n;
    };
    EXPECT_GE(marked(2), 20) << "a triangle on the current row";
    EXPECT_EQ(marked(0), 0);
    EXPECT_EQ(marked(5), 0);
    EXPECT_EQ(g->gridModel()->headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3)
        << "the row's number stays readable";
}

TEST(GridOptions, WrappedRowsGrowWithTheirText) {
    QWidget owner;
    owner.resize(320, 220);
    auto a = names(3);
    a->GOTO(2);
    // Written before the grid gets the server. Record 2 becomes the tall row 1, while row 0 with
    // its short "R1" gives the height to compare with.
    a->FIELDPUT(QStringLiteral("NAME"), QStringLiteral("a long line of text that cannot fit in ninety pixels"));
    auto g = gridOver(&owner, *a);
    g->setWRAPROWS(true);
    owner.show();
    g->resizeRowsToContents();
    EXPECT_GT(g->rowHeight(1), 2 * g->rowHeight(0));
    g->setWRAPROWS(false);
    g->REFRESH();
    EXPECT_EQ(g->rowHeight(1), g->rowHeight(0));
}

TEST(GridOptions, LinesBelowTheLastRowInBothParts) {
    QWidget owner;
    owner.resize(320, 260);
    auto a = names(2);
    auto g = gridOver(&owner, *a);
    g->setFreeze(1);
    g->setGRIDINEMPTYAREA(true);
    g->setENABLESELECTOR(true);
    owner.show();
    const QImage shot = g->grab().toImage();
    if (qEnvironmentVariableIsSet("KV_GRID_SHOTS")) shot.save(QStringLiteral("/tmp/grid-options-lines.png"));
    const QColor back = shot.pixelColor(g->viewport()->x() + 40, g->viewport()->y() + g->viewport()->height() - 3);
    // Down a vertical line of the empty area below the rows, in the frozen and the main part.
    const int below = g->viewport()->y() + g->rowViewportPosition(1) + g->rowHeight(1) + 4;
    for (int column : {0, 1}) {
        // The last pixel of the column, where its vertical line runs. The image covers the whole
        // grid, so the viewport's offset past caption and selector is added.
        const int x = g->viewport()->x() + g->columnViewportPosition(column) + g->columnWidth(column) - 1;
        int line = 0;
        for (int y = below; y < g->viewport()->y() + g->viewport()->height(); ++y)
            line += shot.pixelColor(x, y) != back;
        EXPECT_GT(line, 60) << "column " << column;
    }
    // Across the empty area: a row line every row height.
    int rowLines = 0;
    // 40 pixels in lies inside the first column, 90 wide, and clear of its vertical line at 89, so
    // only lines running across are counted.
    for (int y = below; y < g->viewport()->y() + g->viewport()->height(); ++y)
        rowLines += shot.pixelColor(g->viewport()->x() + 40, y) != back;
    EXPECT_GE(rowLines, 3);
}

}  // namespace

#include "grid_options_test.moc"
