/*
 * Builds windows that have no controls of their own here: each constructor passes its class name
 * to face(), which uses that one text as object name, title and argument of the coming-window
 * filler.
 */
#include "maintenance/maintenancewindows.h"

#include "ui/comingwindow.h"

namespace {

// A template, because the callers derive from two different bases, NEWDTADLGSIZEABLE and
// NEWDATADIALOG. The name is read as Latin-1.
template <class W>
void face(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    w->setWindowTitle(QString::fromLatin1(name));
    ui::fillComingWindow(w, QString::fromLatin1(name));
}

}  // namespace

LANDCODESWIN::LANDCODESWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "LANDCODESWIN"); }
CORSYSWIN::CORSYSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "CORSYSWIN"); }
PERSPECTWIN::PERSPECTWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "PERSPECTWIN"); }
TYPEENTRWIN::TYPEENTRWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "TYPEENTRWIN"); }
CONVERTLINKSWIN::CONVERTLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "CONVERTLINKSWIN"); }
WORKLINKSWIN::WORKLINKSWIN(QWidget* owner) : NEWDTADLGSIZEABLE(owner) { face(this, "WORKLINKSWIN"); }
AUTOTYPEWIN::AUTOTYPEWIN(QWidget* owner) : NEWDATADIALOG(owner) { face(this, "AUTOTYPEWIN"); }
SAVERESTOREWIN::SAVERESTOREWIN(QWidget* owner) : NEWDATADIALOG(owner) { face(this, "SAVERESTOREWIN"); }
