// The grid as the user meets it: the keyboard list with Shift and Ctrl+Space, frozen columns that
// stay put and stay n after a move, the resize notice for a user's drag only, the minimum width,
// captions with their marker, and events that reach the owner only when it has the method.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/bbrowser.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "winlib/barrayserver.h"

namespace {

// Plays keys, mouse events and direct calls against a grid and compares the server's position, the
// selection, the column lists and the painted caption with fixed expectations. Fixture builds the
// server and a grid with six columns, and Owner logs in order the notices that reach it. No test
// clears that log, so a comparison covers everything heard since the owner was made. Owner is
// declared before Fixture, which lets the grid go before its parent widget.
class Owner : public QWidget {
    Q_OBJECT
public:
    QStringList heard;
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* e) { note("CELLDOUBLECLICK", e); }
    Q_INVOKABLE void CAPTIONCLICK(QObject* e) { note("CAPTIONCLICK", e); }
    // Notices work both ways: besides being logged, this one hands its tip back to the grid
    // through the event's text.
    Q_INVOKABLE void CELLTOOLTIP(QObject* e) {
        note("CELLTOOLTIP", e);
        static_cast<ui::GridEvent*>(e)->text = QStringLiteral("tip");
    }
    Q_INVOKABLE void COLUMNRESIZE(QObject*) { heard << QStringLiteral("COLUMNRESIZE"); }

private:
    // Writes method, column and record, as in "CELLTOOLTIP A 3". An event without a column leaves
    // the name empty.
    void note(const char* what, QObject* o) {
        auto* e = qobject_cast<ui::GridEvent*>(o);
        heard << QStringLiteral("%1 %2 %3")
                     .arg(QLatin1String(what), e->column ? e->column->NAME() : QString())
                     .arg(e->recno);
    }
};

// Columns A to E all hold the record number and NAME holds "R" plus that number, so a cell's value
// tells its row. Six columns of 90 need 540 pixels in a grid 300 wide, which gives the tests
// something to scroll sideways.
struct Fixture {
    explicit Fixture(QWidget* owner, int rows = 100)
        : a({{"NAME", 'C', 10}, {"A", 'N', 5}, {"B", 'N', 5}, {"C", 'N', 5}, {"D", 'N', 5}, {"E", 'N', 5}}) {
        for (int i = 1; i <= rows; ++i) {
            a.APPEND();
            a.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("R%1").arg(i));
            for (const char* f : {"A", "B", "C", "D", "E"}) a.FIELDPUT(QString::fromLatin1(f), i);
        }
        a.GOTOP();
        g = std::make_unique<BBROWSER>(owner, 100, QPoint(0, 0), QSize(300, 200));
        g->USE(&a);
        for (const char* f : {"NAME", "A", "B", "C", "D", "E"})
            g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(90);
    }
    // Must stay above g: members are destroyed in reverse order, so the grid goes while its server
    // still exists.
    BARRAYSERVER a;
    std::unique_ptr<BBROWSER> g;
};

TEST(GridKeys, KeyboardListMovesTheServerAndExtendsTheSelection) {
    Owner owner;
    owner.resize(320, 220);
    Fixture f(&owner);
    auto tester = kvtest::checkModel(f.g->gridModel());
    owner.show();
    f.g->setFocus();
    f.g->setSelectionKind(BBROWSER::SELECTIONMULTIPLE);
    f.g->GOTOP();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int recno;  // where the server is after the key
    };
    // The steps form one chain, each starting where the one before left the server. Reordering
    // them changes the expected records.
    const Step steps[] = {
        {Qt::Key_Down, {}, 2},
        {Qt::Key_Down, {}, 3},
        {Qt::Key_Up, {}, 2},
        {Qt::Key_PageDown, {}, 0},  // a page further: checked below
        {Qt::Key_End, Qt::ControlModifier, 100},
        {Qt::Key_Down, {}, 100},  // nothing past the last row
        {Qt::Key_Home, Qt::ControlModifier, 1},
        {Qt::Key_Right, {}, 1},
        {Qt::Key_End, {}, 1},
    };
    for (const Step& s : steps) {
        const int before = f.a.RECNO();
        QTest::keyClick(f.g.get(), s.key, s.mods);
        // Records count from 1, so 0 is free to mean "no fixed target". How far a page goes
        // depends on the row height, so the check asks for more than three records and a current
        // cell whose centre is in view.
        if (s.recno == 0) {
            EXPECT_GT(f.a.RECNO(), before + 3);
            EXPECT_TRUE(f.g->viewport()->rect().contains(f.g->visualRect(f.g->currentIndex()).center()));
        } else {
            EXPECT_EQ(f.a.RECNO(), s.recno) << "key " << s.key;
        }
    }
    EXPECT_EQ(f.g->currentIndex().column(), 5);  // End: the last column
    EXPECT_TRUE(f.g->viewport()->rect().intersects(f.g->visualRect(f.g->currentIndex())));  // in view
    // Shift extends from the anchor, Ctrl+Space toggles.
    EXPECT_EQ(f.g->SELECTIONROWCOUNT(), 1);
    // The server stands on record 1 here. Two Shift+Down select records 1 to 3, and Ctrl+Space
    // then drops the current one, leaving two.
    QTest::keyClick(f.g.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(f.g.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.g->SELECTIONROWCOUNT(), 3);
    QTest::keyClick(f.g.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(f.g->SELECTIONROWCOUNT(), 2);
    EXPECT_FALSE(f.g->isSelected(3));
    QTest::keyClick(f.g.get(), Qt::Key_A, Qt::ControlModifier);  // the owner has no KEYCTRLA: select all
    EXPECT_EQ(f.g->SELECTIONROWCOUNT(), 100);
}

TEST(GridView, FrozenColumnsStayPutAndStayNAfterAMove) {
    Owner owner;
    owner.resize(320, 220);
    Fixture f(&owner);
    f.g->setFreeze(2);
    owner.show();
    QTableView* frozen = f.g->frozenView();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    // Two frozen columns of 90 each.
    EXPECT_EQ(frozen->width(), 180);
    // Scrolls the main part both ways: the frozen part must follow down to 10 yet keep its two
    // columns.
    f.g->horizontalScrollBar()->setValue(f.g->horizontalScrollBar()->maximum());
    f.g->verticalScrollBar()->setValue(10);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 10);
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_FALSE(frozen->isColumnHidden(1));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    EXPECT_EQ(frozen->model(), f.g->model());
    // With one model and one selection shared by both views, a row selected in one is selected in
    // the other.
    EXPECT_EQ(frozen->selectionModel(), f.g->selectionModel());
    // Positions count from 1, so E lands at index 0. The freeze counts places, not particular
    // columns: E and NAME are now frozen, and A, pushed to index 2, is hidden there.
    ASSERT_TRUE(f.g->MOVECOLUMN(QStringLiteral("E"), 1));
    EXPECT_EQ(f.g->freeze(), 2);
    EXPECT_EQ(f.g->COLUMNOPENLIST()[0]->NAME(), QStringLiteral("E"));
    EXPECT_TRUE(frozen->isColumnHidden(2));
    EXPECT_EQ(f.g->gridModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("E"));
}

TEST(GridView, ColumnListsOpenCloseAndWidths) {
    Owner owner;
    Fixture f(&owner);
    auto tester = kvtest::checkModel(f.g->gridModel());
    // Closes the columns but keeps them: the open list is empty while the full list still has six.
    f.g->CLEAR(true);
    EXPECT_TRUE(f.g->COLUMNOPENLIST().empty());
    EXPECT_EQ(f.g->COLUMNLIST().size(), 6u);
    // Names match without regard to case, the unknown one is skipped and the second C adds
    // nothing, leaving C and then NAME.
    f.g->OPENCOLUMN(QStringList{"c", "NOSUCH", "NAME", "C"});
    ASSERT_EQ(f.g->COLUMNOPENLIST().size(), 2u);
    EXPECT_EQ(f.g->COLUMNOPENLIST()[0]->NAME(), QStringLiteral("C"));
    EXPECT_EQ(f.g->gridModel()->index(4, 1).data().toString(), QStringLiteral("R5"));
    EXPECT_TRUE(f.g->OPENCOLUMN(f.g->GETCOLUMN(QStringLiteral("A")), 1));
    EXPECT_EQ(f.g->COLUMNOPENLIST()[0]->NAME(), QStringLiteral("A"));
    EXPECT_TRUE(f.g->CLOSECOLUMN(QStringLiteral("a")));
    // B is closed at this point. Removing takes it out of the full list too, unlike closing.
    EXPECT_TRUE(f.g->REMOVECOLUMN(QStringLiteral("B")));
    EXPECT_EQ(f.g->COLUMNLIST().size(), 5u);
    f.g->GETCOLUMN(QStringLiteral("C"))->setWIDTH(3);
    EXPECT_EQ(f.g->GETCOLUMN(QStringLiteral("C"))->WIDTH(), 15);
    // A is closed again, so C is the first column on view and shows the width raised from 3 to 15.
    EXPECT_EQ(f.g->columnWidth(0), 15);
    EXPECT_TRUE(f.g->horizontalHeader()->stretchLastSection());
}

TEST(GridView, ResizeNoticeForTheUsersDragOnly) {
    Owner owner;
    owner.resize(600, 220);
    Fixture f(&owner);
    f.g->resize(580, 200);
    owner.show();
    f.g->GETCOLUMN(QStringLiteral("A"))->setWIDTH(70);  // code: no notice
    f.g->RECALCULATE();
    EXPECT_TRUE(owner.heard.isEmpty());
    QHeaderView* h = f.g->horizontalHeader();
    // The last pixel of the first caption, close enough to the border for the header to start a
    // resize instead of a click.
    const int edge = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // Built by hand to say that the left button is still held, since the header takes a move
    // without buttons as mere hovering. NAME then grows from 90 by 30 to 120.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 30, y), h->viewport()->mapToGlobal(QPointF(edge + 30, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &move);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + 30, y));
    EXPECT_EQ(f.g->GETCOLUMN(QStringLiteral("NAME"))->WIDTH(), 120);
    EXPECT_EQ(owner.heard.count(QStringLiteral("COLUMNRESIZE")), 1);
}

TEST(GridView, EventsReachTheOwnerOnlyWhenItHasTheMethod) {
    Owner owner;
    owner.resize(320, 220);
    Fixture f(&owner);
    owner.show();
    const QRect cell = f.g->visualRect(f.g->gridModel()->index(2, 1));
    QTest::mouseDClick(f.g->viewport(), Qt::LeftButton, {}, cell.center());
    // Sent directly, which avoids waiting for the hover delay.
    QHelpEvent tip(QEvent::ToolTip, cell.center(), f.g->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(f.g->viewport(), &tip);
    QHeaderView* h = f.g->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
    // Row 2 is record 3. A caption belongs to no record, so its notice carries 0.
    EXPECT_EQ(owner.heard, (QStringList{"CELLDOUBLECLICK A 3", "CELLTOOLTIP A 3", "CAPTIONCLICK A 0"}));

    // A plain widget as owner: nothing is called, no error box.
    QWidget plain;
    BBROWSER g(&plain);
    g.USE(&f.a);
    g.ADDCOLUMN(std::make_unique<BDATACOLUMN>(QStringLiteral("NAME")));
    plain.resize(200, 200);
    plain.show();
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.gridModel()->index(0, 0)).center());
    // Getting here is the whole check.
    SUCCEED();
}

TEST(GridView, SortMarkerAndCaptionColourArePainted) {
    Owner owner;
    Fixture f(&owner);
    owner.resize(320, 220);
    owner.show();
    BDATACOLUMN* c = f.g->GETCOLUMN(QStringLiteral("NAME"));
    c->captionView.foreground = Qt::red;
    c->setCaptionMarker(QStringLiteral("5"));
    // Leaves 13 pixels beyond one line of text for the marker.
    f.g->setCAPTIONHEIGHT(f.g->fontMetrics().height() + 13);
    const QImage shot = f.g->horizontalHeader()->grab().toImage();
    int red = 0;
    // Scans a square of 10 by 10 pixels near the bottom left, below the caption's text.
    for (int y = shot.height() - 12; y < shot.height() - 2; ++y)
        for (int x = 3; x < 13; ++x) red += shot.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(red, 10);  // the up triangle under the text
}

}  // namespace

#include "grid_view_test.moc"
