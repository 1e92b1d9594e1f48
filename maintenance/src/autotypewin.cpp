#include "maintenance/autotypewin.h"

#include "ui/comingwindow.h"

AUTOTYPEWIN::AUTOTYPEWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("AUTOTYPEWIN"));
    setWindowTitle(QStringLiteral("AUTOTYPEWIN"));
    ui::fillComingWindow(this, QStringLiteral("AUTOTYPEWIN"));
}
