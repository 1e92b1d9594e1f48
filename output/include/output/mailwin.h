#pragma once
// The e-mail window: the detail report of the cave on which the cave table's server stands, as the
// message text, an RTF or a PDF attachment, with the cave's linked image, survey-data and document
// files, handed to the user's mail composer (SENDMAILMAPI). PDF is offered and pressed at opening:
// our runtime writes PDF on every system.
#include <QString>
#include <QStringList>

#include "ui/newdatadialog.h"

class DBSERVER;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class SENDMAILWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    SENDMAILWIN(QWidget* owner, DBSERVER* server);

    Q_INVOKABLE void PBMAIL();
    DBSERVER* SERVER() const { return server_; }

    // The linked files of the cave that exist, in the order images, surveys, documents (web links
    // never), as the ticked boxes ask.
    QStringList linkedFiles(double caveKey) const;

    // ---- controls 100 to 110
    QLineEdit* ODCSLESUBJECT = nullptr;
    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* ODCRBPDF = nullptr;
    QRadioButton* ODCRBTEXT = nullptr;
    QRadioButton* ODCRBRTF = nullptr;
    QCheckBox* ODCCHBIMAGES = nullptr;
    QCheckBox* ODCCHBTOPOS = nullptr;
    QCheckBox* ODCCHBDOCS = nullptr;
    QPushButton* OCCPBMAIL = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;

protected:
    void POSTINIT() override;

private:
    DBSERVER* server_;
};
