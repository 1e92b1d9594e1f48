// The program's grid wired to its stored layout: a user's drag stores the width, a stored order
// and stored widths reach the real columns and captions, storing off writes nothing, the current
// action while the grid handles a click or a key, the constructor's look. (The layout's own cases
// are in columnlayout_test.cpp.)
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include "tests/support/app_test.h"
#include "ui/commands.h"
#include "ui/gridmodel.h"
#include "ui/kelbrowser.h"
#include "ui/navigationgrid.h"
#include "winlib/barrayserver.h"

namespace {

// The ini sections these tests write and expect end in this class's name, so renaming it means
// changing those texts too. Q_OBJECT gives the class its own meta-object name; without it Qt would
// report the base class, QWidget.
class KELTESTWIN : public QWidget {
    Q_OBJECT
};

// A server and the grid that shows it. The members are destroyed in reverse order, so the grid
// goes before the server it uses. Each test declares its Grid after the owner window, so the grid
// also goes before that window.
struct Grid {
    // A, B and C all hold the row number and NAME holds it after an R: row 7 reads R7, 7, 7, 7. A
    // cell's text therefore tells its row, and NAME from the number columns, but not A from B.
    // With rows = 0 the server stays empty.
    explicit Grid(QWidget* owner, int rows = 20) : a({{"NAME", 'C', 10}, {"A", 'N', 5}, {"B", 'N', 5}, {"C", 'N', 5}}) {
        for (int i = 1; i <= rows; ++i) {
            a.APPEND();
            a.FIELDPUT(QStringLiteral("NAME"), QStringLiteral("R%1").arg(i));
            for (const char* f : {"A", "B", "C"}) a.FIELDPUT(QString::fromLatin1(f), i);
        }
        a.GOTOP();
        g = std::make_unique<KELBROWSER>(owner, 100, QPoint(0, 0), QSize(420, 200));
        g->USE(&a);
        // Four columns of 80 take 320 of the grid's 420 pixels, which leaves room to drag an edge
        // to the right.
        for (const char* f : {"NAME", "A", "B", "C"})
            g->ADDCOLUMN(std::make_unique<BDATACOLUMN>(QString::fromLatin1(f)))->setWIDTH(80);
    }
    // The order as the layout holds it. Tests compare it with shownOrder(), which asks the header
    // and the model, so a layout that changed without reaching the screen is noticed.
    QString order() const { return g->layoutOpenColumns().join(u' '); }
    // What the caption row shows, left to right.
    QString shownOrder() const {
        QStringList out;
        QHeaderView* h = g->horizontalHeader();
        // v counts positions on screen, while headerData() wants the logical section, hence
        // logicalIndex(). Passing v itself would miss sections moved within the header.
        for (int v = 0; v < h->count(); ++v)
            out << g->gridModel()->headerData(h->logicalIndex(v), Qt::Horizontal, Qt::DisplayRole).toString();
        return out.join(u' ');
    }
    BARRAYSERVER a;
    std::unique_ptr<KELBROWSER> g;
};

class KelBrowserTest : public kvtest::AppObjectTest {
protected:
    // Drags the right edge of the caption of display column `section` by dx.
    static void dragEdge(KELBROWSER& g, int section, int dx) {
        QHeaderView* h = g.horizontalHeader();
        // The last pixel inside the section: a first column 80 wide, starting at 0, gives 79.
        // QHeaderView takes a press this close to the edge as a resize.
        const int edge = h->sectionViewportPosition(section) + h->sectionSize(section) - 1;
        const int y = h->height() / 2;
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        // The move is built by hand so that it carries the left button as held. QHeaderView drops
        // the drag on a move with no button down.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, y), h->viewport()->mapToGlobal(QPointF(edge + dx, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + dx, y));
    }
};

TEST_F(KelBrowserTest, UserDragStoresTheWidthOnlyWithStoringOn) {
    struct Case {
        const char* name;
        bool storing;
        const char* after;  // nullptr: no file written
    };
    // In the first case A is stored at 40, NAME at 120, then A again at 50. The second drag of A
    // moves its line to the end, so NAME comes first although A was dragged first. B is absent
    // because code set its width.
    const Case cases[] = {
        {"storing on: the dragged width, the column dragged last standing last", true,
         "[ColWidth_KELTESTWIN]\nNAME=120\nA=50\n"},
        {"storing off: nothing written", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one ini path. A file left by the first would make the second fail its
        // check that none exists.
        QFile::remove(iniPath());
        KELTESTWIN owner;
        owner.resize(440, 220);
        Grid f(&owner);
        f.g->LREMEMBERCOLWIDTHS = c.storing;
        owner.show();
        f.g->GETCOLUMN(QStringLiteral("B"))->setWIDTH(70);  // by code: not stored
        f.g->RECALCULATE();
        dragEdge(*f.g, 1, -40);  // A: 80 -> 40, then
        dragEdge(*f.g, 0, 40);  // NAME: 80 -> 120
        dragEdge(*f.g, 1, 10);  // A again: 40 -> 50
        EXPECT_EQ(f.g->GETCOLUMN(QStringLiteral("NAME"))->WIDTH(), 120);
        EXPECT_EQ(f.g->GETCOLUMN(QStringLiteral("A"))->WIDTH(), 50);
        if (c.after) {
            // The file has CRLF line ends; the expected text is written with plain \n and
            // converted here.
            EXPECT_EQ(iniBytes().toStdString(), QByteArray(c.after).replace("\n", "\r\n").toStdString());
            EXPECT_EQ(f.g->GETINIWIDTH(QStringLiteral("NAME")), 120);
        } else {
            EXPECT_FALSE(QFile::exists(iniPath()));
        }
    }
}

// The order of the lines in ColPos decides, not their numbers: B=3, NAME=2, A=4 gives B NAME A,
// where sorting by number would put NAME first. C has no line and comes last.
TEST_F(KelBrowserTest, StoredOrderAndWidthsReachTheRealColumns) {
    // B moved first, an unknown name, C left out (it follows the stored ones).
    writeIni(
        "[Defaults]\nRestoreColPosAtNextStart_KELTESTWIN=1\n"
        "[ColPos_KELTESTWIN]\nB=3\nGONE=1\nNAME=2\nA=4\n"
        "[ColWidth_KELTESTWIN]\nB=140\nNAME=5\nA=\n");
    KELTESTWIN owner;
    owner.resize(440, 220);
    Grid f(&owner);
    owner.show();
    f.g->GOTOP();
    f.g->LREMEMBERCOLPOS = f.g->LREMEMBERCOLWIDTHS = true;
    f.g->RESTORECOLUMNPOSITIONS();
    f.g->SETINIWIDTHALLCOLUMNS();
    EXPECT_EQ(f.order().toStdString(), "B NAME A C");
    EXPECT_EQ(f.shownOrder().toStdString(), "B NAME A C");
    EXPECT_EQ(f.g->columnWidth(0), 140);  // B
    EXPECT_EQ(f.g->columnWidth(1), 80);  // NAME: 5 is ignored
    // Model column 0 now delivers B's value, 1; NAME would give R1. So the cells moved together
    // with the captions.
    EXPECT_EQ(f.g->gridModel()->index(0, 0).data().toString().trimmed().toStdString(), "1");
    // The close stores what the grid shows now, the unknown name gone; by name too.
    f.g->MOVECOLUMN(QStringLiteral("C"), 1);
    // found only tells that the name led to a method. That it ran shows in the file below, where
    // the positions are numbered afresh from 1 in the order shown.
    EXPECT_TRUE(ui::callCommand(f.g.get(), QStringLiteral("REMEMBERCOLUMNPOSITIONS")).found);
    const std::string ini = iniBytes().toStdString();
    EXPECT_NE(ini.find("[ColPos_KELTESTWIN]\r\nC=1\r\nB=2\r\nNAME=3\r\nA=4\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("GONE"), std::string::npos) << ini;
}

TEST_F(KelBrowserTest, LayoutChangesKeepTheRowsAndTheCurrentRow) {
    // Order, widths and markers of columns change no row: nothing is read from the server again.
    writeIni(
        "[Defaults]\nRestoreColPosAtNextStart_KELTESTWIN=1\n"
        "[ColPos_KELTESTWIN]\nC=1\nNAME=2\n"
        "[ColWidth_KELTESTWIN]\nNAME=130\n");
    KELTESTWIN owner;
    owner.resize(440, 220);
    Grid f(&owner);
    owner.show();
    // Only the position flag is set here, yet SETINIWIDTHALLCOLUMNS() still gives NAME its stored
    // 130.
    f.g->LREMEMBERCOLPOS = true;
    ASSERT_TRUE(f.g->GOTO(7));
    // The model's rebuild count is taken after GOTO(7), so only the three layout calls that follow
    // can raise it.
    const int before = f.g->gridModel()->rebuilds();
    f.g->RESTORECOLUMNPOSITIONS();
    f.g->MAKESORTMARKERS();
    f.g->SETINIWIDTHALLCOLUMNS();
    EXPECT_EQ(f.g->gridModel()->rebuilds(), before);
    EXPECT_EQ(f.order().toStdString(), "C NAME A B");
    EXPECT_EQ(f.g->columnWidth(1), 130);
    EXPECT_EQ(f.g->CURRENTROW(), 7);
    // Record 7 is model row 6. With C moved to the front, NAME is column 1 and reads R7, while
    // column 0 reads C's 7.
    EXPECT_EQ(f.g->gridModel()->index(6, 1).data().toString().trimmed().toStdString(), "R7");
    EXPECT_EQ(f.g->gridModel()->index(6, 0).data().toString().trimmed().toStdString(), "7");
}

TEST_F(KelBrowserTest, FirstOpeningStoresTheDefaultAndStoringOffWritesNothing) {
    {
        // Without an ini file, restoring writes the present order numbered from 1, and the width
        // call writes a line with an empty value for each column. The block ends this window and
        // its grid before the file is removed for the second half.
        KELTESTWIN owner;
        Grid f(&owner);
        f.g->LREMEMBERCOLPOS = f.g->LREMEMBERCOLWIDTHS = true;
        f.g->RESTORECOLUMNPOSITIONS();
        f.g->SETINIWIDTHALLCOLUMNS();
        EXPECT_EQ(f.order().toStdString(), "NAME A B C");
        EXPECT_EQ(
            iniBytes().toStdString(),
            QByteArray(
                "[Defaults]\nRestoreColPosAtNextStart_KELTESTWIN=1\n\n[ColPos_KELTESTWIN]\nNAME=1\nA=2\nB=3\nC=4\n"
                "\n[ColWidth_KELTESTWIN]\nNAME=\nA=\nB=\nC=\n")
                .replace("\n", "\r\n")
                .toStdString());
    }
    QFile::remove(iniPath());
    KELTESTWIN owner;
    owner.resize(440, 220);
    Grid f(&owner);
    owner.show();
    // Neither flag is set on this grid. Restoring, dragging, moving and remembering each leave the
    // disk alone, yet the move still takes effect on the grid.
    f.g->RESTORECOLUMNPOSITIONS();
    dragEdge(*f.g, 0, 30);
    f.g->MOVECOLUMN(QStringLiteral("C"), 1);
    f.g->REMEMBERCOLUMNPOSITIONS();
    EXPECT_EQ(f.order().toStdString(), "C NAME A B");
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(KelBrowserTest, SortMarkersOnEveryCaption) {
    KELTESTWIN owner;
    Grid f(&owner);
    f.g->CLOSECOLUMN(QStringLiteral("C"));  // closed columns get one too
    f.g->MAKESORTMARKERS();
    for (BDATACOLUMN* c : f.g->COLUMNLIST()) {
        // A marker that is present but empty is not the same as no marker, so both are checked.
        // The caption text itself stays the column's name.
        ASSERT_TRUE(c->captionMarker().has_value()) << c->NAME().toStdString();
        EXPECT_TRUE(c->captionMarker()->isEmpty());
        EXPECT_EQ(c->CAPTION(), c->NAME());
    }
    EXPECT_EQ(f.g->CAPTIONHEIGHT(), QFontMetrics(f.g->captionFont()).height() + 13);
}

TEST_F(KelBrowserTest, CurrentActionWhileTheGridHandlesAClickOrAKey) {
    KELTESTWIN owner;
    owner.resize(440, 220);
    Grid f(&owner);
    QStringList seen;  // the action when the grid moves the server
    // The lambda captures seen and f by reference. watch is declared after both, so it is
    // destroyed before them.
    const winlib::Observation watch = f.a.addObserver([&](DBSERVER::Notification n) {
        if (n == DBSERVER::NOTIFYRECORDCHANGE) seen << f.g->CURRENTACTION();
    });
    owner.show();
    f.g->setFocus();
    f.g->GOTOP();
    // Drops what the opening moves recorded. The click on model row 3 then goes to record 4 and
    // Down to record 5, one entry each.
    seen.clear();
    QTest::mouseClick(f.g->viewport(), Qt::LeftButton, {}, f.g->visualRect(f.g->gridModel()->index(3, 1)).center());
    QTest::keyClick(f.g.get(), Qt::Key_Down);
    f.g->GOTOP();
    // The closing GOTOP() comes from code, so it adds an empty action: three entries, joined with
    // a trailing comma.
    EXPECT_EQ(seen.join(u',').toStdString(), "MOUSE,KEYBOARD,");
    EXPECT_TRUE(f.g->CURRENTACTION().isEmpty());
    EXPECT_EQ(f.a.RECNO(), 1);
}

TEST_F(KelBrowserTest, LookAndNavigation) {
    KELTESTWIN owner;
    owner.resize(440, 220);
    KELBROWSER none(&owner, 101, QPoint(0, 0), QSize(200, 100));
    EXPECT_EQ(none.infoText(BBROWSER::INFONOSERVER).toStdString(), "Dit bestand is (nog) niet geopend!");
    EXPECT_EQ(none.infoText(BBROWSER::INFONOTUSED).toStdString(), "Dit bestand is (nog) niet geopend!");
    EXPECT_EQ(none.infoText(BBROWSER::INFONOROWS).toStdString(), "Er zijn geen records te tonen!");
    EXPECT_FALSE(none.navHasServer());
    Grid empty(&owner, 0);
    owner.show();
    EXPECT_EQ(empty.g->infoSituation(), BBROWSER::INFONOROWS);
    EXPECT_EQ(empty.g->infoView()->text().toStdString(), "Er zijn geen records te tonen!");
    const QImage shot = empty.g->grab().toImage();
    // The viewport's geometry is in the grid's coordinates, as is the grabbed picture. The point
    // lies 30 pixels below the centre, to meet the background rather than a line of text in the
    // middle.
    const QPoint centre = empty.g->viewport()->geometry().center() + QPoint(0, 30);
    EXPECT_EQ(QColor(shot.pixel(centre)), QColor(0, 0, 255));

    Grid f(&owner);
    // The moves go through the base class, as a caller knowing only NavigationGrid would make
    // them: bottom is 20, three back is 17, top is 1.
    ui::NavigationGrid& nav = *f.g;
    ASSERT_TRUE(nav.navHasServer());
    nav.navGoBottom();
    EXPECT_EQ(f.a.RECNO(), 20);
    nav.navSkip(-3);
    EXPECT_EQ(f.a.RECNO(), 17);
    nav.navGoTop();
    EXPECT_EQ(f.a.RECNO(), 1);
    EXPECT_EQ(nav.navFocusWidget(), f.g.get());
}

TEST_F(KelBrowserTest, NarrowFrozenColumnsKeepTheirWidth) {
    // The icon columns are 18 pixels; the style's minimum section is wider.
    KELTESTWIN owner;
    owner.resize(440, 220);
    Grid f(&owner);
    f.g->GETCOLUMN(QStringLiteral("NAME"))->setWIDTH(18);
    f.g->GETCOLUMN(QStringLiteral("A"))->setWIDTH(18);
    f.g->setFreeze(2);
    owner.show();
    ASSERT_NE(f.g->frozenView(), nullptr);
    EXPECT_EQ(f.g->frozenView()->columnWidth(0), 18);
    EXPECT_EQ(f.g->frozenView()->columnWidth(1), 18);
    // Two columns of 18 make exactly 36, so the frozen view adds no border or spare space.
    EXPECT_EQ(f.g->frozenView()->width(), 36);
}

}  // namespace

#include "kelbrowser_test.moc"
