// The icon push button and the 52 icon-button classes, checked on what they paint (grab()).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtTest/QTest>

#include "tests/support/qt_test.h"
#include "ui/bitmapclasses.h"
#include "ui/iconbuttons.h"
#include "ui/newdialogwindow.h"

namespace {

// Renders icon buttons to images and reads their pixels, beside asking them for their state. A
// test puts buttons on the fixture's owner, takes a picture with shot(), changes the button and
// takes another, then either compares whole pictures or probes an area with the counting helpers.
// Colours are matched within a tolerance where text edges are smoothed, and exactly where a flat
// face is expected. The owner is a dialog whose command PBOK counts its calls, which is how the
// click tests see that a press arrived. Focus and hover are sent as events straight to the button,
// so those checks need neither an active window nor a real mouse.
class ButtonOwner : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    using NEWDIALOGWINDOW::NEWDIALOGWINDOW;
    int ok = 0;
    // Invokable, so the meta-object can find it by name. A button reaches it through its control
    // name, not through a connection made in the test.
    Q_INVOKABLE void PBOK() { ++ok; }
};

// One fixed format without alpha, so that two pictures can be compared with == and a pixel with an
// opaque colour.
QImage shot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The tolerance holds per channel and includes its limit: with tol 30 a red of 225 matches 255,
// 224 does not.
bool near(QRgb a, QColor b, int tol) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol &&
           std::abs(qBlue(a) - b.blue()) <= tol;
}

int countNear(const QImage& img, QRect area, QColor c, int tol) {
    int n = 0;
    // Clipped first, because pixel() must not be asked for a point outside the image. An area
    // wholly outside becomes empty, the loops do not run and the count is 0.
    area &= img.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += near(img.pixel(x, y), c, tol);
    return n;
}

// Bounding box of the clearly green pixels (the OK tick).
QRect greenBox(const QImage& img) {
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Green must lead both other channels by more than 40, so greys fail, and so does the
            // light yellow (255, 255, 128), where green and red are equal. Without a match the box
            // stays null, which callers test with isEmpty().
            if (qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40) box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Groups of neighbouring rows inside the area that hold text pixels.
int textLineCount(const QImage& img, QRect area, QColor text) {
    int groups = 0;
    bool inGroup = false;
    // Counts the changes from an empty row to a row with text. Text in rows 5 to 14 and 20 to 29
    // gives 2; a single empty row is enough to end a group.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const bool has = countNear(img, QRect(area.left(), y, area.width(), 1), text, 60) > 0;
        if (has && !inGroup) ++groups;
        inGroup = has;
    }
    return groups;
}

// Delivers the event directly and at once without moving the application's real focus, so two
// buttons can have the focus look at the same time.
void focusIn(QWidget* w) {
    QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

// One fixture serves both suite names below. It is built anew for each test, so owner.ok starts at
// 0, and as a member the owner outlives the buttons a test body keeps on its stack.
struct ButtonFixture : ::testing::Test {
    ButtonFixture() { owner.resize(400, 300); }
    ButtonOwner owner;
};

using IconButtons = ButtonFixture;
using IconPushButton = ButtonFixture;

TEST_F(IconButtons, EveryClassStartsEnabledWithItsOwnIconsAndSwitchesThem) {
    const QStringList names = ui::iconButtonClassNames();
    ASSERT_EQ(names.size(), 52);
    for (const QString& name : names) {
        // Asked for in lower case, while buttonClass() must give the listed spelling: the lookup
        // may not depend on case. The second button of the same class is there to show that icons
        // are not shared.
        std::unique_ptr<ICONPUSHBUTTON> a(ui::createIconButton(name.toLower(), &owner, QStringLiteral("PBX")));
        std::unique_ptr<ICONPUSHBUTTON> b(ui::createIconButton(name, &owner, QStringLiteral("PBY")));
        ASSERT_TRUE(a && b) << name.toStdString();
        EXPECT_EQ(a->buttonClass(), name);
        EXPECT_TRUE(a->isEnabled()) << name.toStdString();
        EXPECT_FALSE(a->isDisabledLook());
        ASSERT_TRUE(a->iconEnabled() && a->iconDisabled()) << name.toStdString();
        EXPECT_FALSE(a->iconEnabled()->isNull()) << name.toStdString();
        EXPECT_FALSE(a->iconDisabled()->isNull()) << name.toStdString();
        EXPECT_TRUE(a->hasImage());
        // Copies of a pixmap share their cache key, while two pixmaps that merely look alike do
        // not. Equal keys therefore mean the very same picture is shown.
        EXPECT_EQ(a->shownImage().cacheKey(), a->iconEnabled()->pixmap().cacheKey());
        // Icon objects are the button's own.
        EXPECT_NE(a->iconEnabled(), b->iconEnabled());
        EXPECT_NE(a->iconDisabled(), b->iconDisabled());
        a->DISABLE();
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->shownImage().cacheKey(), a->iconDisabled()->pixmap().cacheKey()) << name.toStdString();
        a->ENABLE();
        EXPECT_EQ(a->shownImage().cacheKey(), a->iconEnabled()->pixmap().cacheKey());
        EXPECT_EQ(a->faceBrush().has_value(), name == QLatin1String("CANCELPUSHBUTTON")) << name.toStdString();
    }
    EXPECT_EQ(ui::createIconButton(QStringLiteral("NOSUCHPUSHBUTTON"), &owner, QStringLiteral("PB")), nullptr);
}

TEST_F(IconButtons, CancelFaceIsLightYellowAndNoOtherFaceIsColoured) {
    CANCELPUSHBUTTON cancel(&owner, QStringLiteral("PBCANCEL"), {0, 0}, {120, 36}, QStringLiteral("Cancel"));
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 40}, {120, 36}, QStringLiteral("OK"));
    const QImage c = shot(&cancel);
    const QImage o = shot(&ok);
    // The icon takes 36 - 4 = 32 pixels from x = 2 and so ends at 33. These points lie to its
    // right, near the edges and clear of the caption, so they show the bare face.
    for (QPoint p : {QPoint(112, 5), QPoint(112, 30), QPoint(40, 5)}) {
        EXPECT_EQ(QColor(c.pixel(p)), QColor(255, 255, 128)) << p.x() << "," << p.y();
        EXPECT_NE(QColor(o.pixel(p)), QColor(255, 255, 128));
    }
    cancel.USECOLOR(std::nullopt);
    EXPECT_NE(QColor(shot(&cancel).pixel(112, 5)), QColor(255, 255, 128));
    EXPECT_TRUE(cancel.USECOLOR(QBrush(Qt::red)));
    EXPECT_EQ(QColor(shot(&cancel).pixel(112, 5)), QColor(Qt::red));
}

TEST_F(IconButtons, AClickCallsTheOwnersCommandOfTheControlName) {
    // The control name is in mixed case, yet it must still find PBOK, and exactly once.
    auto* ok = new OKPUSHBUTTON(&owner, QStringLiteral("pbOk"));
    ok->click();
    EXPECT_EQ(owner.ok, 1);
}

TEST_F(IconPushButton, IconIsDrawnAtHeightLessFour) {
    for (int h : {24, 36, 52}) {
        // For h = 24 the icon is 20 pixels square and covers 2 to 21; the limit of 22 leaves one
        // pixel to spare. The tick must also be wider than 10, so an icon drawn much too small
        // fails as well.
        OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 0}, {h + 80, h});
        const QRect box = greenBox(shot(&ok));
        ASSERT_FALSE(box.isEmpty()) << h;
        EXPECT_GE(box.left(), 2);
        EXPECT_GE(box.top(), 2);
        EXPECT_LE(box.right(), 2 + h - 4);
        EXPECT_LE(box.bottom(), 2 + h - 4);
        EXPECT_GT(box.width(), (h - 4) / 2) << h;
    }
}

TEST_F(IconPushButton, DisabledShowsTheDisabledIconAndAnEmbossedCaption) {
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 0}, {140, 36}, QStringLiteral("Save all"));
    const QPalette pal = ok.palette();
    const QRect caption = ok.captionRect();
    const QImage on = shot(&ok);
    EXPECT_FALSE(greenBox(on).isEmpty());
    EXPECT_GT(countNear(on, caption, pal.color(QPalette::Active, QPalette::ButtonText), 30), 10);

    ok.DISABLE();
    const QImage off = shot(&ok);
    EXPECT_TRUE(greenBox(off).isEmpty()) << "the disabled icon is grey";
    EXPECT_EQ(countNear(off, caption, pal.color(QPalette::Active, QPalette::ButtonText), 30), 0);
    EXPECT_GT(countNear(off, caption, pal.color(QPalette::Active, QPalette::Dark), 20), 10);
    // The highlight copy one pixel right and down: light pixels right of the dark strokes.
    int lightRightOfDark = 0;
    // The loops stop one short of the last row and column because each step also reads the pixel
    // at x + 1, y + 1.
    for (int y = caption.top(); y < caption.bottom(); ++y)
        for (int x = caption.left(); x < caption.right(); ++x)
            lightRightOfDark += near(off.pixel(x, y), pal.color(QPalette::Active, QPalette::Dark), 20) &&
                                near(off.pixel(x + 1, y + 1), pal.color(QPalette::Active, QPalette::Light), 12);
    EXPECT_GT(lightRightOfDark, 3);

    ok.ENABLE();
    EXPECT_EQ(shot(&ok), on);
}

TEST_F(IconPushButton, ABitmapIsCopiedUnscaledFromItsTopLeft) {
    // Declared before the button that is given its address, so it is destroyed after it.
    WARNING16 warning;
    ICONPUSHBUTTON b(&owner, QStringLiteral("PBBMP"), {0, 0}, {120, 40});
    const QImage plain = shot(&b);
    EXPECT_TRUE(b.USEBITMAP(&warning, warning.handle()));
    EXPECT_FALSE(b.isIconImage());
    const QImage with = shot(&b);
    QRect changed;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != plain.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty());
    // An icon in a button 40 high would be drawn 36 pixels square. A bitmap stretched like that
    // would change pixels beyond these 16 and fail here.
    EXPECT_TRUE(QRect(2, 2, 16, 16).contains(changed))
        << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
    EXPECT_FALSE(b.USEBITMAP(nullptr, QPixmap()));
    EXPECT_EQ(shot(&b), plain);
}

TEST_F(IconPushButton, WithoutADisabledIconTheEnabledOneStays) {
    ICOOKUP up;
    ICONPUSHBUTTON b(&owner, QStringLiteral("PBPLAIN"), {0, 0}, {120, 36}, QStringLiteral("Plain"));
    b.ICONENABLED(&up);
    b.ENABLE();
    b.DISABLE();
    EXPECT_EQ(b.shownImage().cacheKey(), up.pixmap().cacheKey());
    EXPECT_FALSE(greenBox(shot(&b)).isEmpty());
    // Disabled through the owner's own Qt call shows the same.
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"));
    // Goes round DISABLE(), so the picture has to follow Qt's own enabled state too.
    ok.setEnabled(false);
    EXPECT_EQ(ok.shownImage().cacheKey(), ok.iconDisabled()->pixmap().cacheKey());
}

TEST_F(IconPushButton, ALongCaptionWrapsCentredAShortOneStaysOnOneCentredLine) {
    const QColor text = owner.palette().color(QPalette::Active, QPalette::ButtonText);
    OKPUSHBUTTON wide(&owner, QStringLiteral("PBA"), {0, 0}, {200, 48}, QStringLiteral("Short"));
    OKPUSHBUTTON narrow(&owner, QStringLiteral("PBB"), {0, 0}, {110, 48}, QStringLiteral("Rather long caption"));
    bool wraps = true;
    // The flag starts with the opposite of the expected answer, so the check fails if
    // captionRect() does not write it. The second call below relies on the same trick.
    const QRect wr = wide.captionRect(&wraps);
    EXPECT_FALSE(wraps);
    const QImage w = shot(&wide);
    EXPECT_EQ(textLineCount(w, wr, text), 1);
    // Vertically centred: as much room above the text as below (within a pixel or two).
    int top = wr.bottom(), bottom = wr.top();
    for (int y = wr.top(); y <= wr.bottom(); ++y)
        if (countNear(w, QRect(wr.left(), y, wr.width(), 1), text, 60)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    // Compares the room above the text with the room below. In a rectangle from 4 to 43 with text
    // in rows 18 to 28 that is 14 against 15, a difference of 1. With no text at all the
    // difference would be 0, so it is the line count above that proves there is text.
    EXPECT_LE(std::abs((top - wr.top()) - (wr.bottom() - bottom)), 4);

    const QRect nr = narrow.captionRect(&wraps);
    EXPECT_TRUE(wraps);
    EXPECT_GE(textLineCount(shot(&narrow), nr, text), 2);
}

TEST_F(IconPushButton, BlanksRoundTheCaptionNeitherWrapNorShiftIt) {
    const QString word = QStringLiteral("Enregistrer");
    // Just wide enough for the word on one line, far too narrow for it with its blanks.
    OKPUSHBUTTON plain(&owner, QStringLiteral("PBP"), {0, 0}, {200, 48}, word);
    const int room = ICONPUSHBUTTON::displayTextWidth(word, owner.font()) + 4;
    // What the caption does not get of the 200 pixels is the fixed part for icon and margins. With
    // a caption rectangle of 160 and a room of 64 the button becomes 40 + 64 = 104 wide.
    const int width = 200 - plain.captionRect().width() + room;
    // Guards the test itself: if the padded text fitted too, the checks below would pass without
    // proving anything.
    ASSERT_GT(ICONPUSHBUTTON::displayTextWidth(word + QStringLiteral("       "), owner.font()), room);
    plain.resize(width, 48);
    const QImage expected = shot(&plain);
    for (const QString& padded : {word + QStringLiteral("       "), QStringLiteral("   ") + word,
                                  QStringLiteral(" ") + word + QStringLiteral("  ")}) {
        OKPUSHBUTTON button(&owner, QStringLiteral("PBS"), {0, 0}, {width, 48}, padded);
        bool wraps = true;
        EXPECT_EQ(button.captionRect(&wraps), plain.captionRect());
        EXPECT_FALSE(wraps) << '"' << padded.toStdString() << '"';
        EXPECT_EQ(button.caption(), word);
        EXPECT_EQ(button.sizeHint(), plain.sizeHint());
        EXPECT_EQ(shot(&button), expected) << '"' << padded.toStdString() << '"';
    }
}

// The face and picture without caption, as the style draws them for a focused button.
QImage expectedFace(ICONPUSHBUTTON& b) {
    QImage img(b.size(), QImage::Format_RGB32);
    img.fill(b.palette().color(QPalette::Window));
    QPainter p(&img);
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.rect = QRect(1, 1, b.width() - 2, b.height() - 2);
    // initFrom() copies the widget's live state. Focus and hover are taken out so that the style
    // adds no marks of its own; the focused look comes from the default-button feature instead.
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    opt.state |= QStyle::State_Raised;
    opt.features |= QStyleOptionButton::DefaultButton;
    b.style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, &b);
    return img;
}

TEST_F(IconPushButton, FocusRectangleOnlyWithACaption) {
    ICONPUSHBUTTON empty(&owner, QStringLiteral("PBE"), {0, 0}, {100, 30});
    ICONPUSHBUTTON captioned(&owner, QStringLiteral("PBC"), {0, 0}, {100, 30}, QStringLiteral("."));
    owner.show();
    focusIn(&empty);
    focusIn(&captioned);
    ASSERT_TRUE(empty.hasFocusLook() && captioned.hasFocusLook());
    EXPECT_EQ(shot(&empty), expectedFace(empty));
    const QImage c = shot(&captioned);
    const QImage face = expectedFace(captioned);
    const QRect r = captioned.captionRect();
    int differing = 0;  // along the caption rectangle's top edge, away from the dot
    for (int x = r.left(); x <= r.right(); ++x) differing += c.pixel(x, r.top()) != face.pixel(x, r.top());
    // A third is enough because a style may draw the focus rectangle dotted, leaving gaps along
    // the edge.
    EXPECT_GT(differing, r.width() / 3);
}

TEST_F(IconPushButton, SpaceShowsThePressedLookAndClicks) {
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 0}, {120, 36}, QStringLiteral("OK"));
    owner.show();
    const QImage up = shot(&ok);
    QTest::keyPress(&ok, Qt::Key_Space);
    EXPECT_TRUE(ok.isDown());
    const QImage down = shot(&ok);
    EXPECT_NE(down, up);
    // The picture moves one pixel right and down.
    EXPECT_EQ(greenBox(down).topLeft(), greenBox(up).topLeft() + QPoint(1, 1));
    // A Qt button clicks when Space is released, not when it is pressed, so the command is counted
    // after this line.
    QTest::keyRelease(&ok, Qt::Key_Space);
    EXPECT_FALSE(ok.isDown());
    EXPECT_EQ(owner.ok, 1);
}

TEST_F(IconPushButton, HotLookUnderTheMouse) {
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 0}, {120, 36}, QStringLiteral("OK"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&ok, &enter);
    EXPECT_TRUE(ok.isHot());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&ok, &leave);
    EXPECT_FALSE(ok.isHot());
}

TEST_F(IconPushButton, PaintsThroughTheCurrentStyle) {
    OKPUSHBUTTON ok(&owner, QStringLiteral("PBOK"), {0, 0}, {120, 36}, QStringLiteral("OK"));
    const QImage before = shot(&ok);
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_TRUE(windows);
    ok.setStyle(windows.get());
    const QImage after = shot(&ok);
    // Holds only while the application itself runs with a style other than Windows.
    EXPECT_NE(after, before);
    // setStyle() does not take ownership, and the style object is destroyed before the button at
    // the end of the test. The button must let go of it here, which also brings back the
    // application's style for the last comparison.
    ok.setStyle(nullptr);
    EXPECT_EQ(shot(&ok), before);
}

}  // namespace

#include "iconpushbutton_test.moc"
