#pragma once
// A plain dialog that carries a data server handed to it before it is built.
#include <memory>

#include "ui/newdialogwindow.h"

class DBSERVER;

class SERVERDIALOG : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    explicit SERVERDIALOG(QWidget* owner = nullptr, bool modal = false);
    ~SERVERDIALOG() override;

    // Keeps the server when one is given; none leaves the one kept before.
    void PREINIT(std::shared_ptr<DBSERVER> server);
    const std::shared_ptr<DBSERVER>& SERVER() const { return OSERVERDLG; }

private:
    std::shared_ptr<DBSERVER> OSERVERDLG;
};
