#pragma once
// The kit's search edit: a magnifier button inside the edit; the button, Enter on the button or a
// double-click in the edit calls the owner window's SLESEARCH(edit, text) when the owner has it;
// so does Return or Enter in the edit, for the keyboard (otherwise the key goes on as usual).
#include "ui/rightsle.h"

class QAction;

class SEARCHSLE : public RIGHTSLE {
    Q_OBJECT
public:
    explicit SEARCHSLE(QWidget* owner = nullptr, const QString& name = {}, bool upperCase = false);

    QAction* searchAction() const { return search_; }
    // False when the owner has no SLESEARCH.
    bool SEARCH() { return callOwner("SLESEARCH"); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* search_;
};
