// Commands by name: what a window declares is reachable in any case, nothing else is, and a
// missing one goes to the window's NOMETHOD.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "tests/support/qt_test.h"
#include "ui/commands.h"
#include "ui/kelshellwindow.h"
#include "ui/newdatadialog.h"
#include "ui/newdatawindow.h"
#include "ui/newdialogwindow.h"
#include "ui/newdtadlgsizeable.h"
#include "winlib/modal.h"

namespace {

// Declares commands in the two ways that matter: Q_INVOKABLE methods, which count, and a slot,
// which does not. The Q_OBJECT macro in a source file is why the .moc file is included at the end.
class CommandDialog : public NEWDATADIALOG {
    Q_OBJECT
public:
    using NEWDATADIALOG::NEWDATADIALOG;
    int pbSave = 0;
    QObject* refreshedWith = nullptr;
    Q_INVOKABLE void PBSAVE() { ++pbSave; }
    Q_INVOKABLE bool COMMIT() { return true; }
    Q_INVOKABLE void REFRESH(QObject* from) { refreshedWith = from; }
    // A slot is no command.
public slots:
    // Invokable through Qt's meta-object like the methods above, so only its being a slot keeps it
    // out of the commands.
    void notACommand() {}
};

}  // namespace

TEST(Commands, OnlyDeclaredCommandsAreReachableInAnyCase) {
    // ENDDIALOG, ENDWINDOW, PRINTSCREEN and CHECKSTATUS are not declared in CommandDialog, so the
    // table also proves that inherited commands are found. Qt's own slots, such as close or
    // deleteLater, must stay out of reach in any spelling.
    CommandDialog d;
    struct Case {
        const char* name;
        bool reachable;
    } cases[] = {
        {"PBSAVE", true},       {"pbsave", true},       {"PbSave", true},      {"ENDDIALOG", true},
        {"enddialog", true},    {"ENDWINDOW", true},    {"PRINTSCREEN", true}, {"CHECKSTATUS", true},
        {"REFRESH", true},      {"deleteLater", false}, {"close", false},      {"DELETELATER", false},
        {"notACommand", false}, {"accept", false},      {"show", false},       {"", false},
        {"PBSAVEX", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::hasCommand(&d, QString::fromLatin1(c.name)), c.reachable) << c.name;
}

// Plain Qt windows have many slots of their own, and an empty list shows that none of them leaks
// in as a command.
TEST(Commands, QtClassesDeclareNoCommands) {
    QWidget w;
    QDialog d;
    QMainWindow m;
    EXPECT_EQ(ui::commandNames(&w), QStringList());
    EXPECT_EQ(ui::commandNames(&d), QStringList());
    EXPECT_EQ(ui::commandNames(&m), QStringList());
}

TEST(Commands, ButtonActionAndShortcutCallTheirCommand) {
    // Records the message boxes, so the test can prove that none was asked for.
    winlib::ModalScript script;
    CommandDialog d;
    auto* button = new QPushButton(QStringLiteral("Save"), &d);
    button->setObjectName(QStringLiteral("pbSave"));
    auto* action = new QAction(&d);
    action->setObjectName(QStringLiteral("PBSAVE"));
    auto* shortcut = new QShortcut(&d);
    shortcut->setObjectName(QStringLiteral("PbSave"));
    // The controls have their names before this call. No connect is written here, so the three
    // presses below can reach PBSAVE only through the object names, each spelled in a different
    // case.
    d.ensurePostInit();
    button->click();
    action->trigger();
    // Emitting the signal directly spares the test a shown window with the key focus.
    emit shortcut->activated();
    EXPECT_EQ(d.pbSave, 3);
    EXPECT_TRUE(script.boxes().empty());
}

TEST(Commands, UnknownCommandShowsTheErrorBoxAndTheShellItsStatusBar) {
    winlib::ModalScript script;
    CommandDialog d;
    auto* button = new QPushButton(&d);
    button->setObjectName(QStringLiteral("pbNoSuchMethod"));
    d.ensurePostInit();
    button->click();
    // Asserted because the next lines read the first box.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("ERROR"));
    // The name is reported in upper case although the button spells it pbNoSuchMethod.
    EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("PBNOSUCHMETHOD method not defined"));
    EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Error);

    KELSHELLWINDOW shell;
    EXPECT_FALSE(ui::callCommand(&shell, QStringLiteral("openCaveBrowserWin")).found);
    EXPECT_EQ(shell.statusBar()->currentMessage(), QStringLiteral("OPENCAVEBROWSERWIN method not defined"));
    // Still the one box from the dialog: the shell reported its missing command in the status bar
    // only.
    EXPECT_EQ(script.boxes().size(), 1u);
}

TEST(Commands, ResultAndArgumentReachTheCommand) {
    CommandDialog d;
    EXPECT_TRUE(ui::callCommand(&d, QStringLiteral("commit")).value.toBool());
    QObject from;
    EXPECT_TRUE(ui::callCommand(&d, QStringLiteral("refresh"), &from).found);
    EXPECT_EQ(d.refreshedWith, &from);
    // MOUSEENTER is not declared by the dialog, so callIfPresent reports it as not found.
    EXPECT_FALSE(ui::callIfPresent(&d, QStringLiteral("MOUSEENTER")).found);
}

// A tool-bar button sends its menu item's command: once, through the item, whatever its own name,
// and only while the item is usable; a control wired by hand and a tab bar's scroll arrows call none.
TEST(Commands, SentAndHandWiredControlsAskForNoCommandOfTheirOwnName) {
    winlib::ModalScript script;
    CommandDialog d;
    auto* item = new QAction(&d);
    item->setObjectName(QStringLiteral("PBSAVE"));
    auto* bar = new QAction(&d);
    bar->setObjectName(QStringLiteral("TOOLBAR_PBSAVE"));
    // TOOLBAR_PBSAVE is no command of the dialog. Were the action to ask for its own name, an
    // error box would appear and the check on script.boxes() would fail.
    ui::sendCommandOf(bar, item);
    auto* button = new QToolButton(&d);
    button->setObjectName(QStringLiteral("TOOLBARSAVE"));
    ui::sendCommandOf(button, item);
    auto* own = new QPushButton(&d);
    own->setObjectName(QStringLiteral("PBWIREDBYHAND"));
    ui::keepOwnWiring(own);
    auto* tabs = new QTabWidget(&d);
    tabs->setUsesScrollButtons(true);
    // Thirty long titles are wider than the dialog, which makes the tab bar create its scroll
    // arrows.
    for (int i = 0; i < 30; ++i) tabs->addTab(new QWidget, QStringLiteral("A long tab title %1").arg(i));
    d.ensurePostInit();
    bar->trigger();
    button->click();
    own->click();
    QList<QToolButton*> arrows;
    for (QToolButton* b : tabs->findChildren<QToolButton*>())
        if (qobject_cast<QTabBar*>(b->parent())) arrows << b;
    // Without this the loop over the arrows could pass by clicking nothing.
    ASSERT_FALSE(arrows.isEmpty());
    for (QToolButton* b : arrows) b->click();
    // One from the action and one from the button. A control that also called the command itself
    // would push the count higher.
    EXPECT_EQ(d.pbSave, 2);
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(ui::commandName(bar), QStringLiteral("PBSAVE"));
    // A control wired by hand has no command name, so it is not listed as missing one either.
    EXPECT_EQ(ui::commandName(own), QString());
    EXPECT_EQ(ui::missingCommands(&d), QStringList());
    // The item's state must reach both controls, and the button has to come back when the item is
    // enabled again.
    item->setEnabled(false);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    item->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
}

#include "commands_test.moc"
