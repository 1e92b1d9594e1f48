#include "maintenance/typeentrwin.h"

#include "ui/comingwindow.h"

TYPEENTRWIN::TYPEENTRWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("TYPEENTRWIN"));
    setWindowTitle(QStringLiteral("TYPEENTRWIN"));
    ui::fillComingWindow(this, QStringLiteral("TYPEENTRWIN"));
}
