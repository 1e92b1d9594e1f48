#pragma once
// Base of the plain dialogs (splash, About, the language choice). After post-initialisation it
// cannot be made smaller than it was then; it can keep its outer size in Korvella.INI and is
// restored to it centred on the desktop.
#include <QDialog>

#include "ui/basewindow.h"

class NEWDIALOGWINDOW : public QDialog, public ui::BaseWindow {
    Q_OBJECT
public:
    explicit NEWDIALOGWINDOW(QWidget* owner = nullptr, bool modal = false);
    ~NEWDIALOGWINDOW() override;

    Q_INVOKABLE bool ENDWINDOW();
    Q_INVOKABLE void ENDDIALOG(int result = 0);
    Q_INVOKABLE void PRINTSCREEN();
    // Centres on the whole desktop, rounding toward minus infinity.
    Q_INVOKABLE bool CENTER();
    Q_INVOKABLE void INIREMEMBERWINDOWSIZE();
    // The stored outer size when both numbers are > 0, then CENTER; otherwise nothing changes.
    Q_INVOKABLE void INIRESTOREWINDOWSIZE();

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    // Minimum size := the size now (the layout's, unless a size was given before).
    void POSTINIT() override;
    void closeEvent(QCloseEvent* event) override;
};
