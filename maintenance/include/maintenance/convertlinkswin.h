#pragma once
// The link path conversion window: makes every link folder relative through the main window's
// conversion, or replaces part of every link folder. The replacement shows what it will change and
// asks; it makes a backup generation before the first write, so the backup and restore window
// undoes it, and writes nothing unless all three link tables could be had exclusively.
#include "ui/newdtadlgsizeable.h"

class QGroupBox;
class QRadioButton;
class KELSINGLELINEEDIT;
class ICONPUSHBUTTON;
class SEFIXEDTEXT;

class CONVERTLINKSWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    explicit CONVERTLINKSWIN(QWidget* owner);
    ~CONVERTLINKSWIN() override;

    // Mode 1 hands over to HOOFDSHELLWIN:CONVERTLINKS; mode 2 runs REPLACEPATHS.
    Q_INVOKABLE void PBSTART();
    Q_INVOKABLE void REPLACEPATHS();
    // The radio buttons: mode 1 disables both edits, mode 2 enables them and focuses the first.
    void BUTTONCLICK(QObject* control);
    // True while a run lasts: the window takes no input then.
    bool running() const { return running_; }

    QGroupBox* ODCRADIOBUTTONGROUP1 = nullptr;
    QRadioButton* OCCRB1 = nullptr;
    QRadioButton* OCCRB2 = nullptr;
    KELSINGLELINEEDIT* ODCSLEOLDPATH = nullptr;
    KELSINGLELINEEDIT* ODCSLENEWPATH = nullptr;
    ICONPUSHBUTTON* OCCPBSTART = nullptr;
    ICONPUSHBUTTON* OCCENDWINDOW = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT1 = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT3 = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT2 = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT4 = nullptr;
    SEFIXEDTEXT* ODCFIXEDTEXT5 = nullptr;

protected:
    void POSTINIT() override;
    bool QUERYCLOSE() override;

private:
    bool running_ = false;
};
