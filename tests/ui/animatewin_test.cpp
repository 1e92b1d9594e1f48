// The wait window: which animation a name plays, the message painted at each change, and a run
// that goes on after the user closed the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "tests/support/qt_test.h"
#include "ui/animatewin.h"
#include "ui/pump.h"

TEST(WaitWindow, AnimationByName) {
    struct Case {
        const char* name;
        int clip;
    };
    // The name is trimmed but compared with case: "  ZOEKEN " still plays clip 111, while
    // "zoeken", an empty name and an unknown one fall back to 110.
    for (const Case& c : {Case{"HOURGLASS", 110}, Case{"ZOEKEN", 111}, Case{"  ZOEKEN ", 111}, Case{"", 110},
                          Case{"zoeken", 110}, Case{"SEARCH", 110}}) {
        QWidget owner;
        ANIMATEWIN w(&owner, QString::fromLatin1(c.name));
        EXPECT_EQ(w.clip(), c.clip) << c.name;
        EXPECT_TRUE(w.playing()) << c.name;
        EXPECT_GT(w.frameCount(), 1) << c.name;
        EXPECT_EQ(w.MELDING(), QStringLiteral(" "));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Patience..."));
        EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

TEST(WaitWindow, EachMessageIsLetThroughAndClosingByTheUserEndsNothing) {
    QWidget owner;
    owner.show();
    // Declared after owner, so it is destroyed first and the parent no longer holds it when its
    // own children are deleted.
    auto w = std::make_unique<ANIMATEWIN>(&owner, QStringLiteral("HOURGLASS"));
    w->setCAPTION(QStringLiteral("Re-index"));
    w->SHOW();
    EXPECT_TRUE(owner.isEnabled());
    // A difference is compared because the counter may already have moved: two messages must add
    // exactly two pumps.
    const auto before = ui::pumpCount();
    w->setMELDING(QStringLiteral("CAVEMAIN"));
    w->setMELDING(QStringLiteral("CAVEIMAG"));
    EXPECT_EQ(ui::pumpCount(), before + 2);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("FTMELDING"))->text(), QStringLiteral("CAVEIMAG"));
    w->nextFrame();

    w->close();  // the user's close box
    EXPECT_TRUE(w->userClosed());
    // Read again after close(), so that pumping during the close itself is not counted against the
    // calls below.
    const auto after = ui::pumpCount();
    w->setMELDING(QStringLiteral("CAVEDOCS"));
    w->DESTROY();
    w->SHOW();
    EXPECT_EQ(ui::pumpCount(), after);
    EXPECT_FALSE(w->isVisible());
    // The message set after the close was dropped, so the last one shown while open remains.
    EXPECT_EQ(w->MELDING(), QStringLiteral("CAVEIMAG"));
}
