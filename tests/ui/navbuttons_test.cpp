// The grid navigation buttons on a window that answers BROWSER with a fake grid; the repeat timers
// are fired through the buttons' seam, never waited for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/qt_test.h"
#include "ui/browserowner.h"
#include "ui/commands.h"
#include "ui/iconclasses.h"
#include "ui/navbuttons.h"
#include "ui/navigationgrid.h"

namespace {

// Records 1..rows; the grid's own skip stops at the ends.
class FakeGrid : public QLineEdit, public ui::NavigationGrid {
public:
    using QLineEdit::QLineEdit;
    // Answer given by navHasServer; tests set it to false to stand for a grid that has no server
    // bound yet.
    bool server = true;
    int rows = 100;
    // Starting in the middle leaves 49 records below and 50 above, so the longest repeat test, 21
    // steps either way, never reaches an end where the clamp would hide a wrong count.
    int record = 50;
    // Counts calls, not changes of record: a skip back from record 1 leaves record at 1 but still
    // adds one here.
    int moves = 0;
    bool navHasServer() const override { return server; }
    void navGoTop() override { record = 1, ++moves; }
    void navGoBottom() override { record = rows, ++moves; }
    // The clamp keeps record within 1..rows, so 100 + 1 stays 100. It needs rows to be at least 1,
    // as std::clamp requires low <= high.
    void navSkip(int n) override { record = std::clamp(record + n, 1, rows), ++moves; }
    QWidget* navFocusWidget() override { return this; }
};

// Window under test: it hands its grid to the buttons through BROWSER and collects in missing the
// names passed to NOMETHOD. The grid and buttons are its Qt children and are deleted with it.
class NavOwner : public QWidget, public ui::CommandOwner, public ui::BrowserOwner {
public:
    NavOwner() {
        auto* layout = new QVBoxLayout(this);
        grid = new FakeGrid(this);
        top = new NAVGOTOPBUTTON(this, QStringLiteral("PBTOP"));
        prev = new NAVSKIPPREVBUTTON(this, QStringLiteral("PBPREV"));
        next = new NAVSKIPNEXTBUTTON(this, QStringLiteral("PBNEXT"));
        bottom = new NAVGOBOTTOMBUTTON(this, QStringLiteral("PBBOTTOM"));
        layout->addWidget(grid);
        // buttons() reads the four pointers, so this loop has to come after they are assigned. The
        // fixed 26 by 20 size keeps the point (5, 5) used by the simulated clicks inside each
        // button.
        for (QWidget* b : buttons()) {
            b->setFixedSize(26, 20);
            layout->addWidget(b);
        }
    }
    // With hasGrid false the window reports no grid although the FakeGrid child still exists, so
    // tests can go on reading its record and moves.
    ui::NavigationGrid* BROWSER() const override { return hasGrid ? grid : nullptr; }
    void NOMETHOD(const QString& name) override { missing << name; }
    // The order matters: the test tables pick a button by its index in this list.
    std::vector<ui::NavButton*> buttons() const { return {top, prev, next, bottom}; }

    FakeGrid* grid;
    ui::NavButton *top, *prev, *next, *bottom;
    bool hasGrid = true;
    QStringList missing;
};

// A window that does not say which grid is its own: the buttons take its one grid, and none while
// it holds two.
TEST(NavButtons, FindTheOnlyGridOfAWindowThatNamesNone) {
    // Not a BrowserOwner, so there is no BROWSER to ask and the grid has to be found among the
    // window's widgets.
    class Plain : public QWidget, public ui::CommandOwner {};
    Plain w;
    auto* layout = new QVBoxLayout(&w);
    auto* grid = new FakeGrid(&w);
    auto* bottom = new NAVGOBOTTOMBUTTON(&w, QStringLiteral("PBGOBOTTOM"));
    layout->addWidget(grid);
    layout->addWidget(bottom);
    EXPECT_EQ(ui::ownerBrowser(bottom), grid);
    // Parented to the window but not put in the layout; being a child is enough to make the choice
    // ambiguous.
    new FakeGrid(&w);
    EXPECT_EQ(ui::ownerBrowser(bottom), nullptr);
    EXPECT_EQ(ui::missingCommands(&w), QStringList()) << "the buttons call no command";
}

// Press and release are separate so that a test can look at the timers, the record and the focus
// while the button is held.
void press(QWidget* b) { QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5)); }
void release(QWidget* b) { QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5)); }

TEST(NavButtons, ShowTheirOwnIcons) {
    NavOwner w;
    // Each pair holds the enabled picture first and the disabled one second.
    const std::pair<ICONPUSHBUTTON*, std::pair<QImage, QImage>> cases[] = {
        {w.top, {NAVGOTOPUP().pixmap().toImage(), NAVGOTOPDISABLED().pixmap().toImage()}},
        {w.prev, {NAVSKIPPREVUP().pixmap().toImage(), NAVSKIPPREVDISABLED().pixmap().toImage()}},
        {w.next, {NAVSKIPNEXTUP().pixmap().toImage(), NAVSKIPNEXTDISABLED().pixmap().toImage()}},
        {w.bottom, {NAVGOBOTTOMUP().pixmap().toImage(), NAVGOBOTTOMDISABLED().pixmap().toImage()}},
    };
    for (const auto& [b, icons] : cases) {
        SCOPED_TRACE(b->buttonClass().toStdString());
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(icons.first.size(), QSize(16, 16));
        EXPECT_EQ(b->shownImage().toImage(), icons.first);
        b->DISABLE();
        EXPECT_EQ(b->shownImage().toImage(), icons.second);
        // Without this check, two identical pictures would let the test pass even if DISABLE left
        // the image unchanged.
        EXPECT_NE(icons.first, icons.second);
    }
    EXPECT_EQ(w.top->buttonClass(), QStringLiteral("NAVGOTOPBUTTON"));
    EXPECT_EQ(w.bottom->buttonClass(), QStringLiteral("NAVGOBOTTOMBUTTON"));
}

TEST(NavButtons, AClickMovesOnceAndEachGoesItsWay) {
    struct Case {
        int button;  // 0 top, 1 previous, 2 next, 3 bottom
        int start, end;
    };
    const Case cases[] = {{0, 50, 1},   {1, 50, 49}, {2, 50, 51},
                          {3, 50, 100}, {1, 1, 1},   {2, 100, 100}};  // the ends are the grid's own skip
    for (const Case& c : cases) {
        // A new window for each case, so that moves starts at 0 and the count of 1 below belongs
        // to this click alone.
        NavOwner w;
        w.grid->record = c.start;
        ui::NavButton* b = w.buttons()[c.button];
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(w.grid->record, c.end) << c.button << " from " << c.start;
        EXPECT_EQ(w.grid->moves, 1);
        EXPECT_FALSE(b->timerRunning(1));
        EXPECT_FALSE(b->timerRunning(2));
        EXPECT_TRUE(w.missing.isEmpty()) << w.missing.join(u' ').toStdString();  // no command asked for
    }
}

// Timer 1 is the wait after the press and timer 2 the repeat. With direction 1 and 6 ticks, the
// press moves to 51, the end of the wait moves nothing and the ticks reach 57, which makes 7
// moves.
TEST(NavButtons, HeldSkipMovesOnceThenOnEveryRepeatTick) {
    for (int direction : {-1, 1}) {
        for (int ticks : {0, 1, 6, 20}) {
            NavOwner w;
            ui::NavButton* b = direction < 0 ? w.prev : w.next;
            press(b);
            EXPECT_EQ(w.grid->record, 50 + direction);
            EXPECT_TRUE(b->timerRunning(1));
            EXPECT_FALSE(b->timerRunning(2));
            b->timerTick(1);  // the 500-ms wait ends: no move, the repeat starts
            EXPECT_EQ(w.grid->moves, 1);
            EXPECT_FALSE(b->timerRunning(1));
            EXPECT_TRUE(b->timerRunning(2));
            for (int i = 0; i < ticks; ++i) b->timerTick(2);
            EXPECT_EQ(w.grid->moves, 1 + ticks);
            EXPECT_EQ(w.grid->record, 50 + direction * (1 + ticks));
            release(b);
            EXPECT_FALSE(b->timerRunning(1));
            EXPECT_FALSE(b->timerRunning(2));
            EXPECT_TRUE(w.missing.isEmpty());
        }
    }
}

// Disabling is tried during the first wait, with timer 1 running, and hiding during the repeat,
// after timerTick(1) has started timer 2.
TEST(NavButtons, RepeatEndsWhenTheButtonIsDisabledOrHidden) {
    NavOwner w;
    w.show();  // a hide reaches only a shown button
    press(w.next);
    w.next->DISABLE();
    EXPECT_FALSE(w.next->timerRunning(1));
    w.next->ENABLE();
    press(w.prev);
    w.prev->timerTick(1);
    w.prev->hide();
    EXPECT_FALSE(w.prev->timerRunning(2));
}

// Covers a window with a grid but no server, then a window whose BROWSER returns null.
TEST(NavButtons, WithoutServerOrGridNothingMovesAndNoTimerStarts) {
    for (bool hasGrid : {true, false}) {
        NavOwner w;
        w.grid->server = false;
        w.hasGrid = hasGrid;
        for (ui::NavButton* b : w.buttons()) {
            press(b);
            EXPECT_FALSE(b->timerRunning(1));
            b->timerTick(2);  // a stray repeat tick without a server moves nothing either
            release(b);
        }
        EXPECT_EQ(w.grid->moves, 0);
        EXPECT_EQ(w.grid->record, 50);
    }
    // A server bound later is found at the next press.
    NavOwner w;
    w.grid->server = false;
    press(w.next);
    release(w.next);
    w.grid->server = true;
    press(w.next);
    // Exactly 51 shows that the earlier press without a server neither moved the grid nor left a
    // move pending; otherwise this would be 52.
    EXPECT_EQ(w.grid->record, 51);
    EXPECT_TRUE(w.next->timerRunning(1));
    release(w.next);
}

TEST(NavButtons, OnlyTheLeftButtonActs) {
    NavOwner w;
    QTest::mouseClick(w.next, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.grid->moves, 0);
    EXPECT_FALSE(w.next->timerRunning(1));
}

// Keyboard focus is reported by hasFocus only in an active window, so the focus tests call this
// first. A failed ASSERT returns from this helper but does not stop the calling test.
void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST(NavButtonsFocus, GoToButtonsFocusTheGridSkipButtonsKeepIt) {
    struct Case {
        int button;
        bool server;
        bool gridFocused;
    };
    const Case cases[] = {{0, true, true},  {3, true, true},   {1, true, false},
                          {2, true, false}, {0, false, false}, {3, false, false}};
    for (const Case& c : cases) {
        NavOwner w;
        w.grid->server = c.server;
        activate(&w);
        ui::NavButton* b = w.buttons()[c.button];
        // Focus is put on the button first, so that finding it on the grid after the release can
        // only come from the button's own action.
        b->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(b->hasFocus());
        press(b);
        EXPECT_FALSE(w.grid->hasFocus()) << "the press alone leaves the focus";
        release(b);
        EXPECT_EQ(w.grid->hasFocus(), c.gridFocused) << c.button << " server " << c.server;
        // Focus ends on exactly one of the two: on the grid for top and bottom with a server, on
        // the button in the other cases.
        EXPECT_EQ(b->hasFocus(), !c.gridFocused);
    }
}

TEST(NavButtonsKeys, SpaceAndEnterMoveNothing) {
    NavOwner w;
    activate(&w);
    for (ui::NavButton* b : w.buttons()) {
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(b->hasFocus());
        QTest::keyClick(b, Qt::Key_Space);
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_FALSE(b->timerRunning(1));
        EXPECT_TRUE(b->hasFocus());
    }
    EXPECT_EQ(w.grid->moves, 0);
    EXPECT_TRUE(w.missing.isEmpty()) << w.missing.join(u' ').toStdString();
}

}  // namespace
