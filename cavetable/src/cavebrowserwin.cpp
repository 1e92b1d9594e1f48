#include "cavetable/cavebrowserwin.h"

#include <QMdiSubWindow>

#include "common/appobject.h"
#include "common/settings.h"
#include "ui/comingwindow.h"
#include "ui/kelshellwindow.h"
#include "ui/outlookbar.h"

CAVEBROWSERWIN::CAVEBROWSERWIN(QWidget* owner) : NEWDATAWINDOW(owner) {
    setObjectName(QStringLiteral("CAVEBROWSERWIN"));
    setWindowTitle(QStringLiteral("CAVEBROWSERWIN"));
    ui::fillComingWindow(form(), QStringLiteral("CAVEBROWSERWIN"));
    if (QMdiSubWindow* sub = subWindow()) sub->resize(720, 480);
    if (MYAPP* app = KELAPPOBJ()) {
        app->FILLARRAYSCAPERSPECT();
        app->FILLARRAYSCATYPEENTR();
        app->FILLARRAYSCACORSYS();
        app->FILLARRAYSCACYCODE();
        (void)app->FILLCBCACORPREC();
        if (app->GLOOINIFILE) indexOrder_ = app->GLOOINIFILE->readString(kv::ini::kDefault, kv::ini::kIndexorder);
    }
}

CAVEBROWSERWIN::~CAVEBROWSERWIN() = default;

void CAVEBROWSERWIN::CLOSE() {
    if (KELSHELLWINDOW* main = shell())
        if (auto* bar = main->findChild<OUTLOOKBARDLG*>())
            bar->ENABLEITEM(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"));
    if (MYAPP* app = KELAPPOBJ(); app && app->GLOOINIFILE)
        app->GLOOINIFILE->writeString(kv::ini::kDefault, kv::ini::kIndexorder, indexOrder_);
}
