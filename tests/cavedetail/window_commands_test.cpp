// Every name has its command, for every window the program has, built from the real classes: each
// button, menu item, tool-bar item and key command named for a command finds that command on the
// window it calls (the item it sends, for a tool-bar button), and every navigation-bar item finds
// the main window's. A window here with no such control at all would test nothing, and fails.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>

#include "cavedetail/cavedetmainwin.h"
#include "cavetable/cavebrowserwin.h"
#include "cavetable/filtersavewin.h"
#include "cavetable/filterwin.h"
#include "cavetable/ftssearchwin.h"
#include "shell/aboutwin.h"
#include "shell/hoofdshellwin.h"
#include "shell/setupwin.h"
#include "shell/taalkeuzewin.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/commands.h"
#include "ui/outlookbar.h"
#include "winlib/inifile.h"

namespace {

class WindowCommands : public detailtest::DetailTest {};

TEST_F(WindowCommands, EveryNameHasItsCommand) {
    makeCaves(3);
    ASSERT_TRUE(openEditStr());
    auto browser = openBrowser();
    ASSERT_NE(browser, nullptr);
    auto detail = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_NE(detail, nullptr);
    auto ini = std::make_shared<winlib::IniFile>(folder.path() + QStringLiteral("/Filter.INI"));

    struct Window {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;  // empty: one of the windows above
        QWidget* existing;
    };
    const std::vector<Window> windows = {
        {"main window", [] { return std::make_unique<HOOFDSHELLWIN>(nullptr); }, nullptr},
        {"cave table (menu, tool bar, context menu)", {}, browser.get()},
        {"detail window with its pages", {}, detail.get()},
        {"filter", [&] { return std::make_unique<FILTERWIN>(browser.get()); }, nullptr},
        {"favourite",
         [&] {
             return std::make_unique<FILTERSAVEWIN>(
                 browser.get(), FILTERSAVEWIN::Links{[] { return QString(); }, [] { return QString(); }, ini, {}, {}});
         },
         nullptr},
        {"search", [&] { return std::make_unique<FTSSEARCHWIN>(browser.get()); }, nullptr},
        {"configuration", [] { return std::make_unique<SETUPWIN>(nullptr); }, nullptr},
        {"about", [] { return std::make_unique<ABOUTWIN>(nullptr); }, nullptr},
        {"language", [] { return std::make_unique<TAALKEUZEWIN>(nullptr); }, nullptr},
    };
    for (const Window& entry : windows) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<QWidget> made = entry.make ? entry.make() : nullptr;
        QWidget* w = made ? made.get() : entry.existing;
        ASSERT_NE(w, nullptr);
        QStringList names;
        for (QObject* c : ui::commandControls(w))
            if (!ui::commandName(c).isEmpty()) names << ui::commandName(c);
        EXPECT_EQ(ui::missingCommands(w), QStringList());
        // The navigation bar calls its owner's commands only when present: a missing one would be a
        // click that does nothing.
        int items = 0;
        for (OUTLOOKBARITEM* item : w->findChildren<OUTLOOKBARITEM*>()) {
            ++items;
            names << item->objectName();
            EXPECT_TRUE(ui::hasCommand(w, item->objectName())) << item->objectName().toStdString();
        }
        EXPECT_FALSE(names.isEmpty()) << "the window has named commands";
        if (qobject_cast<HOOFDSHELLWIN*>(w)) {
            EXPECT_EQ(items, 16);
        }
        if (w == browser.get()) {
            // The three item lists, each name on its own list once at least.
            for (const char* command : {"PBAFDRUKKEN", "SELECTALL", "PBMENUGOBOTTOM", "OPENCAVEFROMMENU"})
                EXPECT_TRUE(names.contains(QString::fromLatin1(command))) << command;
            EXPECT_EQ(names.count(QStringLiteral("PBCOPY")), 3) << "menu, tool bar and context menu";
        }
        if (made) made->close();
    }
    detail.reset();
    browser->ENDWINDOW();
}

// The test above would see a name without its command: a stand-in window with one of each kind.
TEST_F(WindowCommands, AMissingCommandIsNamed) {
    class Win : public QWidget, public ui::CommandOwner {
    public:
        Win() {
            auto* menu = new QAction(this);
            menu->setObjectName(QStringLiteral("NOSUCHCOMMAND"));
            auto* bar = new QAction(this);
            bar->setObjectName(QStringLiteral("TOOLBAR_NOSUCHCOMMAND"));
            ui::sendCommandOf(bar, menu);
            auto* own = new QAction(this);
            own->setObjectName(QStringLiteral("WIREDBYHAND"));
            ui::keepOwnWiring(own);
        }
    } w;
    EXPECT_EQ(ui::missingCommands(&w), (QStringList{QStringLiteral("NOSUCHCOMMAND -> NOSUCHCOMMAND"),
                                                    QStringLiteral("TOOLBAR_NOSUCHCOMMAND -> NOSUCHCOMMAND")}));
}

}  // namespace
