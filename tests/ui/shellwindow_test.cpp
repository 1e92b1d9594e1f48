// The main-window base: its parts, the status items and their timer, centring.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>

#include "tests/support/qt_test.h"
#include "ui/kelshellwindow.h"
#include "ui/windowgeometry.h"

namespace {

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
    EXPECT_EQ(shell.splitter()->widget(0), shell.leftPane());
    EXPECT_EQ(shell.splitter()->widget(1), shell.clientArea());
}

TEST(ShellWindow, StatusItemsCarryTheirLabelsAndWidths) {
    KELSHELLWINDOW shell;
    QLabel* memory = shell.statusItem(QStringLiteral("MEMORYAXIT"));
    QLabel* dynamic = shell.statusItem(QStringLiteral("dyninfoused"));
    ASSERT_TRUE(memory && dynamic);
    EXPECT_EQ(memory->minimumWidth(), 125);
    EXPECT_EQ(dynamic->minimumWidth(), 150);
    EXPECT_TRUE(shell.statusTimerRunning()) << "from construction on";
    // The allocator's figures (0 under a sanitizer's allocator).
    shell.updateStatusItems();
    EXPECT_TRUE(memory->text().contains(QRegularExpression(QStringLiteral("^Obj\\.Unref: \\d+$")))) << memory->text().toStdString();
    EXPECT_TRUE(dynamic->text().contains(QRegularExpression(QStringLiteral("^Dyn\\.Mem\\.Bytes: \\d+$"))))
        << dynamic->text().toStdString();
    EXPECT_GE(dynamic->sizeHint().width(), dynamic->fontMetrics().horizontalAdvance(dynamic->text()));
}

TEST(ShellWindow, CloseQueryStopsTheTimerWhateverItsAnswer) {
    HoofdShellWin shell;
    shell.show();
    shell.allowClose = false;
    EXPECT_FALSE(shell.close());
    EXPECT_EQ(shell.asked, 1);
    EXPECT_TRUE(shell.isVisible());
    EXPECT_FALSE(shell.statusTimerRunning()) << "the status fields keep their last texts";
    shell.allowClose = true;
    EXPECT_TRUE(shell.close());
}

TEST(ShellWindow, CentredOnTheScreenTruncatingTowardZero) {
    KELSHELLWINDOW shell;
    shell.resize(333, 211);
    shell.show();
    EXPECT_EQ(shell.pos(), ui::centreTruncated(ui::screenSize(), ui::outerSize(&shell)));
}

}  // namespace

#include "shellwindow_test.moc"
