#pragma once
// The kit's file edit: a button inside the edit (the kit's PBFILESLE) opens the file dialog and puts
// the chosen file into the edit. The button's action has no object name, so the window's commands
// never bind it.
#include "ui/rightsle.h"

class QAction;

class FILESLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit FILESLE(QWidget* owner = nullptr, const QString& name = {});

    QAction* browseAction() const { return browse_; }
    void PBFILESLE();

private:
    QAction* browse_;
};
