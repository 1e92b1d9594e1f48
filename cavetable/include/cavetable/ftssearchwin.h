#pragma once
// The super-search window: words searched in the cave table's full-text index; the hits become the
// record filter of the cave table window's grid server. Modal; Search closes it when something was
// found, Remove ends the search, the close box leaves everything as it was.
#include "ui/newdatadialog.h"

class CAVEBROWSERWIN;
class KELMULTILINEEDIT;
class KELSINGLELINEEDIT;
class QLabel;
class QPushButton;

class FTSSEARCHWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit FTSSEARCHWIN(CAVEBROWSERWIN* owner);

    // Modal; the focus is in the search edit when it opens.
    int SHOW();
    Q_INVOKABLE void PBOK();
    Q_INVOKABLE void PBCLEAR();

    KELMULTILINEEDIT* ODCMLEINFO = nullptr;
    KELSINGLELINEEDIT* ODCSLEZOEKSTRING = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QPushButton* OCCPBCLEAR = nullptr;
    QPushButton* OCCPBOK = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;

protected:
    void POSTINIT() override;

private:
    CAVEBROWSERWIN* owner_;
};
