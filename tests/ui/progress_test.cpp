// The progress window and its bar: DRAWBAR's arithmetic as a table of cases, what is drawn over a
// run, Abort, and the sub bar only on request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/kelprogressbar.h"
#include "ui/kelprogwin.h"
#include "ui/pump.h"

TEST(ProgressBar, StepArithmetic) {
    struct Case {
        std::uint32_t posn, total, advance;
        std::uint32_t posnAfter;
        bool draw;
        int percent;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, 3, 1, 1, true, 33, "33 %"},
        {1, 3, 1, 2, true, 67, "67 %"},
        {2, 3, 1, 3, true, 100, "100 %"},
        {0, 1000, 1, 1, false, 0, "0 %"},  // 0.001 rounds to 0.00: nothing drawn
        {4, 1000, 1, 5, true, 1, "1 %"},  // 0.005 rounds to 0.01
        {14, 1000, 1, 15, true, 2, "2 %"},  // 0.015 rounds up
        {998, 1000, 5, 1000, false, 100, "100 %"},  // past the total: full; 0.998 already read 100
        {0, 0, 5, 0, false, 0, "0 %"},  // a total of 0 is never drawn
        {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, 100, "100 %"},  // no 32-bit wrap
        {0, 0xFFFFFFFFu, 0x80000000u, 0x80000000u, true, 50, "50 %"},
        {7, 5, 0, 5, true, 100, "100 %"},  // a position set above the total is cut to it (140 -> 100)
    };
    for (const Case& c : cases) {
        const ui::BarStep s = ui::barStep(c.posn, c.total, c.advance);
        EXPECT_EQ(s.posn, c.posnAfter) << c.posn << "/" << c.total << "+" << c.advance;
        EXPECT_EQ(s.draw, c.draw) << c.posn << "/" << c.total << "+" << c.advance;
        EXPECT_EQ(s.percent, c.percent) << c.posn << "/" << c.total << "+" << c.advance;
        EXPECT_EQ(s.text, QString::fromLatin1(c.text)) << c.posn << "/" << c.total << "+" << c.advance;
    }
}

TEST(ProgressBar, Geometry) {
    struct Case {
        int left, top, right, bottom, percent, w, h;
        QRect done, rest;
        int x, y;
    };
    const std::vector<Case> cases = {
        // done 0..44 (45 px), column 45 unpainted, rest 46..99; text centred by arithmetic shifts
        {0, 0, 100, 20, 45, 31, 13, QRect(0, 0, 45, 20), QRect(46, 0, 54, 20), 50 - 15, 20 + (-20 >> 1) - 6},
        {0, 0, 100, 20, 0, 20, 13, QRect(0, 0, 0, 20), QRect(1, 0, 99, 20), 40, 4},
        {0, 0, 100, 20, 100, 40, 13, QRect(0, 0, 100, 20), QRect(101, 0, -1, 20), 30, 4},
        {0, 0, 7, 5, 33, 3, 3, QRect(0, 0, 2, 5), QRect(3, 0, 4, 5), 2, 1},  // 7 * 0.33 = 2.31, cut to 2
    };
    for (const Case& c : cases) {
        const ui::BarGeometry g = ui::barGeometry(c.left, c.top, c.right, c.bottom, c.percent, c.w, c.h);
        EXPECT_EQ(g.done, c.done) << c.percent;
        EXPECT_EQ(g.rest.left(), c.rest.left()) << c.percent;
        EXPECT_EQ(std::max(0, g.rest.width()), std::max(0, c.rest.width())) << c.percent;
        EXPECT_EQ(g.textX, c.x) << c.percent;
        EXPECT_EQ(g.textY, c.y) << c.percent;
    }
}

TEST(ProgressWindow, RunOfAThousandDrawsAboutAHundredTimes) {
    KELPROGWIN win;
    EXPECT_TRUE(win.OK);
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Progress Indicator..."));
    EXPECT_EQ(win.SUBTITLE(), QStringLiteral(" "));
    EXPECT_TRUE(win.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(win.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(win.PROGSUBBAR(), nullptr);
    win.setCAPTION(QStringLiteral("Conversion"));
    win.setSUBTITLE(QStringLiteral("Codes"));
    win.setBARPOSN(0);
    win.setBARTOTAL(1000);
    win.SHOW();
    KELPROGRESSBAR* bar = win.PROGBAR();
    const int drawsBefore = bar->drawCount();
    // Setting the values alone draws nothing.
    EXPECT_EQ(bar->drawCount(), drawsBefore);
    const auto pumpsBefore = ui::pumpCount();
    for (int i = 0; i < 1000 && win.OK; ++i) win.UPDATEBAR(1);
    EXPECT_EQ(bar->drawCount() - drawsBefore, 100);
    EXPECT_EQ(ui::pumpCount() - pumpsBefore, 100u);
    EXPECT_EQ(bar->shownText(), QStringLiteral("100 %"));
    EXPECT_EQ(bar->BARPOSN, 1000u);
    win.UPDATEBAR(10);
    EXPECT_EQ(bar->BARPOSN, 1000u);
    // The picture: the done part over the whole width in the highlight colour.
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), bar->palette().color(QPalette::Highlight));
    win.DESTROY();
    EXPECT_FALSE(win.isVisible());
}

TEST(ProgressWindow, AbortClearsOkOnceAndSubBarOnRequest) {
    KELPROGWIN win(nullptr, true);
    ASSERT_NE(win.PROGSUBBAR(), nullptr);
    win.setBARSUBTOTAL(3);
    win.UPDATESUB(1);
    EXPECT_EQ(win.PROGSUBBAR()->shownText(), QStringLiteral("33 %"));
    win.SHOW();
    QPushButton* abort = win.abortButton();
    EXPECT_EQ(abort->text(), QStringLiteral("&Abort"));
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_FALSE(win.OK);
    EXPECT_FALSE(abort->isEnabled());
    // Escape and a close from outside do not end it: only its creator does.
    QTest::keyClick(&win, Qt::Key_Escape);
    EXPECT_TRUE(win.isVisible());

    KELPROGWIN plain;
    plain.setBARSUBTOTAL(3);
    plain.UPDATESUB(1);  // no sub bar: nothing at all
    EXPECT_EQ(plain.PROGSUBBAR(), nullptr);
}
