/*
 * Fills a window area with a title, a notice and a close button at the lower right, and puts the
 * focus on the button.
 */
#include "ui/comingwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

void fillComingWindow(QWidget* area, const QString& windowName) {
    // A widget can have only one layout, so an existing vertical one is extended. With another
    // kind the cast gives null and the area is left untouched.
    auto* layout = area->layout() ? qobject_cast<QVBoxLayout*>(area->layout()) : new QVBoxLayout(area);
    if (!layout) return;
    auto* title = new QLabel(windowName, area);
    title->setObjectName(QStringLiteral("COMINGTITLE"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* line = new QLabel(
        QCoreApplication::translate("COMINGWINDOW", "This window comes with a later version of Korvella."), area);
    line->setObjectName(QStringLiteral("COMINGTEXT"));
    line->setWordWrap(true);
    auto* close = new QPushButton(QCoreApplication::translate("COMINGWINDOW", "Close"), area);
    // bindCommands() uses the object name as the command, so once bound a click calls ENDWINDOW on
    // the nearest CommandOwner above the button.
    close->setObjectName(QStringLiteral("ENDWINDOW"));
    close->setAutoDefault(true);
    layout->addWidget(title);
    layout->addWidget(line);
    layout->addStretch(1);
    layout->addWidget(close, 0, Qt::AlignRight);
    close->setFocus();
}

}  // namespace ui
