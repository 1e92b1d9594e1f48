#include "maintenance/worklinkswin.h"

#include "ui/comingwindow.h"

WORKLINKSWIN::WORKLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("WORKLINKSWIN"));
    setWindowTitle(QStringLiteral("WORKLINKSWIN"));
    ui::fillComingWindow(this, QStringLiteral("WORKLINKSWIN"));
}
