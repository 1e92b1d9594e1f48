#pragma once
// One remembered input string with its window, control and date; only the string can be corrected.
// Works on the list window's server, on its current record.
#include "ui/newdatadialog.h"

class DBSERVER;
class ICONPUSHBUTTON;
class QLineEdit;

class AUTOTYPEDETWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    AUTOTYPEDETWIN(QWidget* owner, int id, DBSERVER* server);

    Q_INVOKABLE void PBSAVE();

    QLineEdit *ODCSLEFWINDOW = nullptr, *ODCSLEFCONTROL = nullptr, *ODCSLEFSTRDATE = nullptr, *ODCSLEFSTRING = nullptr;
    ICONPUSHBUTTON *OCCPBSAVE = nullptr, *OCCENDWINDOW = nullptr;

protected:
    void POSTINIT() override;

private:
    DBSERVER* server_;
};
