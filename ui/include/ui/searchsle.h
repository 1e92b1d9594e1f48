#pragma once
// The kit's search edit: a magnifier button inside the edit; the button, Enter on the button or a
// double-click in the edit calls the owner window's SLESEARCH(edit, text) when the owner has it.
#include "ui/rightsle.h"

class QAction;

class SEARCHSLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit SEARCHSLE(QWidget* owner = nullptr, const QString& name = {}, bool upperCase = false);

    QAction* searchAction() const { return search_; }
    void SEARCH() { callOwner("SLESEARCH"); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QAction* search_;
};
