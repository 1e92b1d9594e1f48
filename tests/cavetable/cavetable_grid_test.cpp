// The cave table's grid as a user meets it, on the real window: each tool-bar button runs its menu
// command once and no error box follows; the four navigation buttons move the grid; the frozen part
// (D, T, I, ST) shows each cave's row beside the same cave's scrolled cells after every kind of
// vertical move, read off the window's picture; a first click on the current row selects it; Return
// opens the current cave. The suite runs offscreen and under Xvfb (with and without a window manager).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <map>

#include "cavetable/cavebrowserwin.h"
#include "common/texts.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/commands.h"
#include "ui/gridevent.h"
#include "ui/gridmodel.h"
#include "ui/searchsle.h"

namespace {

using cavewin::Cave;

class CaveTableGridXvfb : public cavewin::CaveTableTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> w;
    std::vector<QString> opened;  // mode ":" cave number, per opening of the detail window

    void TearDown() override {
        CAVEBROWSERWIN::setDetailOpener({});
        if (w) w->ENDWINDOW();
        w.reset();
        CaveTableTest::TearDown();
    }
    // Caves "1".."count" named "Cave i"; every `finishedEvery`-th one finished (a green row).
    void openOn(int count, int finishedEvery = 0, QSize size = {1100, 500}) {
        std::vector<Cave> caves;
        for (int i = 1; i <= count; ++i)
            caves.push_back({.number = std::to_string(i),
                             .name = "Cave " + std::to_string(i),
                             .status = finishedEvery && i % finishedEvery == 0 ? "X" : "O",
                             .texts = {{"CALOCAL", "Place " + std::to_string(i % 3)}}});
        makeTables(caves);
        CAVEBROWSERWIN::setDetailOpener([this](CAVEBROWSERWIN&, DBSERVER* server, const QString& mode) {
            opened.push_back(mode + u':' +
                             (server ? server->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed() : QString()));
        });
        w = open();
        ASSERT_TRUE(w->opened());
        w->resize(size);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QApplication::processEvents();
    }
    KELBROWSER& grid() { return *w->ODCBROWSER; }
    QString current() { return w->ODBCAVEMAIN->FIELDGET(QStringLiteral("CANUMBER")).toString().trimmed(); }
    QStringList errorBoxes() {
        QStringList out;
        for (const winlib::AskedBox& b : script.boxes())
            if (b.request.text.contains(QStringLiteral("method not defined"))) out << b.request.text;
        return out;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The rows of the grid's picture that show a finished (green) cave, as runs "top-bottom", at a
    // column of pixels inside the first frozen column and one inside the first scrolled column.
    QStringList greenRuns(bool frozenPart) {
        settle();
        const QImage picture = grid().grab().toImage();
        const QRect frozen = grid().frozenView()->geometry();
        const QRect port = grid().viewport()->geometry();
        const int x = frozenPart ? frozen.left() + 1 : frozen.right() + 2;
        QStringList runs;
        int top = -1;
        for (int y = port.top(); y <= port.bottom() + 1; ++y) {
            bool green = false;
            for (int dx = 0; y <= port.bottom() && dx < 3 && !green; ++dx)
                green = picture.pixelColor(x + dx, y) == QColor(0, 255, 0);
            if (green && top < 0) top = y;
            if (!green && top >= 0) {
                runs << QStringLiteral("%1-%2").arg(top).arg(y - 1);
                top = -1;
            }
        }
        return runs;
    }
};

TEST_F(CaveTableGridXvfb, EveryToolBarButtonRunsItsMenuCommandOnceAndNoErrorBoxFollows) {
    openOn(5);
    QList<QAction*> buttons;
    for (QAction* a : w->toolBar()->actions())
        if (!a->isSeparator()) buttons << a;
    ASSERT_EQ(buttons.size(), 12);
    // Close first in the bar, run last.
    buttons.move(0, buttons.size() - 1);
    for (QAction* a : buttons) {
        const QString command = ui::commandName(a);
        SCOPED_TRACE(command.toStdString());
        QAction* item = w->menuBar()->findChild<QAction*>(command);
        ASSERT_NE(item, nullptr) << "the button sends a menu item's command";
        EXPECT_EQ(a->objectName(), QStringLiteral("TOOLBAR_") + command);
        QSignalSpy ran(item, &QAction::triggered);
        script.clear();
        auto* button = qobject_cast<QToolButton*>(w->toolBar()->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        EXPECT_EQ(ran.count(), 1);
        EXPECT_EQ(errorBoxes(), QStringList());
        // In the bar's order: Top, Previous, Next, Bottom.
        const std::map<QString, QString> lands = {{QStringLiteral("PBMENUGOTOP"), QStringLiteral("1")},
                                                  {QStringLiteral("PBMENUGOPREVIOUS"), QStringLiteral("1")},
                                                  {QStringLiteral("PBMENUGONEXT"), QStringLiteral("2")},
                                                  {QStringLiteral("PBMENUGOBOTTOM"), QStringLiteral("5")}};
        if (lands.count(command)) {
            EXPECT_EQ(current(), lands.at(command));
        }
        if (command == QLatin1String("SELECTALL")) {
            EXPECT_EQ(grid().SELECTIONROWCOUNT(), 5);
        }
    }
    EXPECT_FALSE(w->isVisible()) << "Close closed the window";
    // New reached the detail window (Copy, with no cave selected, said so).
    ASSERT_FALSE(opened.empty());
    EXPECT_TRUE(opened[0].startsWith(u"C:"));
    // A menu item made unusable takes its button along.
    QAction* del = w->menuBar()->findChild<QAction*>(QStringLiteral("PBDELETE"));
    del->setEnabled(false);
    EXPECT_FALSE(w->toolBar()->findChild<QAction*>(QStringLiteral("TOOLBAR_PBDELETE"))->isEnabled());
}

TEST_F(CaveTableGridXvfb, TheFourArrowsMoveTheGrid) {
    openOn(5);
    struct Press {
        QPushButton* button;
        const char* lands;
    };
    const Press presses[] = {{w->OCCPBGOBOTTOM, "5"}, {w->OCCPBSKIPPREVIOUS, "4"}, {w->OCCPBSKIPPREVIOUS, "3"},
                             {w->OCCPBGOTOP, "1"},    {w->OCCPBSKIPNEXT, "2"},     {w->OCCPBGOTOP, "1"}};
    EXPECT_EQ(w->BROWSER(), &grid());
    for (const Press& p : presses) {
        SCOPED_TRACE(p.button->objectName().toStdString() + " to " + p.lands);
        script.clear();
        QTest::mouseClick(p.button, Qt::LeftButton);
        settle();
        EXPECT_EQ(current(), QString::fromLatin1(p.lands));
        EXPECT_EQ(grid().recnoAt(grid().currentIndex().row()), w->ODBCAVEMAIN->RECNO());
        EXPECT_EQ(errorBoxes(), QStringList());
    }
}

// Every seventh cave is finished: its row is green in both parts. After each move the green rows
// of the frozen part are those of the scrolled part, pixel for pixel, and the rows agree in height.
TEST_F(CaveTableGridXvfb, FrozenPartStaysBesideItsCavesAfterEveryMove) {
    openOn(400, 7, {900, 420});
    ASSERT_EQ(grid().freeze(), 4);
    ASSERT_TRUE(grid().frozenView()->isVisible());
    auto wheel = [this](QWidget* over, int notches) {
        const QPoint at = over->rect().center();
        QWheelEvent e(at, over->mapToGlobal(at), {}, QPoint(0, -120 * notches), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(over, &e);
    };
    auto search = [this](SEARCHSLE* edit, const QString& text) {
        edit->setText(text);
        w->SLESEARCH(edit, text);
    };
    auto footer = [this](const char* column) {
        ui::GridEvent e(&grid(), grid().GETCOLUMN(QString::fromLatin1(column)), 0);
        return w->FOOTERCLICK(&e);
    };
    // What is done, and whether cave rows are in view after it (not with every group closed).
    struct Move {
        const char* what;
        std::function<void()> move;
        bool caves = true;
    };
    const std::vector<Move> moves = {
        {"wheel over the scrolled part", [&] { wheel(grid().viewport(), 4); }},
        {"wheel over the frozen part", [&] { wheel(grid().frozenView()->viewport(), 3); }},
        {"Page Down", [&] { QTest::keyClick(&grid(), Qt::Key_PageDown); }},
        {"Down", [&] { QTest::keyClick(&grid(), Qt::Key_Down); }},
        {"Ctrl+End", [&] { QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier); }},
        {"Up at the end", [&] { QTest::keyClick(&grid(), Qt::Key_Up); }},
        {"Ctrl+Home", [&] { QTest::keyClick(&grid(), Qt::Key_Home, Qt::ControlModifier); }},
        {"quick positioning on a number", [&] { search(w->ODCSLEPOSCANUMBER, QStringLiteral("350")); }},
        {"quick positioning on a name", [&] { search(w->ODCSLEPOSCANAME, QStringLiteral("CAVE 77")); }},
        {"the scroll bar to its end",
         [&] { grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum()); }},
        {"GOTO", [&] { grid().GOTO(123); }},
        {"GOBOTTOM", [&] { grid().GOBOTTOM(); }},
        {"grouping by place",
         [&] {
             ASSERT_TRUE(footer("CALOCAL"));
             ASSERT_TRUE(grid().hasGroups());
         },
         false},
        {"a group opened", [&] { grid().EXPANDALL(); }},
        {"Page Down grouped", [&] { QTest::keyClick(&grid(), Qt::Key_PageDown); }},
        {"Ctrl+End grouped", [&] { QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier); }},
        {"ungrouping",
         [&] {
             ASSERT_TRUE(footer("CALOCAL"));
             ASSERT_FALSE(grid().hasGroups());
         }},
        {"Ctrl+End ungrouped", [&] { QTest::keyClick(&grid(), Qt::Key_End, Qt::ControlModifier); }},
        {"the top again", [&] { grid().GOTOP(); }},
    };
    grid().setFocus();
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        m.move();
        const QStringList frozen = greenRuns(true), scrolled = greenRuns(false);
        if (m.caves) {
            EXPECT_FALSE(scrolled.isEmpty()) << "finished caves in view";
        }
        EXPECT_EQ(frozen, scrolled);
        EXPECT_EQ(grid().frozenView()->verticalScrollBar()->value(), grid().verticalScrollBar()->value());
        const int rows = grid().gridModel()->rowCount();
        int differing = 0, tall = 0;
        for (int r = 0; r < rows; ++r) {
            differing += grid().rowHeight(r) != grid().frozenView()->rowHeight(r);
            tall += !grid().gridModel()->isHeader(r) &&
                    grid().rowHeight(r) != grid().verticalHeader()->defaultSectionSize();
        }
        EXPECT_EQ(differing, 0) << "rows of another height in the two parts";
        EXPECT_EQ(tall, 0) << "cave rows of a header row's height";
    }
}

TEST_F(CaveTableGridXvfb, AFirstClickOnTheCurrentRowSelectsIt) {
    for (const bool frozenPart : {false, true}) {
        SCOPED_TRACE(frozenPart ? "frozen part" : "scrolled part");
        openOn(5);
        ASSERT_EQ(grid().CURRENTROW(), 1);
        ASSERT_EQ(grid().SELECTIONROWCOUNT(), 0) << "the window opens with no cave selected";
        QTableView* part = frozenPart ? grid().frozenView() : static_cast<QTableView*>(&grid());
        const int column = frozenPart ? 1 : grid().freeze() + 2;
        const QRect cell = part->visualRect(grid().gridModel()->index(0, column));
        QTest::mouseClick(part->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
        EXPECT_EQ(grid().SELECTIONROWCOUNT(), 1);
        EXPECT_TRUE(grid().isSelected(grid().recnoAt(0)));
        // Delete now asks about the cave instead of saying there is nothing to delete.
        script.clear();
        script.answer(winlib::BoxNo);
        w->PBDELETE();
        ASSERT_FALSE(script.boxes().empty());
        EXPECT_NE(script.boxes()[0].request.text, KELTXT(4025));
        EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4027));
        w->ENDWINDOW();
        w.reset();
        QDir(dbf).removeRecursively();
        QDir().mkpath(dbf);
    }
}

TEST_F(CaveTableGridXvfb, ReturnOpensTheCurrentCaveAsADoubleClickDoes) {
    openOn(5);
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Down);
    QTest::keyClick(&grid(), Qt::Key_Down);
    QTest::keyClick(&grid(), Qt::Key_Return);
    QTest::keyClick(&grid(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("U:3"), QStringLiteral("U:3")}));
    // On a group's header row Return opens the group, no cave.
    ui::GridEvent e(&grid(), grid().GETCOLUMN(QStringLiteral("CALOCAL")), 0);
    ASSERT_TRUE(w->FOOTERCLICK(&e));
    grid().setCurrentIndex(grid().gridModel()->index(0, 6));
    ASSERT_TRUE(grid().gridModel()->isHeader(0));
    const int rows = grid().gridModel()->rowCount();
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_NE(grid().gridModel()->rowCount(), rows);
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
