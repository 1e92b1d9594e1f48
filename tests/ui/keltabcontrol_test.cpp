// The tab control with disabled tabs: its keys and clicks, the late-bound tab arguments and the
// grey look of a disabled tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <QTabBar>
#include <QtTest/QTest>
#include <functional>

#include "tests/support/qt_test.h"
#include "ui/keltabcontrol.h"

namespace {

// Records the keys that reach the control past its tab bar.
class KeySpy : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++seen;
        return false;
    }
};

struct TabsFixture : ::testing::Test {
    TabsFixture() : tabs(&window, QStringLiteral("TABCONTROL")) {
        window.resize(600, 200);
        tabs.setGeometry(0, 0, 600, 200);
        for (int i = 0; i < 5; ++i)
            tabs.APPENDTAB(QStringLiteral("Page%1").arg(i + 1), QStringLiteral("Tab %1").arg(i + 1),
                           new QLabel(QStringLiteral("page %1").arg(i + 1)));
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QTabBar* bar() { return tabs.tabBar(); }
    void enableAll() {
        for (int i = 0; i < tabs.count(); ++i) tabs.ENABLE(i);
    }
    QWidget window;
    KELTABCONTROL tabs;
};

using TabControl = TabsFixture;

struct KeyCase {
    const char* what;
    std::vector<int> disabled;
    int selected;  // chosen through SELECTTAB after disabling, so it may be a disabled tab
    int key;
    int expected;
};

TEST_F(TabControl, NavigationKeysPassOverDisabledTabsAndAreAlwaysTaken) {
    const KeyCase cases[] = {
        {"Right on the last tab stays", {}, 4, Qt::Key_Right, 4},
        {"Left on the first tab stays", {}, 0, Qt::Key_Left, 0},
        {"Right goes to the next", {}, 1, Qt::Key_Right, 2},
        {"Left goes to the previous", {}, 3, Qt::Key_Left, 2},
        {"Right passes over a disabled tab", {1}, 0, Qt::Key_Right, 2},
        {"Left passes over two", {1, 2}, 3, Qt::Key_Left, 0},
        {"Right with every tab to the right disabled stays", {3, 4}, 2, Qt::Key_Right, 2},
        {"Left with every tab to the left disabled stays", {0, 1}, 2, Qt::Key_Left, 2},
        {"Home", {}, 3, Qt::Key_Home, 0},
        {"End", {}, 1, Qt::Key_End, 4},
        {"Home with the first disabled", {0}, 3, Qt::Key_Home, 1},
        {"End with the last disabled", {4}, 1, Qt::Key_End, 3},
        {"Home with only the selected enabled", {0, 1, 3, 4}, 2, Qt::Key_Home, 2},
        {"Right from a disabled selected tab", {2}, 2, Qt::Key_Right, 3},
        {"Left from a disabled first tab stays", {0}, 0, Qt::Key_Left, 0},
    };
    KeySpy spy;
    tabs.installEventFilter(&spy);
    for (const KeyCase& c : cases) {
        enableAll();
        for (int i : c.disabled) tabs.DISABLE(i);
        tabs.SELECTTAB(tabs.symbolAt(c.selected));
        ASSERT_EQ(tabs.currentIndex(), c.selected) << c.what;
        window.setFocus();
        spy.seen = 0;
        QTest::keyClick(bar(), Qt::Key(c.key));
        EXPECT_EQ(tabs.currentIndex(), c.expected) << c.what;
        EXPECT_EQ(spy.seen, 0) << c.what << ": the key went on";
        EXPECT_EQ(window.focusWidget(), bar()) << c.what << ": the control takes the focus";
    }
    tabs.removeEventFilter(&spy);
}

TEST_F(TabControl, OtherKeysAndTheOwnersSelectionAreNotFiltered) {
    tabs.DISABLE(1);
    KeySpy spy;
    tabs.installEventFilter(&spy);
    QTest::keyClick(bar(), Qt::Key_A);
    EXPECT_EQ(spy.seen, 1);
    tabs.removeEventFilter(&spy);
    // Ctrl+Tab is the tab widget's own key: it may land on a disabled tab.
    tabs.SELECTTAB(QStringLiteral("PAGE1"));
    QTest::keyClick(bar(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_TRUE(tabs.SELECTTAB(QStringLiteral("page2")));
    EXPECT_EQ(tabs.SELECTEDTAB(), QStringLiteral("PAGE2"));
    // Alt+Right is a menu key, and with no tab selected every key goes on.
    tabs.SELECTTAB(QStringLiteral("PAGE3"));
    EXPECT_FALSE(tabs.takeKey(Qt::Key_Right, Qt::AltModifier));
    KELTABCONTROL empty(&window);
    EXPECT_FALSE(empty.takeKey(Qt::Key_Right, Qt::NoModifier));
}

TEST_F(TabControl, ClicksOnDisabledTabsAreSwallowed) {
    struct ClickCase {
        const char* what;
        std::vector<int> disabled;
        int selected;
        int click;
        int expected;
    } cases[] = {
        {"enabled tab", {}, 0, 3, 3},
        {"disabled tab", {3}, 0, 3, 0},
        {"enabled next to a disabled one", {3}, 0, 4, 4},
        {"double click on a disabled tab", {2}, 1, 2, 1},
    };
    for (const ClickCase& c : cases) {
        enableAll();
        for (int i : c.disabled) tabs.DISABLE(i);
        tabs.SELECTTAB(tabs.symbolAt(c.selected));
        const QPoint at = bar()->tabRect(c.click).center();
        if (QLatin1String(c.what).startsWith(QLatin1String("double")))
            QTest::mouseDClick(bar(), Qt::LeftButton, {}, at);
        else QTest::mouseClick(bar(), Qt::LeftButton, {}, at);
        EXPECT_EQ(tabs.currentIndex(), c.expected) << c.what;
    }
    // Beside the tabs nothing is under the point, and the press goes to the tab bar itself.
    const QPoint beside(bar()->tabRect(4).right() + 20, bar()->tabRect(4).center().y());
    EXPECT_EQ(tabs.GETSYMITEMFROMPOS(bar()->mapTo(&tabs, beside)), QString());
    EXPECT_FALSE(tabs.takeMousePress(beside, Qt::LeftButton));
    enableAll();
    tabs.DISABLE(-1);
    EXPECT_FALSE(tabs.takeMousePress(beside, Qt::LeftButton));
    EXPECT_TRUE(tabs.disabledList().isEmpty());
}

TEST_F(TabControl, TabArgumentsAreSymbolsNumbersOrNothing) {
    // A number above -1 is an index, standing for that tab's symbol.
    tabs.DISABLE(3);
    EXPECT_EQ(tabs.disabledList(), QStringList{QStringLiteral("PAGE4")});
    EXPECT_EQ(tabs.ISENABLED(QStringLiteral("page4")), std::optional<bool>(false));
    EXPECT_EQ(tabs.GETPAGENUM(4), tabs.GETPAGESYM(QStringLiteral("Page4")));
    tabs.DISABTAB(QStringLiteral("PAGE4"));  // twice: recorded once
    EXPECT_EQ(tabs.disabledList().size(), 1);
    tabs.ENABTAB(QStringLiteral("PAGE2"));  // not disabled: only repainted
    EXPECT_EQ(tabs.disabledList().size(), 1);
    // Nothing, or a value of another kind: nothing at all.
    for (const QVariant& wrong : {QVariant(), QVariant(QPoint(1, 1)), QVariant(QStringList{QStringLiteral("PAGE1")})}) {
        tabs.DISABLE(wrong);
        tabs.ENABLE(wrong);
        tabs.DISABLEALLEX(wrong);
        EXPECT_FALSE(tabs.ISENABLED(wrong).has_value());
        EXPECT_FALSE(tabs.DELETETAB(wrong).has_value());
    }
    EXPECT_EQ(tabs.disabledList().size(), 1);
    EXPECT_EQ(tabs.count(), 5);
    // -1 or less is the empty symbol, which is never disabled.
    EXPECT_EQ(tabs.ISENABLED(-1), std::optional<bool>(true));
    EXPECT_EQ(tabs.ISENABLED(99), std::optional<bool>(true));
    EXPECT_EQ(tabs.ISENABLED(QStringLiteral("NOSUCH")), std::optional<bool>(true));
    EXPECT_EQ(tabs.ISENABLED(3.0), std::optional<bool>(false));
    // SEARCHTAB: none means First; a text gives the empty symbol; an unknown direction the selected tab.
    tabs.SELECTTAB(QStringLiteral("PAGE3"));
    EXPECT_EQ(tabs.SEARCHTAB(), QStringLiteral("PAGE1"));
    EXPECT_EQ(tabs.SEARCHTAB(QStringLiteral("2")), QString());
    EXPECT_EQ(tabs.SEARCHTAB(7), QStringLiteral("PAGE3"));
    EXPECT_EQ(tabs.SEARCHTAB(int(KELTABCONTROL::Next)), QStringLiteral("PAGE5"));
    EXPECT_EQ(tabs.SEARCHTAB(int(KELTABCONTROL::Last)), QStringLiteral("PAGE5"));
    // The point under a tab, in the control's coordinates.
    EXPECT_EQ(tabs.GETSYMITEMFROMPOS(QVariant(bar()->mapTo(&tabs, bar()->tabRect(1).center()))),
              QStringLiteral("PAGE2"));
    EXPECT_EQ(tabs.GETSYMITEMFROMPOS(QVariant(QStringLiteral("10,10"))), QString());
}

TEST_F(TabControl, DisablingTheSelectedTabMovesToTheFirstEnabledFromTheLeft) {
    tabs.SELECTTAB(QStringLiteral("PAGE4"));
    tabs.DISABLE(0);
    tabs.DISABLE(QStringLiteral("PAGE4"));  // PAGE5 lies next to it, PAGE2 is the first enabled
    EXPECT_EQ(tabs.SELECTEDTAB(), QStringLiteral("PAGE2"));
    // With no tab enabled the selection stays on the disabled one.
    tabs.DISABLEALLEX(QStringLiteral("PAGE2"));
    EXPECT_EQ(tabs.SELECTEDTAB(), QStringLiteral("PAGE2"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs.ISENABLED(i).value(), i == 1) << i;
    tabs.DISABLE(QStringLiteral("PAGE2"));
    EXPECT_EQ(tabs.SELECTEDTAB(), QStringLiteral("PAGE2"));
    // ENABLEALLEX given the empty symbol keeps the selected tab as it is.
    tabs.ENABLEALLEX(-1);
    EXPECT_EQ(tabs.disabledList(), QStringList{QStringLiteral("PAGE2")});
}

TEST_F(TabControl, TextsDeletionAndPadding) {
    EXPECT_EQ(tabs.GETTABTEXT(QStringLiteral("PAGE2")), QStringLiteral("Tab 2"));
    EXPECT_EQ(tabs.GETTABTEXT(1), QStringLiteral("Tab 2"));
    EXPECT_EQ(tabs.GETTABTEXT(9), QString());
    EXPECT_EQ(tabs.GETTABTEXT(QStringLiteral("NOSUCH")), QString());
    EXPECT_TRUE(tabs.CHANGETABTEXT(QStringLiteral("PAGE2"), QString(200, QLatin1Char('x'))));
    EXPECT_EQ(tabs.GETTABTEXT(1).size(), 127);
    EXPECT_FALSE(tabs.CHANGETABTEXT(1, QString()));
    EXPECT_FALSE(tabs.CHANGETABTEXT(QStringLiteral("NOSUCH"), QStringLiteral("a")));
    EXPECT_TRUE(tabs.CHANGETABTEXT(1, QStringLiteral("Two")));

    // A deleted disabled tab leaves the list; appended again it starts enabled.
    tabs.DISABLE(QStringLiteral("PAGE5"));
    QWidget* page5 = tabs.GETPAGESYM(QStringLiteral("PAGE5"));
    EXPECT_EQ(tabs.DELETETAB(QStringLiteral("PAGE5")), std::optional<bool>(true));
    EXPECT_EQ(tabs.DELETETAB(QStringLiteral("PAGE5")), std::optional<bool>(false));
    EXPECT_TRUE(tabs.disabledList().isEmpty());
    tabs.APPENDTAB(QStringLiteral("PAGE5"), QStringLiteral("Tab 5"), page5);
    EXPECT_EQ(tabs.ISENABLED(4), std::optional<bool>(true));

    // Padding widens the tabs and keeps texts and selection.
    tabs.SELECTTAB(QStringLiteral("PAGE3"));
    const int before = bar()->tabRect(0).width();
    tabs.PADTABS(QStringLiteral("x"), 4);
    EXPECT_EQ(bar()->tabRect(0).width(), before);
    tabs.PADTABS(10, 4);
    EXPECT_EQ(bar()->tabRect(0).width(), before + 20);
    EXPECT_EQ(tabs.GETTABTEXT(1), QStringLiteral("Two"));
    EXPECT_EQ(tabs.SELECTEDTAB(), QStringLiteral("PAGE3"));

    tabs.DISABLE(0);
    EXPECT_TRUE(tabs.DELETEALLTABS());
    EXPECT_EQ(tabs.TABCOUNT(), 0);
    EXPECT_TRUE(tabs.disabledList().isEmpty());
    EXPECT_EQ(tabs.SEARCHTAB(), QString());
}

// Records the parts of the control painted and the layout requests it took.
class PaintSpy : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// A page a filled form covers whole, as the data windows' pages are.
QWidget* coveredPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget;
    form->setAutoFillBackground(true);
    layout->addWidget(form);
    return page;
}

TEST_F(TabControl, ATabChangeRepaintsTheTabsNotThePanelAndChangedTabsAreLaidOut) {
    for (int i = 0; i < 2; ++i)
        tabs.APPENDTAB(QStringLiteral("Covered%1").arg(i), QStringLiteral("Covered %1").arg(i), coveredPage());
    tabs.SELECTTAB(QStringLiteral("COVERED0"));
    QCoreApplication::processEvents();
    PaintSpy spy;
    tabs.installEventFilter(&spy);
    tabs.SELECTTAB(QStringLiteral("COVERED1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.painted.subtracted(QRegion(bar()->geometry())).isEmpty()) << "the panel was painted again";
    EXPECT_TRUE(tabs.currentWidget()->isVisible());
    EXPECT_EQ(tabs.currentWidget()->size(), tabs.widget(0)->size());

    // What changes the tab bar's size moves the bar and the pages again.
    struct Change {
        const char* what;
        std::function<void()> change;
    };
    const Change changes[] = {
        {"a long tab text", [&] { tabs.CHANGETABTEXT(0, QString(60, QLatin1Char('w'))); }},
        {"padding", [&] { tabs.PADTABS(12, 9); }},
        {"a short tab text", [&] { tabs.CHANGETABTEXT(0, QStringLiteral("a")); }},
    };
    for (const Change& c : changes) {
        const QSize barBefore = bar()->sizeHint();
        c.change();
        QCoreApplication::processEvents();
        EXPECT_NE(bar()->sizeHint(), barBefore) << c.what;
        EXPECT_EQ(bar()->size(), QSize(std::min(bar()->sizeHint().width(), tabs.width()), bar()->sizeHint().height()))
            << c.what;
        EXPECT_EQ(tabs.currentWidget()->geometry().top(), 0) << c.what;
        EXPECT_GE(tabs.currentWidget()->mapTo(&tabs, QPoint()).y(), bar()->geometry().bottom()) << c.what;
    }
}

TEST_F(TabControl, DisabledTabsHaveGreyText) {
    tabs.DISABLE(2);
    const QImage img = bar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor text = bar()->palette().color(QPalette::Active, QPalette::WindowText);
    const QColor grey = bar()->palette().color(QPalette::Disabled, QPalette::WindowText);
    auto count = [&](int tab, QColor c) {
        int n = 0;
        const QRect r = bar()->tabRect(tab) & img.rect();
        for (int y = r.top() + 3; y < r.bottom() - 3; ++y)
            for (int x = r.left() + 3; x < r.right() - 3; ++x) {
                const QColor p(img.pixel(x, y));
                n += std::abs(p.red() - c.red()) < 25 && std::abs(p.green() - c.green()) < 25 &&
                     std::abs(p.blue() - c.blue()) < 25;
            }
        return n;
    };
    EXPECT_GT(count(1, text), 5);
    EXPECT_EQ(count(2, text), 0);
    EXPECT_GT(count(2, grey), 5);
    tabs.ENABLE(2);
    const QImage again = bar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(again, img);
}

}  // namespace
