// The main window's child registry: who enters it, that every way of closing leaves it, and the
// queries over it.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <functional>

#include "tests/support/qt_test.h"
#include "ui/kelshellwindow.h"
#include "ui/newdatadialog.h"
#include "ui/newdatawindow.h"
#include "ui/newdialogwindow.h"
#include "ui/newdtadlgsizeable.h"
#include "ui/serverdialog.h"
#include "winlib/modal.h"
#include "winlib/pump.h"

namespace {

// A data window that counts the commands it receives and can refuse to close. Its methods are
// Q_INVOKABLE, so they can be found by name at run time, which is how a command sent as the text
// "ping" ends up in PING.
class CaveBrowserWin : public NEWDATAWINDOW {
    Q_OBJECT
public:
    using NEWDATAWINDOW::NEWDATAWINDOW;
    // While true, QUERYCLOSE answers false and the window stays open and registered; a test has to
    // set it back before the window can be closed.
    bool refuse = false;
    int refreshed = 0;
    int pings = 0;
    Q_INVOKABLE void REFRESH(QObject*) { ++refreshed; }
    Q_INVOKABLE void PING() { ++pings; }

protected:
    bool QUERYCLOSE() override { return !refuse; }
};

// COMMIT returns commitAnswer, so a test decides whether UPDATECHILDREN goes on to the other
// windows: true refreshes them, false leaves their counters as they were.
class CaveDetMainWin : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    using NEWDTADLGSIZEABLE::NEWDTADLGSIZEABLE;
    bool commitAnswer = true;
    int refreshed = 0;
    Q_INVOKABLE bool COMMIT() { return commitAnswer; }
    Q_INVOKABLE void REFRESH(QObject*) { ++refreshed; }
};

// It has a REFRESH of its own, so a count of 0 proves that it is passed over for its kind of
// window and not for want of the method.
class AboutWin : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    using NEWDIALOGWINDOW::NEWDIALOGWINDOW;
    int pings = 0;
    int refreshed = 0;
    Q_INVOKABLE void PING() { ++pings; }
    Q_INVOKABLE void REFRESH(QObject*) { ++refreshed; }  // no data window: never refreshed
};

class FilterDlg : public NEWDATADIALOG {
    Q_OBJECT
public:
    using NEWDATADIALOG::NEWDATADIALOG;
};

class ServerDlg : public SERVERDIALOG {
    Q_OBJECT
public:
    using SERVERDIALOG::SERVERDIALOG;
};

// One base paired with one way of closing it. The function in make must return a window owned by
// the shell it is given, since the test expects exactly one entry straight afterwards.
struct CloseCase {
    const char* label;
    std::function<QWidget*(KELSHELLWINDOW&)> make;
    std::function<void(QWidget*)> close;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes instead of its label.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.label; }

class RegistryClose : public ::testing::TestWithParam<CloseCase> {};

// Every base owned by the main window is registered once while open, and gone after each way of
// closing it.
TEST_P(RegistryClose, WindowLeavesTheRegistryWhenItCloses) {
    winlib::ModalScript script;
    KELSHELLWINDOW shell;
    // The QPointer turns null once the widget is destroyed, so the delete at the end works both
    // for a window that its close has destroyed and for one that still exists.
    QPointer<QWidget> w = GetParam().make(shell);
    w->show();
    ASSERT_EQ(shell.COUNTCHILD(), 1);
    // The name is put in lower case first, "cavebrowserwin" for CaveBrowserWin, so the lookup has
    // to ignore case to find the window.
    EXPECT_EQ(shell.FIRSTCHILD(QString::fromLatin1(w->metaObject()->className()).toLower()), w.data());
    GetParam().close(w);
    // Lets pending events run before the registry is read, so that a close completed by a posted
    // event counts as well.
    winlib::pumpEvents();
    EXPECT_EQ(shell.COUNTCHILD(), 0);
    EXPECT_EQ(shell.LASTCHILD(), nullptr);
    delete w.data();
}

// Passing the shell as owner is enough to register the window; none of these makers calls
// REGISTERCHILD.
QWidget* browser(KELSHELLWINDOW& s) { return new CaveBrowserWin(&s); }
QWidget* detail(KELSHELLWINDOW& s) { return new CaveDetMainWin(&s); }
QWidget* about(KELSHELLWINDOW& s) { return new AboutWin(&s); }
QWidget* filter(KELSHELLWINDOW& s) { return new FilterDlg(&s); }
QWidget* server(KELSHELLWINDOW& s) { return new ServerDlg(&s); }

void byClose(QWidget* w) { w->close(); }
// The command is given in lower case although the method is ENDWINDOW, so the lookup of commands
// has to ignore case too.
void byEndWindow(QWidget* w) { ui::callCommand(w, QStringLiteral("endwindow")); }
void byEndDialog(QWidget* w) { ui::callCommand(w, QStringLiteral("ENDDIALOG")); }
void byEscape(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }
// The cast is unchecked, so this may be paired only with makers whose window is a QDialog, as
// filter is.
void byAccept(QWidget* w) { static_cast<QDialog*>(w)->accept(); }
// No close is requested here: destruction alone has to remove the entry, and the QPointer in the
// test is null afterwards.
void byDelete(QWidget* w) { delete w; }
// Closes the MDI frame round the window and not the window itself. It needs a window that sits in
// a sub-window, which is why it is paired with browser.
void bySubWindowClose(QWidget* w) { static_cast<NEWDATAWINDOW*>(w)->subWindow()->close(); }

// The label becomes the end of the test's name, as in
// Bases/RegistryClose.WindowLeavesTheRegistryWhenItCloses/sizeable_escape, so each must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bases, RegistryClose,
    ::testing::Values(
        CloseCase{"datawindow_close", browser, byClose}, CloseCase{"datawindow_endwindow", browser, byEndWindow},
        CloseCase{"datawindow_subwindow_close_box", browser, bySubWindowClose},
        CloseCase{"datawindow_deleted", browser, byDelete}, CloseCase{"sizeable_close", detail, byClose},
        CloseCase{"sizeable_escape", detail, byEscape}, CloseCase{"sizeable_enddialog", detail, byEndDialog},
        CloseCase{"datadialog_accept", filter, byAccept}, CloseCase{"datadialog_endwindow", filter, byEndWindow},
        CloseCase{"dialogwindow_escape", about, byEscape}, CloseCase{"dialogwindow_enddialog", about, byEndDialog},
        CloseCase{"dialogwindow_deleted", about, byDelete}, CloseCase{"serverdialog_close", server, byClose}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.label); });

// Ownership decides and not the class: of the three windows only browserWin has the shell as its
// owner, so the count is 1.
TEST(Registry, OnlyWindowsOwnedByTheMainWindowEnter) {
    KELSHELLWINDOW shell;
    auto* browserWin = new CaveBrowserWin(&shell);
    CaveDetMainWin detailOfBrowser(browserWin);  // owned by the cave table window
    FilterDlg unowned;
    EXPECT_EQ(shell.COUNTCHILD(), 1);
    EXPECT_EQ(shell.COUNTCHILD(QStringLiteral("CaveBrowserWin")), 1);
    EXPECT_EQ(shell.COUNTCHILD(QStringLiteral("CAVEDETMAINWIN")), 0);
    // The window's own class, not its bases.
    EXPECT_EQ(shell.COUNTCHILD(QStringLiteral("NEWDATAWINDOW")), 0);
    EXPECT_TRUE(browserWin->subWindow()) << "a data window of the main window is a sub-window of its client area";
}

TEST(Registry, QueriesKeepRegistrationOrderAndIdentity) {
    KELSHELLWINDOW shell;
    // Created without an owner, so the entries come from the explicit REGISTERCHILD calls alone.
    AboutWin a, b, c;
    shell.REGISTERCHILD(&a);
    shell.REGISTERCHILD(&b);
    shell.REGISTERCHILD(&c);
    // Taking out the middle entry has to close the gap without reordering the rest: a, b, c
    // becomes a, c.
    shell.UNREGISTERCHILD(&b);
    EXPECT_EQ(shell.children(), (std::vector<QWidget*>{&a, &c}));
    EXPECT_EQ(shell.LASTCHILD(), &c);
    // Both remaining windows have this class, so the two searches must come from opposite ends:
    // FIRSTCHILD gives a, LASTCHILD gives c.
    EXPECT_EQ(shell.FIRSTCHILD(QStringLiteral("aboutwin")), &a);
    EXPECT_EQ(shell.LASTCHILD(QStringLiteral("AboutWin")), &c);
    // A null class name matches nothing, whereas LASTCHILD and COUNTCHILD called without an
    // argument look at all the children.
    EXPECT_EQ(shell.FIRSTCHILD(QString()), nullptr);
    EXPECT_EQ(shell.FIRSTCHILD(QStringLiteral("CaveBrowserWin")), nullptr);
    shell.UNREGISTERCHILD(&b);  // not there: nothing changes
    EXPECT_EQ(shell.COUNTCHILD(), 2);
    shell.UNREGISTERCHILD(&a);
    shell.UNREGISTERCHILD(&c);
    EXPECT_EQ(shell.LASTCHILD(), nullptr);
    EXPECT_EQ(shell.COUNTCHILD(), 0);
}

// The registry is a list and not a set: two registrations of one window give two entries and an
// unregistration removes one, 2 - 1 = 1, so callers must balance the calls.
TEST(Registry, RegisteredTwiceLeavesOneEntryPerUnregistration) {
    KELSHELLWINDOW shell;
    AboutWin a;
    shell.REGISTERCHILD(&a);
    shell.REGISTERCHILD(&a);
    shell.UNREGISTERCHILD(&a);
    EXPECT_EQ(shell.COUNTCHILD(), 1);
}

TEST(Registry, RefusedCloseStaysRegistered) {
    KELSHELLWINDOW shell;
    auto* w = new CaveBrowserWin(&shell);
    w->refuse = true;
    w->show();
    // The entry may go only when the window really closes; dropping it on the mere request would
    // lose track of a window that is still open.
    EXPECT_FALSE(w->ENDWINDOW());
    EXPECT_EQ(shell.COUNTCHILD(), 1);
}

TEST(Registry, CloseChildrenClosesAllButTheRefusing) {
    winlib::ModalScript script;
    KELSHELLWINDOW shell;
    auto* first = new CaveBrowserWin(&shell);
    auto* stubborn = new CaveBrowserWin(&shell);
    stubborn->refuse = true;
    auto* about = new AboutWin(&shell);
    auto* detail = new CaveDetMainWin(&shell);
    for (QWidget* w : std::initializer_list<QWidget*>{first, stubborn, about, detail}) w->show();
    const std::uint64_t pumpsBefore = winlib::pumpCount();
    // A refusal does not end the sweep: about and detail come after stubborn and are closed all
    // the same. The result is false because one window is left.
    EXPECT_FALSE(shell.CLOSECHILDREN());
    EXPECT_EQ(shell.children(), std::vector<QWidget*>{stubborn});
    // Four children were asked, so four pumps are expected, the refusing window's included. The
    // difference is taken because pumps made earlier are in the count as well.
    EXPECT_EQ(winlib::pumpCount() - pumpsBefore, 4u) << "events let through after each request";
    stubborn->refuse = false;
    EXPECT_TRUE(shell.CLOSECHILDREN());
    EXPECT_EQ(shell.COUNTCHILD(), 0);
    // Closing took the two dialogs out of the registry without destroying them, so the pointers
    // are still valid here.
    delete about;
    delete detail;
}

TEST(Registry, UpdateChildrenRefreshesOtherDataWindowsAfterACommit) {
    KELSHELLWINDOW shell;
    auto* browserWin = new CaveBrowserWin(&shell);
    // A Qt parent deletes the children it still has, so a window on the stack must be declared
    // after its owner and be destroyed before it.
    CaveDetMainWin detail(&shell);
    CaveDetMainWin other(&shell);
    AboutWin about(&shell);
    // The window passed in is asked to COMMIT and is itself left out of the refresh, hence the 0
    // for detail below.
    shell.UPDATECHILDREN(&detail);
    EXPECT_EQ(browserWin->refreshed, 1);
    EXPECT_EQ(other.refreshed, 1);
    EXPECT_EQ(detail.refreshed, 0);
    EXPECT_EQ(about.refreshed, 0);
    detail.commitAnswer = false;
    shell.UPDATECHILDREN(&detail);
    // Still 1 and not 2: the failed COMMIT kept the second round from reaching the other windows.
    EXPECT_EQ(browserWin->refreshed, 1);
}

TEST(Registry, SendToChildrenSkipsWindowsWithoutTheCommand) {
    winlib::ModalScript script;
    KELSHELLWINDOW shell;
    auto* browserWin = new CaveBrowserWin(&shell);
    AboutWin about(&shell);
    CaveDetMainWin detail(&shell);
    shell.SENDTOCHILDREN(QStringLiteral("ping"));
    EXPECT_EQ(browserWin->pings, 1);
    EXPECT_EQ(about.pings, 1);
    // CaveDetMainWin has no PING; it must be skipped silently, without a message box reporting the
    // unknown command.
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_EQ(shell.OPENCLIENTS(42), &shell);
}

}  // namespace

#include "registry_test.moc"
