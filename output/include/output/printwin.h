#pragma once
// The print window: one of the four layouts over the print selection (CAPRINT.DBF, filled by its
// opener) to the printer, a preview or a PDF file. Print mode "OVZ" + count (the cave table window)
// or "DET1" (the detail window, which hands the cave table window as owner): only the detail
// layout then. The PDF destination is offered because our runtime writes PDF on every system.
#include <QString>

#include "ui/newdatadialog.h"

class KELSINGLELINEEDIT;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class AFDRUKWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    AFDRUKWIN(QWidget* owner, const QString& mode);

    Q_INVOKABLE void PBBESTEMMING();
    Q_INVOKABLE void PBSTARTAFDRUK();
    // The enabling rules, by the control clicked.
    void BUTTONCLICK(QWidget* control);

    // The layout file of the pressed layout radio.
    QString layoutFile() const;
    QString mode() const { return mode_; }

    // ---- controls 100 to 117
    QGroupBox* ODCRBGTYPE = nullptr;
    QRadioButton* ODCRBFICHE = nullptr;
    QRadioButton* ODCRBLISTE = nullptr;
    QRadioButton* ODCRBLISTESVY = nullptr;
    QRadioButton* ODCRBFICHECOMP = nullptr;
    QCheckBox* ODCCHBTHUMBNAILS = nullptr;
    KELSINGLELINEEDIT* ODCSLETITRE = nullptr;
    QGroupBox* ODCRBGBESTEMMING = nullptr;
    QRadioButton* ODCRBBEST1 = nullptr;
    QRadioButton* ODCRBBEST2 = nullptr;
    QRadioButton* ODCRBBEST3 = nullptr;
    QPushButton* OCCPBBESTEMMING = nullptr;
    QLineEdit* ODCSLEFILENAME = nullptr;
    QPushButton* OCCPBSTARTAFDRUK = nullptr;
    QPushButton* OCCENDWINDOW = nullptr;
    QLabel* ODCFIXEDTEXT1 = nullptr;
    QLabel* ODCFIXEDTEXT2 = nullptr;
    QLabel* ODCFTAANTAL = nullptr;

protected:
    void POSTINIT() override;

private:
    QString mode_;
};
