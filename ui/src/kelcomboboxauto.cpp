#include "ui/kelcomboboxauto.h"

#include <QPalette>

#include "ui/inputhistory.h"

KELCOMBOBOXAUTO::KELCOMBOBOXAUTO(QWidget* owner, const QString& name, bool editable)
    : KELCOMBOBOX(owner, name, editable) {
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText}) p.setColor(role, QColor(0, 0, 255));
    setPalette(p);
}

QString KELCOMBOBOXAUTO::historyWindow() const { return window_.isEmpty() ? ui::historyWindowName(this) : window_; }

void KELCOMBOBOXAUTO::FILLCOMBOBOXAUTO() {
    const QString typed = isEditable() ? currentText() : QString();
    std::vector<Entry> entries;
    // The value is the row's string as stored; the shown text leaves out its trailing blanks, which
    // would scroll the typed part out of the edit.
    for (const QString& s : ui::historyStrings(ui::historyServer(), historyWindow(), ui::historyControlName(this))) {
        QString shown = s;
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        entries.emplace_back(shown, s);
    }
    FILLUSING(entries);
    if (isEditable()) setEditText(typed);
}

void KELCOMBOBOXAUTO::WRITESTRING(const QString& text) {
    ui::rememberString(ui::historyServer(), historyWindow(), ui::historyControlName(this), text);
}
