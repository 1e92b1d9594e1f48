#include "maintenance/corsyswin.h"

#include "ui/comingwindow.h"

CORSYSWIN::CORSYSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("CORSYSWIN"));
    setWindowTitle(QStringLiteral("CORSYSWIN"));
    ui::fillComingWindow(this, QStringLiteral("CORSYSWIN"));
}
