// The navigation bar: groups and items in the order added with their names, captions and pictures,
// one group open at a time, clicks that call the owner's command of the item's name only when it
// has one, a disabled item that is grey and calls nothing, and the keyboard (Tab, arrows, Return).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "tests/support/qt_test.h"
#include "ui/commands.h"
#include "ui/iconclasses.h"
#include "ui/outlookbar.h"
#include "winlib/modal.h"

namespace {

// An owner with two of the three commands the items name.
class Owner : public QWidget, public ui::CommandOwner {
    Q_OBJECT
public:
    Q_INVOKABLE void OPENFIRST() { calls << QStringLiteral("OPENFIRST"); }
    Q_INVOKABLE void OPENTHIRD(const QString& file = QString()) { calls << QStringLiteral("OPENTHIRD") + file; }
    void NOMETHOD(const QString& name) override { calls << QStringLiteral("NOMETHOD ") + name; }
    QStringList calls;
};

// Greatest difference between the colour channels over the opaque pixels of the rectangle.
int colourSpread(const QImage& image, const QRect& area) {
    int spread = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            spread =
                std::max(spread, std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
        }
    return spread;
}

class OutlookBar : public ::testing::Test {
protected:
    void SetUp() override {
        owner = std::make_unique<Owner>();
        auto* layout = new QVBoxLayout(owner.get());
        before = new QLineEdit(owner.get());
        before->setObjectName(QStringLiteral("BEFORE"));
        bar = new OUTLOOKBARDLG(owner.get(), owner.get());
        after = new QLineEdit(owner.get());
        after->setObjectName(QStringLiteral("AFTER"));
        layout->addWidget(before);
        layout->addWidget(bar, 1);
        layout->addWidget(after);

        OUTLOOKBARIMAGELIST large(32, 4);
        large.ADD(ICOOKUP());
        large.ADD(FILTERUP());
        large.ADD(INFO32());
        OUTLOOKBARIMAGELIST small(16, 2);
        small.ADD(HELP32());
        small.ADD(UNDOUP());
        bar->SETLARGEIMAGELIST(large);
        bar->SETSMALLIMAGELIST(small);
        auto* one = new OUTLOOKBARHEADER(QStringLiteral("GROUPONE"), QStringLiteral("Group one"), 1);
        one->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENFIRST"), QStringLiteral("First item"), 1));
        one->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENSECOND"), QStringLiteral("Second item, no command"), 2));
        one->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENFOURTH"), QStringLiteral("Fourth item"), 3));
        bar->ADDHEADER(one);
        auto* two = new OUTLOOKBARHEADER(QStringLiteral("GROUPTWO"), QStringLiteral("Group two"), 2);
        two->ADDITEM(new OUTLOOKBARITEM(QStringLiteral("OPENTHIRD"), QStringLiteral("Third item"), 3));
        bar->ADDHEADER(two);
        owner->resize(180, 420);
    }
    void show() {
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    OUTLOOKBARITEM* item(const char* name, const char* group) const {
        return bar->item(QLatin1String(name), QLatin1String(group));
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }

    std::unique_ptr<Owner> owner;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    OUTLOOKBARDLG* bar = nullptr;
};

TEST(OutlookBarImages, NumberedFromOneScaledAndBounded) {
    OUTLOOKBARIMAGELIST list(16, 2);
    EXPECT_EQ(list.ADD(ICOOKUP()), 1);
    EXPECT_EQ(list.ADD(ICON(QStringLiteral("NOSUCHPICTURE"))), 2);  // takes its number, shows nothing
    EXPECT_EQ(list.ADD(HELP32()), 0);  // full
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.image(1).size(), QSize(16, 16));
    EXPECT_TRUE(list.image(2).isNull());
    for (int outside : {-1, 0, 3}) EXPECT_TRUE(list.image(outside).isNull()) << outside;
}

TEST_F(OutlookBar, GroupsAndItemsKeepTheirOrderNamesAndCaptions) {
    ASSERT_EQ(bar->headers().size(), 2);
    struct Expected {
        const char* group;
        const char* item;
        const char* caption;
        int image;
    };
    const Expected table[] = {{"GROUPONE", "OPENFIRST", "First item", 1},
                              {"GROUPONE", "OPENSECOND", "Second item, no command", 2},
                              {"GROUPONE", "OPENFOURTH", "Fourth item", 3},
                              {"GROUPTWO", "OPENTHIRD", "Third item", 3}};
    QStringList order;
    for (OUTLOOKBARHEADER* h : bar->headers())
        for (OUTLOOKBARITEM* i : h->items()) order << h->NAME() + u'/' + i->NAME();
    ASSERT_EQ(order.size(), 4);
    for (int n = 0; n < 4; ++n) {
        const Expected& e = table[n];
        EXPECT_EQ(order[n], QLatin1String(e.group) + u'/' + QLatin1String(e.item));
        OUTLOOKBARITEM* i = bar->findChild<OUTLOOKBARITEM*>(QLatin1String(e.item));
        ASSERT_NE(i, nullptr) << e.item;
        EXPECT_EQ(i->accessibleName(), QString::fromUtf8(e.caption));
        EXPECT_EQ(i->CAPTION(), QString::fromUtf8(e.caption));
        EXPECT_EQ(i->IMAGE(), e.image);
        EXPECT_EQ(i->header()->NAME(), QLatin1String(e.group));
    }
    OUTLOOKBARHEADER* two = bar->findChild<OUTLOOKBARHEADER*>(QStringLiteral("GROUPTWO"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->accessibleName(), QStringLiteral("Group two"));
    // Names are found in any case.
    EXPECT_EQ(bar->item(QStringLiteral("openthird"), QStringLiteral("grouptwo")), item("OPENTHIRD", "GROUPTWO"));
    EXPECT_EQ(bar->item(QStringLiteral("OPENTHIRD"), QStringLiteral("GROUPONE")), nullptr);
}

TEST_F(OutlookBar, OneGroupOpenAtATime) {
    show();
    EXPECT_EQ(bar->openHeader()->NAME(), QStringLiteral("GROUPONE"));  // the first added
    EXPECT_TRUE(item("OPENFIRST", "GROUPONE")->isVisible());
    EXPECT_FALSE(item("OPENTHIRD", "GROUPTWO")->isVisible());

    EXPECT_TRUE(bar->SETOPENHEADER(QStringLiteral("grouptwo")));
    QApplication::processEvents();
    EXPECT_TRUE(bar->header(QStringLiteral("GROUPTWO"))->isOpen());
    EXPECT_FALSE(bar->header(QStringLiteral("GROUPONE"))->isOpen());
    EXPECT_FALSE(item("OPENFIRST", "GROUPONE")->isVisible());
    EXPECT_TRUE(item("OPENTHIRD", "GROUPTWO")->isVisible());

    EXPECT_FALSE(bar->SETOPENHEADER(QStringLiteral("NOSUCHGROUP")));
    EXPECT_EQ(bar->openHeader()->NAME(), QStringLiteral("GROUPTWO"));

    // A click on a header opens its group; the second header stays below the open group's items.
    click(bar->header(QStringLiteral("GROUPONE")));
    EXPECT_EQ(bar->openHeader()->NAME(), QStringLiteral("GROUPONE"));
    EXPECT_GT(bar->header(QStringLiteral("GROUPTWO"))->y(), item("OPENFOURTH", "GROUPONE")->mapTo(bar, QPoint()).y());
}

TEST_F(OutlookBar, ClickCallsTheOwnersCommandOnlyWhenItHasOne) {
    winlib::ModalScript script;
    show();
    // The window binds its own buttons by name; the bar's headers and items are not among them.
    ui::bindCommands(owner.get());
    click(item("OPENFIRST", "GROUPONE"));
    click(item("OPENSECOND", "GROUPONE"));  // the owner lacks it: nothing, not even NOMETHOD
    click(bar->header(QStringLiteral("GROUPTWO")));
    click(item("OPENTHIRD", "GROUPTWO"));  // a command with a default argument runs without one
    EXPECT_EQ(owner->calls, (QStringList{QStringLiteral("OPENFIRST"), QStringLiteral("OPENTHIRD")}));
    EXPECT_TRUE(script.boxes().empty());
}

TEST_F(OutlookBar, DisabledItemIsGreyAndCallsNothingUntilEnabled) {
    show();
    OUTLOOKBARITEM* first = item("OPENFIRST", "GROUPONE");
    const QRect picture((first->width() - 32) / 2, 4, 32, 32);
    const int colourful = colourSpread(first->grab().toImage(), picture);
    EXPECT_GT(colourful, 60);

    EXPECT_TRUE(bar->DISABLEITEM(QStringLiteral("OPENFIRST"), QStringLiteral("GROUPONE")));
    EXPECT_FALSE(first->isEnabled());
    click(first);
    EXPECT_FALSE(bar->clickItem(first));
    EXPECT_TRUE(owner->calls.isEmpty());
    EXPECT_LT(colourSpread(first->grab().toImage(), picture), colourful / 3) << "the disabled picture is not grey";

    EXPECT_TRUE(bar->ENABLEITEM(QStringLiteral("OPENFIRST"), QStringLiteral("GROUPONE")));
    click(first);
    EXPECT_EQ(owner->calls, QStringList{QStringLiteral("OPENFIRST")});

    // Unknown items and items asked for under another group are left alone.
    EXPECT_FALSE(bar->DISABLEITEM(QStringLiteral("OPENTHIRD"), QStringLiteral("GROUPONE")));
    EXPECT_FALSE(bar->ENABLEITEM(QStringLiteral("NOSUCHITEM"), QStringLiteral("GROUPTWO")));
    EXPECT_TRUE(item("OPENTHIRD", "GROUPTWO")->isEnabled());
}

TEST(OutlookBarOwner, ItemsOfAnOwnerThatIsGoneCallNothing) {
    auto owner = std::make_unique<Owner>();
    OUTLOOKBARDLG bar(owner.get());
    auto* h = new OUTLOOKBARHEADER(QStringLiteral("G"), QStringLiteral("G"), 1);
    auto* i = new OUTLOOKBARITEM(QStringLiteral("OPENFIRST"), QStringLiteral("First"), 1);
    h->ADDITEM(i);
    bar.ADDHEADER(h);
    EXPECT_TRUE(bar.clickItem(i));
    owner.reset();
    EXPECT_FALSE(bar.clickItem(i));
}

// The keyboard: Tab reaches the bar once, the arrows move inside it over disabled items, Return
// and Space open a header or click an item, Tab leaves.
TEST_F(OutlookBar, KeysReachMoveAndActivate) {
    winlib::ModalScript script;
    bar->DISABLEITEM(QStringLiteral("OPENSECOND"), QStringLiteral("GROUPONE"));
    show();
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    before->setFocus();
    QApplication::processEvents();
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
    };
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focus;  // the object with the focus afterwards
    };
    const Step steps[] = {
        {Qt::Key_Tab, {}, "GROUPONE"},
        {Qt::Key_Up, {}, "GROUPONE"},  // nothing above the first header
        {Qt::Key_Down, {}, "OPENFIRST"},
        {Qt::Key_Down, {}, "OPENFOURTH"},  // the disabled second item is passed over
        {Qt::Key_Down, {}, "GROUPTWO"},
        {Qt::Key_Down, {}, "GROUPTWO"},  // the closed group's items are not reached
        {Qt::Key_Home, {}, "GROUPONE"},
        {Qt::Key_End, {}, "GROUPTWO"},
        {Qt::Key_Up, {}, "OPENFOURTH"},
        {Qt::Key_Tab, {}, "AFTER"},  // the bar is one stop of the Tab chain
        {Qt::Key_Tab, Qt::ShiftModifier, "OPENFOURTH"},  // back to where the focus was in the bar
        {Qt::Key_Up, {}, "OPENFIRST"},
        {Qt::Key_Down, Qt::KeypadModifier, "OPENFOURTH"},  // the keypad's arrows (Num Lock off) move too
        {Qt::Key_Up, Qt::KeypadModifier, "OPENFIRST"},
    };
    for (const Step& s : steps) {
        press(s.key, s.modifiers);
        EXPECT_EQ(focused(), QLatin1String(s.focus)) << "after key " << QTest::toString(s.key);
    }
    press(Qt::Key_Return);
    EXPECT_EQ(owner->calls, QStringList{QStringLiteral("OPENFIRST")});

    // Return on a header opens its group; its item is then reached and Space clicks it.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    EXPECT_EQ(bar->openHeader()->NAME(), QStringLiteral("GROUPTWO"));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("OPENTHIRD"));
    press(Qt::Key_Space);
    EXPECT_EQ(owner->calls, (QStringList{QStringLiteral("OPENFIRST"), QStringLiteral("OPENTHIRD")}));
    EXPECT_TRUE(script.boxes().empty());

    // Opening the other group by mouse while the focus rests on an item of this one: Tab comes back
    // to the bar on a header, not on a hidden item.
    after->setFocus();
    bar->SETOPENHEADER(QStringLiteral("GROUPONE"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("GROUPTWO"));
}

}  // namespace

#include "outlookbar_test.moc"
