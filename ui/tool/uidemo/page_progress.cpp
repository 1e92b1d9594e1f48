// Page "progress": a run over 1000 records in 10 s; Abort ends it at once.
#include <QEventLoop>
#include <QTimer>

#include "ui/kelprogwin.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

QWidget* openProgress(const QStringList&) {
    KELPROGWIN win;
    win.setSUBTITLE(QStringLiteral("Converting the records..."));
    win.setBARPOSN(0);
    win.setBARTOTAL(1000);
    uidemo::present(&win, QStringLiteral("progress"));
    win.SHOW();
    for (int record = 0; record < 1000; ++record) {
        if (!win.OK) break;
        QEventLoop loop;  // the record's work, events let through
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        win.UPDATEBAR(1);
    }
    win.DESTROY();
    return nullptr;
}

const uidemo::PageRegistration page{"progress", "progress window over 1000 records", openProgress};

}  // namespace
