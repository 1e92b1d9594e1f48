#include "import/importwindows.h"

#include "ui/comingwindow.h"

IMPORTWIZMAINWIN::IMPORTWIZMAINWIN(QWidget* owner, int, QObject*, const QString& file)
    : NEWDATADIALOG(owner), file_(file) {
    setObjectName(QStringLiteral("IMPORTWIZMAINWIN"));
    setWindowTitle(QStringLiteral("IMPORTWIZMAINWIN"));
    ui::fillComingWindow(this, QStringLiteral("IMPORTWIZMAINWIN"));
}

TEXTWIZMAINWIN::TEXTWIZMAINWIN(QWidget* owner) : NEWDATADIALOG(owner) {
    setObjectName(QStringLiteral("TEXTWIZMAINWIN"));
    setWindowTitle(QStringLiteral("TEXTWIZMAINWIN"));
    ui::fillComingWindow(this, QStringLiteral("TEXTWIZMAINWIN"));
}
