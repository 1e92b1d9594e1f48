#include "ui/kelmultilineedit.h"

#include "ui/focuscolour.h"

KELMULTILINEEDIT::KELMULTILINEEDIT(QWidget* owner, const QString& name) : QPlainTextEdit(owner) {
    if (!name.isEmpty()) setObjectName(name);
    // Tab moves on, as in every other field of a form.
    setTabChangesFocus(true);
}

void KELMULTILINEEDIT::focusInEvent(QFocusEvent* event) {
    ui::setBackground(this, ui::focusYellow());
    QPlainTextEdit::focusInEvent(event);
}

void KELMULTILINEEDIT::focusOutEvent(QFocusEvent* event) {
    ui::setBackground(this, ui::standardBackground(this));
    ui::sendMouseMoveToSelf(viewport());
    QPlainTextEdit::focusOutEvent(event);
}
