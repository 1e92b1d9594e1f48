#pragma once
// The kit's folder edit: a button inside the edit (the kit's PBFOLDERSLE, unnamed like the file
// edit's) opens the folder dialog and puts the chosen folder into the edit. F4 or Alt+Down opens it
// from the keyboard, as in the file edit.
#include "ui/rightsle.h"

class QAction;
class QKeyEvent;

class FOLDERSLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit FOLDERSLE(QWidget* owner = nullptr, const QString& name = {});

    QAction* browseAction() const { return browse_; }
    void PBFOLDERSLE();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* browse_;
};
