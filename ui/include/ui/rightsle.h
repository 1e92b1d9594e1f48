#pragma once
// The base of the edit-control kit (date, number, file, folder and search edits): a focus-coloured
// edit that selects its whole text whenever it gets the focus, also when it already holds a value.
#include "ui/kelyellowsle.h"

class RIGHTSLE : public KELYELLOWSLE {
    Q_OBJECT
public:
    explicit RIGHTSLE(QWidget* owner = nullptr, const QString& name = {});

    QString TEXTVALUE() const { return text(); }
    void setTEXTVALUE(const QString& value) { setText(value); }

    // Focus-selection mode 0 (select all on entry) and OBEYFOCUS on; the constructor calls it last.
    void POSTINIT();
    int focusSelectMode() const { return focusSelect_; }
    bool OBEYFOCUS() const { return obeyFocus_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Calls the owner's command of that name with (edit, text) when the owner has it; false when not.
    bool callOwner(const char* command);

private:
    int focusSelect_ = 2;
    bool obeyFocus_ = false;
};
