// The cave table window by keyboard alone: the grid has the focus when it opens, Ctrl+A selects
// every cave, Return in a quick-positioning edit searches, and the Menu key's context menu opens
// the current cave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "cavetable/cavebrowserwin.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/searchsle.h"

namespace {

// Drives one window on thirty caves through a single chain of key events, reading CANUMBER back
// from the table server to see where the grid stands. Each stage starts from the focus and current
// cave the stage before left, so moving or dropping a step changes what the later ones expect.
class CaveTableKeys : public cavewin::CaveTableTest {};

TEST_F(CaveTableKeys, GridFocusSelectAllSearchAndOpenByKeys) {
    makeCaves(30);
    std::vector<QString> opened;
    // The opener captures the local vector by reference, so it is taken out again before the test
    // returns.
    CAVEBROWSERWIN::setDetailOpener([&](CAVEBROWSERWIN&, DBSERVER* server, const QString& mode) {
        opened.push_back(mode + u':' + server->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed());
    });
    auto w = open();
    ASSERT_TRUE(w->opened());
    w->show();
    w->activateWindow();
    // Without an active window focusWidget() would be null and the focus checks could not hold.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    KELBROWSER& grid = *w->ODCBROWSER;
    EXPECT_EQ(QApplication::focusWidget(), &grid);

    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.SELECTIONROWCOUNT(), 30);

    SEARCHSLE* number = w->ODCSLEPOSCANUMBER;
    number->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), number);
    QTest::keyClicks(number, QStringLiteral("12"));
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(w->ODBCAVEMAIN->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed(), QStringLiteral("12"));
    EXPECT_EQ(QApplication::focusWidget(), &grid);

    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(w->ODBCAVEMAIN->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed(), QStringLiteral("13"));
    QTest::keyClick(&grid, Qt::Key_Menu);
    QMenu* menu = w->contextMenu();
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    // The opening may come after the key event returns, so events run for about a second at most,
    // ending at the first opening.
    for (int i = 0; i < 100 && opened.empty(); ++i) QTest::qWait(10);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("U:13"));
    CAVEBROWSERWIN::setDetailOpener({});
    w->ENDWINDOW();
}

}  // namespace
