// Window sizes in Korvella.INI and the two centrings.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/app_test.h"
#include "ui/dialogunits.h"
#include "ui/newdialogwindow.h"
#include "ui/newdtadlgsizeable.h"
#include "ui/sizememory.h"
#include "ui/windowgeometry.h"

namespace {

// A layout about 300 by 200 pixels.
template <class Base>
void fill(Base* w) {
    // Giving w to the constructor installs the layout on it, so the label's minimum of 280 by 180
    // plus the layout's margins determines the size the window settles on.
    auto* layout = new QVBoxLayout(w);
    auto* label = new QLabel(QStringLiteral("layout"), w);
    label->setMinimumSize(280, 180);
    layout->addWidget(label);
}

// The class name in upper case is the end of the settings keys, as in WindowWidth_UIDEMOPLAINWIN,
// so renaming the class means changing the keys in the tests too.
class UiDemoPlainWin : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UiDemoPlainWin() { fill(this); }
};

// The sizeable counterpart, with keys ending in CAVEDETMAINWIN. It restores its size without
// moving, where the plain dialog is centred again.
class CaveDetMainWin : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    CaveDetMainWin() { fill(this); }
};

// One outer size on one desktop, with the position expected from each centring. The two differ
// when the space left over is negative and odd, or when the desktop does not start at 0.
struct CentreCase {
    QRect desktop;
    QSize outer;
    QPoint floored;
    QPoint truncated;
};

TEST(Centring, FlooredOnTheDesktopAndTruncatedOnTheScreen) {
    const CentreCase cases[] = {
        {{0, 0, 1280, 1024}, {800, 600}, {240, 212}, {240, 212}},
        {{0, 0, 1280, 1024}, {1281, 600}, {-1, 212}, {0, 212}},  // wider than the screen
        {{0, 0, 1280, 1024}, {1285, 1031}, {-3, -4}, {-2, -3}},
        {{0, 0, 1280, 1024}, {801, 601}, {239, 211}, {239, 211}},
        {{-1280, 0, 2560, 1024}, {800, 600}, {240, 212}, {880, 212}},  // desktop right is 1280
    };
    for (const CentreCase& c : cases) {
        // Floored rounds down: a window 1285 wide on 1280 leaves -5, and half of that becomes -3.
        // With the desktop starting at -1280 it works from the right edge, (1280 - 800) / 2 = 240.
        EXPECT_EQ(ui::centreFloored(c.desktop, c.outer), c.floored) << c.outer.width();
        // Truncated rounds toward zero, so -5 / 2 becomes -2. It receives only a size and knows
        // nothing of the desktop's origin, hence (2560 - 800) / 2 = 880 in the last case.
        EXPECT_EQ(ui::centreTruncated(c.desktop.size(), c.outer), c.truncated) << c.outer.width();
    }
}

TEST(Geometry, SubWindowsAreKeptInsideTheClientArea) {
    const QSize area(600, 400);
    // Each pair holds the rectangle given and the one expected. A child that fits is only moved:
    // one 300 wide can start at 600 - 300 = 300 at most, one 200 high at 400 - 200 = 200. Its size
    // changes only when it exceeds the area.
    const std::pair<QRect, QRect> cases[] = {
        {{10, 10, 300, 200}, {10, 10, 300, 200}},  // inside: unchanged
        {{450, 10, 300, 200}, {300, 10, 300, 200}},  // past the right edge: moved back
        {{10, 350, 300, 200}, {10, 200, 300, 200}},  // past the bottom
        {{200, 100, 900, 560}, {0, 0, 600, 400}},  // larger than the area: made smaller
        {{-20, -5, 100, 50}, {0, 0, 100, 50}},  // past the left and top edges
    };
    for (const auto& [child, kept] : cases)
        EXPECT_EQ(ui::keptInside(child, area), kept) << child.x() << "," << child.y();
}

TEST(Geometry, RoomForATallerControlMovesTheRowsBelowAndGrowsWhatEnclosesIt) {
    // A group (0) round a note (1) with a twin beside it (2) and a label in its row (3); a row
    // below (4), the next group (5) and the page (6).
    std::vector<QRect> rects = {{0, 10, 300, 60},  {10, 20, 100, 25}, {150, 20, 100, 25}, {120, 20, 20, 12},
                                {10, 50, 100, 12}, {0, 80, 300, 40},  {0, 0, 320, 130}};
    // Control 1 grows from 25 to 37, so 12 is the amount passed on: its twin grows alike, the rows
    // below go from 50 to 62 and from 80 to 92, the group from 60 to 72 high and the page from 130
    // to 142. The label in the same row stays as it is.
    ui::makeRoom(rects, 1, 37);
    const std::vector<QRect> expected = {{0, 10, 300, 72},  {10, 20, 100, 37}, {150, 20, 100, 37}, {120, 20, 20, 12},
                                         {10, 62, 100, 12}, {0, 92, 300, 40},  {0, 0, 320, 142}};
    EXPECT_EQ(rects, expected);
    ui::makeRoom(rects, 1, 37);  // already so tall: nothing moves
    EXPECT_EQ(rects, expected);
}

TEST(Geometry, NoFrameForFramelessWindowsSplashesAndControls) {
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    QWidget splash(nullptr, Qt::SplashScreen);
    QWidget parent;
    auto* control = new QLabel(&parent);
    // The cast gives all the elements one type; a braced list that mixes QWidget* and QLabel*
    // cannot be deduced for the loop.
    for (QWidget* w : {&frameless, &splash, static_cast<QWidget*>(control)}) {
        EXPECT_TRUE(ui::frameMargins(w).isNull());
        w->resize(120, 80);
        EXPECT_EQ(ui::outerSize(w), QSize(120, 80));
    }
}

TEST(SettingNumber, ReadsLeadingDigitsAndNothingElse) {
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "12px" gives 12. Text without a number gives 0, and so does one too large for an
    // int, instead of a clipped value.
    const std::pair<const char*, int> cases[] = {{"800", 800}, {"", 0},      {"abc", 0},         {" 640", 640},
                                                 {"-5", -5},   {"12px", 12}, {"99999999999", 0}, {"+7", 7}};
    for (const auto& [text, number] : cases) EXPECT_EQ(ui::settingNumber(QString::fromLatin1(text)), number) << text;
}

TEST(DraggedBorder, GrowsBackOnTheDraggedSide) {
    const QSize min(400, 300);
    // An EdgeRect holds the four borders, left, top, right and bottom, and not a position with a
    // width and height. A left border dragged to 150 leaves 500 - 150 = 350, less than 400, so it
    // goes back to 500 - 400 = 100.
    struct Case {
        // Says which border or corner is being dragged, and so which side gives way. Corner 4
        // moves the left and top back; corner 8 moves the right and bottom out, to 100 + 400 = 500
        // and 100 + 300 = 400.
        int edge;
        ui::EdgeRect proposed;
        ui::EdgeRect expected;
    } cases[] = {
        {1, {150, 100, 500, 500}, {100, 100, 500, 500}},  // left: the right border stays
        {2, {100, 100, 450, 500}, {100, 100, 500, 500}},  // right: the left border stays
        {5, {100, 250, 450, 500}, {100, 200, 500, 500}},  // top-right: the bottom stays
        {7, {150, 100, 500, 350}, {100, 100, 500, 400}},  // bottom-left: the top stays
        {4, {150, 250, 500, 500}, {100, 200, 500, 500}}, {8, {100, 100, 200, 200}, {100, 100, 500, 400}},
        {6, {100, 100, 600, 600}, {100, 100, 600, 600}},  // big enough: unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(ui::clampDraggedRect(c.proposed, c.edge, min), c.expected) << c.edge;
}

class SizeMemory : public kvtest::AppObjectTest {};

TEST_F(SizeMemory, PlainDialogRestoresAndCentres) {
    ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_UIDEMOPLAINWIN"), QStringLiteral("800"));
    // Section and key are in lower case here and in mixed case for the width; both have to be
    // found, so the lookup ignores case.
    ini().writeString(QStringLiteral("defaults"), QStringLiteral("windowheight_uidemoplainwin"), QStringLiteral("600"));
    UiDemoPlainWin w;
    w.ensurePostInit();
    w.INIRESTOREWINDOWSIZE();
    // The stored numbers describe the window with its frame, so they are compared with the outer
    // size and not with size().
    EXPECT_EQ(ui::outerSize(&w), QSize(800, 600));
    EXPECT_EQ(w.pos(), ui::centreFloored(ui::desktopRect(), QSize(800, 600)));
}

// A pair of stored texts; null in width means that nothing is stored at all.
struct UnusableCase {
    const char* width;
    const char* height;
};

TEST_F(SizeMemory, UnusableStoredSizesLeaveBothKindsAlone) {
    // Both numbers have to be above zero for the size to be used: "1200" is dropped along with its
    // "0", "-800" is refused, and "abc" and "" read as 0.
    const UnusableCase cases[] = {{"1200", "0"},  {"0", "700"},    {"", "600"},
                                  {"abc", "600"}, {"-800", "600"}, {nullptr, nullptr}};
    for (const UnusableCase& c : cases) {
        if (c.width) {
            ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_UIDEMOPLAINWIN"),
                              QString::fromLatin1(c.width));
            ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_UIDEMOPLAINWIN"),
                              QString::fromLatin1(c.height));
            ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN"),
                              QString::fromLatin1(c.width));
            ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN"),
                              QString::fromLatin1(c.height));
        } else {
            // This case comes last, so it also clears what the earlier ones wrote; the check after
            // the loop needs the key to have been missing.
            ini().deleteSection(QStringLiteral("Defaults"));
        }
        UiDemoPlainWin plain;
        plain.ensurePostInit();
        // A spot near the corner, so that an unwanted centring would show in the check of pos()
        // below.
        plain.move(17, 19);
        const QSize layout = plain.size();
        plain.INIRESTOREWINDOWSIZE();
        EXPECT_EQ(plain.size(), layout) << c.width;
        EXPECT_EQ(plain.pos(), QPoint(17, 19)) << c.width;

        CaveDetMainWin sizeable;
        sizeable.ensurePostInit();
        const QSize layout2 = sizeable.size();
        sizeable.INIRESTOREWINDOWSIZE();
        EXPECT_EQ(sizeable.size(), layout2) << c.width;
    }
    // A missing key is created empty by the read, as the settings object does.
    EXPECT_EQ(ini().profileString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN")), QString());
}

TEST_F(SizeMemory, SizeableRestoresInPlace) {
    ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN"), QStringLiteral("900"));
    ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN"), QStringLiteral("700"));
    CaveDetMainWin w;
    w.ensurePostInit();
    w.move(40, 30);
    w.INIRESTOREWINDOWSIZE();
    EXPECT_EQ(ui::outerSize(&w), QSize(900, 700));
    // The position is untouched, unlike that of a plain dialog, which the same call centres.
    EXPECT_EQ(w.pos(), QPoint(40, 30));
}

TEST_F(SizeMemory, SizeableStoresItsOuterSizeAndTheNextOneOpensSo) {
    {
        // This window is gone before the next one is made, so the stored settings are all that can
        // carry the size over.
        CaveDetMainWin w;
        w.show();
        ui::setOuterSize(&w, QSize(910, 690));
        w.INIREMEMBERWINDOWSIZE();
    }
    EXPECT_EQ(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN")),
              QStringLiteral("910"));
    EXPECT_EQ(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN")),
              QStringLiteral("690"));
    CaveDetMainWin next;
    next.ensurePostInit();
    next.INIRESTOREWINDOWSIZE();
    EXPECT_EQ(ui::outerSize(&next), QSize(910, 690));
}

TEST_F(SizeMemory, MaximisedSizeableStoresTheMaximisedSize) {
    CaveDetMainWin w;
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMaximized(); }, 2000));
    // Read only after the window reports itself maximised; taken earlier, it could be the normal
    // size.
    const QSize maximised = ui::outerSize(&w);
    w.INIREMEMBERWINDOWSIZE();
    EXPECT_EQ(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN")),
              QString::number(maximised.width()));
    EXPECT_EQ(ini().readString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN")),
              QString::number(maximised.height()));
}

TEST_F(SizeMemory, SizeableLayoutSizeIsTheDragMinimumAndClampsASmallerStoredSize) {
    CaveDetMainWin w;
    // Empty until post-init has run, because the layout's size is not settled before that. Callers
    // have to test it before reading the value.
    EXPECT_FALSE(w.minDragSize().has_value());
    w.ensurePostInit();
    ASSERT_TRUE(w.minDragSize().has_value());
    EXPECT_EQ(*w.minDragSize(), ui::outerSize(&w));
    const QSize layout = w.size();
    // The same limit without the frame: minDragSize counts the frame in, minimumSize does not.
    EXPECT_EQ(w.minimumSize(), layout);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w.isSizeGripEnabled());
    ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowWidth_CAVEDETMAINWIN"), QStringLiteral("50"));
    ini().writeString(QStringLiteral("Defaults"), QStringLiteral("WindowHeight_CAVEDETMAINWIN"), QStringLiteral("40"));
    w.INIRESTOREWINDOWSIZE();
    // 50 by 40 counts as usable, since both numbers are above zero; it is not ignored but raised
    // to the minimum.
    EXPECT_EQ(w.size(), layout);
}

TEST_F(SizeMemory, PlainDialogCannotShrinkBelowItsPostInitSize) {
    UiDemoPlainWin w;
    w.ensurePostInit();
    const QSize layout = w.size();
    EXPECT_EQ(w.minimumSize(), layout);
    // Qt holds resize() to the minimum size, so 10 by 10 ends up as the layout's size.
    w.resize(10, 10);
    EXPECT_EQ(w.size(), layout);
}

}  // namespace

#include "sizememory_test.moc"
