#include "maintenance/saverestorewin.h"

#include "ui/comingwindow.h"

SAVERESTOREWIN::SAVERESTOREWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("SAVERESTOREWIN"));
    setWindowTitle(QStringLiteral("SAVERESTOREWIN"));
    ui::fillComingWindow(this, QStringLiteral("SAVERESTOREWIN"));
}
