#pragma once
// The history combo box: its list holds every string remembered for its window and control (filled
// when its window asks), it remembers a string when its window saves, and draws its text in blue.
#include "ui/kelcombobox.h"

class KELCOMBOBOXAUTO : public KELCOMBOBOX {
    Q_OBJECT
public:
    explicit KELCOMBOBOXAUTO(QWidget* owner = nullptr, const QString& name = {}, bool editable = true);

    // Replaces the list by the remembered strings; an empty list without server or rows.
    Q_INVOKABLE void FILLCOMBOBOXAUTO();
    // The same, once the box is first used: when it takes the focus or opens its list (or
    // ensureFilled is called). A window with many boxes and long histories opens without reading
    // them all; the shown text is kept.
    void fillOnFirstUse() { pending_ = true; }
    void ensureFilled();
    void showPopup() override;
    // Remembers the string (does not commit; the window commits the history server once).
    Q_INVOKABLE void WRITESTRING(const QString& text);

    // Window and control names of the keys; by default the owner's and the box's object names.
    QString historyWindow() const;
    void setHistoryWindow(const QString& name) { window_ = name; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QString window_;
    bool pending_ = false;
};
