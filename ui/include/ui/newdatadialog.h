#pragma once
// Base of the data-bound dialogs (filter, search, print, export, record editors, maintenance).
// Every way of ending it (Close box, Escape, ENDDIALOG, accept, reject) asks QUERYCLOSE and, when
// it closes, leaves the main window's registry.
#include <QDialog>

#include "ui/basewindow.h"

class NEWDATADIALOG : public QDialog, public ui::BaseWindow {
    Q_OBJECT
public:
    explicit NEWDATADIALOG(QWidget* owner = nullptr);
    ~NEWDATADIALOG() override;

    Q_INVOKABLE bool ENDWINDOW();
    Q_INVOKABLE void ENDDIALOG(int result = 0);
    Q_INVOKABLE void PRINTSCREEN();
    Q_INVOKABLE bool CHECKSTATUS() { return true; }
    Q_INVOKABLE void SETWINDOWNONCLOSEABLE();

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};
