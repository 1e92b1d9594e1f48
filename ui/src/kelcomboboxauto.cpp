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
    const QStringList strings = ui::historyStrings(ui::historyServer(), historyWindow(), ui::historyControlName(this));
    std::vector<Entry> entries;
    entries.reserve(std::size_t(strings.size()));
    // The value is the row's string as stored; the shown text leaves out its trailing blanks, which
    // would scroll the typed part out of the edit.
    for (const QString& s : strings) {
        qsizetype end = s.size();
        while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
        entries.emplace_back(s.left(end), s);
    }
    FILLUSING(entries);
    if (isEditable()) setEditText(typed);
}

void KELCOMBOBOXAUTO::ensureFilled() {
    if (!pending_) return;
    pending_ = false;
    const QString shown = currentText();
    FILLCOMBOBOXAUTO();
    // Filled late, the list must not choose an entry for the text the window put there.
    setCurrentIndex(-1);
    if (isEditable()) setEditText(shown);
}

void KELCOMBOBOXAUTO::showPopup() {
    ensureFilled();
    KELCOMBOBOX::showPopup();
}

void KELCOMBOBOXAUTO::focusInEvent(QFocusEvent* event) {
    // Before the base looks at the list to drop it down.
    ensureFilled();
    KELCOMBOBOX::focusInEvent(event);
}

void KELCOMBOBOXAUTO::WRITESTRING(const QString& text) {
    ui::rememberString(ui::historyServer(), historyWindow(), ui::historyControlName(this), text);
}
