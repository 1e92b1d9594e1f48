// Pages "log" (a finished run of 50 lines, focus on Save) and "log-running" (a line every 50 ms for
// 30 s, focus on Cancel/Fermer; closing it stops the run).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "common/appobject.h"
#include "common/strings.h"
#include "ui/logwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// Without an application object the result is an empty string, so both pages can still set
// CLANGUAGE.
QString language() {
    MYAPP* app = KELAPPOBJ();
    return app ? app->GLOCLANGUAGE : QString();
}

void finish(LOGWINDOW* log) {
    log->LCONFIRM = false;
    log->setCMESSAGE(QStringLiteral("Logging finished!"));
    log->ACTIVATESAVELOGBUTTON();
}

// The first test that fits wins: 17 gives one record with a line break inside it, 23 one with
// accented letters, and each multiple of 5 an error text. Both callers pass the same i % 5 == 0 to
// ADDLOGLINE, so the text and that argument must change together.
QString recordLine(int i) {
    if (i == 17) return QStringLiteral("Record %1: the remark holds a line break\r\nand goes on here").arg(i);
    if (i == 23) return QStringLiteral("Record %1: Grotte de l'Été, accents é ü €").arg(i);
    if (i % 5 == 0) return QStringLiteral("Record %1: ERROR the cave number is missing, the record was skipped").arg(i);
    return QStringLiteral("Record %1 imported").arg(i);
}

QWidget* openLog(const QStringList&) {
    auto* log = new LOGWINDOW(nullptr);
    log->CLANGUAGE = language();
    for (int i = 1; i <= 50; ++i) log->ADDLOGLINE(recordLine(i), i % 5 == 0);
    finish(log);
    log->findChild<QPushButton*>(QStringLiteral("PBSAVELOG"))->setFocus();
    return log;
}

// Lets the events through for the milliseconds (the run's work stands for a record).
void work(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QWidget* openLogRunning(const QStringList&) {
    auto* log = new LOGWINDOW(nullptr);
    log->CLANGUAGE = language();
    // The window is shown here and not left to the caller, since the loop below holds this
    // function for up to 30 seconds.
    uidemo::present(log, QStringLiteral("log-running"));
    log->findChild<QPushButton*>(QStringLiteral("ENDDIALOG"))->setFocus();
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; clock.elapsed() < 30000; ++i) {
        if (log->LCLOSEASKED) break;
        log->ADDLOGLINE(recordLine(i), i % 5 == 0);
        // A close asked for by now ends the run without another 50 ms wait; one that comes during
        // work() is caught at the top of the next pass.
        if (log->LCLOSEASKED) break;
        work(50);
    }
    // Tested once more because a close can come in the last wait, when the clock and not a break
    // ends the loop. The window is then deleted here and the caller gets null.
    if (log->LCLOSEASKED) {
        delete log;
        return nullptr;
    }
    finish(log);
    KELDONEBEEP();
    return log;
}

const uidemo::PageRegistration logPage{"log", "log window after a finished run", openLog};
const uidemo::PageRegistration runningPage{"log-running", "log window during a 30-second run", openLogRunning};

}  // namespace
