#pragma once
// The input-history maintenance list: every remembered string of the autocomplete controls, by
// window, control and string, with Delete. Its own shared server on EDITSTR.DBF, beside the
// application's, so every write locks its record.
#include <memory>

#include "ui/browserowner.h"
#include "ui/kelbrowser.h"
#include "ui/newdatadialog.h"

class DBSERVER;
class ICONPUSHBUTTON;
class QLabel;

class AUTOTYPEWIN : public NEWDATADIALOG, public ui::BrowserOwner {
    Q_OBJECT
public:
    explicit AUTOTYPEWIN(QWidget* owner);
    ~AUTOTYPEWIN() override;

    Q_INVOKABLE bool OPENAUTOTYPEBROWSER();
    Q_INVOKABLE void CELLDOUBLECLICK(QObject* event);
    Q_INVOKABLE void OPENAUTOTYPEDETWIN();
    Q_INVOKABLE void PBDELETE();
    KELBROWSER* BROWSER() const override { return ODCBROWSER; }
    // The table is open and the grid shows it.
    bool opened() const;

    // The grid's texts for its special states.
    static inline const QString kNoRows = QStringLiteral("No records in this table");
    static inline const QString kNotOpen = QStringLiteral("Server not opened");
    static inline const QString kNoServer = QStringLiteral("Server not used");

    KELBROWSER* ODCBROWSER = nullptr;
    ICONPUSHBUTTON *OCCPBDELETE = nullptr, *OCCENDWINDOW = nullptr;
    QLabel *ODCFTFILENAME = nullptr, *ODCFIXEDTEXT1 = nullptr;
    std::unique_ptr<DBSERVER> ODBEDITSTR;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;

private:
    void closeSoon();
};
