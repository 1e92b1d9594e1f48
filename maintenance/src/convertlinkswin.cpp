#include "maintenance/convertlinkswin.h"

#include "ui/comingwindow.h"

CONVERTLINKSWIN::CONVERTLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("CONVERTLINKSWIN"));
    setWindowTitle(QStringLiteral("CONVERTLINKSWIN"));
    ui::fillComingWindow(this, QStringLiteral("CONVERTLINKSWIN"));
}
