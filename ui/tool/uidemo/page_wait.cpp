// Page "wait": the wait window for 12 s with a new message every 2 s; "wait ZOEKEN" shows the
// search animation. Closing it lets the run go on to its end.
#include <QEventLoop>
#include <QTimer>

#include "ui/animatewin.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

QWidget* openWait(const QStringList& args) {
    ANIMATEWIN win(nullptr, args.value(0, QStringLiteral("HOURGLASS")));
    win.setMELDING(QStringLiteral("Testing the tables..."));
    uidemo::present(&win, QStringLiteral("wait"));
    win.SHOW();
    const QStringList stages = {QStringLiteral("CAVEMAIN.DBF"),  QStringLiteral("CAVEIMAG.DBF"),
                                QStringLiteral("CAVETOPO.DBF"),  QStringLiteral("CAVEDOCS.DBF"),
                                QStringLiteral("COUNTRIES.DBF"), QStringLiteral("EDITSTR.DBF")};
    for (const QString& stage : stages) {
        win.setMELDING(QStringLiteral("Re-indexing ") + stage);
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    win.DESTROY();
    return nullptr;
}

const uidemo::PageRegistration page{"wait", "wait window (argument ZOEKEN: the search animation)", openWait};

}  // namespace
