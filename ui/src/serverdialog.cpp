/*
 * A dialog window that shares ownership of a database server.
 */
#include "ui/serverdialog.h"

#include "winlib/dbserver.h"

SERVERDIALOG::SERVERDIALOG(QWidget* owner, bool modal) : NEWDIALOGWINDOW(owner, modal) {}

SERVERDIALOG::~SERVERDIALOG() = default;

void SERVERDIALOG::PREINIT(std::shared_ptr<DBSERVER> server) {
    // A null pointer leaves the present server in place.
    if (server) OSERVERDLG = std::move(server);
}
