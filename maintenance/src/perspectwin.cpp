/*
 * Builds a window with no controls of its own here, its class name serving as object name, title
 * and filler text.
 */
#include "maintenance/perspectwin.h"

#include "ui/comingwindow.h"

PERSPECTWIN::PERSPECTWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) {
    setObjectName(QStringLiteral("PERSPECTWIN"));
    setWindowTitle(QStringLiteral("PERSPECTWIN"));
    ui::fillComingWindow(this, QStringLiteral("PERSPECTWIN"));
}
