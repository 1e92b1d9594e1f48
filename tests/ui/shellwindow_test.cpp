// The main-window base: its parts, the status items and their timer, centring.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <functional>

#include "tests/support/qt_test.h"
#include "ui/kelshellwindow.h"
#include "ui/windowgeometry.h"

namespace {

// A main window whose answer to the close query is set by the test. The counter tells a close that
// was asked about and refused from one where the query never ran.
class HoofdShellWin : public KELSHELLWINDOW {
    Q_OBJECT
public:
    bool allowClose = true;
    int asked = 0;

protected:
    bool QUERYCLOSE() override {
        ++asked;
        return allowClose;
    }
};

TEST(ShellWindow, SplitterHoldsTheLeftPaneAndTheClientArea) {
    KELSHELLWINDOW shell;
    ASSERT_EQ(shell.centralWidget(), shell.splitter());
    // The order matters to code that sets sizes by position: in setSizes({600, 400}) further down,
    // 600 goes to the left pane and 400 to the client area.
    EXPECT_EQ(shell.splitter()->widget(0), shell.leftPane());
    EXPECT_EQ(shell.splitter()->widget(1), shell.clientArea());
}

TEST(ShellWindow, StatusItemsCarryTheirLabelsAndWidths) {
    KELSHELLWINDOW shell;
    QLabel* memory = shell.statusItem(QStringLiteral("MEMORYAXIT"));
    QLabel* dynamic = shell.statusItem(QStringLiteral("dyninfoused"));
    // Both pointers are dereferenced below, so a missing item has to end the test here.
    ASSERT_TRUE(memory && dynamic);
    EXPECT_EQ(memory->minimumWidth(), 125);
    EXPECT_EQ(dynamic->minimumWidth(), 150);
    EXPECT_TRUE(shell.statusTimerRunning()) << "from construction on";
    // The allocator's figures (0 under a sanitizer's allocator).
    shell.updateStatusItems();
    // Only the form is checked, the label and then digits up to the end, because the figure
    // changes from run to run.
    EXPECT_TRUE(memory->text().contains(QRegularExpression(QStringLiteral("^Obj\\.Unref: \\d+$"))))
        << memory->text().toStdString();
    EXPECT_TRUE(dynamic->text().contains(QRegularExpression(QStringLiteral("^Dyn\\.Mem\\.Bytes: \\d+$"))))
        << dynamic->text().toStdString();
    // The label has to ask for at least the width of its text; otherwise a long byte count would
    // be cut off at the 150 pixel minimum.
    EXPECT_GE(dynamic->sizeHint().width(), dynamic->fontMetrics().horizontalAdvance(dynamic->text()));
}

TEST(ShellWindow, CloseQueryStopsTheTimerWhateverItsAnswer) {
    HoofdShellWin shell;
    shell.show();
    shell.allowClose = false;
    EXPECT_FALSE(shell.close());
    // One close attempt asks exactly once.
    EXPECT_EQ(shell.asked, 1);
    EXPECT_TRUE(shell.isVisible());
    // The timer is stopped although the window stays open, so after a refused close nothing may
    // count on the status fields being brought up to date by it.
    EXPECT_FALSE(shell.statusTimerRunning()) << "the status fields keep their last texts";
    shell.allowClose = true;
    EXPECT_TRUE(shell.close());
}

TEST(ShellWindow, CentredOnTheScreenTruncatingTowardZero) {
    KELSHELLWINDOW shell;
    // Odd sizes make the halving round on a screen of even size: with an outer width of 333 on a
    // screen 1920 wide, (1920 - 333) / 2 gives 793 and not 793.5.
    shell.resize(333, 211);
    shell.show();
    EXPECT_EQ(shell.pos(), ui::centreTruncated(ui::screenSize(), ui::outerSize(&shell)));
}

// Widening the left pane or narrowing the main window keeps every sub-window inside the client
// area, Close in view; a maximised one is left to the area.
TEST(ShellWindow, SubWindowsStayInsideTheClientAreaWhenItShrinks) {
    KELSHELLWINDOW shell;
    shell.leftPane()->setMinimumWidth(100);
    shell.resize(1000, 700);
    shell.show();
    // The sizes of the panes can be relied on only once the window is really shown, so the
    // sub-windows are added after this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    QMdiSubWindow* table = shell.clientArea()->addSubWindow(new QLabel(QStringLiteral("caves")));
    table->setGeometry(40, 20, 600, 400);
    table->show();
    QMdiSubWindow* wide = shell.clientArea()->addSubWindow(new QLabel(QStringLiteral("wide")));
    wide->show();
    wide->showMaximized();
    // Sub-windows are placed in the viewport's coordinates, so its rectangle has to start at 0,0
    // to be comparable with sub->geometry().
    const auto inside = [&](QMdiSubWindow* sub) {
        return QRect(QPoint(0, 0), shell.clientArea()->viewport()->size()).contains(sub->geometry());
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The steps build on one another: the second starts with the bar already moved, the third with
    // the width already 500. The first leaves the client area about 400 of 1000 pixels for a table
    // 600 wide, so moving it is not enough and it has to be made smaller too.
    const Step steps[] = {
        {"the bar widened",
         [&] {
             shell.splitter()->setSizes({600, 400});
         }},
        {"the window narrowed", [&] { shell.resize(500, 700); }},
        {"the window lower", [&] { shell.resize(500, 300); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // Lets the resizing and whatever it posts take effect before the geometry is checked.
        QApplication::processEvents();
        EXPECT_TRUE(inside(table)) << table->geometry().x() << "+" << table->width() << " in "
                                   << shell.clientArea()->viewport()->width();
        EXPECT_TRUE(wide->isMaximized());
    }
}

}  // namespace

#include "shellwindow_test.moc"
