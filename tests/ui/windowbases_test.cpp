// What the window bases add besides the registry: mouse tracking, post-initialisation, the close
// switch, printing, and the small classes beside them.
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QCloseEvent>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <vector>

#include "tests/support/app_test.h"
#include "ui/controlqueries.h"
#include "ui/evalfilter.h"
#include "ui/kelshellwindow.h"
#include "ui/keltransparentbmp.h"
#include "ui/mousetracker.h"
#include "ui/newdatadialog.h"
#include "ui/newdatawindow.h"
#include "ui/newdialogwindow.h"
#include "ui/serverdialog.h"
#include "winlib/dbserver.h"
#include "winlib/modal.h"

namespace {

// Every HotButton writes to this one log, which outlives a single test, so each mouse test clears
// it before tracking anything.
std::vector<QString> calls;

// A control that offers the two mouse commands and records them.
class HotButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Runs after the enter is logged, so a test can act while the tracker is still inside the
    // handler. It is tested before the call because calling an empty std::function throws.
    std::function<void()> onEnter;
    Q_INVOKABLE void MOUSEENTER() {
        calls.push_back(objectName() + QStringLiteral(":enter"));
        if (onEnter) onEnter();
    }
    Q_INVOKABLE void MOUSEEXIT() { calls.push_back(objectName() + QStringLiteral(":exit")); }
};

class FormWin : public NEWDATAWINDOW {
    Q_OBJECT
public:
    using NEWDATAWINDOW::NEWDATAWINDOW;
    int postInits = 0;
    bool filter = false;
    Q_INVOKABLE bool CHECKMYFILTER() { return filter; }

protected:
    // The base's POSTINIT goes first, as BaseWindow asks of subclasses; the counter then shows how
    // often the bases ran this step.
    void POSTINIT() override {
        NEWDATAWINDOW::POSTINIT();
        ++postInits;
    }
};

// Six calls give six entries: A enters, the repeat adds nothing, B makes A exit and B enter, the
// plain button only makes B exit, then A enters again and the null target makes it exit.
TEST(MouseTracking, ExitOfTheOldBeforeEnterOfTheNewOnlyOnChange) {
    calls.clear();
    FormWin w;
    auto* a = new HotButton(w.form());
    a->setObjectName(QStringLiteral("A"));
    auto* b = new HotButton(w.form());
    b->setObjectName(QStringLiteral("B"));
    QPushButton plain(&w);  // offers neither command
    ui::MouseTracker& t = w.mouseTracker();
    t.track(a);
    t.track(a);  // moving within one control: nothing again
    t.track(b);
    t.track(&plain);
    t.track(a);
    t.track(nullptr);
    EXPECT_EQ(calls,
              (std::vector<QString>{QStringLiteral("A:enter"), QStringLiteral("A:exit"), QStringLiteral("B:enter"),
                                    QStringLiteral("B:exit"), QStringLiteral("A:enter"), QStringLiteral("A:exit")}));
}

// The inner track(b) runs while track(a) is still calling MOUSEENTER. It is dropped rather than
// queued: B never logs an enter and A stays current.
TEST(MouseTracking, AStepStartedInsideAHandlerIsSkipped) {
    calls.clear();
    FormWin w;
    auto* a = new HotButton(w.form());
    a->setObjectName(QStringLiteral("A"));
    auto* b = new HotButton(w.form());
    b->setObjectName(QStringLiteral("B"));
    a->onEnter = [&] { w.mouseTracker().track(b); };
    w.mouseTracker().track(a);
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("A:enter")});
    EXPECT_EQ(w.mouseTracker().current(), a);
}

TEST(MouseTracking, AnObjectDeletedMeanwhileGetsNoExit) {
    calls.clear();
    FormWin w;
    auto* a = new HotButton(w.form());
    a->setObjectName(QStringLiteral("A"));
    w.mouseTracker().track(a);
    // The tracker still has this button as its current one, so the next step must notice that it
    // is gone instead of calling MOUSEEXIT on a dead object.
    delete a;
    w.mouseTracker().track(nullptr);
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("A:enter")});
}

TEST(PostInit, RunsOnceBeforeTheFirstShowAndGivesTheFaceColour) {
    FormWin w;
    EXPECT_EQ(w.postInits, 0);
    w.show();
    w.hide();
    // The second show finds the post-initialisation already done, so the count stays at 1.
    w.show();
    EXPECT_EQ(w.postInits, 1);
    EXPECT_EQ(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));
    EXPECT_TRUE(w.autoFillBackground());
}

// Nothing calls show() on the inner window; it becomes visible along with the shell, and the
// post-initialisation must run on that path too.
TEST(PostInit, ASubWindowOfTheMainWindowGetsItWhenTheMainWindowShows) {
    KELSHELLWINDOW shell;
    auto* w = new FormWin(&shell);
    shell.show();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->postInits, 1);
}

TEST(FormFrame, AllowScrollSwitchesTheScrollBars) {
    FormWin w;
    EXPECT_FALSE(w.ALLOWSCROLL(false));
    EXPECT_EQ(w.formFrame()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(w.ALLOWSCROLL(true));
    EXPECT_EQ(w.formFrame()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(CloseSwitch, RefusesTheTitleBarButNotTheWindowsOwnEnd) {
    NEWDATADIALOG d;
    d.show();
    d.SETWINDOWNONCLOSEABLE();
    // Qt hides a widget when its window flags change, so removing the close button has to be
    // followed by showing the dialog again.
    EXPECT_TRUE(d.isVisible()) << "changing the frame keeps the window shown";
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The title bar's close arrives from the window system: a spontaneous event.
    QCloseEvent fromTitleBar;
    // A newly built event is not spontaneous, and refuses() only stops spontaneous closes; without
    // this mark the dialog would close.
    QSpontaneKeyEvent::setSpontaneous(&fromTitleBar);
    // Delivered through notify because sendEvent would clear the spontaneous mark first.
    qApp->notify(&d, &fromTitleBar);
    EXPECT_FALSE(fromTitleBar.isAccepted());
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.ENDWINDOW());
    EXPECT_FALSE(d.isVisible());

    FormWin w;
    w.show();
    w.SETWINDOWNONCLOSEABLE();
    w.SETWINDOWCLOSEABLE();
    EXPECT_TRUE(w.closeable());
    EXPECT_TRUE(w.ENDWINDOW());
}

TEST(CheckStatus, AlwaysPasses) {
    FormWin w;
    NEWDATADIALOG d;
    EXPECT_TRUE(ui::callCommand(&w, QStringLiteral("CHECKSTATUS")).value.toBool());
    // The lower-case spelling finds the same command, so the lookup does not depend on case here.
    EXPECT_TRUE(ui::callCommand(&d, QStringLiteral("checkstatus")).value.toBool());
    NEWDIALOGWINDOW plain;
    EXPECT_FALSE(ui::hasCommand(&plain, QStringLiteral("CHECKSTATUS")));
    EXPECT_FALSE(ui::hasCommand(&d, QStringLiteral("SETWINDOWCLOSEABLE")));
    EXPECT_TRUE(ui::hasCommand(&w, QStringLiteral("SETWINDOWNONSIZABLE")));
}

class PrintScreen : public kvtest::AppObjectTest {};

TEST_F(PrintScreen, PrintsOnTheProgramsDevice) {
    // Writing a PDF into the fixture's temporary folder lets the test run without a real printer.
    auto printer = std::make_shared<QPrinter>();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(folder.file(QStringLiteral("screen.pdf")));
    KELAPPOBJ()->GLOOPRINTDEV = printer;
    NEWDIALOGWINDOW w;
    w.resize(200, 100);
    w.PRINTSCREEN();
    EXPECT_TRUE(folder.read(QStringLiteral("screen.pdf")).startsWith("%PDF"));
}

TEST(EvalFilter, AnswersTheOwnersFilterAndFalseWithoutOwner) {
    // On the heap, so that it can be deleted while the filter still refers to it.
    auto* w = new FormWin;
    EVALFILTER f(w);
    EXPECT_FALSE(f.EVAL());
    // The filter asks the window on each EVAL, so the changed flag shows at once.
    w->filter = true;
    EXPECT_TRUE(f.EVAL());
    delete w;
    EXPECT_FALSE(f.EVAL());
}

// Qt's isEnabled() is also false when a parent is disabled. ISCONTROLENABLED ignores the parent:
// it stays true here until the child itself is switched off, and is false for a null control.
TEST(ControlQueries, EnabledIsTheControlsOwnSwitch) {
    QWidget parent;
    auto* child = new QPushButton(&parent);
    parent.setEnabled(false);
    EXPECT_FALSE(child->isEnabled());
    EXPECT_TRUE(ISCONTROLENABLED(child));
    child->setEnabled(false);
    EXPECT_FALSE(ISCONTROLENABLED(child));
    EXPECT_FALSE(ISCONTROLENABLED(nullptr));
}

// Pixels 0 and 3 share a colour and both become the Window colour (1,2,3), so replacement goes by
// colour, not position. Grey 128 becomes Dark (4,5,6) and grey 192 becomes Button (7,8,9).
TEST(TransparentBitmap, FirstPixelTakesTheWindowColourAndGreysThe3DColours) {
    QImage picture(4, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 255));
    picture.setPixel(1, 0, qRgb(128, 128, 128));
    picture.setPixel(2, 0, qRgb(192, 192, 192));
    picture.setPixel(3, 0, qRgb(255, 0, 255));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(1, 2, 3));
    palette.setColor(QPalette::Dark, QColor(4, 5, 6));
    palette.setColor(QPalette::Button, QColor(7, 8, 9));
    const QImage mapped = ui::mapThreeDColours(picture, palette);
    EXPECT_EQ(mapped.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(mapped.pixel(1, 0), qRgb(4, 5, 6));
    EXPECT_EQ(mapped.pixel(2, 0), qRgb(7, 8, 9));
    EXPECT_EQ(mapped.pixel(3, 0), qRgb(1, 2, 3));
    // A picture that cannot be found leaves a null image.
    EXPECT_TRUE(KELTRANSPARENTBMP(QStringLiteral(":/no/such/picture")).image().isNull());
}

// A server that opens nothing.
class IdleServer : public DBSERVER {};

TEST(ServerDialog, KeepsAGivenServerAndIgnoresNone) {
    SERVERDIALOG d;
    EXPECT_EQ(d.SERVER(), nullptr);
    auto server = std::make_shared<IdleServer>();
    d.PREINIT(server);
    // A null server does not clear the one given before.
    d.PREINIT(nullptr);
    EXPECT_EQ(d.SERVER(), server);
}

}  // namespace

#include "windowbases_test.moc"
