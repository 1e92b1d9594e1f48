// The print and e-mail windows, opened by the cave table window's commands and the detail window.
#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavecommands.h"
#include "openers.h"
#include "output/mailwin.h"
#include "output/printsource.h"
#include "output/printwin.h"

namespace kv::output {

void registerPrintOpeners() {
    registerReportSource();
    kv::cave::OutputWindows::setOpener(QStringLiteral("AFDRUKWIN"), [](const kv::cave::OutputRequest& r) {
        auto* w = new AFDRUKWIN(static_cast<QWidget*>(r.owner), r.mode);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowModality(Qt::WindowModal);
        w->show();
    });
    kv::cave::OutputWindows::setOpener(QStringLiteral("SENDMAILWIN"), [](const kv::cave::OutputRequest& r) {
        auto* w = new SENDMAILWIN(static_cast<QWidget*>(r.owner), r.server);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowModality(Qt::WindowModal);
        w->show();
    });
}

}  // namespace kv::output
