// The print and e-mail windows by keyboard alone (run again under Xvfb): the tab order, Return
// pressing the default button with what was typed, Escape closing the window.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "output/mailwin.h"
#include "output/printwin.h"
#include "report_fixture_test.h"
#include "report_kit_recorder.h"
#include "tables/servers.h"
#include "ui/kelsinglelineedit.h"

namespace {

using namespace reporttest;

// Keys go to the widget that has the focus, so a window must be shown and active before a test
// types into it.
class PrintWinKeysTest : public ReportTest {
protected:
    // Waits up to two seconds for activation and goes on either way; the last line delivers focus
    // events still in the queue.
    static void settle(QWidget* w) {
        w->show();
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w, 2000);
        QApplication::processEvents();
    }
};

TEST_F(PrintWinKeysTest, TabOrderReturnAndEscape) {
    RecordingKit kit;
    // Made with new because WA_DeleteOnClose makes Qt delete the window on closing.
    auto* w = new AFDRUKWIN(nullptr, QStringLiteral("OVZ3"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AFDRUKWIN> alive(w);
    settle(w);
    w->ODCRBFICHE->setFocus();
    // Tab enters a group of radio buttons at the checked one, which is why ODCRBBEST2 follows the
    // title and not ODCRBBEST1.
    const QList<QWidget*> order{w->ODCCHBTHUMBNAILS, w->ODCSLETITRE, w->ODCRBBEST2};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The arrows move within the destinations.
    QTest::keyClick(w->ODCRBBEST2, Qt::Key_Down);
    EXPECT_TRUE(w->ODCRBBEST3->isChecked());
    EXPECT_TRUE(w->OCCPBBESTEMMING->isEnabled());
    QTest::keyClick(w->ODCRBBEST3, Qt::Key_Up);
    QTest::keyClick(w->ODCRBBEST2, Qt::Key_Up);
    EXPECT_TRUE(w->ODCRBBEST1->isChecked());
    EXPECT_FALSE(w->OCCPBBESTEMMING->isEnabled());
    w->ODCSLETITRE->setFocus();
    QTest::keyClicks(w->ODCSLETITRE, QStringLiteral("Typed title"));
    QTest::keyClick(w->ODCSLETITRE, Qt::Key_Return);
    EXPECT_TRUE(kit.calls.contains(QStringLiteral("setUserParam(7,PARM1,Typed title)")));
    EXPECT_TRUE(kit.calls.contains(QStringLiteral("setOutputDest(7,P)")));
    QTest::keyClick(w->ODCSLETITRE, Qt::Key_Escape);
    QApplication::processEvents();
    // Deletion on close is deferred to the event loop, so it needs time to run.
    QTest::qWait(50);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    // A window that was merely hidden still has to be freed; the QPointer is null if Qt has done
    // it.
    if (alive) delete alive;
}

TEST_F(PrintWinKeysTest, MailWindowSendsOnReturn) {
    makeCaves();
    RecordingKit kit;
    // The report fails, so no mail is composed.
    kit.result = 0;
    // Declared before the window that points to it, so it is destroyed after it.
    CAVEMAINSRV server;
    server.GOTO(3);
    SENDMAILWIN w(nullptr, &server);
    settle(&w);
    EXPECT_EQ(QApplication::focusWidget(), w.ODCSLESUBJECT);
    QTest::keyClick(w.ODCSLESUBJECT, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.ODCRBPDF);
    QTest::keyClick(w.ODCRBPDF, Qt::Key_Down);
    EXPECT_TRUE(w.ODCRBTEXT->isChecked());
    QTest::keyClick(w.ODCRBTEXT, Qt::Key_Return);
    EXPECT_TRUE(kit.calls.contains(QStringLiteral("setOutputDest(7,T)")));
    w.close();
}

}  // namespace
