#include "maintenance/landcodeswin.h"

#include "ui/comingwindow.h"

LANDCODESWIN::LANDCODESWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("LANDCODESWIN"));
    setWindowTitle(QStringLiteral("LANDCODESWIN"));
    ui::fillComingWindow(this, QStringLiteral("LANDCODESWIN"));
}
